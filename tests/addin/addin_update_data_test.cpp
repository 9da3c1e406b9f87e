// Command 12: the selection's article number, name and cutting data written into the
// selected tool of the part or of a library; in this process over real parts and
// library files, and once across processes with the real add-in in mchost.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "addin_module.h"
#include "library_fixture.h"
#include "library_ops.h"
#include "mcsdk/mcsdk.h"
#include "part_fixture.h"
#include "part_session.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "update_data.h"
#include "zor_app_dlg.h"

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// Marks a selection value that writeSelection deletes from the shared key after writing it. The
// test then sees how the command acts when the application never wrote that value, which is
// different from writing zero.
constexpr int kAbsent = -1;

// What a mill tool carries after the command.
struct ToolState {
  std::string name;
  std::string article;
  double feed;
  double plunge;
  int spindle;
  double roughXY;
  double roughZ;
  bool operator==(const ToolState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ToolState& s) {
  return out << "{" << s.name << ", " << s.article << ", feed " << s.feed << ", plunge " << s.plunge << ", speed "
             << s.spindle << ", xy " << s.roughXY << ", z " << s.roughZ << "}";
}

ToolState stateOf(const std::shared_ptr<TlToolMill>& tool) {
  if (!tool) return {"<none>", "", 0, 0, 0, 0, 0};
  const auto params = tool->GetOpParams();
  const auto milling = std::dynamic_pointer_cast<TlMillingOpParams>(params);
  return {tool->GetName(),
          tool->GetMfgToolCode(),
          params ? params->GetFeedRate() : -1,
          params ? params->GetPlungeRate() : -1,
          params ? params->GetSpindleSpeed() : -1,
          milling ? milling->GetStepoverRoughXY() : -1,
          milling ? milling->GetStepoverRoughZ() : -1};
}

// The selection as the application writes it before command 12.
struct Selection {
  std::string tGuid;
  std::string asmGuid;
  std::string libraryFile;
  // The default grid type aims the command at an assembly of the open part. Library cases set a
  // library grid type and a libraryFile.
  int gridType = proto::GRID_PART_ASSEMBLY;  // kAbsent: not written
  std::string articleNo = "ART-1";
  std::string description = "Updated name";
  int feed = 1200;
  // FeedRateZ differs from the other values in having an absent form. An absent value and 0 both
  // make the tool plunge at the feed rate.
  int feedZ = 300;  // kAbsent: not written
  int spindle = 8000;
  // ae and ap default to 0. Zero means no stepover, so the tool's own stepovers of 50 remain
  // unless a case sets them.
  int ae = 0;
  int ap = 0;
};

// Writes the whole record first and only then deletes the values marked kAbsent. Reversing the
// order would bring the deleted values back.
void writeSelection(const Selection& s) {
  auto key = proto::openSharedKeyForWrite();
  ASSERT_TRUE(key);
  proto::SelectionRecord record{s.tGuid, s.asmGuid, s.articleNo, s.description, s.libraryFile, s.gridType,
                                proto::CuttingData{s.feed, s.spindle, s.ae, s.ap, s.feedZ}};
  ASSERT_EQ(proto::writeSelection(*key, record), pf::RegStatus::Ok);
  if (s.gridType == kAbsent) {
    ASSERT_EQ(key->remove("GridType"), pf::RegStatus::Ok);
  }
  if (s.feedZ == kAbsent) {
    ASSERT_EQ(key->remove("FeedRateZ"), pf::RegStatus::Ok);
  }
}

class UpdateDataTest : public ::testing::Test {
 protected:
  // A part with two end mills of diameter 10 (tool numbers 5 and 6); it stays open.
  void buildPart() {
    std::string error;
    // Each call builds the part anew, so every case starts from fresh tools with zero rates and
    // stepovers of 50.
    const auto ids = zor_test::buildPart({{{1, "Machine Group-1"}}, {{5, 1}, {6, 1}}}, part_.string(), &error);
    ASSERT_EQ(ids.size(), 2u) << error;
  }
  std::shared_ptr<TlAssembly> partAssembly(std::size_t index) {
    const auto list = GetToolSystem().GetAssemblies();
    // Returns nullptr instead of reading past the end, so a part that lost an assembly fails the
    // ASSERT_TRUE checks instead of crashing.
    return index < list.size() ? list[index] : nullptr;
  }

