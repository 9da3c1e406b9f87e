// New tools from the tool-data record in the open part: the application's MSG_CREATE_TOOL
// and the tool, assembly and tool-number exports, in this process over real parts; once
// across processes with the real add-in in mchost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "create_tool.h"
#include "fake_app_log.h"
#include "mcsdk/mcsdk.h"
#include "mcsdk/ui/host_ui.h"
#include "part_fixture.h"
#include "part_session.h"
#include "part_tools_reader.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/host_id.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "tool_record_support.h"
#include "zor_app_dlg.h"

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;
using tool_test::baseRecord;
using tool_test::writeRecord;

namespace {

// Tool group 10 is the flat end mill row; 20 serves as a machine group that no built part has.
constexpr int kFlatEndmill = 10;
constexpr int kNoSuchGroup = 20;

// Each test builds a part in its own temporary root and then reads back the tools, the part-tools
// file, the message boxes and the shared key.
class CreateToolTest : public ::testing::Test {
 protected:
  // Groups 1 and 3 (top level) and 2 (child of 1); assemblies as given; group 1 active.
  void buildPart(const std::vector<zor_test::AssemblySpec>& assemblies, int activeGroup = 1) {
    // Builds the part at root/part.mcam and makes activeGroup the active machine group. A wrong
    // number of returned ids fails the test with the builder's error.
    std::string error;
    const auto ids = zor_test::buildPart({{{1, "Group-1"}, {2, "Child", 1}, {3, "Group-3"}}, assemblies},
                                         (root_.path() / "part.mcam").string(), &error);
    ASSERT_EQ(ids.size(), assemblies.size()) << error;
    ASSERT_TRUE(mcsdk::setActiveMachineGroup(activeGroup));
  }
  // Counts every message box the host UI has recorded; the tests compare counts taken before and
  // after a call.
  static std::size_t boxes() { return mcsdk::ui::messageBoxes().size(); }
  static std::string lastBox() {
    const auto& all = mcsdk::ui::messageBoxes();
    // Gives an empty text when no box has been shown.
    return all.empty() ? "" : all.back().text;
  }
  static std::optional<std::string> newToolGuid() {
    // Reads the published new-tool id. A missing key or value gives nullopt, which the tests read
    // as nothing having been published.
    auto key = proto::openSharedKeyReadOnly();
    return key ? proto::readText(*key, proto::value::NewToolGuid) : std::nullopt;
  }
  static std::vector<std::shared_ptr<TlAssembly>> assemblies() { return GetToolSystem().GetAssemblies(); }

  // Removed together with its files when the fixture ends.
  tarvik::test::TempRoot root_;
};

}  // namespace

