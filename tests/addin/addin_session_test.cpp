// Publication of the part session: the shared key's part values and "PartTools.ToolDb",
// read back as the application reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "mcsdk/mcsdk.h"
#include "part_fixture.h"
#include "part_session.h"
#include "part_tools_reader.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"

namespace proto = tarvik::protocol;
using zor_test::AssemblySpec;
using zor_test::GroupSpec;
using zor_test::PartSpec;

namespace {

// Replaces "{A}", "{B}", ... by the ids of the first, second, ... assembly.
std::string withIds(std::string text, const std::vector<std::string>& ids) {
  // Marker i is the letter 'A'+i, so index 0 is {A}. Every occurrence is replaced and the search
  // restarts from the beginning; with ids {"x","y"}, ";{B}=3" becomes ";y=3".
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string mark = std::string("{") + static_cast<char>('A' + i) + "}";
    for (auto p = text.find(mark); p != std::string::npos; p = text.find(mark))
      text.replace(p, mark.size(), ids[i]);
  }
  return text;
}

std::string fileBytes(const std::filesystem::path& file) {
  // Reads the whole file in binary; a missing file yields an empty string.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SessionTest : public ::testing::Test {
 protected:
  // Reads the record the way the application does, from the shared key opened read-only; if the
  // key does not open, a default record is returned.
  proto::PartRecord published() {
    proto::PartRecord record;
    auto key = proto::openSharedKeyReadOnly();
    if (key) proto::readPartRecord(*key, record);
    return record;
  }

  // Builds the part (it stays the open part) and publishes it.
  std::vector<std::string> publish(const PartSpec& part, const std::string& name, int& groups) {
    const std::string file = (root_.path() / name).string();
    std::string error;
    // The built part stays open, so the add-in calls below see it.
    auto ids = zor_test::buildPart(part, file, &error);
    EXPECT_TRUE(error.empty()) << error;
    partFile_ = file;
    const auto path = zor::GetPartToolsPath();
    EXPECT_TRUE(zor::WriteCamFileName("{session}"));
    // The group count from SavePartTools goes back through groups; the tests compare it with the
    // published groups and expect 0 when the save fails.
    groups = zor::SavePartTools(path);
    return ids;
  }

  tarvik::test::TempRoot root_;
  std::string partFile_;
};

struct SessionCase {
  const char* name;
  PartSpec part;
  // These are the top-level groups as (id, name) pairs; a child group such as kChild2 (parent 1)
  // is not published.
  std::vector<std::pair<int, std::string>> groups;  // expected, in order
  const char* usedTools;
  const char* usedGuids;  // with {A}, {B}, ... for the assemblies' ids
  const char* usedGrps;
};

const GroupSpec kTop1{1, "Machine Group-1"};
const GroupSpec kChild2{2, "Machine Group-2", 1};
const GroupSpec kTop3{3, "Mill 3"};

// In each assembly spec, the fields are the tool number, the group and whether an operation uses
// it. In the second case, 5 and 12 are used, giving ";5;12;" and ";{A}{C}". Assemblies B and C are
// in group 3, above 1, so they are listed with "=3" whether used or not.
const SessionCase kCases[] = {
    {"two top-level groups around a child",
     {{kTop1, kChild2, kTop3}, {{1, 1, false}}},
     {{1, "Machine Group-1"}, {3, "Mill 3"}}, ";", ";", ";"},
    {"used in list order, grouped above 1",
     {{kTop1, kTop3}, {{5, 1, true}, {7, 3, false}, {12, 3, true}, {9, 1, false}}},
     {{1, "Machine Group-1"}, {3, "Mill 3"}}, ";5;12;", ";{A}{C}", ";{B}=3{C}=3"},
    {"no operation, assemblies in group 1 only",
     {{kTop1}, {{3, 1, false}, {4, 1, false}}},
     {{1, "Machine Group-1"}}, ";", ";", ";"},
    {"empty operation entries are skipped",
     {{kTop1, kTop3}, {{8, 3, true}, {4, 1, false}}, true},
     {{1, "Machine Group-1"}, {3, "Mill 3"}}, ";8;", ";{A}", ";{A}=3"},
    {"a part without machine groups",
     {{}, {{2, 0, true}}},
     {}, ";2;", ";{A}", ";"},
};

}  // namespace