  tarvik::test::TempRoot root_;
  fs::path part_ = root_.path() / "part.mcam";
  fs::path library_ = root_.path() / "lib.tooldb";
};

// The state of the first part tool when the command has not changed it: zero rates, empty article
// and stepovers of 50.
const ToolState kUntouchedT5{"Endmill T5", "", 0, 0, 0, 50, 50};

}  // namespace

// Each case pairs an assembly reference with a tool reference. When the assembly id is empty or
// counts as absent, the tool id decides the target. -2 means no target was found, and the first
// tool must then stay as kUntouchedT5.
TEST_F(UpdateDataTest, PartAssemblies) {
  enum class AsmRef { OwnId, TenCharacters, Empty, Unknown };
  enum class ToolRef { MainTool, OtherAssembly, Unknown };
  struct Case {
    const char* name;
    // nullptr keeps the default Selection unchanged.
    void (*adjust)(Selection&);  // changes to the default selection; ids come from the refs
    AsmRef asmRef;
    ToolRef toolRef;
    double diameter;
    int expectedResult;
    ToolState expected;  // of the first assembly's tool
  };
  const Case cases[] = {
      {"found by the assembly id", nullptr, AsmRef::OwnId, ToolRef::Unknown, 10, 0,
       {"Updated name", "ART-1", 1200, 300, 8000, 50, 50}},
      {"an assembly id of 10 characters counts as absent: found by the main tool",
       nullptr, AsmRef::TenCharacters, ToolRef::MainTool, 10, 0, {"Updated name", "ART-1", 1200, 300, 8000, 50, 50}},
      {"no assembly id and an unknown tool", nullptr, AsmRef::Empty, ToolRef::Unknown, 10, -2, kUntouchedT5},
      {"an unknown assembly id", nullptr, AsmRef::Unknown, ToolRef::MainTool, 10, -2, kUntouchedT5},
      {"GridType absent: a part assembly", [](Selection& s) { s.gridType = kAbsent; }, AsmRef::Empty, ToolRef::MainTool, 10, 0,
       {"Updated name", "ART-1", 1200, 300, 8000, 50, 50}},
      {"GridType 10 changes nothing", [](Selection& s) { s.gridType = proto::GRID_PART_ASSEMBLY_BY_ID; }, AsmRef::OwnId,
       ToolRef::MainTool, 10, 0, kUntouchedT5},
      {"an unknown GridType changes nothing", [](Selection& s) { s.gridType = 7; }, AsmRef::OwnId, ToolRef::MainTool, 10, 0,
       kUntouchedT5},
      {"a description of 4 characters keeps the name", [](Selection& s) { s.description = "ABCD"; }, AsmRef::Empty, ToolRef::MainTool,
       10, 0, {"Endmill T5", "ART-1", 1200, 300, 8000, 50, 50}},
      {"a description of 5 characters replaces it", [](Selection& s) { s.description = "ABCDE"; }, AsmRef::Empty, ToolRef::MainTool,
       10, 0, {"ABCDE", "ART-1", 1200, 300, 8000, 50, 50}},
      {"4 characters of two bytes each keep the name", [](Selection& s) { s.description = "\u00e4\u00f6\u00fc\u00df"; }, AsmRef::Empty,
       ToolRef::MainTool, 10, 0, {"Endmill T5", "ART-1", 1200, 300, 8000, 50, 50}},
      {"an empty article number empties the code", [](Selection& s) { s.articleNo = ""; }, AsmRef::Empty, ToolRef::MainTool, 10, 0,
       {"Updated name", "", 1200, 300, 8000, 50, 50}},
      {"ae 0 and ap 2000 on diameter 10: only the Z stepover, 20", [](Selection& s) { s.ae = 0; s.ap = 2000; }, AsmRef::Empty,
       ToolRef::MainTool, 10, 0, {"Updated name", "ART-1", 1200, 300, 8000, 50, 20}},
      {"ae 2500 on diameter 10: XY stepover 25", [](Selection& s) { s.ae = 2500; }, AsmRef::Empty, ToolRef::MainTool, 10, 0,
       {"Updated name", "ART-1", 1200, 300, 8000, 25, 50}},
      {"diameter 0 leaves the stepovers", [](Selection& s) { s.ae = 2500; s.ap = 2000; }, AsmRef::Empty, ToolRef::MainTool, 0, 0,
       {"Updated name", "ART-1", 1200, 300, 8000, 50, 50}},
      {"FeedRateZ 0: plunge at the feed rate", [](Selection& s) { s.feedZ = 0; }, AsmRef::Empty, ToolRef::MainTool, 10, 0,
       {"Updated name", "ART-1", 1200, 1200, 8000, 50, 50}},
      {"FeedRateZ absent: plunge at the feed rate", [](Selection& s) { s.feedZ = kAbsent; }, AsmRef::Empty, ToolRef::MainTool, 10, 0,
       {"Updated name", "ART-1", 1200, 1200, 8000, 50, 50}},
      {"the other assembly's tool changes only that one", nullptr, AsmRef::Empty, ToolRef::OtherAssembly, 10, 0,
       kUntouchedT5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding inside the loop keeps one case's changes out of the next.
    buildPart();
    const auto first = partAssembly(0);
    const auto second = partAssembly(1);
    ASSERT_TRUE(first && second);
    // The diameter is set before the command because the stepovers depend on it. For example, ae
    // 2500 on diameter 10 gives 2500 / (10 × 10) = 25. With diameter 0 no stepover is written.
    first->GetMillTool()->SetOverallDiameter(c.diameter);
    const std::string firstId = first->GetID().ToString();

    Selection s;
    if (c.adjust) c.adjust(s);
    // TenCharacters passes only the first 10 characters of the real id. The case expects the
    // command to treat that as no assembly id and to fall back to the main tool.
    s.asmGuid = c.asmRef == AsmRef::OwnId          ? firstId
                : c.asmRef == AsmRef::TenCharacters ? firstId.substr(0, 10)
                : c.asmRef == AsmRef::Unknown       ? TlID::NewID().ToString()
                                                    : "";
    s.tGuid = c.toolRef == ToolRef::MainTool        ? first->GetMainToolID().ToString()
              : c.toolRef == ToolRef::OtherAssembly ? second->GetMainToolID().ToString()
                                                    : TlID::NewID().ToString();
    writeSelection(s);

    EXPECT_EQ(zor::updateSelectionData(), c.expectedResult);
    // The part now holds an updated copy in the first assembly's place.
    const auto after = partAssembly(0);
    ASSERT_TRUE(after);
    // The updated assembly must keep its id and its index 0, and the part must still hold two
    // assemblies.
    EXPECT_EQ(after->GetID().ToString(), firstId);
    EXPECT_EQ(stateOf(after->GetMillTool()), c.expected);
    EXPECT_EQ(GetToolSystem().GetAssemblies().size(), 2u);
    // When the selection names the second assembly's tool, that tool alone receives the default
    // values, and the first keeps kUntouchedT5.
    if (c.toolRef == ToolRef::OtherAssembly) {
      EXPECT_EQ(stateOf(partAssembly(1)->GetMillTool()), (ToolState{"Updated name", "ART-1", 1200, 300, 8000, 50, 50}));
    }
  }
}

// The shared key carries the cutting values as DWORDs: 2^31 or more is no value, never the
// two's complement of a negative number; the tool keeps its own value.
TEST_F(UpdateDataTest, CuttingValuesOf2To31OrMoreAreNoValue) {
  // kMin is written as the DWORD 2^31, the smallest value that counts as no value.
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  constexpr int kMin = std::numeric_limits<std::int32_t>::min();  // the DWORD 2^31
  struct Case {
    const char* name;
    int feed, feedZ, spindle, ae, ap;  // written as DWORDs: -5 is 4294967291
    ToolState expected;                // name and article unused
  };
  // The values the tool is given before the command. Any cutting value read as no value must leave
  // the matching one of these unchanged.
  const ToolState kept{"", "", 111, 222, 333, 50, 50};
  const Case cases[] = {
      {"the largest values that fit", kMax, kMax, kMax, kMax, kMax,
       {"", "", kMax, kMax, kMax, kMax / 10.0 * 0.1, kMax / 10.0 * 0.1}},
      {"zero is a value (no stepover)", 0, 0, 0, 0, 0, {"", "", 0, 0, 0, 50, 50}},
      {"every value 2^31", kMin, kMin, kMin, kMin, kMin, kept},
      {"every value -5", -5, -5, -5, -5, -5, kept},
      {"every value 2^32 - 1", -1, -1, -1, -1, -1, kept},
      {"feed -5: kept, the plunge rate taken", -5, 300, 8000, 0, 0, {"", "", 111, 300, 8000, 50, 50}},
      {"feed -5 and plunge 0: both kept", -5, 0, 8000, 0, 0, {"", "", 111, 222, 8000, 50, 50}},
      {"plunge 2^31: kept, the feed taken", 1200, kMin, 8000, 2500, 0, {"", "", 1200, 222, 8000, 25, 50}},
      {"speed -1: kept", 1200, 300, -1, 0, 1000, {"", "", 1200, 300, 333, 50, 10}},
      {"ae and ap 2^31 and more: the stepovers kept", 1200, 300, 8000, kMin, -1000, {"", "", 1200, 300, 8000, 50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart();
    const auto tool = partAssembly(0)->GetMillTool();
    tool->SetOverallDiameter(10);
    const auto params = std::dynamic_pointer_cast<TlMillingOpParams>(tool->GetOpParams());
    ASSERT_TRUE(params);
    params->SetFeedRate(111);
    params->SetPlungeRate(222);
    params->SetSpindleSpeed(333);

    Selection s;
    s.tGuid = tool->GetID().ToString();
    s.feed = c.feed;
    s.feedZ = c.feedZ;
    s.spindle = c.spindle;
    s.ae = c.ae;
    s.ap = c.ap;
    writeSelection(s);
    // The command returns 0 even when it keeps every cutting value, because the tool itself was
    // found.
    EXPECT_EQ(zor::updateSelectionData(), 0);
    ToolState got = stateOf(partAssembly(0)->GetMillTool());
    // Only the cutting values are compared, so name and article are blanked on both sides.
    got.name = got.article = "";
    EXPECT_EQ(got, c.expected);
  }
}

// Each case targets either the tool shared by two assemblies or the tool without an assembly. It
// reaches that tool as a library assembly or as a library tool, in a real, missing or non-library
// file. Every failure returns -2 and must leave every file as it was.
TEST_F(UpdateDataTest, LibraryAssembliesAndTools) {
  struct Case {
    const char* name;
    int gridType;
    bool sharedTool;  // the tool of two assemblies, else the tool without assembly
    enum { Library, Missing, TextFile } file;
    int expectedResult;
  };
  const Case cases[] = {
      {"a library assembly: its main tool", proto::GRID_LIBRARY_ASSEMBLY, true, Case::Library, 0},
      {"a library tool", proto::GRID_LIBRARY_TOOL, false, Case::Library, 0},
      {"a library tool that is the main tool of assemblies", proto::GRID_LIBRARY_TOOL, true, Case::Library, 0},
      {"a tool without assembly is no library assembly", proto::GRID_LIBRARY_ASSEMBLY, false, Case::Library, -2},
      {"a missing library", proto::GRID_LIBRARY_ASSEMBLY, true, Case::Missing, -2},
      {"a missing library (tool)", proto::GRID_LIBRARY_TOOL, false, Case::Missing, -2},
      {"a file that is no library", proto::GRID_LIBRARY_TOOL, false, Case::TextFile, -2},
  };
  const fs::path missing = root_.path() / "missing.tooldb";
  const fs::path text = root_.path() / "text.tooldb";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are recreated on every case, so a case that writes to the library does not affect
    // the next. The final check expects 10 assemblies.
    ASSERT_TRUE(zor_test::writeLibrary(library_, 10));
    std::ofstream(text) << "text\n";
    const auto ids = zor_test::sampleLibraryIds(library_);
    const std::string toolId = c.sharedTool ? ids.sharedTool : ids.singleTool;
    // The tool's state before the command, read from the file. On failure the tool must still
    // match it.
    const ToolState before = stateOf(zor::FindToolInLibrary(library_.string(), TlID(toolId)));

    Selection s;
    s.tGuid = toolId;
    s.libraryFile = (c.file == Case::Library ? library_ : c.file == Case::Missing ? missing : text).string();
    s.gridType = c.gridType;
    s.ae = 1000;
    s.ap = 2000;
    writeSelection(s);
    EXPECT_EQ(zor::updateSelectionData(), c.expectedResult);
    // A missing library must not be created, and the text file must keep its exact bytes.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(zor_test::fileBytes(text), "text\n");

    const auto tool = zor::FindToolInLibrary(library_.string(), TlID(toolId));
    ASSERT_TRUE(tool);
    if (c.expectedResult != 0) {
      EXPECT_EQ(stateOf(tool), before);
      continue;
    }
    // Written into the library file; the stepovers only for an end mill.
    const ToolState now = stateOf(tool);
    EXPECT_EQ(now.name, "Updated name");
    EXPECT_EQ(now.article, "ART-1");
    EXPECT_EQ(now.feed, 1200);
    EXPECT_EQ(now.plunge, 300);
    EXPECT_EQ(now.spindle, 8000);
    if (std::dynamic_pointer_cast<TlToolEndmill>(tool)) {
      // With ae 1000 and ap 2000 the stepovers are 1000 / (10 × d) = 100 / d and 200 / d. For d =
      // 10 that gives 10 and 20.
      EXPECT_DOUBLE_EQ(now.roughXY, 100.0 / tool->GetOverallDiameter());
      EXPECT_DOUBLE_EQ(now.roughZ, 200.0 / tool->GetOverallDiameter());
    } else {
      EXPECT_EQ(now.roughXY, before.roughXY);
      EXPECT_EQ(now.roughZ, before.roughZ);
    }
    // Every assembly that carries the tool reads the new values.
    for (const auto& a : zor_test::libraryAssemblies(library_)) {
      // The tool is stored once in the library. Every assembly whose main tool it is must read the
      // same new values.
      if (a->GetMainToolID().ToString() == toolId) {
        EXPECT_EQ(stateOf(a->GetMillTool()), now);
      }
    }
    // Updating a tool must neither add nor remove assemblies.
    EXPECT_EQ(zor_test::libraryAssemblies(library_).size(), 10u);
  }
}

// Calls ApplyCuttingData directly with feed 1200, plunge 600, speed 9000, ae 1500 and ap 2000,
// with no selection or shared key involved. Stepovers are written only for milling parameters with
// a positive, finite diameter.
TEST_F(UpdateDataTest, CuttingDataByKindOfTool) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<std::shared_ptr<TlToolMill>()> make;
    ToolState expected;  // name and article unused
  };
  auto endmill = [](double d) {
    return [d] {
      auto t = std::make_shared<TlToolEndmill>();
      t->SetOverallDiameter(d);
      return std::static_pointer_cast<TlToolMill>(t);
    };
  };
  const Case cases[] = {
      {"end mill of diameter 10", endmill(10), {"", "", 1200, 600, 9000, 15, 20}},
      {"slot mill of diameter 20", [] {
         auto t = std::make_shared<TlToolSlotMill>();
         t->SetOverallDiameter(20);
         return std::static_pointer_cast<TlToolMill>(t);
       },
       {"", "", 1200, 600, 9000, 7.5, 10}},
      {"end mill of diameter 0: no stepovers", endmill(0), {"", "", 1200, 600, 9000, 50, 50}},
      {"end mill of negative diameter: no stepovers", endmill(-4), {"", "", 1200, 600, 9000, 50, 50}},
      {"end mill without a finite diameter: no stepovers", endmill(nan), {"", "", 1200, 600, 9000, 50, 50}},
      {"a drill: feed, plunge and speed, no stepover", [] { return std::static_pointer_cast<TlToolMill>(std::make_shared<TlToolDrill>()); },
       {"", "", 1200, 600, 9000, -1, -1}},
      {"an end mill with general parameters: no stepover", [] {
         auto t = std::make_shared<TlToolEndmill>();
         t->SetOverallDiameter(10);
         t->SetOpParams(std::make_shared<TlOpParams>());
         return std::static_pointer_cast<TlToolMill>(t);
       },
       {"", "", 1200, 600, 9000, -1, -1}},
      {"an end mill without parameters is left alone", [] {
         auto t = std::make_shared<TlToolEndmill>();
         t->SetOverallDiameter(10);
         t->SetOpParams(nullptr);
         return std::static_pointer_cast<TlToolMill>(t);
       },
       {"", "", -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tool = c.make();
    zor::ApplyCuttingData(tool, 1200, 600, 9000, 1500, 2000);
    ToolState got = stateOf(tool);
    got.name = got.article = "";
    EXPECT_EQ(got, c.expected);
  }
  zor::ApplyCuttingData(nullptr, 1, 1, 1, 1, 1);  // nothing to do, no crash
}

TEST_F(UpdateDataTest, WithoutTheSharedKeyNothingIsRead) {
  buildPart();
  // Precondition: no shared key exists. The -1 result must come from the missing key and not from
  // a lookup.
  ASSERT_FALSE(proto::openSharedKeyReadOnly());
  EXPECT_EQ(zor::updateSelectionData(), -1);
  EXPECT_FALSE(proto::openSharedKeyReadOnly()) << "the command does not create the key";
  EXPECT_EQ(stateOf(partAssembly(0)->GetMillTool()), kUntouchedT5);

  // Through the dispatcher: the same result, and only the exact code 12 runs the command.
  zor::ZorAppDlg dlg;
  EXPECT_EQ(dlg.OnAppCommand(proto::CMD_UPDATE_DATA, 0), -1);
  // On a 64-bit WParam, bit 32 makes the value differ from the command code even though its low 32
  // bits match. The dispatcher then returns 0 and does not run the command, which would have
  // returned -1.
  EXPECT_EQ(dlg.OnAppCommand(proto::CMD_UPDATE_DATA | (pf::WParam{1} << 32), 0), 0);
}

// Command 12 leaves the rewrite of "PartTools.ToolDb" to the host's next loop turn, so the
// host gets its loop back first. Whatever reaches the add-in before that turn finds the file
// rewritten: a command or a new tool queued right behind command 12 (handled in the same
// turn), a host notification, a session publish, the host's close; else the next turn.
TEST_F(UpdateDataTest, ThePartToolsFileFollowsCommand12BeforeAnythingElse) {
  static const int anchor = 0;
  zor::AddInModule module(&anchor);
  ASSERT_TRUE(module.ok());
  zor::ResourceScope resources(module.handle());
  // The application's window, so that the add-in does not start one.
  const pf::Hwnd app = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [](const pf::Message&) { return pf::LResult{0}; });
  ASSERT_NE(app, 0u);
  using Step = void (*)(zor::ZorAppDlg&);
  // Each case sets exactly one of the two steps. queuedBehind adds a message to the queue before
  // the single dispatch. afterTheTurn acts only after command 12's turn has been handled.
  const struct {
    const char* name;
    Step queuedBehind;  // posted right after command 12, before the loop turns
    Step afterTheTurn;  // called after the one turn that handled command 12
  } cases[] = {
      {"another command",
       [](zor::ZorAppDlg& d) { pf::postMessage(d.GetSafeHwnd(), proto::MSG_ADDIN_COMMAND, proto::CMD_NEW_LIBRARY, 0); },
       nullptr},
      {"an unknown command code",
       [](zor::ZorAppDlg& d) { pf::postMessage(d.GetSafeHwnd(), proto::MSG_ADDIN_COMMAND, 0, 0); }, nullptr},
      {"a new tool", [](zor::ZorAppDlg& d) { pf::postMessage(d.GetSafeHwnd(), proto::MSG_CREATE_TOOL, 1, 0); }, nullptr},
      {"the host's notification that the part closes", nullptr, [](zor::ZorAppDlg& d) { d.OnHostNotify(3); }},
      {"a session publish", nullptr, [](zor::ZorAppDlg& d) { d.StartSession(false); }},
      {"the host's shutdown notification", nullptr, [](zor::ZorAppDlg& d) { d.OnHostNotify(38); }},
      {"the loop's next turn", nullptr, [](zor::ZorAppDlg&) { pf::dispatchPending(); }},
  };
  // Incremented before each case, so every case expects a spindle speed the part tools file has
  // not held before. A stale file then cannot pass the check.
  int speed = 8000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart();
    zor::ZorAppDlg dlg;
    dlg.InitAddInWindow();
    ASSERT_NE(dlg.GetSafeHwnd(), 0u);
    const std::string toolId = partAssembly(0)->GetMainToolID().ToString();
    const fs::path partTools = zor::GetPartToolsPath();
    // Writes the part tools file with the old values first. The later check can then only pass if
    // the file was rewritten after command 12.
    ASSERT_GT(zor::SavePartTools(partTools), 0);
    Selection s;
    s.tGuid = toolId;
    s.spindle = ++speed;  // a value the file has not held before
    writeSelection(s);

    // Posted rather than sent, so command 12 and anything queued behind it are handled in the same
    // dispatchPending turn.
    ASSERT_TRUE(pf::postMessage(dlg.GetSafeHwnd(), proto::MSG_ADDIN_COMMAND, proto::CMD_UPDATE_DATA, 0));
    if (c.queuedBehind) c.queuedBehind(dlg);
    pf::dispatchPending();
    // Confirms that the command changed the tool during that turn before checking the file.
    ASSERT_EQ(stateOf(partAssembly(0)->GetMillTool()).spindle, speed) << "command 12 ran";
    if (c.afterTheTurn) c.afterTheTurn(dlg);
    const auto inFile = zor::FindToolInLibrary(partTools.string(), TlID(toolId));
    ASSERT_TRUE(inFile);
    // The file must already hold the new values, with stepovers of 50 because ae and ap are 0.
    EXPECT_EQ(stateOf(inFile), (ToolState{"Updated name", "ART-1", 1200, 300, speed, 50, 50}));
    // Empties the queue, so no message from this case reaches the next one.
    pf::dispatchPending();
  }
  pf::destroyWindow(app);
}

