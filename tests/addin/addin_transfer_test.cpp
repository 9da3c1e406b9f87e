// The transfer commands through the notification window's dispatcher, in this process
// over real parts and library files: the message result, what reaches the application
// (a window of class "TZorMainForm" in this process records it), and what changed in the
// part, the library and the part-tools file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "addin_module.h"
#include "library_fixture.h"
#include "library_ops.h"
#include "mcsdk/mcsdk.h"
#include "mcsdk/ui/host_loop.h"
#include "part_fixture.h"
#include "part_session.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "zor_app_dlg.h"

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// Only the address of this function is used: `module_` is built from it.
void anchor() {}

// As a grid type, this value makes writeSelection delete the "GridType" value after writing the
// selection, so the command finds no grid type at all.
constexpr int kAbsent = -1;

// What the application received for one command.
struct Reply {
  // Every MSG_ADDIN_RESULT the application window received for the command, in arrival order, as
  // 32-bit codes.
  std::vector<std::int32_t> results;  // MSG_ADDIN_RESULT codes in order
  int foregrounds = 0;                // requests to become the foreground window
  // The defaulted comparison lets EXPECT_EQ compare a whole reply against a table entry such as
  // {{-2}, 1}.
  bool operator==(const Reply&) const = default;
};

// Prints a reply for gtest failure messages; results 1 and 2 with one foreground request print as
// "{results 1 2, foreground x1}".
std::ostream& operator<<(std::ostream& out, const Reply& r) {
  out << "{results";
  for (auto c : r.results) out << " " << c;
  return out << ", foreground x" << r.foregrounds << "}";
}

// Members are built in declaration order, so root_ exists before the paths made from it, and the
// host loop, module and resource scope exist before the dialog. SetUp then creates the application
// window and the add-in window in that order.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.ok());
    // Every message this window gets is recorded with its wParam narrowed to a 32-bit code;
    // replySoFar later sorts the records into a Reply.
    appWindow_ = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [this](const pf::Message& m) {
      received_.push_back({m.message, proto::fromWParam(m.wParam)});
      // A posted code fills the whole machine word, sign-extended.
      if (m.message == proto::MSG_ADDIN_RESULT) {
        // A word that matches the code only in its low 32 bits fails here, so a code like -2 must
        // arrive in its fully widened form.
        EXPECT_EQ(m.wParam, proto::toWParam(proto::fromWParam(m.wParam)));
      }
      return pf::LResult{0};
    });
    ASSERT_NE(appWindow_, 0u);
    // The add-in window must exist before any command: command() sends to its handle.
    dlg_.InitAddInWindow();
    ASSERT_NE(dlg_.GetSafeHwnd(), 0u);
    // A text file that is no library; many cases name it as the library and then check that its
    // bytes are still exactly this line.
    std::ofstream(text_) << "no library\n";
  }
  void TearDown() override { pf::destroyWindow(appWindow_); }

  // A part with machine groups 1 and 3 (top level) and 2 (a child of 1), assemblies T5 in
  // group 1 (used by an operation) and T6 in group 3; `active` the active group. It stays
  // the open part, and the part-tools file holds its tools.
  void buildPart(int active = 0) {
    // An ASSERT in this helper returns only from the helper, so a failed setup leaves the calling
    // test running against whatever part is open.
    std::string error;
    const auto ids = zor_test::buildPart({{{1, "Machine Group-1"}, {2, "Machine Group-2", 1}, {3, "Machine Group-3"}},
                                          {{5, 1, true}, {6, 3}}},
                                         part_.string(), &error);
    ASSERT_EQ(ids.size(), 2u) << error;
    // The active group can be 0 for "no active group"; ImportingAListIntoThePart uses that case.
    ASSERT_TRUE(mcsdk::setActiveMachineGroup(active));
    // Writes the part-tools file from the open part, so its assembly count starts equal to the
    // part's before each command.
    ASSERT_GT(zor::SavePartTools(zor::GetPartToolsPath()), 0);
  }
  // Counts both assemblies and loose tools, so one added tool and one added assembly both count as
  // +1.
  static std::size_t partEntries() { return GetToolSystem().GetAssemblies().size() + GetToolSystem().GetTools().size(); }
  // Gives nullptr past the end instead of failing, so a test can ASSERT_TRUE that a copy appeared
  // at a given index.
  static std::shared_ptr<TlAssembly> partAssembly(std::size_t i) {
    const auto list = GetToolSystem().GetAssemblies();
    return i < list.size() ? list[i] : nullptr;
  }

  void writeText(proto::ValueName name, const std::string& text) {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    // Side::Application writes the value as the application would, which is how the add-in expects
    // to read it.
    ASSERT_EQ(proto::writeText(*key, name, text, proto::Side::Application), pf::RegStatus::Ok);
  }
  void writeSelection(const std::string& tGuid, const std::string& asmGuid, const std::string& library, int gridType) {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    // The article ("ART") and name fields are fixed; only the ids, the library and the grid type
    // vary between cases.
    ASSERT_EQ(proto::writeSelection(*key, {tGuid, asmGuid, "ART", "Name", library, gridType, std::nullopt}),
              pf::RegStatus::Ok);
    if (gridType == kAbsent) {
      ASSERT_EQ(key->remove("GridType"), pf::RegStatus::Ok);
    }
  }
  // An item list file as the application writes it, named in the shared key with the library.
  fs::path writeList(const std::string& text, const fs::path& library) {
    // Every list goes to the same file, so each call replaces the previous list.
    const fs::path file = root_.path() / "list.DAT";
    // Written in binary so the bytes are exactly the given text, with "\r\n" or lone "\n" line
    // ends kept as the case chose them.
    std::ofstream(file, std::ios::binary) << text;
    // TempFile names the list and LibraryFile names the library the items come from or go to; both
    // are needed by the import and the export.
    writeText(proto::value::TempFile, file.string());
    writeText(proto::value::LibraryFile, library.string());
    return file;
  }

  // Sends the command to the window, as the application does, and collects the reply.
  std::int32_t command(std::int32_t code, Reply& reply) {
    // A sent message returns only after the add-in has handled the command, so its result word is
    // final here; anything the add-in posted is still waiting in the queue.
    const pf::LResult word = pf::sendMessage(dlg_.GetSafeHwnd(), proto::MSG_ADDIN_COMMAND, static_cast<pf::WParam>(code), 0);
    const std::int32_t result = proto::fromLResult(word);
    // The whole machine word carries the result, sign-extended.
    EXPECT_EQ(word, static_cast<pf::LResult>(result)) << "result of command " << code;
    // Collects what the add-in posted while handling this command, and clears the record for the
    // next one.
    reply = replySoFar();
    return result;
  }

  // Everything posted so far: posts a marker and serves the loop until it arrives.
  Reply replySoFar() {
    // The marker is posted after the command's own posts, so once it has arrived those posts have
    // been served too.
    pf::postMessage(appWindow_, kMarker, 0, 0);
    // The wait result is not checked: if the marker never comes, the reply simply holds what did
    // arrive within the 10000 bound.
    pf::pumpUntil([&] { return !received_.empty() && received_.back().message == kMarker; }, 10000);
    Reply reply;
    // Only result codes and foreground requests are counted; the marker and any other messages are
    // ignored.
    for (const auto& r : received_) {
      if (r.message == proto::MSG_ADDIN_RESULT) reply.results.push_back(r.code);
      if (r.message == pf::kMsgSetForeground) ++reply.foregrounds;
    }
    // Clearing also drops the marker, so the next replySoFar waits for its own marker and not for
    // this one.
    received_.clear();
    return reply;
  }

  struct Received {
    std::uint32_t message;
    std::int32_t code;
  };
  // A message id that only replySoFar posts, so it cannot be confused with a result or a
  // foreground request.
  static constexpr std::uint32_t kMarker = pf::WM_USER + 99;
  tarvik::test::TempRoot root_;
  mcsdk::ui::HostLoop loop_{true};
  zor::AddInModule module_{reinterpret_cast<const void*>(&anchor)};
  zor::ResourceScope resources_{module_.handle()};
  zor::ZorAppDlg dlg_;
  pf::Hwnd appWindow_ = 0;
  std::vector<Received> received_;
  fs::path part_ = root_.path() / "part.mcam";
  fs::path library_ = root_.path() / "lib.tooldb";
  // Never created; every test that names it checks that it still does not exist afterwards.
  fs::path missing_ = root_.path() / "missing.tooldb";
  fs::path text_ = root_.path() / "text.tooldb";
};

}  // namespace