TEST_F(CreateToolTest, NewToolOfTheApplication) {
  // Each case writes one tool-data record and expects a result and, on success, the new tool's
  // machine group.
  struct Case {
    const char* name;
    int group;                   // ToolGroup
    std::optional<int> machine;  // McMachGroup; nullopt: not written
    int expected;
    int expectedGroup;  // of the tool in the part
  };
  const Case cases[] = {
      {"a flat end mill into group 3", kFlatEndmill, 3, 1, 3},
      {"McMachGroup absent: group 1", kFlatEndmill, std::nullopt, 1, 1},
      {"a child group takes the tool as well", 5, 2, 1, 2},
      {"a group the part lacks: the tool stays in the part with that group", kFlatEndmill, kNoSuchGroup, 1,
       kNoSuchGroup},
      {"tool group 20 builds nothing", 20, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for every case with one assembly, so the new tool always lands in slot 2.
    buildPart({{1, 1}});
    // The saved file starts with one row. Success adds the new tool's row (2 rows), and failure
    // leaves the file at 1 row.
    ASSERT_GT(zor::SavePartTools(zor::GetPartToolsPath()), 0);
    {
      auto key = proto::openSharedKeyForWrite();
      ASSERT_TRUE(key);
      // A marker value: it must survive every failure and be replaced only by a published id.
      ASSERT_EQ(proto::writeText(*key, proto::value::NewToolGuid, "old", proto::Side::AddIn), pf::RegStatus::Ok);
    }
    auto record = baseRecord(c.group);
    // In the absent case the value is left out of the key entirely, not written as 0.
    record.mcMachGroup = c.machine.value_or(0);
    if (c.machine)
      writeRecord(record);
    else
      writeRecord(record, {"McMachGroup"});
    const std::size_t boxesBefore = boxes();
    int fronts = 0;

    // The callback counts requests to bring the application to the front.
    EXPECT_EQ(zor::createToolForApplication([&] { ++fronts; }), c.expected);

    const auto singles = GetToolSystem().GetTools();
    std::vector<zor_test::PartToolRow> rows;
    std::string error;
    zor_test::PartToolsReader reader;
    ASSERT_TRUE(reader.read(zor_test::partToolsFile(), rows, error)) << error;
    // Tool group 20 fails with result 0 and one unknown-tool-type box, and leaves the part, the
    // file and the marker untouched.
    if (c.expected != 1) {
      EXPECT_TRUE(singles.empty());
      EXPECT_EQ(newToolGuid(), "old");
      EXPECT_EQ(fronts, 0);
      EXPECT_EQ(boxes(), boxesBefore + 1);
      EXPECT_EQ(lastBox(), zor::kUnknownToolTypeMessage);
      EXPECT_EQ(rows.size(), 1u);
      continue;
    }
    EXPECT_EQ(boxes(), boxesBefore);
    EXPECT_EQ(fronts, 1);
    ASSERT_EQ(singles.size(), 1u);
    const auto& tool = singles[0];
    EXPECT_EQ(tool->GetMachineGroup(), c.expectedGroup);
    // Slot 1 belongs to the assembly that buildPart made.
    EXPECT_EQ(tool->GetSlot(), 2);
    EXPECT_EQ(tool->GetName(), "VHM Schaftfräser D10");
    EXPECT_EQ(newToolGuid(), tool->GetID().ToString());
    // The published id is in the uppercase braced form.
    EXPECT_TRUE(proto::isHostIdText(*newToolGuid()));
    // The application finds the new tool in the part-tools file, without an assembly.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].toolId, tool->GetID().ToString());
    EXPECT_EQ(rows[1].asmId, "");
  }
}

// A cancelled machine-group step gives -2. The tool stays in the part with the record's group, but
// it is neither published nor added to the file.
TEST_F(CreateToolTest, CancelledMachineGroupStepKeepsTheToolInThePartUnpublished) {
  buildPart({{1, 1}});
  ASSERT_GT(zor::SavePartTools(zor::GetPartToolsPath()), 0);
  writeRecord(baseRecord(kFlatEndmill));
  // Switched off again right after the call so later tests are not affected.
  mcsdk::setMachineGroupCancel(true);
  int fronts = 0;
  const std::int32_t result = zor::createToolForApplication([&] { ++fronts; });
  mcsdk::setMachineGroupCancel(false);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(fronts, 0);
  EXPECT_FALSE(newToolGuid());
  const auto singles = GetToolSystem().GetTools();
  ASSERT_EQ(singles.size(), 1u);
  EXPECT_EQ(singles[0]->GetMachineGroup(), 1) << "as the record names it";
  std::vector<zor_test::PartToolRow> rows;
  std::string error;
  zor_test::PartToolsReader reader;
  ASSERT_TRUE(reader.read(zor_test::partToolsFile(), rows, error)) << error;
  EXPECT_EQ(rows.size(), 1u);
}

// Without a prior SavePartTools there is no part-tools file, and creating the tool must not make
// one.
TEST_F(CreateToolTest, NewToolWithoutPartToolsFileIsStillCreated) {
  buildPart({});
  writeRecord(baseRecord(kFlatEndmill));
  EXPECT_EQ(zor::createToolForApplication({}), 1);
  EXPECT_EQ(GetToolSystem().GetTools().size(), 1u);
  EXPECT_FALSE(fs::exists(zor_test::partToolsFile())) << "never created by the new tool";
}

// createToolComponent returns the new tool's slot, -3 when the machine group is not taken, and -1
// for tool group 20.
TEST_F(CreateToolTest, ToolComponent) {
  struct Case {
    const char* name;
    int group;
    int machine;
    int expected;  // kSlot: the new tool's slot
  };
  // Marks the success case only; the real slot checked below is 3, after the two assemblies in
  // slots 1 and 2.
  constexpr int kSlot = 1000;
  const Case cases[] = {
      {"into group 3", kFlatEndmill, 3, kSlot},
      {"a group the part lacks: not taken", kFlatEndmill, kNoSuchGroup, -3},
      {"tool group 20", 20, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart({{1, 1}, {2, 3}});
    auto record = baseRecord(c.group);
    record.mcMachGroup = c.machine;
    writeRecord(record);
    const std::int32_t result = zor::createToolComponent();
    const auto singles = GetToolSystem().GetTools();
    if (c.expected != kSlot) {
      EXPECT_EQ(result, c.expected);
      EXPECT_TRUE(singles.empty());
      continue;
    }
    ASSERT_EQ(singles.size(), 1u);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(singles[0]->GetSlot(), 3);
    EXPECT_EQ(singles[0]->GetMachineGroup(), c.machine);
    EXPECT_FALSE(newToolGuid()) << "nothing is published";
  }
}

// createToolAssembly takes the holder profile from the entities on level 100000, empties that
// level, and restores the level's visibility.
TEST_F(CreateToolTest, ToolAssemblyWithHolderFromItsLevel) {
  constexpr int kLevel = 100000;
  struct Case {
    const char* name;
    bool hiddenBefore;
    int lines;  // on the holder's level
  };
  const Case cases[] = {
      {"a visible level with the holder's outline", false, 3},
      {"a hidden level stays hidden", true, 2},
      {"an empty level: a holder without profile", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Machine group 3 is active, and the new assembly must take that group.
    buildPart({{0, 1}}, 3);
    for (int i = 0; i < c.lines; ++i) {
      ent line;
      line.id = kLineEntity;
      line.level = kLevel;
      line.p1 = {double(i), 0, 0};
      line.p2 = {double(i + 1), 5, 0};
      store_ent(line);
    }
    // An entity on level 7 checks that only the holder level is emptied.
    ent other;
    other.id = kLineEntity;
    other.level = 7;
    store_ent(other);
    set_level_visible(kLevel, !c.hiddenBefore);
    writeRecord(baseRecord(kFlatEndmill));

    // Mode 11 only builds, so the assembly from buildPart stays alongside the new one.
    const std::int32_t slot = zor::createToolAssembly(11);
    const auto list = assemblies();
    ASSERT_EQ(list.size(), 2u) << "with mode 11 nothing is replaced";
    const auto& made = list[1];
    EXPECT_EQ(slot, made->GetSlot());
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(made->GetName(), "T0");
    EXPECT_EQ(made->GetMachineGroup(), 3) << "the active group";
    EXPECT_FALSE(made->GetIsDefaultAssembly());
    EXPECT_EQ(made->GetMainTool()->GetName(), "VHM Schaftfräser D10");
    const auto holder = made->GetMainHolder();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->GetName(), "T0_Holder");
    EXPECT_EQ(holder->GetDescription(), "T0_Holder");
    EXPECT_TRUE(holder->GetIsMetric());
    // Expects one profile segment per line drawn on the level, and none for an empty level.
    ASSERT_EQ(holder->GetStoredProfile().segments.size(), std::size_t(c.lines));
    if (c.lines > 0) {
      EXPECT_EQ(holder->GetStoredProfile().segments[0].y2, 5);
    }
    EXPECT_EQ(mcsdk::levelEntityCount(kLevel), 0) << "the level is emptied";
    EXPECT_EQ(level_visible(kLevel), !c.hiddenBefore);
    EXPECT_EQ(mcsdk::levelEntityCount(7), 1) << "other levels are left alone";
  }
}

TEST_F(CreateToolTest, ToolAssemblyReplacingInOperations) {
  struct Case {
    const char* name;
    int mode;
    bool withOperations;
    bool replaced;
  };
  const Case cases[] = {
      {"mode 12 binds the operations and deletes the old assembly", 12, true, true},
      {"mode 11 builds only", 11, true, false},
      {"mode 12 in a part without operations keeps the old one", 12, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Slot 1 tool number 4 (used), slot 2 tool number 0 (used when with operations).
    buildPart({{4, 1, c.withOperations}, {0, 1, c.withOperations}});
    // Index 1 is the assembly with tool number 0 that mode 12 may replace.
    const auto old = assemblies()[1];
    const TlID oldId = old->GetID();
    writeRecord(baseRecord(kFlatEndmill));

    const std::int32_t slot = zor::createToolAssembly(c.mode);
    // The new assembly always takes slot 3, whether or not the old one is deleted afterwards.
    EXPECT_EQ(slot, 3);
    const auto list = assemblies();
    ASSERT_EQ(list.size(), c.replaced ? 2u : 3u);
    EXPECT_EQ(list.back()->GetSlot(), slot);
    // The old assembly is gone only when the operations were rebound.
    EXPECT_EQ(GetToolSystem().FindByID(oldId) == nullptr, c.replaced);

    const auto ops = TpMainOpMgr::GetMainOpList();
    ASSERT_EQ(ops.GetSize(), c.withOperations ? 2 : 0);
    if (!c.withOperations) continue;
    const operation* other = ops.GetAt(0);
    const operation* used = ops.GetAt(1);
    ASSERT_TRUE(other && used);
    // The operation of tool number 4 is untouched in every case.
    EXPECT_EQ(*other, (operation{other->op_idn, 1, 0, 0, 1, "op T4"}));
    // After replacement the used operation names the new slot; otherwise it still names slot 2.
    const operation expected = c.replaced ? operation{used->op_idn, slot, 1, 0, 1, "op T0"}
                                          : operation{used->op_idn, 2, 0, 0, 1, "op T0"};
    EXPECT_EQ(*used, expected);
  }
}

TEST_F(CreateToolTest, AssemblyFailures) {
  struct Case {
    const char* name;
    int group;
    int activeGroup;
    int expected;
    const char* box;
  };
  const Case cases[] = {
      {"tool group 20", 20, 1, 0, zor::kUnknownToolTypeMessage},
      {"no active machine group", kFlatEndmill, 0, -1, zor::kNoMachineGroupMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both assembly exports must fail in the same way for each case.
    for (bool mill : {false, true}) {
      SCOPED_TRACE(mill ? "CreateMillToolAssembly" : "CreateToolAssembly");
      // An active group of 0 means no machine group is active.
      buildPart({{0, 1}}, c.activeGroup);
      // A holder drawing on the holder's level, which a failed call leaves as it is.
      ent line;
      line.id = kLineEntity;
      line.level = 100000;
      line.p2 = {1, 1, 0};
      store_ent(line);
      set_level_visible(100000, true);
      writeRecord(baseRecord(c.group));
      const std::size_t before = boxes();
      EXPECT_EQ(mill ? zor::createMillToolAssembly() : zor::createToolAssembly(12), c.expected);
      EXPECT_EQ(boxes(), before + 1);
      EXPECT_EQ(lastBox(), c.box);
      EXPECT_EQ(assemblies().size(), 1u);
      EXPECT_TRUE(GetToolSystem().GetTools().empty());
      // A failed call leaves the holder level's entities and visibility as they were.
      EXPECT_EQ(mcsdk::levelEntityCount(100000), 1) << "the holder drawing stays";
      EXPECT_TRUE(level_visible(100000));
    }
  }
}

// createMillToolAssembly names the assembly and holder after the record's article number. It
// leaves the holder without a profile or components and does not touch level 100000.
TEST_F(CreateToolTest, MillToolAssemblyIsNamedAfterTheArticle) {
  buildPart({{0, 1}}, 3);
  ent line;
  line.id = kLineEntity;
  line.level = 100000;
  line.p2 = {1, 1, 0};
  store_ent(line);
  writeRecord(baseRecord(kFlatEndmill));
  EXPECT_EQ(zor::createMillToolAssembly(), 2);
  const auto list = assemblies();
  ASSERT_EQ(list.size(), 2u) << "nothing is replaced";
  EXPECT_EQ(list[1]->GetName(), "123-45_Assembly");
  EXPECT_EQ(list[1]->GetMachineGroup(), 3);
  const auto holder = list[1]->GetMainHolder();
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetName(), "123-45_Holder");
  EXPECT_EQ(holder->GetDescription(), "123-45_Holder");
  EXPECT_TRUE(holder->GetStoredProfile().segments.empty());
  EXPECT_TRUE(holder->GetComponents().empty());
  EXPECT_EQ(mcsdk::levelEntityCount(100000), 1) << "no level is touched";
}

TEST_F(CreateToolTest, ToolNumberLookup) {
  // Tool numbers by slot: 5, 7, 5, 0.
  buildPart({{5, 1}, {7, 3}, {5, 3}, {0, 0}});
  const struct {
    int number;
    int slot;
  } cases[] = {{5, 1}, {7, 2}, {0, 4}, {6, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(zor::existsToolNo(c.number), c.slot) << c.number;
  buildPart({});
  // In an empty part even number 0 is not found.
  EXPECT_EQ(zor::existsToolNo(0), 0);
}

// The application side is this test program: it writes the tool-data record into the
// shared key and sends MSG_CREATE_TOOL to the add-in's window in mchost, then reads the
// part-tools file as the application does; the host then saves the part.
TEST_F(CreateToolTest, AcrossProcesses) {
  // The part is built here and then opened by mchost from the same file.
  buildPart({{1, 1}});
  const fs::path saved = root_.path() / "saved.mcam";
  int fronts = 0;
  int results = 0;
  // Found by the add-in through its class; it counts front requests and result messages.
  const pf::Hwnd app = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [&](const pf::Message& m) {
    if (m.message == pf::kMsgSetForeground) ++fronts;
    if (m.message == proto::MSG_ADDIN_RESULT) ++results;
    return pf::LResult{0};
  });
  ASSERT_NE(app, 0u);

  // Runs the real add-in library inside mchost. Commands go in on stdin, and an "echo" line marks
  // how far they have been carried out.
  tarvik::test::Child host(tarvik::test::binDir() / "mchost", {(tarvik::test::binDir() / "libZor_AddIn.so").string()});
  host.write("open " + (root_.path() / "part.mcam").string() + "\nsession\necho opened\n");
  ASSERT_TRUE(host.waitForOutput("echo: opened", std::chrono::seconds(30))) << host.output();
  proto::WindowHandles handles;
  // The add-in publishes its window handles in the shared key once the part is open.
  if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
  ASSERT_NE(handles.mcClient, 0u);

  // The session's result and front request first; then only the new tool's.
  ASSERT_TRUE(pf::pumpUntil([&] { return results == 1 && fronts == 1; }, 30000));
  // Clears the session's front request so that only the new tool's request is counted.
  fronts = 0;

  auto record = baseRecord(kFlatEndmill);
  record.mcMachGroup = 3;
  writeRecord(record);
  // Sent synchronously, so the result and the published id are in place when the call returns.
  const auto result = pf::sendMessage(handles.mcClient, proto::MSG_CREATE_TOOL, proto::CREATE_TOOL_WPARAM, 0);
  EXPECT_EQ(proto::fromLResult(result), 1) << host.output();
  const auto id = newToolGuid();
  ASSERT_TRUE(id && proto::isHostIdText(*id));
  EXPECT_TRUE(pf::pumpUntil([&] { return fronts == 1; }, 30000)) << "the application comes to the front";
  // Still 1: the new tool posts no result message of its own.
  EXPECT_EQ(results, 1) << "nothing is posted for a new tool";

  std::vector<zor_test::PartToolRow> rows;
  std::string error;
  zor_test::PartToolsReader reader;
  ASSERT_TRUE(reader.read(zor_test::partToolsFile(), rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].toolId, *id);

  host.write("save " + saved.string() + "\ntools\necho saved\nquit\n");
  ASSERT_TRUE(host.waitForOutput("echo: saved", std::chrono::seconds(30))) << host.output();
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
  pf::destroyWindow(app);
  // Printed by the host's "tools" command for the saved part.
  EXPECT_NE(host.output().find("tool: single slot=2"), std::string::npos) << host.output();

  // Reopens the saved part in this process, which proves the new tool and its group were saved.
  ASSERT_TRUE(mcsdk::openPart(saved.string()));
  const auto tools = GetToolSystem().GetTools();
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0]->GetID().ToString(), *id);
  EXPECT_EQ(tools[0]->GetMachineGroup(), 3);
}

// The exports as the host calls them by name: a replacing assembly, the lookup, the
// article's assembly and a single tool, each in the slot the part gives it.
TEST_F(CreateToolTest, ExportsInTheHost) {
  // One assembly with tool number 0 that is used in an operation, so CreateToolAssembly 12 can
  // rebind it.
  buildPart({{0, 1, true}});
  writeRecord(baseRecord(kFlatEndmill));
  const zor_test::InstalledFakeApp app;
  // Each "call" line invokes an export by name with its argument, and the host prints the result
  // as "call: Name(arg) -> result".
  const auto host = tarvik::test::run(
      tarvik::test::binDir() / "mchost", {(tarvik::test::binDir() / "libZor_AddIn.so").string()},
      std::chrono::seconds(60), {},
      "open " + (root_.path() / "part.mcam").string() +
          "\nset-group 3\ncall CreateToolAssembly 12\ncall ExistsToolNo 0\ncall CreateMillToolAssembly\n"
          "call CreateToolComponent\ncall ExistsToolNo 9\ntools\nops\nquit\n");
  EXPECT_EQ(host.exitCode, 0) << host.output;
  // The add-in started the (stand-in) application; it is closed at the end.
  EXPECT_TRUE(app.log().waitFor("ready hwnd=")) << host.output;
  // The calls answer in order; the notification window's fade may print between them.
  std::size_t at = 0;
  // Each search starts where the previous match was found, so the results must appear in this
  // order.
  for (const char* call : {"call: CreateToolAssembly(12) -> 2\n", "call: ExistsToolNo(0) -> 2\n",
                           "call: CreateMillToolAssembly(0) -> 1\n", "call: CreateToolComponent(0) -> 3\n",
                           "call: ExistsToolNo(9) -> 0\n"}) {
    at = host.output.find(call, at);
    ASSERT_NE(at, std::string::npos) << call << "\n" << host.output;
  }
  for (const char* line :
       {"tool: assembly slot=2 number=0 group=3 ", "name=\"T0\"", "tool: assembly slot=1 number=0 group=3 ",
        "name=\"123-45_Assembly\"", "tool: single slot=3 number=0 group=1 ", "slot=2 group=1 flags=1,0"})
    EXPECT_NE(host.output.find(line), std::string::npos) << line << "\n" << host.output;
}

// When the host refuses: the host stand-in refuses to add the new tool or assembly, or
// its importer rejects the holder's level (mchost refuse-adds, layer-import), and the real
// add-in in mchost answers with its failure results and boxes. The application side is
// this test program, as above.
TEST_F(CreateToolTest, WhenTheHostRefusesInTheHost) {
  constexpr const char* kImportError = "Level 100000 holds no closed outline";
  // Each case sets one refusal in the host and then calls one export or sends MSG_CREATE_TOOL. It
  // checks the result, the box, the messages received and the saved part.
  struct Case {
    const char* name;
    const char* host;        // the host's command before the call
    const char* exportName;  // nullptr: the application's MSG_CREATE_TOOL
    int argument;
    int result;
    const char* box;  // the host's message box line; nullptr: none
    std::size_t assemblies;
    std::size_t singles;  // in the part afterwards
  };
  // The exact line the host prints for the importer's box, including the answer given and the
  // caption.
  const std::string importBox = std::string("msgbox: ") + kImportError +
                                " [ok -> ok] caption=\"PelTooling: Problem with Holder Profile\"";
  const Case cases[] = {
      {"the application's new tool is refused: -1", "refuse-adds on", nullptr, 0, -1, nullptr, 1, 0},
      {"CreateToolAssembly: the assembly is refused", "refuse-adds on", "CreateToolAssembly", 12, -1, nullptr, 1, 0},
      {"CreateMillToolAssembly: the assembly is refused", "refuse-adds on", "CreateMillToolAssembly", 0, -1, nullptr,
       1, 0},
      {"CreateToolComponent: the tool is not taken", "refuse-adds on", "CreateToolComponent", 0, -3, nullptr, 1, 0},
      {"the importer rejects the holder's level: a holder without profile",
       "layer-import fail \"Level 100000 holds no closed outline\"", "CreateToolAssembly", 11, 2, importBox.c_str(),
       2, 0},
  };
  // A DXF drawing of two lines, (0,0)-(5,0) and (5,0)-(5,40). The host's "draw" command places it
  // on level 100000 as the holder outline.
  const fs::path drawing = root_.path() / "holder.dxf";
  std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n"
                            "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                            "0\nLINE\n8\n0\n10\n5\n20\n0\n11\n5\n21\n40\n"
                            "0\nENDSEC\n0\nEOF\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart({{0, 1, true}});
    ASSERT_GT(zor::SavePartTools(zor::GetPartToolsPath()), 0);
    {
      auto key = proto::openSharedKeyForWrite();
      ASSERT_TRUE(key);
      // The marker checks at the end that no case publishes an id.
      ASSERT_EQ(proto::writeText(*key, proto::value::NewToolGuid, "old", proto::Side::AddIn), pf::RegStatus::Ok);
    }
    writeRecord(baseRecord(kFlatEndmill));
    const fs::path saved = root_.path() / "saved.mcam";
    // What reaches the application's window, in order.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> received;
    const pf::Hwnd app = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [&](const pf::Message& m) {
      received.emplace_back(m.message, m.wParam);
      return pf::LResult{0};
    });
    ASSERT_NE(app, 0u);

    tarvik::test::Child host(tarvik::test::binDir() / "mchost",
                             {(tarvik::test::binDir() / "libZor_AddIn.so").string()});
    // Makes group 1 active, draws the holder, sets the case's refusal, and then waits on the echo.
    host.write("open " + (root_.path() / "part.mcam").string() + "\nset-group 1\ndraw \"" + drawing.string() +
               "\" 100000\n" + c.host + "\necho ready\n");
    ASSERT_TRUE(host.waitForOutput("echo: ready", std::chrono::seconds(30))) << host.output();
    if (c.exportName) {
      const std::string call = std::string(c.exportName) + " " + std::to_string(c.argument);
      host.write("call " + call + "\necho called\n");
      ASSERT_TRUE(host.waitForOutput("echo: called", std::chrono::seconds(30))) << host.output();
      // The result must appear in the host's "call:" line.
      EXPECT_NE(host.output().find("call: " + std::string(c.exportName) + "(" + std::to_string(c.argument) +
                                   ") -> " + std::to_string(c.result) + "\n"),
                std::string::npos)
          << host.output();
    } else {
      proto::WindowHandles handles;
      if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
      ASSERT_NE(handles.mcClient, 0u);
      const auto result = pf::sendMessage(handles.mcClient, proto::MSG_CREATE_TOOL, proto::CREATE_TOOL_WPARAM, 0);
      EXPECT_EQ(proto::fromLResult(result), c.result) << host.output();
    }
    // "level" prints the level's entity count and visibility, which the box cases check below.
    host.write("level 100000\nsave " + saved.string() + "\nquit\n");
    EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
    // The host's last word to the application is the close (334): whatever the call posted
    // came before it.
    const auto closeCode = std::make_pair(proto::MSG_ADDIN_RESULT, std::uint64_t(proto::RESULT_CLOSE_APPLICATION));
    EXPECT_TRUE(pf::pumpUntil([&] { return std::find(received.begin(), received.end(), closeCode) != received.end(); },
                              30000));
    pf::destroyWindow(app);
    // Only messages received before the close are inspected.
    for (const auto& [message, wParam] : received) {
      if (std::make_pair(message, wParam) == closeCode) break;
      EXPECT_NE(message, pf::kMsgSetForeground) << "the application comes to the front only for a new tool";
    }
    const std::string out = host.output();
    if (c.box)
      EXPECT_NE(out.find(std::string(c.box) + "\n"), std::string::npos) << out;
    else
      EXPECT_EQ(out.find("msgbox:"), std::string::npos) << out;
    // In the importer case the level was emptied all the same and stays visible.
    if (c.box) {
      // The drawing was taken from its level all the same; the level stays visible.
      EXPECT_NE(out.find("level: 100000 entities=0 visible=1"), std::string::npos) << out;
    }
    EXPECT_EQ(newToolGuid(), "old") << "nothing is published";

    ASSERT_TRUE(mcsdk::openPart(saved.string()));
    const auto list = assemblies();
    EXPECT_EQ(list.size(), c.assemblies);
    EXPECT_EQ(GetToolSystem().GetTools().size(), c.singles);
    // Only the importer case adds an assembly; its holder has a name but no profile.
    if (list.size() == 2) {
      ASSERT_TRUE(list[1]->GetMainHolder());
      EXPECT_EQ(list[1]->GetMainHolder()->GetName(), "T0_Holder");
      EXPECT_TRUE(list[1]->GetMainHolder()->GetStoredProfile().segments.empty());
    }
    std::vector<zor_test::PartToolRow> rows;
    std::string error;
    zor_test::PartToolsReader reader;
    ASSERT_TRUE(reader.read(zor_test::partToolsFile(), rows, error)) << error;
    // Every refusal leaves the part-tools file with the single row saved before the call.
    EXPECT_EQ(rows.size(), 1u) << "the part-tools file keeps the part as it was published";
  }
}
