// The add-in's small operations on tool libraries and on the open part's assemblies,
// over real library files and parts written with the host library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "library_fixture.h"
#include "library_ops.h"
#include "mcsdk/mcsdk.h"
#include "part_fixture.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using zor::MatchBy;
using zor_test::idsOf;

namespace {

class LibraryOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count passed to writeLibrary is not checked here; SetUp only requires that
    // sampleLibraryIds found a second assembly of a shared tool and a tool without assembly,
    // because later cases depend on both.
    ASSERT_TRUE(zor_test::writeLibrary(library_, 10));
    ids_ = zor_test::sampleLibraryIds(library_);
    ASSERT_FALSE(ids_.secondOfShared.empty());
    ASSERT_FALSE(ids_.singleTool.empty());
    // Files the operations must refuse and leave as they are.
    std::ofstream(text_) << "not a library\n";
    // The sample part sits beside the library so the operations can be shown to refuse a part file
    // and leave its bytes unchanged.
    ASSERT_TRUE(mcsdk::writeSamplePart(part_.string(), 2));
  }

  // root_ is declared before the paths because members are initialised in declaration order, and
  // every path below is built from root_.path(); missing_ is never created.
  tarvik::test::TempRoot root_;
  fs::path library_ = root_.path() / "lib.tooldb";
  fs::path text_ = root_.path() / "notes.tooldb";
  fs::path part_ = root_.path() / "part.mcam";
  fs::path missing_ = root_.path() / "missing.tooldb";
  zor_test::SampleLibraryIds ids_;
};

// Returns "none" for a null result, so expectations compare readable id strings and a failed
// lookup prints clearly.
std::string idText(const std::shared_ptr<TlObject>& object) { return object ? object->GetID().ToString() : "none"; }

}  // namespace