TEST_F(TransferTest, HandingOverAndRemovingTheSelection) {
  // Each value names an id that idOf works out per case, after the part and the library have been
  // rebuilt, so ids never carry over between cases.
  enum class Ref { PartAsm5, PartTool5, PartAsm6, PartTool6, LibShared, LibSecondOfShared, LibSingle, LibPlainTool, Unknown, Empty, TenChars };
  enum class Lib { Library, Missing, Text };
  struct Case {
    const char* name;
    std::int32_t command;
    int gridType;
    Ref tGuid;
    Ref asmGuid;
    Lib lib;
    // For cases with runs 2, the same selection is handed over twice and `result` is the answer to
    // the second run only.
    int runs;  // the command is given this often; expectations after the last
    std::int32_t result;
    // The posts and foreground requests of all runs together; two runs of "add a library tool"
    // give {{20, 20}, 2}.
    Reply reply;  // of all runs
    int partDelta;
    int libraryAssemblyDelta;
    int libraryToolDelta;
    // Counts assemblies in the part-tools file only, so adding a library tool (kind 20) gives
    // partDelta 1 but partToolsDelta 0.
    int partToolsDelta;
  };
  constexpr std::int32_t ADD = proto::CMD_ADD_TO_PART;
  constexpr std::int32_t REMOVE = proto::CMD_REMOVE;
  // Fields in order: command, grid type, tool id, assembly id, library, runs, result, reply, then
  // part, library assembly, library tool and part-tools deltas. Example: "add a library assembly"
  // returns 2, posts 2 with one foreground request, adds one part entry and one part-tools
  // assembly. A part removal returns 1 but posts no result. Failed library-kind removals return
  // -4, failed part-kind commands -2, and a missing or unknown grid type returns 0 and posts 0.
  const Case cases[] = {
      // part assemblies (kind 1)
      {"add a part assembly by its own id", ADD, 1, Ref::Unknown, Ref::PartAsm5, Lib::Library, 1, 1, {{1}, 1}, 1, 0, 0, 1},
      {"an assembly id of 10 characters: by the main tool", ADD, 1, Ref::PartTool5, Ref::TenChars, Lib::Library, 1, 1,
       {{1}, 1}, 1, 0, 0, 1},
      {"add: an unknown main tool", ADD, 1, Ref::Unknown, Ref::Empty, Lib::Library, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      {"add: an unknown assembly id", ADD, 1, Ref::PartTool5, Ref::Unknown, Lib::Library, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      {"remove a part assembly found by its main tool", REMOVE, 1, Ref::PartTool6, Ref::Empty, Lib::Library, 1, 1,
       {{}, 1}, -1, 0, 0, -1},
      {"remove a part assembly by its own id", REMOVE, 1, Ref::Unknown, Ref::PartAsm6, Lib::Library, 1, 1, {{}, 1}, -1,
       0, 0, -1},
      {"remove: not found", REMOVE, 1, Ref::Unknown, Ref::Empty, Lib::Library, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      // library assemblies (kind 2)
      {"add a library assembly", ADD, 2, Ref::LibShared, Ref::Empty, Lib::Library, 1, 2, {{2}, 1}, 1, 0, 0, 1},
      {"add the same library assembly twice: the library gets no copy", ADD, 2, Ref::LibShared, Ref::Empty,
       Lib::Library, 2, 2, {{2, 2}, 2}, 2, 0, 0, 2},
      {"add: a tool without assembly", ADD, 2, Ref::LibSingle, Ref::Empty, Lib::Library, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      {"add: a missing library", ADD, 2, Ref::LibShared, Ref::Empty, Lib::Missing, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      {"add: a file that is no library", ADD, 2, Ref::LibShared, Ref::Empty, Lib::Text, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      {"remove a library assembly without an assembly id: the first of its tool's", REMOVE, 2, Ref::LibShared,
       Ref::Empty, Lib::Library, 1, 2, {{2}, 1}, 0, -1, 0, 0},
      {"remove the second of two library assemblies of one tool: by its own id", REMOVE, 2, Ref::LibShared,
       Ref::LibSecondOfShared, Lib::Library, 1, 2, {{2}, 1}, 0, -1, 0, 0},
      {"add the second of two library assemblies of one tool", ADD, 2, Ref::LibShared, Ref::LibSecondOfShared,
       Lib::Library, 1, 2, {{2}, 1}, 1, 0, 0, 1},
      {"remove: an assembly id the library does not hold", REMOVE, 2, Ref::LibShared, Ref::Unknown, Lib::Library, 1,
       -4, {{-4}, 1}, 0, 0, 0, 0},
      {"remove: not in the library", REMOVE, 2, Ref::Unknown, Ref::Empty, Lib::Library, 1, -4, {{-4}, 1}, 0, 0, 0, 0},
      {"remove: a missing library", REMOVE, 2, Ref::LibShared, Ref::Empty, Lib::Missing, 1, -4, {{-4}, 1}, 0, 0, 0, 0},
      // library tools (kind 20)
      {"add a library tool", ADD, 20, Ref::LibSingle, Ref::Empty, Lib::Library, 1, 20, {{20}, 1}, 1, 0, 0, 0},
      {"add the same library tool twice: the library gets no copy", ADD, 20, Ref::LibSingle, Ref::Empty, Lib::Library,
       2, 20, {{20, 20}, 2}, 2, 0, 0, 0},
      {"add the main tool of a library assembly as a tool", ADD, 20, Ref::LibPlainTool, Ref::Empty, Lib::Library, 1,
       20, {{20}, 1}, 1, 0, 0, 0},
      {"add: a missing library", ADD, 20, Ref::LibSingle, Ref::Empty, Lib::Missing, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      {"remove a library tool", REMOVE, 20, Ref::LibSingle, Ref::Empty, Lib::Library, 1, 2, {{2}, 1}, 0, 0, -1, 0},
      {"remove a library tool with its assembly", REMOVE, 20, Ref::LibPlainTool, Ref::Empty, Lib::Library, 1, 2,
       {{2}, 1}, 0, -1, -1, 0},
      {"remove: not in the library", REMOVE, 20, Ref::Unknown, Ref::Empty, Lib::Library, 1, -4, {{-4}, 1}, 0, 0, 0, 0},
      {"remove: a file that is no library", REMOVE, 20, Ref::LibSingle, Ref::Empty, Lib::Text, 1, -4, {{-4}, 1}, 0, 0,
       0, 0},
      // part assemblies by their own id (kind 10)
      {"add a copy of a part assembly", ADD, 10, Ref::PartAsm5, Ref::Empty, Lib::Library, 1, 10, {{10}, 1}, 1, 0, 0, 1},
      {"add: a tool id is no assembly id", ADD, 10, Ref::PartTool5, Ref::Empty, Lib::Library, 1, -2, {{-2}, 1}, 0, 0, 0,
       0},
      {"remove deletes the part assembly", REMOVE, 10, Ref::PartAsm6, Ref::Empty, Lib::Library, 1, 1, {{}, 1}, -1, 0, 0,
       -1},
      {"remove: not found", REMOVE, 10, Ref::Unknown, Ref::Empty, Lib::Library, 1, -2, {{-2}, 1}, 0, 0, 0, 0},
      // other kinds
      {"add: GridType absent", ADD, kAbsent, Ref::PartTool5, Ref::PartAsm5, Lib::Library, 1, 0, {{0}, 1}, 0, 0, 0, 0},
      {"remove: GridType absent", REMOVE, kAbsent, Ref::PartTool5, Ref::PartAsm5, Lib::Library, 1, 0, {{0}, 1}, 0, 0,
       0, 0},
      {"add: GridType 7", ADD, 7, Ref::LibSingle, Ref::Empty, Lib::Library, 1, 0, {{0}, 1}, 0, 0, 0, 0},
  };
  // Every case starts from a fresh part with group 1 active and a freshly written library, so the
  // deltas measure one case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart(1);
    ASSERT_TRUE(zor_test::writeLibrary(library_, 10));
    const auto lib = zor_test::sampleLibraryIds(library_);
    // `first` is the part's first assembly; the PartAsm5 and PartTool5 refs and TenChars all
    // derive from it.
    const auto first = partAssembly(0);
    auto idOf = [&](Ref r) -> std::string {
      switch (r) {
        case Ref::PartAsm5: return first->GetID().ToString();
        case Ref::PartTool5: return first->GetMainToolID().ToString();
        case Ref::PartAsm6: return partAssembly(1)->GetID().ToString();
        case Ref::PartTool6: return partAssembly(1)->GetMainToolID().ToString();
        case Ref::LibShared: return lib.sharedTool;
        case Ref::LibSecondOfShared: return lib.secondOfShared;
        case Ref::LibSingle: return lib.singleTool;
        case Ref::LibPlainTool: return lib.plainTool;
        // A new id on each call, so an Unknown tool id and an Unknown assembly id in one case
        // differ from each other and from anything in the part or library.
        case Ref::Unknown: return TlID::NewID().ToString();
        case Ref::Empty: return "";
        // The first 10 characters of a real assembly id; the case using it expects the add to
        // succeed through the main tool id instead.
        case Ref::TenChars: return first->GetID().ToString().substr(0, 10);
      }
      return "";
    };
    const fs::path file = c.lib == Lib::Library ? library_ : c.lib == Lib::Missing ? missing_ : text_;
    writeSelection(idOf(c.tGuid), idOf(c.asmGuid), file.string(), c.gridType);

    // Taken after the selection is written and before the command runs, so the counts reflect the
    // fresh part and library of this case.
    const fs::path partTools = zor::GetPartToolsPath();
    const std::size_t partBefore = partEntries();
    const std::size_t assembliesBefore = zor_test::libraryAssemblies(library_).size();
    const std::size_t toolsBefore = zor_test::libraryMillTools(library_).size();
    const std::size_t partToolsBefore = zor_test::libraryAssemblies(partTools).size();

    Reply all;
    std::int32_t result = 0;
    // Each run collects its own reply, which are appended here; `result` keeps only the last
    // answer.
    for (int run = 0; run < c.runs; ++run) {
      Reply reply;
      result = command(c.command, reply);
      all.results.insert(all.results.end(), reply.results.begin(), reply.results.end());
      all.foregrounds += reply.foregrounds;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(all, c.reply);
    // The unsigned difference wraps when a count drops, and converting it to int brings it back,
    // so one removed entry compares as -1.
    EXPECT_EQ(static_cast<int>(partEntries() - partBefore), c.partDelta);
    EXPECT_EQ(static_cast<int>(zor_test::libraryAssemblies(library_).size() - assembliesBefore), c.libraryAssemblyDelta);
    EXPECT_EQ(static_cast<int>(zor_test::libraryMillTools(library_).size() - toolsBefore), c.libraryToolDelta);
    EXPECT_EQ(static_cast<int>(zor_test::libraryAssemblies(partTools).size() - partToolsBefore), c.partToolsDelta);
    // In every case the missing library is not created and the text file is not overwritten,
    // whichever command or kind runs.
    EXPECT_FALSE(fs::exists(missing_));
    EXPECT_EQ(zor_test::fileBytes(text_), "no library\n");
    // Removing by the second assembly's own id must take exactly that one and leave the first
    // assembly sharing the same tool.
    if (c.asmGuid == Ref::LibSecondOfShared && c.command == REMOVE) {
      const auto left = zor_test::idsOf(zor_test::libraryAssemblies(library_));
      EXPECT_EQ(std::count(left.begin(), left.end(), lib.secondOfShared), 0);
      EXPECT_EQ(std::count(left.begin(), left.end(), lib.firstOfShared), 1);
    }
    // The added copy is the third part assembly, after the two from buildPart.
    if (c.asmGuid == Ref::LibSecondOfShared && c.command == ADD) {
      const auto added = partAssembly(2);
      ASSERT_TRUE(added);
      EXPECT_TRUE(added->GetName().ends_with(" long")) << added->GetName();
    }
  }
}

TEST_F(TransferTest, AddingAPartAssemblyPutsACopyWithNewIdsIntoThePartAndThePartToolsFile) {
  buildPart(1);
  const auto original = partAssembly(0);
  // An empty assembly id and an empty library: a part assembly is found by its main tool id alone.
  writeSelection(original->GetMainToolID().ToString(), "", "", proto::GRID_PART_ASSEMBLY);
  Reply reply;
  ASSERT_EQ(command(proto::CMD_ADD_TO_PART, reply), 1);
  const auto copy = partAssembly(2);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetID(), original->GetID());
  // The copy gets a new main tool id as well as a new assembly id, so the part never holds two
  // tools with one id.
  EXPECT_NE(copy->GetMainToolID(), original->GetMainToolID());
  EXPECT_EQ(copy->GetMainTool()->GetName(), original->GetMainTool()->GetName());
  const auto inFile = zor_test::idsOf(zor_test::libraryAssemblies(zor::GetPartToolsPath()));
  // The copy is appended to the part-tools file, so its id is the last one there.
  EXPECT_EQ(inFile.back(), copy->GetID().ToString());
}

// Expected posts differ by command: add, import, export and remove post -1 with one foreground
// request, while new library and update return -1 without posting anything.
TEST_F(TransferTest, WithoutTheSharedKeyEveryCommandGivesMinusOne) {
  buildPart(1);
  const struct {
    std::int32_t command;
    Reply reply;
  } cases[] = {
      {proto::CMD_ADD_TO_PART, {{-1}, 1}},  {proto::CMD_NEW_LIBRARY, {{}, 0}},        {proto::CMD_IMPORT_TO_PART, {{-1}, 1}},
      {proto::CMD_EXPORT_TO_LIBRARY, {{-1}, 1}}, {proto::CMD_REMOVE, {{-1}, 1}}, {proto::CMD_UPDATE_DATA, {{}, 0}},
  };
  // The window and the session wrote the key; a user's registry without it.
  ASSERT_EQ(pf::RegKey::deleteKey(proto::kSharedKeyHive, proto::kSharedKeyPath), pf::RegStatus::Ok);
  // Confirms the deletion took effect before any command runs.
  ASSERT_FALSE(proto::openSharedKeyReadOnly());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Reply reply;
    EXPECT_EQ(command(c.command, reply), -1);
    EXPECT_EQ(reply, c.reply);
  }
  // Every command reads the key only; failing on its absence must not write it back.
  EXPECT_FALSE(proto::openSharedKeyReadOnly()) << "no command creates the key";
  // Still the two assemblies of buildPart: no command touched the part.
  EXPECT_EQ(partEntries(), 2u);
}

TEST_F(TransferTest, NewLibrary) {
  const fs::path fresh = root_.path() / "fresh.tooldb";
  // A path of more than 259 characters crosses whole.
  const fs::path deep = root_.path() / std::string(120, 'a') / std::string(120, 'b') / "deep library.tooldb";
  fs::create_directories(deep.parent_path());
  // Guards the case: the path must really exceed 259 characters.
  ASSERT_GT(deep.string().size(), 259u);
  // Existing files are never emptied: a library with its tools, the part-tools file.
  ASSERT_TRUE(zor_test::writeLibrary(library_, 22));
  const fs::path partTools = zor::GetPartToolsPath();
  // Makes the part-tools file a populated library, so the "part-tools file" case can check it is
  // not emptied.
  ASSERT_TRUE(zor_test::writeLibrary(partTools, 3));
  const struct {
    const char* name;
    fs::path path;
    std::int32_t result;
  } cases[] = {
      {"a new file", fresh, 1},
      {"a long path", deep, 1},
      {"a folder that does not exist", root_.path() / "no" / "lib.tooldb", 0},
      {"a file that is no library", text_, 0},
      {"an empty path", fs::path(), 0},
      {"an existing library", library_, 0},
      {"the part-tools file", partTools, 0},
      {"the library made just now", fresh, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the command, so a file the command would create does not count as existing; an
    // empty path never does.
    const bool existed = !c.path.empty() && fs::exists(c.path);
    const std::string before = existed ? zor_test::fileBytes(c.path) : std::string();
    writeText(proto::value::NewLibFile, c.path.string());
    Reply reply;
    EXPECT_EQ(command(proto::CMD_NEW_LIBRARY, reply), c.result);
    // A new library never posts a result or a foreground request, whether it succeeds or fails.
    EXPECT_EQ(reply, Reply{}) << "nothing posted";
    if (existed) {
      EXPECT_EQ(zor_test::fileBytes(c.path), before) << "the file stays as it was";
    }
  }
  // An empty library that opens.
  ToolLibrarySystem library;
  // Only the first case's file is checked here; it must open as a library with no assemblies.
  ASSERT_TRUE(library.OpenLibrary(fresh.string()));
  std::vector<std::shared_ptr<TlAssembly>> assemblies;
  ASSERT_TRUE(library.GetAllTlAssemblies(assemblies));
  EXPECT_TRUE(assemblies.empty());
  EXPECT_EQ(zor_test::fileBytes(text_), "no library\n");
  // A refused path in a missing folder must not leave the folder behind.
  EXPECT_FALSE(fs::exists(root_.path() / "no"));
  EXPECT_TRUE(ToolLibrarySystem().OpenLibrary(deep.string()));
}

TEST_F(TransferTest, ImportingAListIntoThePart) {
  // A library whose items name machine groups: 0 (none), 3 (top level), 2 (a child group)
  // and 9 (not in the part); and two tools without assembly (groups 0 and 2).
  ASSERT_TRUE(ToolLibrarySystem().CreateNewLibrary(library_.string()));
  std::vector<std::string> asmIds, toolIds;
  {
    ToolLibrarySystem library;
    ASSERT_TRUE(library.OpenLibrary(library_.string()));
    // Each assembly's name carries the group it names, as in "A3" for group 3.
    for (int group : {0, 3, 2, 9}) {
      auto a = zor_test::newAssembly("A" + std::to_string(group), group);
      ASSERT_TRUE(library.Add(a));
      asmIds.push_back(a->GetID().ToString());
    }
    for (int group : {0, 2}) {
      // A loose tool: the mill tool of a new assembly is added on its own, without the assembly.
      auto t = zor_test::newAssembly("T" + std::to_string(group), group)->GetMillTool();
      ASSERT_TRUE(library.Add(t));
      toolIds.push_back(t->GetID().ToString());
    }
  }
  // Each item is a kind line and an id line, each ended by "\r\n".
  const std::string A0 = "ASM\r\n" + asmIds[0] + "\r\n", A3 = "ASM\r\n" + asmIds[1] + "\r\n",
                    A2 = "ASM\r\n" + asmIds[2] + "\r\n", A9 = "ASM\r\n" + asmIds[3] + "\r\n",
                    T0 = "TOOL\r\n" + toolIds[0] + "\r\n", T2 = "TOOL\r\n" + toolIds[1] + "\r\n";
  struct Case {
    const char* name;
    std::string list;
    int active;
    std::int32_t result;
    std::vector<int> groups;  // machine groups of the items added, in order
  };
  // In the first case, with group 1 active: A0 goes to group 1 and A3 to group 3, while A2 (a
  // child group) and A9 (unknown) are passed over. Of the tools, T0 goes to group 1 and T2 is
  // passed over. That gives result 3 and groups {1, 3, 1}, with assemblies listed before tools.
  const Case cases[] = {
      {"each to its group or the active one; child and unknown groups passed over", A0 + A3 + A2 + A9 + T0 + T2, 1, 3,
       {1, 3, 1}},
      {"no active group: only items of a top-level group", A0 + A3 + T0, 0, 1, {3}},
      {"an id listed twice is added once", A3 + A3, 1, 1, {3}},
      {"\"asm\" and \"Asm\" name tools", "asm\r\n" + asmIds[0] + "\r\nAsm\r\n" + asmIds[1] + "\r\n", 1, 0, {}},
      {"a tool line with an assembly's id", "TOOL\r\n" + asmIds[1] + "\r\n", 1, 0, {}},
      {"an odd number of lines: the last kind line adds nothing", A3 + "ASM\r\n", 1, 1, {3}},
      {"a last id line without a line end", "ASM\r\n" + asmIds[1], 1, 1, {3}},
      {"lone line feeds", "ASM\n" + asmIds[1] + "\n", 1, 1, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart(c.active);
    {
      auto key = proto::openSharedKeyForWrite();
      // The key is used without a check here; removing GrpCount lets the test see whether the
      // import published the session again.
      ASSERT_EQ(key->remove("GrpCount"), pf::RegStatus::Ok);  // to see whether a session is published
    }
    const fs::path list = writeList(c.list, library_);
    Reply reply;
    EXPECT_EQ(command(proto::CMD_IMPORT_TO_PART, reply), c.result);
    // The list file is gone in every case, including passes that added nothing.
    EXPECT_FALSE(fs::exists(list)) << "deleted after the pass";

    std::vector<int> groups;
    const auto assemblies = GetToolSystem().GetAssemblies();
    // Starts at 2 to skip the part's own two assemblies, then appends the loose tools, so `groups`
    // lists only what the import added.
    for (std::size_t i = 2; i < assemblies.size(); ++i) groups.push_back(assemblies[i]->GetMachineGroup());
    for (const auto& t : GetToolSystem().GetTools()) groups.push_back(t->GetMachineGroup());
    EXPECT_EQ(groups, c.groups);

    // Something added: the session is published again and the application told.
    proto::PartRecord session;
    proto::readPartRecord(*proto::openSharedKeyReadOnly(), session);
    // One result code 1 with one foreground request, and the part-tools file has caught up with
    // the part.
    if (c.result > 0) {
      EXPECT_EQ(reply, (Reply{{1}, 1}));
      ASSERT_TRUE(session.groups);
      EXPECT_EQ(zor_test::libraryAssemblies(zor::GetPartToolsPath()).size(), assemblies.size());
    } else {
      // Nothing added: nothing is posted, and GrpCount stays removed because no session was
      // published.
      EXPECT_EQ(reply, Reply{});
      EXPECT_FALSE(session.groups);
    }
  }
  // The library itself is not changed by an import.
  EXPECT_EQ(zor_test::libraryAssemblies(library_).size(), 4u);
}

TEST_F(TransferTest, ImportFailuresLeaveTheListFile) {
  ASSERT_TRUE(zor_test::writeLibrary(library_, 10));
  const auto ids = zor_test::sampleLibraryIds(library_);
  const std::string list = "ASM\r\n" + ids.plainAssembly + "\r\n";
  // Each case runs once as an import and once as an export, with the same list and library.
  for (bool exportToLibrary : {false, true}) {
    const struct {
      const char* name;
      fs::path library;
      bool listThere;
    } cases[] = {
        {"a missing library", missing_, true},
        {"a file that is no library", text_, true},
        {"a missing list file", library_, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (exportToLibrary ? " (export)" : " (import)"));
      buildPart(1);
      const fs::path file = writeList(list, c.library);
      // Removing the list after naming it gives a TempFile value that points nowhere.
      if (!c.listThere) fs::remove(file);
      Reply reply;
      EXPECT_EQ(command(exportToLibrary ? proto::CMD_EXPORT_TO_LIBRARY : proto::CMD_IMPORT_TO_PART, reply), -1);
      // A list that existed stays after the failure, so the application can still use it.
      EXPECT_EQ(fs::exists(file), c.listThere);
      EXPECT_EQ(partEntries(), 2u);
      // Each failure returns -1, posts -1 and asks for the foreground once.
      EXPECT_EQ(reply, (Reply{{-1}, 1})) << "the failure is told";
      EXPECT_FALSE(fs::exists(missing_));
      EXPECT_EQ(zor_test::fileBytes(text_), "no library\n");
    }
  }
}

TEST_F(TransferTest, OnlyAFileThatLooksLikeAnItemListIsRead) {
  ASSERT_TRUE(zor_test::writeLibrary(library_, 10));
  const auto ids = zor_test::sampleLibraryIds(library_);
  const std::string list = "ASM\r\n" + ids.plainAssembly + "\r\n";
  const fs::path odd = root_.path() / "odd";
  const struct {
    const char* name;
    // Each entry creates what TempFile will name and returns its path; an earlier remove_all of
    // `odd` gives it a clean folder.
    std::function<fs::path()> make;  // what TempFile names
  } cases[] = {
      {"a directory", [&] { fs::create_directories(odd / "dir"); return odd / "dir"; }},
      {"a device", [] { return fs::path("/dev/zero"); }},
      {"a FIFO", [&] {
         fs::create_directories(odd);
         EXPECT_EQ(::mkfifo((odd / "fifo").c_str(), 0600), 0);
         return odd / "fifo";
       }},
      {"a list over the size limit", [&] {
         fs::create_directories(odd);
         std::ofstream(odd / "huge.DAT", std::ios::binary) << list;
         // One byte past the limit; the new bytes are zeros after the valid list text.
         fs::resize_file(odd / "huge.DAT", proto::kMaxItemListBytes + 1);
         return odd / "huge.DAT";
       }},
      {"the tool library itself", [&] { return library_; }},
      {"a list with a NUL byte", [&] {
         fs::create_directories(odd);
         // A valid list, a NUL byte, then the same list again.
         std::ofstream(odd / "nul.DAT", std::ios::binary) << list << std::string(1, '\0') << list;
         return odd / "nul.DAT";
       }},
      // Text that names no item: the user's own file stays.
      {"an empty file", [&] {
         fs::create_directories(odd);
         std::ofstream(odd / "empty.DAT", std::ios::binary);
         return odd / "empty.DAT";
       }},
      {"a plain text without item lines", [&] {
         fs::create_directories(odd);
         std::ofstream(odd / "notes.txt", std::ios::binary) << "Werkzeuge bestellen\r\nFräser 12 mm\r\n";
         return odd / "notes.txt";
       }},
  };
  for (bool exportToLibrary : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (exportToLibrary ? " (export)" : " (import)"));
      fs::remove_all(odd);
      buildPart(1);
      const fs::path file = c.make();
      writeText(proto::value::TempFile, file.string());
      writeText(proto::value::LibraryFile, library_.string());
      const std::string libraryBefore = zor_test::fileBytes(library_);
      Reply reply;
      EXPECT_EQ(command(exportToLibrary ? proto::CMD_EXPORT_TO_LIBRARY : proto::CMD_IMPORT_TO_PART, reply), -1);
      // symlink_status checks the entry itself without following it, so a directory, device or
      // FIFO counts as still there.
      EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << "the file stays";
      EXPECT_EQ(partEntries(), 2u);
      // Compared bytewise: the export must not have written to the library at all.
      EXPECT_EQ(zor_test::fileBytes(library_), libraryBefore);
    }
  }
}

TEST_F(TransferTest, ExportingAListIntoALibrary) {
  struct Case {
    const char* name;
    // The marks are replaced by real part ids before the list is written; {X} gets an id nothing
    // holds.
    std::string list;  // "{A5}", "{T5}", "{A6}", "{T6}", "{X}" stand for ids
    std::int32_t result;
    std::vector<std::string> names;  // of the assemblies added to the library, in order
  };
  const Case cases[] = {
      {"an assembly", "ASM\r\n{A5}\r\n", 1, {"Assembly T5"}},
      {"a tool line copies the assembly that carries the tool", "TOOL\r\n{T6}\r\n", 1, {"Assembly T6"}},
      {"a tool line with an assembly's own id", "TOOL\r\n{A5}\r\n", 1, {"Assembly T5"}},
      {"an assembly line with a tool id", "ASM\r\n{T5}\r\n", 0, {}},
      {"a tool no assembly carries", "TOOL\r\n{X}\r\n", 0, {}},
      {"an id listed twice is copied twice", "ASM\r\n{A5}\r\nTOOL\r\n{T6}\r\nASM\r\n{A5}\r\n", 3,
       {"Assembly T5", "Assembly T6", "Assembly T5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart(1);
    ASSERT_TRUE(zor_test::writeLibrary(library_, 3));
    const auto before = zor_test::libraryAssemblies(library_);
    std::string text = c.list;
    const std::pair<std::string, std::string> marks[] = {
        {"{A5}", partAssembly(0)->GetID().ToString()}, {"{T5}", partAssembly(0)->GetMainToolID().ToString()},
        {"{A6}", partAssembly(1)->GetID().ToString()}, {"{T6}", partAssembly(1)->GetMainToolID().ToString()},
        {"{X}", TlID::NewID().ToString()}};
    // Each search restarts at the front, and it ends because the ids put in never contain a mark.
    for (const auto& [mark, id] : marks)
      for (auto p = text.find(mark); p != std::string::npos; p = text.find(mark)) text.replace(p, mark.size(), id);
    const fs::path list = writeList(text, library_);

    Reply reply;
    EXPECT_EQ(command(proto::CMD_EXPORT_TO_LIBRARY, reply), c.result);
    EXPECT_FALSE(fs::exists(list));
    // On success code 30 is posted; with nothing copied no result is posted, but the foreground
    // request still comes once.
    EXPECT_EQ(reply, c.result >= 1 ? (Reply{{30}, 1}) : (Reply{{}, 1}));

    const auto after = zor_test::libraryAssemblies(library_);
    // New assemblies are appended to the library, so the copies are exactly the entries after the
    // old count.
    ASSERT_EQ(after.size(), before.size() + c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const auto& added = after[before.size() + i];
      EXPECT_EQ(added->GetName(), c.names[i]);
      // Copies with ids of their own: the part keeps its items unchanged.
      EXPECT_EQ(GetToolSystem().FindByID(added->GetID()), nullptr);
      EXPECT_EQ(GetToolSystem().FindByID(added->GetMainToolID()), nullptr);
    }
    // The export never changes the part's two entries.
    EXPECT_EQ(partEntries(), 2u);
  }
}

// A command the application made from rows of a part session that has ended (its
// `CommandSession` is not the session published last, or the host opened another part
// without telling) is refused with -5: that code is posted and answered, and nothing of
// the command reaches the part, the library or the list file. A command of the current
// session, or one that names none, is carried out; command 2 touches no part.
TEST_F(TransferTest, ACommandForAPartSessionThatEndedIsRefusedWithMinusFive) {
  enum class Session { Stale, Current, None };
  const struct {
    const char* name;
    std::int32_t command;
    Session session;
    bool refused;
  } cases[] = {
      {"hand over, stale", proto::CMD_ADD_TO_PART, Session::Stale, true},
      {"import, stale", proto::CMD_IMPORT_TO_PART, Session::Stale, true},
      {"export, stale", proto::CMD_EXPORT_TO_LIBRARY, Session::Stale, true},
      {"remove, stale", proto::CMD_REMOVE, Session::Stale, true},
      {"update, stale", proto::CMD_UPDATE_DATA, Session::Stale, true},
      {"new library, stale", proto::CMD_NEW_LIBRARY, Session::Stale, false},
      {"hand over, current", proto::CMD_ADD_TO_PART, Session::Current, false},
      {"export, current", proto::CMD_EXPORT_TO_LIBRARY, Session::Current, false},
      {"remove, none", proto::CMD_REMOVE, Session::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buildPart(1);
    ASSERT_TRUE(zor_test::writeLibrary(library_, 3));
    // Removed so that, where new library is carried out, it has a file it can create.
    fs::remove(missing_);
    // Publishes the session; its PartSession value is what a current command must name.
    dlg_.StartSession(false);
    std::string session;
    {
      auto key = proto::openSharedKeyReadOnly();
      ASSERT_TRUE(key);
      session = proto::readText(*key, proto::value::PartSession).value_or("");
    }
    ASSERT_FALSE(session.empty());
    const auto asm5 = partAssembly(0)->GetID().ToString();
    writeSelection(partAssembly(0)->GetMainToolID().ToString(), asm5, library_.string(), proto::GRID_PART_ASSEMBLY);
    const fs::path list = writeList("ASM\r\n" + asm5 + "\r\n", library_);
    // Gives the new library command a target, since its case is not refused even with a stale
    // session.
    writeText(proto::value::NewLibFile, missing_.string());
    writeText(proto::value::CommandSession,
              c.session == Session::Stale ? "0123456789abcdef" : c.session == Session::Current ? session : "");
    const std::size_t entries = partEntries();
    const std::size_t libraryItems = zor_test::libraryAssemblies(library_).size();
    // Drains what StartSession and setup posted, so the reply holds only the command's own posts.
    replySoFar();

    Reply reply;
    const std::int32_t result = command(c.command, reply);
    if (c.refused) {
      // -5 is both returned and posted once, and the selection, list and library are left as they
      // were.
      EXPECT_EQ(result, proto::FAIL_PART_CHANGED);
      EXPECT_EQ(reply.results, std::vector<std::int32_t>{proto::FAIL_PART_CHANGED});
      EXPECT_EQ(partEntries(), entries);
      EXPECT_EQ(zor_test::libraryAssemblies(library_).size(), libraryItems);
      EXPECT_TRUE(fs::exists(list)) << "the list stays for the application";
    } else {
      // Carried-out commands may still fail for other reasons; the only rule checked is that -5 is
      // neither returned nor posted.
      EXPECT_NE(result, proto::FAIL_PART_CHANGED);
      EXPECT_EQ(std::count(reply.results.begin(), reply.results.end(), proto::FAIL_PART_CHANGED), 0);
    }
  }
}

// The host opened another part without telling the add-in: a command made for the part
// published before is refused, and the host's part is published first, so the reload the
// application makes on -5 shows it.
TEST_F(TransferTest, APartOpenedWithoutNoticeIsPublishedBeforeTheRefusal) {
  buildPart(1);
  // Publishes the first part; `before` keeps its session value.
  dlg_.StartSession(false);
  proto::PartRecord before;
  {
    auto key = proto::openSharedKeyReadOnly();
    ASSERT_TRUE(key);
    proto::readPartRecord(*key, before);
  }
  ASSERT_TRUE(before.partSession);
  std::string error;
  const fs::path other = root_.path() / "other.mcam";
  // Building the second part makes it the open part without the add-in being told; it holds one
  // assembly.
  ASSERT_EQ(zor_test::buildPart({{{1, "Machine Group-1"}}, {{7, 1, true}}}, other.string(), &error).size(), 1u)
      << error;
  // The selection names the new part's own first assembly, yet the command is refused because
  // CommandSession still names the old session.
  writeSelection(partAssembly(0)->GetMainToolID().ToString(), partAssembly(0)->GetID().ToString(), library_.string(),
                 proto::GRID_PART_ASSEMBLY);
  writeText(proto::value::CommandSession, *before.partSession);
  replySoFar();

  Reply reply;
  EXPECT_EQ(command(proto::CMD_ADD_TO_PART, reply), proto::FAIL_PART_CHANGED);
  EXPECT_EQ(reply.results, std::vector<std::int32_t>{proto::FAIL_PART_CHANGED});
  // One entry means the new part kept only its own assembly.
  EXPECT_EQ(partEntries(), 1u) << "the copy did not reach the part";
  proto::PartRecord after;
  {
    auto key = proto::openSharedKeyReadOnly();
    ASSERT_TRUE(key);
    proto::readPartRecord(*key, after);
  }
  // The refusal republished the session, now naming the other part with a new session value.
  EXPECT_EQ(after.camFileName, other.string());
  EXPECT_NE(after.partSession, before.partSession);
}