TEST_F(SessionTest, PublishesGroupsAndUsedLists) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that a value SavePartTools never set fails the comparison.
    int k = -1;
    const auto ids = publish(c.part, "part.mcam", k);
    const auto record = published();
    EXPECT_EQ(record.camFileName, partFile_);
    ASSERT_TRUE(record.groups);
    std::vector<std::pair<int, std::string>> groups;
    for (const auto& g : *record.groups) groups.emplace_back(g.id, g.name);
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(k, static_cast<int>(c.groups.size()));
    EXPECT_EQ(record.usedTools, c.usedTools);
    EXPECT_EQ(record.usedGuids, withIds(c.usedGuids, ids));
    EXPECT_EQ(record.usedGrps, withIds(c.usedGrps, ids));

    // The part-tools file holds the part's tools, read by the application's SELECT.
    zor_test::PartToolsReader reader;
    std::vector<zor_test::PartToolRow> rows;
    std::string error;
    ASSERT_TRUE(reader.read(zor::GetPartToolsPath(), rows, error)) << error;
    // Rows are compared as maps from assembly id to tool number, so their order in the file does
    // not matter.
    std::map<std::string, long long> got, want;  // assembly id -> tool number
    for (const auto& r : rows) got[r.asmId] = r.toolNumber;
    for (std::size_t i = 0; i < ids.size(); ++i) want[ids[i]] = c.part.assemblies[i].toolNumber;
    EXPECT_EQ(rows.size(), c.part.assemblies.size());
    EXPECT_EQ(got, want);
  }
}

TEST_F(SessionTest, FewerGroupsLeaveTheHigherGroupValues) {
  int k = 0;
  publish({{kTop1, kTop3}, {{1, 1}}}, "two.mcam", k);
  ASSERT_EQ(k, 2);
  publish({{{7, "Only"}}, {{1, 7}}}, "one.mcam", k);
  ASSERT_EQ(k, 1);

  auto key = proto::openSharedKeyReadOnly();
  ASSERT_TRUE(key);
  // GrpCount drops to 1 and Group1/GroupName1 are rewritten, but the second session never clears
  // the earlier group 2 values.
  EXPECT_EQ(key->readDwordRaw("GrpCount"), 1u);
  EXPECT_EQ(key->readDwordRaw("Group1"), 7u);
  EXPECT_EQ(key->readText("GroupName1"), "Only");
  // Left from the earlier session; readers stop at GrpCount.
  EXPECT_EQ(key->readDwordRaw("Group2"), 3u);
  EXPECT_EQ(key->readText("GroupName2"), "Mill 3");
  EXPECT_EQ(published().groups->size(), 1u);
}

// A failed save leaves the file alone and changes only the file name and the note that
// the file does not hold the part (with its cause); the next good save clears the note.
TEST_F(SessionTest, AFailedSaveChangesOnlyTheFileNameAndNotesItsCause) {
  const auto partTools = zor::GetPartToolsPath();
  // Each case spoils the part-tools path in its own way and names the failure kind the add-in must
  // publish for it.
  const struct {
    const char* name;
    std::function<void()> spoil;
    proto::PartToolsFailure failure;
  } cases[] = {
      // A file the host cannot write a library into.
      {"a file that is no library",
       [&] { std::ofstream(partTools, std::ios::binary | std::ios::trunc) << "not a tool library"; },
       proto::PartToolsFailure::Other},
      {"a folder at the path",
       [&] {
         std::filesystem::remove(partTools);
         std::filesystem::create_directory(partTools);
         std::ofstream(partTools / "inside") << "kept";
       },
       proto::PartToolsFailure::NotWritable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(partTools);
    int k = 0;
    // Every case first publishes into a fresh path, with two groups and no failure, as the
    // baseline.
    const auto ids = publish({{kTop1, kTop3}, {{5, 3, true}}}, "first.mcam", k);
    ASSERT_EQ(k, 2);
    const auto before = published();
    EXPECT_EQ(before.partToolsFailure, 0);

    c.spoil();
    // For the folder case the file inside stands in for the bytes that must survive.
    const std::string bytes = std::filesystem::is_regular_file(partTools) ? fileBytes(partTools) : fileBytes(partTools / "inside");

    // The failing save returns 0 groups while the record keeps the first session's groups and used
    // lists.
    publish({{kTop1}, {{9, 1, false}}}, "second.mcam", k);
    EXPECT_EQ(k, 0);
    auto after = published();
    EXPECT_EQ(after.camFileName, partFile_);
    EXPECT_EQ(after.partToolsFailure, static_cast<std::int32_t>(c.failure));
    // The two fields that may change are copied back from the baseline, so the comparison checks
    // that everything else stayed as it was.
    after.camFileName = before.camFileName;
    after.partToolsFailure = before.partToolsFailure;
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::filesystem::is_regular_file(partTools) ? fileBytes(partTools) : fileBytes(partTools / "inside"), bytes);

    // With the obstacle removed the save succeeds, and the failure note returns to 0.
    std::filesystem::remove_all(partTools);
    publish({{kTop1}, {{9, 1, false}}}, "second.mcam", k);
    EXPECT_EQ(published().partToolsFailure, 0) << "a good save clears the note";
  }
}

TEST_F(SessionTest, TheWorkFolderIsCreatedInTheDocuments) {
  const auto path = zor::GetPartToolsPath();
  EXPECT_EQ(path, tarvik::platform::userDocumentsDir() / "Tarvik Group Orbendat" / "PartTools.ToolDb");
  // GetPartToolsPath makes the folder under the user's documents, not only the path.
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
}