TEST_F(LibraryOpsTest, LookupsTakeTheFirstMatchInTheHostsOrder) {
  struct Case {
    const char* name;
    std::string id;
    MatchBy match;
    std::string expected;  // the assembly's own id, or "none"
  };
  // MainToolId compares the assembly's main tool id and OwnId its own id, so each kind of id finds
  // nothing under the other rule. The shared tool's case expects firstOfShared, which shows that
  // the host's order decides and the search stops at the first hit.
  const Case cases[] = {
      {"a tool carried by two assemblies", ids_.sharedTool, MatchBy::MainToolId, ids_.firstOfShared},
      {"the second of them by its own id", ids_.secondOfShared, MatchBy::OwnId, ids_.secondOfShared},
      {"an assembly's own id is no main tool id", ids_.plainAssembly, MatchBy::MainToolId, "none"},
      {"a main tool id is no assembly id", ids_.plainTool, MatchBy::OwnId, "none"},
      {"a tool without assembly", ids_.singleTool, MatchBy::MainToolId, "none"},
      {"the empty id", "", MatchBy::OwnId, "none"},
      {"text that is no id", "T12", MatchBy::MainToolId, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup that opens the file and the lookup over a list read once must agree for every
    // case.
    EXPECT_EQ(idText(zor::FindAssemblyInLibrary(library_.string(), TlID(c.id), c.match)), c.expected);
    // The same over a list read once.
    EXPECT_EQ(idText(zor::FindAssemblyInList(zor_test::libraryAssemblies(library_), TlID(c.id), c.match)), c.expected);
  }

  // A tool is found by its own id whether or not an assembly carries it, but an assembly's id
  // never finds a tool.
  EXPECT_EQ(idText(zor::FindToolInLibrary(library_.string(), TlID(ids_.singleTool))), ids_.singleTool);
  EXPECT_EQ(idText(zor::FindToolInLibrary(library_.string(), TlID(ids_.sharedTool))), ids_.sharedTool);
  EXPECT_EQ(idText(zor::FindToolInLibrary(library_.string(), TlID(ids_.plainAssembly))), "none");
  EXPECT_EQ(idText(zor::FindToolInLibrary(library_.string(), TlID::EmptyID())), "none");

  // Two list entries with the same id: the first one.
  auto first = zor_test::newAssembly("first");
  auto second = first->Clone();
  second->SetName("second");
  // The null entry is skipped without failing. The clone keeps first's id, so both entries match,
  // and the earlier one in the list is returned.
  EXPECT_EQ(zor::FindAssemblyInList({nullptr, first, second}, first->GetID(), MatchBy::OwnId), first);
  // With the order reversed the clone comes back, so list position decides the match, not which
  // object was cloned.
  EXPECT_EQ(zor::FindAssemblyInList({second, first}, first->GetMainToolID(), MatchBy::MainToolId), second);
  const zor::MillToolList tools{first->GetMillTool(), second->GetMillTool()};
  // Both tools carry the same id here, so FindToolInList also returns the first in list order.
  EXPECT_EQ(zor::FindToolInList(tools, first->GetMainToolID()), first->GetMillTool());
}

TEST_F(LibraryOpsTest, FilesThatAreNoLibraryFailEveryOperationAndStayAsTheyAre) {
  const std::string textBefore = zor_test::fileBytes(text_);
  const std::string partBefore = zor_test::fileBytes(part_);
  const TlID tool(ids_.sharedTool);
  // The empty path is tried alongside the missing file, a text file and a part file; every write
  // must fail and every lookup return null.
  for (const fs::path& file : {missing_, text_, part_, fs::path()}) {
    SCOPED_TRACE(file.string());
    const std::string path = file.string();
    EXPECT_FALSE(zor::AddToLibrary(path, zor_test::newAssembly("new")));
    EXPECT_FALSE(zor::UpdateInLibrary(path, zor_test::newAssembly("new")));
    EXPECT_FALSE(zor::DeleteAssemblyFromLibrary(path, tool, MatchBy::MainToolId));
    EXPECT_FALSE(zor::DeleteToolFromLibrary(path, tool));
    EXPECT_EQ(zor::FindAssemblyInLibrary(path, tool, MatchBy::MainToolId), nullptr);
    EXPECT_EQ(zor::FindToolInLibrary(path, tool), nullptr);
  }
  // A failed add or update must not create the missing file, and the other two files must keep
  // their exact bytes.
  EXPECT_FALSE(fs::exists(missing_));
  EXPECT_EQ(zor_test::fileBytes(text_), textBefore);
  EXPECT_EQ(zor_test::fileBytes(part_), partBefore);
}

TEST_F(LibraryOpsTest, AddUpdateAndDeleteChangeTheLibraryFile) {
  const auto assembliesBefore = idsOf(zor_test::libraryAssemblies(library_));
  const auto toolsBefore = idsOf(zor_test::libraryMillTools(library_));

  // Adding a new assembly; the same id a second time is refused.
  auto added = zor_test::newAssembly("added");
  ASSERT_TRUE(zor::AddToLibrary(library_.string(), added));
  // The second add of the same assembly is refused, and so is a null assembly, so the count below
  // grows by exactly one.
  EXPECT_FALSE(zor::AddToLibrary(library_.string(), added));
  EXPECT_FALSE(zor::AddToLibrary(library_.string(), nullptr));
  auto assemblies = idsOf(zor_test::libraryAssemblies(library_));
  ASSERT_EQ(assemblies.size(), assembliesBefore.size() + 1);
  // The new assembly is appended after the existing ones.
  EXPECT_EQ(assemblies.back(), added->GetID().ToString());

  // Updating a library tool keeps its place and stores the change.
  auto tool = zor::FindToolInLibrary(library_.string(), TlID(ids_.singleTool));
  ASSERT_TRUE(tool);
  // The object returned by FindToolInLibrary can be changed and handed back to UpdateInLibrary;
  // the new name is read back from the file.
  tool->SetName("renamed");
  ASSERT_TRUE(zor::UpdateInLibrary(library_.string(), tool));
  EXPECT_EQ(zor::FindToolInLibrary(library_.string(), TlID(ids_.singleTool))->GetName(), "renamed");

  // Deleting by main tool id takes the first of the two assemblies of the shared tool.
  ASSERT_TRUE(zor::DeleteAssemblyFromLibrary(library_.string(), TlID(ids_.sharedTool), MatchBy::MainToolId));
  assemblies = idsOf(zor_test::libraryAssemblies(library_));
  // Only firstOfShared is gone, and secondOfShared still carries the shared tool.
  EXPECT_EQ(std::count(assemblies.begin(), assemblies.end(), ids_.firstOfShared), 0);
  EXPECT_EQ(std::count(assemblies.begin(), assemblies.end(), ids_.secondOfShared), 1);
  // By own id; then nothing matches any more.
  ASSERT_TRUE(zor::DeleteAssemblyFromLibrary(library_.string(), TlID(ids_.secondOfShared), MatchBy::OwnId));
  // Once nothing matches, a delete returns false; an empty id never matches.
  EXPECT_FALSE(zor::DeleteAssemblyFromLibrary(library_.string(), TlID(ids_.secondOfShared), MatchBy::OwnId));
  EXPECT_FALSE(zor::DeleteAssemblyFromLibrary(library_.string(), TlID::EmptyID(), MatchBy::MainToolId));

  // A tool without assembly.
  ASSERT_TRUE(zor::DeleteToolFromLibrary(library_.string(), TlID(ids_.singleTool)));
  EXPECT_FALSE(zor::DeleteToolFromLibrary(library_.string(), TlID(ids_.singleTool)));
  EXPECT_EQ(zor::FindToolInLibrary(library_.string(), TlID(ids_.singleTool)), nullptr);
  // The sum works out like this: with 10 tools before, adding gives 11, deleting the single tool
  // gives 10, and deleting the shared tool's last assembly gives 9.
  EXPECT_EQ(zor_test::libraryMillTools(library_).size(), toolsBefore.size() + 1 - 1 - 1)
      << "one tool added, the single tool and the shared tool (with its last assembly) gone";
}

TEST_F(LibraryOpsTest, PartLookupsGiveThePartsObjectOrACopy) {
  std::string error;
  // One group and two assemblies with tool numbers 5 and 6, both in group 1. The assemblies are
  // expected first in GetAssemblies, before the one added by hand.
  const auto ids = zor_test::buildPart({{{1, "Machine Group-1"}}, {{5, 1}, {6, 1}}}, (root_.path() / "p.mcam").string(), &error);
  ASSERT_EQ(ids.size(), 2u) << error;
  // An assembly without a main tool.
  auto bare = std::make_shared<TlAssembly>();
  bare->SetName("no tool");
  // An assembly added straight to the tool system without a main tool; the part then holds three
  // assemblies.
  ASSERT_TRUE(GetToolSystem().AddAssembly(bare));

  const auto part = GetToolSystem().GetAssemblies();
  ASSERT_EQ(part.size(), 3u);
  const TlID asm5 = part[0]->GetID();
  const TlID tool5 = part[0]->GetMainToolID();
  const TlID asm6 = part[1]->GetID();

  // The part's own object by its main tool id, never by the assembly's id.
  EXPECT_EQ(zor::FindAssemblyByMainToolId(tool5), part[0]);
  EXPECT_EQ(zor::FindAssemblyByMainToolId(asm5), nullptr);
  EXPECT_EQ(zor::FindAssemblyByMainToolId(TlID::EmptyID()), nullptr) << "the assembly without tool";

  struct Case {
    const char* name;
    TlID id;
    bool anyId;
    std::string expected;
  };
  // CloneAssemblyById matches only the own id. CloneAssemblyByAnyId accepts either the main tool
  // id or the own id, but never the empty id.
  const Case cases[] = {
      {"own id", asm6, false, asm6.ToString()},
      {"a main tool id is no own id", tool5, false, "none"},
      {"any id: the main tool", tool5, true, asm5.ToString()},
      {"any id: the own id", asm6, true, asm6.ToString()},
      {"any id: an assembly without tool by its own id", bare->GetID(), true, bare->GetID().ToString()},
      {"any id: the empty id never finds the assembly without tool", TlID::EmptyID(), true, "none"},
      {"unknown id", TlID::NewID(), true, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto copy = c.anyId ? zor::CloneAssemblyByAnyId(c.id) : zor::CloneAssemblyById(c.id);
    EXPECT_EQ(idText(copy), c.expected);
    if (!copy) continue;
    // A copy: same ids, another object; the part is unchanged.
    for (const auto& a : GetToolSystem().GetAssemblies()) {
      EXPECT_NE(a, copy);
      if (copy->GetMainTool()) {
        EXPECT_NE(copy->GetMainTool(), a->GetMainTool());
      }
    }
  }
  // Cloning added nothing to the part.
  EXPECT_EQ(GetToolSystem().GetAssemblies().size(), 3u);
}

TEST_F(LibraryOpsTest, MachineGroupRule) {
  struct Case {
    const char* name;
    int itemGroup;
    int activeGroup;
    int expectedGroup;  // 0: refused
  };
  // Groups 1 and 3 are top level and group 2 is a child of 1. An item group of 0 means the active
  // group is used, so (0, 3) gives 3. An active group of 0 means there is none, and a child,
  // absent or negative group is refused.
  const Case cases[] = {
      {"its own top-level group", 3, 1, 3},
      {"a child group is refused even with an active group", 2, 1, 0},
      {"a group the part does not have", 7, 1, 0},
      {"no group: the active group", 0, 3, 3},
      {"no group and no active group", 0, 0, 0},
      {"a negative group", -1, 1, 0},
  };
  // Both entry points, for an assembly and for a bare tool, must follow the same rule.
  for (bool asTool : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (asTool ? " (tool)" : " (assembly)"));
      std::string error;
      // The part is rebuilt for every case so that an item added in an earlier case is not
      // counted.
      zor_test::buildPart({{{1, "Machine Group-1"}, {2, "Machine Group-2", 1}, {3, "Machine Group-3"}}, {}},
                          (root_.path() / "groups.mcam").string(), &error);
      ASSERT_TRUE(error.empty()) << error;
      ASSERT_TRUE(mcsdk::setActiveMachineGroup(c.activeGroup));

      auto assembly = zor_test::newAssembly("item", c.itemGroup);
      const zor::AssemblyList list{assembly};
      const zor::MillToolList tools{assembly->GetMillTool()};
      const TlID oldAssemblyId = assembly->GetID();
      const TlID oldToolId = assembly->GetMainToolID();
      const bool added = asTool ? zor::AddToolToMachineGroup(assembly->GetMillTool())
                                : zor::AddAssemblyToMachineGroup(assembly);
      EXPECT_EQ(added, c.expectedGroup != 0);
      // Assemblies and loose tools are counted together, because the tool path may add a tool
      // rather than an assembly.
      const std::size_t inPart = GetToolSystem().GetAssemblies().size() + GetToolSystem().GetTools().size();
      if (c.expectedGroup == 0) {
        EXPECT_EQ(inPart, 0u);
        // A refused add leaves the ids untouched, so the caller's lists still find the item.
        EXPECT_EQ(assembly->GetID(), oldAssemblyId) << "nothing changed";
        EXPECT_EQ(assembly->GetMainToolID(), oldToolId);
        continue;
      }
      EXPECT_EQ(inPart, 1u);
      // On success the tool carries the resolved group, and the item gets new ids, so lookups by
      // the old ids in lists held from before fail.
      EXPECT_EQ(assembly->GetMillTool()->GetMachineGroup(), c.expectedGroup);
      // New ids: a later lookup by the old id in the same list finds nothing.
      EXPECT_NE(assembly->GetMainToolID(), oldToolId);
      EXPECT_EQ(zor::FindToolInList(tools, oldToolId), nullptr);
      // Only the assembly path changes the assembly's own group and id; the tool path is given
      // just the tool.
      if (!asTool) {
        EXPECT_EQ(assembly->GetMachineGroup(), c.expectedGroup);
        EXPECT_EQ(zor::FindAssemblyInList(list, oldAssemblyId, MatchBy::OwnId), nullptr);
        EXPECT_EQ(zor::FindAssemblyInList(list, assembly->GetID(), MatchBy::OwnId), assembly);
      }
    }
  }
  // A null item is refused by both entry points.
  EXPECT_FALSE(zor::AddAssemblyToMachineGroup(nullptr));
  EXPECT_FALSE(zor::AddToolToMachineGroup(nullptr));
}