// The application side is this test program: it writes the selection into the shared key
// and sends command 12 to the add-in's window in mchost, which then saves the part.
TEST_F(UpdateDataTest, AcrossProcesses) {
  buildPart();
  const std::string toolId = partAssembly(0)->GetMainToolID().ToString();
  const fs::path saved = root_.path() / "saved.mcam";
  // The application's window, so that the add-in does not start one.
  const pf::Hwnd app = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [](const pf::Message&) { return pf::LResult{0}; });
  ASSERT_NE(app, 0u);

  // Starts mchost with the path of the add-in library as its argument. Commands go to it on
  // standard input.
  tarvik::test::Child host(tarvik::test::binDir() / "mchost", {(tarvik::test::binDir() / "libZor_AddIn.so").string()});
  // The echo line marks when the host has finished opening the part, because the wait looks for
  // its output.
  host.write("open " + part_.string() + "\necho opened\n");
  ASSERT_TRUE(host.waitForOutput("echo: opened", std::chrono::seconds(30))) << host.output();
  proto::WindowHandles handles;
  // The window handles are read from the shared key. mcClient is the add-in's window that receives
  // the command.
  if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
  ASSERT_NE(handles.mcClient, 0u);

  Selection s;
  s.tGuid = toolId;
  s.ae = 2500;
  s.ap = 1000;
  writeSelection(s);
  // sendMessage waits for the add-in to handle the command, so its result 0 can be checked here.
  EXPECT_EQ(proto::fromLResult(pf::sendMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_UPDATE_DATA, 0)), 0);
  // quit comes after save, so the host writes the part and ends on its own. The exit code 0 is
  // checked next.
  host.write("save " + saved.string() + "\necho saved\nquit\n");
  ASSERT_TRUE(host.waitForOutput("echo: saved", std::chrono::seconds(30))) << host.output();
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
  pf::destroyWindow(app);
  // The host's loop rewrote the part's tools after the command.
  const auto inFile = zor::FindToolInLibrary(zor::GetPartToolsPath().string(), TlID(toolId));
  ASSERT_TRUE(inFile) << host.output();
  // The host's loop wrote the part tools file before it closed, so the file already holds speed
  // 8000.
  EXPECT_EQ(stateOf(inFile).spindle, 8000);

  ASSERT_TRUE(mcsdk::openPart(saved.string()));
  const auto tool = zor::FindAssemblyByMainToolId(TlID(toolId));
  ASSERT_TRUE(tool) << host.output();
  // ae 2500 and ap 1000 on diameter 10 give stepovers of 2500 / 100 = 25 and 1000 / 100 = 10.
  EXPECT_EQ(stateOf(tool->GetMillTool()), (ToolState{"Updated name", "ART-1", 1200, 300, 8000, 25, 10}));
  // The second end mill of the saved part stays as it was built.
  EXPECT_EQ(stateOf(partAssembly(1)->GetMillTool()), (ToolState{"Endmill T6", "", 0, 0, 0, 50, 50}));
}
