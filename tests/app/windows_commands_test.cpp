// The commands to the add-in without a window: a site of two small tool tables, the real
// shared key, and windows of this process that stand in for the add-in's notification
// window, the host's main window and the host's tool manager dialog. What the commands
// write to the key and what reaches those windows (sent while the command runs, or
// posted) is compared with the expected.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "windows/addin_channel.h"
#include "windows/addin_commands.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

const QString kTool1 = "{11111111-0000-0000-0000-000000000001}";
const QString kTool2 = "{11111111-0000-0000-0000-000000000002}";
const QString kTool3 = "{11111111-0000-0000-0000-000000000003}";
// Fixed ids for the AsmID field; a row with an AsmID is an assembly, one without is listed or
// written as a bare tool.
const QString kAsm1 = "{22222222-0000-0000-0000-000000000001}";
const QString kAsm2 = "{22222222-0000-0000-0000-000000000002}";

// One grid row for makeRow; an empty toolId or asmId leaves that field unset, which the drop tests
// use for rows that must be skipped.
struct RowSpec {
  QString toolId;
  QString asmId;
  QString article;
  QString name;
  // Part rows use 1 and 2 as in the test cases (1 used, 2 unused, which makes a removal ask
  // first); library rows use 0.
  int isUsed = 0;
  // Cutting values reach the key only when the selection is written with cutting data; the case
  // "halves to even" expects 100.5 → 100, 41.5 → 42, 0.0125 → 12 and 0.0135 → 14 (ae and ap times
  // 1000).
  double feed = 0, plunge = 0, ae = 0, ap = 0;
  int speed = 0;
};

// Builds a ToolRow from a RowSpec; the name, article, IsUsed and cutting fields are always set,
// the two ids only when given.
ToolRow makeRow(const RowSpec& s) {
  ToolRow r;
  if (!s.toolId.isEmpty()) r.set(ToolField::TlTool_ID, s.toolId);
  if (!s.asmId.isEmpty()) r.set(ToolField::AsmID, s.asmId);
  r.set(ToolField::MfgToolCode, s.article);
  r.set(ToolField::ToolName, s.name);
  r.set(ToolField::IsUsed, s.isUsed);
  r.set(ToolField::FeedRate, s.feed);
  r.set(ToolField::PlungeRate, s.plunge);
  r.set(ToolField::aeRough, s.ae);
  r.set(ToolField::apRough, s.ap);
  r.set(ToolField::SpindleSpeed, s.speed);
  return r;
}

// Stands in for the tool table form: the commands read the active grid, both tables, the
// selections and the library file from it, and store the handles they read from the key back into
// it.
class FakeSite : public CommandSite {
 public:
  // Both tables are opened here, before any test appends or clears rows.
  FakeSite() {
    part.open();
    library.open();
  }
  GridSide activeGrid() const override { return active; }
  // Any side other than Library, GridSide::None included, gives the part table.
  ToolTable& table(GridSide side) override { return side == GridSide::Library ? library : part; }
  // Drops take their rows from these lists; the removal and hand-over tests set the table's
  // current row instead.
  std::vector<int> selectedRows(GridSide side) const override {
    return side == GridSide::Library ? librarySelection : partSelection;
  }
  QString libraryFile() const override { return libFile; }
  pf::Hwnd mcClient() const override { return client; }
  // The commands store the handles read from the shared key here;
  // TheSelectionWrittenForEachKindOfRow zeroes them and expects client_ and host_ back.
  void setMcClient(pf::Hwnd h) override { client = h; }
  pf::Hwnd mcHost() const override { return host; }
  void setMcHost(pf::Hwnd h) override { host = h; }
  // No owner widget, so every message box gets a null owner.
  QWidget* ownerWindow() const override { return nullptr; }
  // Counted so the tests can check the form is raised only after a command that was sent and
  // waited for.
  void bringToFront() override { ++broughtToFront; }

  ToolTable part, library;
  GridSide active = GridSide::Part;
  std::vector<int> partSelection, librarySelection;
  // The library path every expected selection record carries.
  QString libFile = "/libs/mill.tooldb";
  pf::Hwnd client = 0, host = 0;
  int broughtToFront = 0;
};

// Answers the question as told; runs `during` while the box is "open".
class ScriptedBoxes : public apptest::RecordingMessageBoxes {
 public:
  // Runs `during` first, while the box counts as open, so a test can change the tables or destroy
  // the commands before the recorded answer is returned.
  bool question(QWidget* owner, const QString& caption, const QString& text) override {
    if (during) during();
    return RecordingMessageBoxes::question(owner, caption, text);
  }
  std::function<void()> during;
};

struct Received {
  std::uint32_t message = 0;
  std::int32_t code = 0;
  bool whileCommandRan = false;  // handled inside the command: sent, not posted
  // Empty when the key could not be opened or held no TGuid.
  std::string tGuidInKey;        // the selection the add-in would read
  // Compares all four fields, so an expected value must name whether the message was sent and
  // which TGuid stood in the key.
  friend bool operator==(const Received&, const Received&) = default;
};

class AddInCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application has to exist before the pump is made and before any window is created.
    apptest::ensureQtApp();
    pump_.emplace();
    // The trailing slash matters: the drop lists are expected at work/ToPartList.DAT and
    // work/AddToLibrary.DAT.
    globals_.UserDataDir = QString::fromStdString((root_.path() / "work").string()) + "/";
    fs::create_directories(root_.path() / "work");
    client_ = pf::createWindow("ZorAppDlg", "Zor", [this](const pf::Message& m) {
      Received r{m.message, proto::fromWParam(m.wParam), inCommand_, {}};
      if (auto key = proto::openSharedKeyReadOnly()) r.tGuidInKey = proto::readText(*key, proto::value::TGuid).value_or("");
      received_.push_back(r);
      if (m.message == proto::MSG_ADDIN_COMMAND) events_.push_back("command " + std::to_string(r.code));
      // exchange empties duringCommand_ before calling it, so it runs only for the first message,
      // and a command it starts does not run it again.
      if (duringCommand_) std::exchange(duringCommand_, nullptr)();
      return pf::LResult{answer_};
    });
    host_ = pf::createWindow("HostMain", "Host", [this](const pf::Message& m) {
      if (m.message == pf::kMsgBringToFront) {
        ++hostFront_;
        events_.push_back("host to front");
      }
      return pf::LResult{0};
    });
    ASSERT_NE(client_, 0u);
    ASSERT_NE(host_, 0u);
    // The commands find both windows only through the handles in the shared key.
    publishHandles(client_, host_);
  }
  void TearDown() override {
    pf::destroyWindow(client_);
    pf::destroyWindow(host_);
    // The tool manager's own handler may have destroyed it already and zeroed toolManager_.
    if (toolManager_) pf::destroyWindow(toolManager_);
  }

  // Writing 0 as the client handle makes the key say there is no add-in window.
  static void publishHandles(pf::Hwnd client, pf::Hwnd host) {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(proto::writeWindowHandles(*key, {client, host}), pf::RegStatus::Ok);
  }
  // Reads the whole selection record, cutting data included (third argument true).
  static proto::SelectionRecord keySelection() {
    proto::SelectionRecord r;
    if (auto key = proto::openSharedKeyReadOnly()) proto::readSelection(*key, r, true);
    return r;
  }
  // nullopt when the key cannot be opened; otherwise whatever readText finds, so EXPECT_FALSE on
  // it means the value was never written.
  static std::optional<std::string> keyText(proto::ValueName v) {
    auto key = proto::openSharedKeyReadOnly();
    return key ? proto::readText(*key, v) : std::nullopt;
  }
  // Runs a command; then handles what was posted, and the add-in's answer to a command
  // that was not waited for.
  void run(const std::function<void()>& command) {
    // inCommand_ is true only during the call, so a message the window gets now was sent and
    // waited for; one handled later was posted.
    inCommand_ = true;
    command();
    inCommand_ = false;
    // A posted command keeps the channel busy until the add-in answers; after that the pump
    // delivers what is still queued.
    waitUntilTaken();
    pf::pumpFor(0);
    pf::dispatchPending();
  }
  void waitUntilTaken() {
    // Ten-minute-free bound of 60 s; the loop polls events every 10 ms until the channel is free.
    QDeadlineTimer deadline(60000);  // a bound only: the answer ends the wait
    while (channel_.busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // A tool manager dialog of the host; closes on WM_CLOSE when `closes`.
  void openToolManager(bool closes) {
    // Uses the class and title the commands search for; when `closes` is false the dialog counts
    // WM_CLOSE but stays open.
    toolManager_ = pf::createWindow(proto::kToolManagerClass, proto::kToolManagerTitle, [this, closes](const pf::Message& m) {
      if (m.message == pf::WM_CLOSE) {
        ++closeRequests_;
        if (closes) {
          pf::destroyWindow(toolManager_);
          toolManager_ = 0;
        }
      }
      return pf::LResult{0};
    });
    ASSERT_NE(toolManager_, 0u);
  }

  test::TempRoot root_;
  std::optional<pf::QtMessagePump> pump_;
  AppGlobals globals_;
  ScriptedBoxes boxes_;
  FakeSite site_;
  AddInChannel channel_;
  // Must stay declared after site_, globals_, boxes_ and channel_: members are built in
  // declaration order and AddInCommands takes all four.
  AddInCommands commands_{site_, globals_, boxes_, channel_};
  pf::Hwnd client_ = 0, host_ = 0, toolManager_ = 0;
  std::vector<Received> received_;
  // What the add-in window returns; 1 by default, the tests set failure codes or 0 to see how each
  // answer is handled.
  pf::LResult answer_ = 1;
  bool inCommand_ = false;
  int hostFront_ = 0;
  // What the host's window and the add-in's window got, in the order they got it.
  std::vector<std::string> events_;
  int closeRequests_ = 0;
  // Runs while the add-in handles the next command (the user acts meanwhile).
  std::function<void()> duringCommand_;
};

// For each kind of row, writes the selection with or without cutting data and reads the record
// back from the key.
TEST_F(AddInCommandsTest, TheSelectionWrittenForEachKindOfRow) {
  const struct {
    const char* name;
    GridSide grid;
    RowSpec row;
    bool cutting;
    proto::SelectionRecord expected;
  } cases[] = {
      {"library tool", GridSide::Library, {kTool1, "", "A-1", "Fräser", 0}, false,
       {kTool1.toStdString(), "", "A-1", "Fräser", "/libs/mill.tooldb", proto::GRID_LIBRARY_TOOL, std::nullopt}},
      {"library assembly", GridSide::Library, {kTool1, kAsm1, "A-2", "Bohrer", 0}, false,
       {kTool1.toStdString(), kAsm1.toStdString(), "A-2", "Bohrer", "/libs/mill.tooldb", proto::GRID_LIBRARY_ASSEMBLY,
        std::nullopt}},
      {"part assembly", GridSide::Part, {kTool2, kAsm2, "P-1", "T2", 1}, false,
       {kTool2.toStdString(), kAsm2.toStdString(), "P-1", "T2", "/libs/mill.tooldb", proto::GRID_PART_ASSEMBLY,
        std::nullopt}},
      {"part row without assembly", GridSide::Part, {kTool2, "", "P-2", "T3", 2}, false,
       {kTool2.toStdString(), "", "P-2", "T3", "/libs/mill.tooldb", proto::GRID_PART_ASSEMBLY, std::nullopt}},
      {"cutting data: halves to even", GridSide::Part, {kTool3, kAsm1, "C-1", "T4", 1, 100.5, 41.5, 0.0125, 0.0135, 8000},
       true,
       {kTool3.toStdString(), kAsm1.toStdString(), "C-1", "T4", "/libs/mill.tooldb", proto::GRID_PART_ASSEMBLY,
        proto::CuttingData{100, 8000, 12, 14, 42}}},
      {"cutting data without a plunge rate", GridSide::Library, {kTool3, "", "C-2", "T5", 0, 250.0, 0, 2.5, 1.0, 12000},
       true,
       {kTool3.toStdString(), "", "C-2", "T5", "/libs/mill.tooldb", proto::GRID_LIBRARY_TOOL,
        proto::CuttingData{250, 12000, 2500, 1000, 0}}},
  };
  // The site's table is cleared and refilled, so each case has exactly one row on its grid.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier tool-data record left a plunge rate: it must not stand.
    {
      // FeedRateZ set to 777 first: the expected plunge rates 42 and 0 show the write replaces it,
      // and nullopt without cutting data shows the old record is not read back.
      auto key = proto::openSharedKeyForWrite();
      ASSERT_TRUE(key);
      ASSERT_EQ(proto::writeInt32(*key, proto::value::FeedRateZ, 777), pf::RegStatus::Ok);
    }
    site_.active = c.grid;
    site_.table(c.grid).clear();
    site_.table(c.grid).append(makeRow(c.row));
    site_.client = site_.host = 0;
    SelectionInfo info;
    // Returns true with a row on the active grid; it also refreshes the site's handles from the
    // key, checked below.
    ASSERT_TRUE(commands_.WriteSelectionToRegistry(info, c.cutting));
    proto::SelectionRecord got;
    auto key = proto::openSharedKeyReadOnly();
    ASSERT_TRUE(key);
    proto::readSelection(*key, got, c.cutting);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(info.toolId, c.row.toolId);
    EXPECT_EQ(info.asmId, c.row.asmId);
    EXPECT_EQ(info.articleNo, c.row.article);
    EXPECT_EQ(info.isUsed, c.row.isUsed);
    EXPECT_EQ(site_.client, client_);
    EXPECT_EQ(site_.host, host_);
  }
  // Writing the selection alone never messages a window.
  EXPECT_TRUE(received_.empty());
}

// With no active grid, or an empty library as the active grid, nothing is written to the key, sent
// or asked.
TEST_F(AddInCommandsTest, NothingWithoutAGridOrARow) {
  site_.part.append(makeRow({kTool1, kAsm1, "A", "N", 1}));
  site_.active = GridSide::None;
  SelectionInfo info;
  EXPECT_FALSE(commands_.WriteSelectionToRegistry(info, false));
  run([&] { commands_.EditOrRemoveInHost(true); });
  site_.active = GridSide::Library;  // an empty library
  run([&] { commands_.EditOrRemoveInHost(false); });
  EXPECT_FALSE(keyText(proto::value::TGuid));
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(AddInCommandsTest, HandingOverAndRemovingTheSelection) {
  // answer is what the add-in window returns, asked whether a question came up, sent whether the
  // command came while it ran, hostFront how often the host was raised.
  struct Case {
    const char* name;
    bool remove;
    int isUsed;
    bool yes;
    pf::LResult answer;
    bool asked;
    std::optional<std::int32_t> command;  // what the add-in window got
    bool sent;
    bool rowDeleted;
    int hostFront;
  };
  // A hand-over is posted; a removal is sent and the answer decides the row: success or
  // FAIL_NOT_FOUND deletes it, FAIL_HOST_REFUSED, FAIL_LIBRARY_UPDATE or 0 keep it.
  const Case cases[] = {
      {"hand over (posted)", false, 1, true, 1, false, proto::CMD_ADD_TO_PART, false, false, 1},
      {"remove a used tool: no question", true, 1, true, 1, false, proto::CMD_REMOVE, true, true, 1},
      {"remove an unused tool after Yes", true, 2, true, 2, true, proto::CMD_REMOVE, true, true, 0},
      {"remove an unused tool: No sends nothing", true, 2, false, 1, true, std::nullopt, false, false, 0},
      {"not found in the host: the row goes", true, 1, true, proto::FAIL_NOT_FOUND, false, proto::CMD_REMOVE, true, true, 1},
      {"host refused: the row stays", true, 1, true, proto::FAIL_HOST_REFUSED, false, proto::CMD_REMOVE, true, false, 1},
      {"library update failed: the row stays", true, 2, true, proto::FAIL_LIBRARY_UPDATE, true, proto::CMD_REMOVE, true,
       false, 0},
      {"answer 0: the row stays", true, 1, true, 0, false, proto::CMD_REMOVE, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.part.clear();
    site_.part.append(makeRow({kTool1, kAsm1, "A", "N", 1}));
    site_.part.append(makeRow({kTool2, kAsm2, "B", "M", c.isUsed}));
    // Row 1 (kTool2) is the one acted on; row 0 must survive every case.
    site_.part.setCurrent(1);
    site_.active = GridSide::Part;
    received_.clear();
    boxes_.boxes.clear();
    boxes_.answer = c.yes;
    answer_ = c.answer;
    hostFront_ = 0;
    events_.clear();
    site_.broughtToFront = 0;
    run([&] { commands_.EditOrRemoveInHost(c.remove); });
    // The host's bring-to-front can arrive after run returns, so it is waited for, bounded at 10
    // s.
    pf::pumpUntil([&] { return hostFront_ >= c.hostFront; }, 10000);

    ASSERT_EQ(boxes_.boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes_.boxes[0].kind, "question");
      EXPECT_EQ(boxes_.boxes[0].caption, "Löschvorgang bestätigen !");
      EXPECT_EQ(boxes_.boxes[0].text, "Werkzeug wirklich löschen ?");
    }
    if (c.command) {
      ASSERT_EQ(received_.size(), 1u);
      // The TGuid in the key at receipt is kTool2: the selection is written before the command
      // goes out.
      EXPECT_EQ(received_[0], (Received{proto::MSG_ADDIN_COMMAND, *c.command, c.sent, kTool2.toStdString()}));
    } else {
      EXPECT_TRUE(received_.empty());
    }
    // Every case writes the selection first, the refused one too, so the key always holds a part
    // assembly.
    EXPECT_EQ(keySelection().gridType, proto::GRID_PART_ASSEMBLY);
    EXPECT_EQ(site_.part.rowCount(), c.rowDeleted ? 1 : 2);
    EXPECT_EQ(site_.part.row(0).text(ToolField::TlTool_ID), kTool1);
    EXPECT_EQ(hostFront_, c.hostFront);
    // The form is raised again only after a command that was sent and waited for.
    EXPECT_EQ(site_.broughtToFront, c.command && c.sent ? 1 : 0);
    // A used tool: the host's window is at the front before the command reaches the add-in.
    if (c.remove && c.hostFront > 0) {
      // events_ logs r.code in decimal, so this literal is the CMD_REMOVE code.
      EXPECT_EQ(events_, (std::vector<std::string>{"host to front", "command 11"}));
    }
  }
}

TEST_F(AddInCommandsTest, ARemovalActsOnTheRowItWasStartedFor) {
  // While the question is open the current row moves and another command writes another
  // selection: the add-in still gets the row the removal was started for, and that row
  // is deleted.
  site_.part.append(makeRow({kTool1, kAsm1, "A", "N", 2}));
  site_.part.append(makeRow({kTool2, kAsm2, "B", "M", 2}));
  site_.part.append(makeRow({kTool3, "", "C", "O", 2}));
  // The removal starts for row 1, kTool2.
  site_.part.setCurrent(1);
  // During the question the current row moves to kTool1 and the key is overwritten with kTool1's
  // selection.
  boxes_.during = [&] {
    site_.part.setCurrent(0);
    auto key = proto::openSharedKeyForWrite();
    proto::writeSelection(*key, {kTool1.toStdString(), kAsm1.toStdString(), "A", "N", "", 1, std::nullopt});
  };
  run([&] { commands_.EditOrRemoveInHost(true); });
  ASSERT_EQ(received_.size(), 1u);
  // kTool2 at receipt, after `during` wrote kTool1, shows the selection is written again after the
  // question from the row the removal started on.
  EXPECT_EQ(received_[0].tGuidInKey, kTool2.toStdString());
  ASSERT_EQ(site_.part.rowCount(), 2);
  EXPECT_EQ(site_.part.row(0).text(ToolField::TlTool_ID), kTool1);
  // kTool2 is gone and the two other rows keep their order.
  EXPECT_EQ(site_.part.row(1).text(ToolField::TlTool_ID), kTool3);
}

TEST_F(AddInCommandsTest, AWindowClosedDuringTheQuestionEndsTheCommand) {
  // The window that owns the commands goes while the question is open (the add-in told
  // the application to close): nothing is sent and nothing of the gone object is used.
  site_.part.append(makeRow({kTool1, kAsm1, "A", "N", 2}));
  // Owned apart from commands_ so the test can destroy it from inside the question.
  auto owned = std::make_unique<AddInCommands>(site_, globals_, boxes_, channel_);
  boxes_.during = [&] { owned.reset(); };
  // A raw pointer kept for the call, since `owned` is empty once the question runs.
  AddInCommands* commands = owned.get();
  run([&] { commands->EditOrRemoveInHost(true); });
  // The object is gone, no message was sent, the row stays and the form was not raised.
  EXPECT_FALSE(owned);
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(site_.part.rowCount(), 1);
  EXPECT_EQ(site_.broughtToFront, 0);
}

TEST_F(AddInCommandsTest, ACommandWhileTheAddInHasNotTakenThePreviousOneIsRefused) {
  site_.library.append(makeRow({kTool1, "", "L1", "T", 0}));
  site_.part.append(makeRow({kTool2, kAsm2, "P1", "A", 1}));
  site_.part.append(makeRow({kTool3, kAsm1, "P2", "B", 1}));
  site_.librarySelection = {0};
  // The drop list the add-in reads; the test checks it is not rewritten while the first command is
  // pending.
  const fs::path list = root_.path() / "work" / "ToPartList.DAT";
  const struct {
    const char* name;
    std::function<void()> first;
    std::function<void()> second;
    std::uint32_t firstMessage;
    std::int32_t firstCommand;
  } cases[] = {
      {"a drop while a removal runs", [&] { commands_.EditOrRemoveInHost(true); },
       [&] { EXPECT_FALSE(commands_.DropOnGrid(GridSide::Part)); }, proto::MSG_ADDIN_COMMAND, proto::CMD_REMOVE},
      {"a hand-over while a drop is not taken", [&] { EXPECT_TRUE(commands_.DropOnGrid(GridSide::Part)); },
       [&] {
         // Moves to the kTool3 row, so a hand-over that got through would write a different
         // selection.
         site_.part.setCurrent(1);
         commands_.EditOrRemoveInHost(false);
       },
       proto::MSG_ADDIN_COMMAND, proto::CMD_IMPORT_TO_PART},
      {"a new tool while a drop is not taken", [&] { EXPECT_TRUE(commands_.DropOnGrid(GridSide::Part)); },
       [&] { EXPECT_EQ(commands_.SendCreateTool(), std::nullopt); },
       proto::MSG_ADDIN_COMMAND, proto::CMD_IMPORT_TO_PART},
      {"a drop while a new tool is made", [&] { EXPECT_EQ(commands_.SendCreateTool(), -3); },
       [&] { EXPECT_FALSE(commands_.DropOnGrid(GridSide::Part)); }, proto::MSG_CREATE_TOOL,
       static_cast<std::int32_t>(proto::CREATE_TOOL_WPARAM)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site_.active = GridSide::Part;
    // Row 0 is kTool2, so a removal writes kTool2 as the TGuid.
    site_.part.setCurrent(0);
    fs::remove(list);
    received_.clear();
    boxes_.boxes.clear();
    // The row stays, so every case starts from the same two part rows.
    answer_ = proto::FAIL_HOST_REFUSED;  // the removal leaves the row
    std::string listWhileBusy;
    std::optional<std::string> toolWhileBusy;
    // Snapshots the drop list before `second` runs and the TGuid after it, so both can be compared
    // with what `first` left.
    duringCommand_ = [&] {
      listWhileBusy = apptest::readFileBytes(list);
      c.second();
      toolWhileBusy = keyText(proto::value::TGuid);
    };
    const std::optional<std::string> toolBefore = keyText(proto::value::TGuid);
    run(c.first);
    ASSERT_EQ(received_.size(), 1u) << "only the first command reaches the add-in";
    EXPECT_EQ(received_[0].message, c.firstMessage);
    EXPECT_EQ(received_[0].code, c.firstCommand);
    // The refused second command shows exactly one error box.
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, "MasterCam ist noch beschäftigt !");
    // What the add-in reads for the first command stays as the first command wrote it.
    EXPECT_EQ(apptest::readFileBytes(list), listWhileBusy);
    // Only a removal writes a TGuid; otherwise it must stay as before `first`, so the refused
    // `second` wrote none.
    EXPECT_EQ(toolWhileBusy, c.firstCommand == proto::CMD_REMOVE ? std::optional(kTool2.toStdString()) : toolBefore);
    // The refusal leaves the channel free once the first command was answered.
    EXPECT_FALSE(channel_.busy());
  }
}

// A create-tool request is sent and its answer becomes the result; without an add-in window the
// result is 0 and nothing is sent.
TEST_F(AddInCommandsTest, ANewToolIsSentAndWaitedFor) {
  const struct {
    const char* name;
    bool clientInKey;
    pf::LResult answer;
    std::optional<std::int32_t> result;
  } cases[] = {
      {"created", true, 1, 1},
      {"adding it to the machine group cancelled", true, proto::CREATE_TOOL_CANCELLED, proto::CREATE_TOOL_CANCELLED},
      // Only the low 32 bits count, read as signed.
      {"a result in the low half of the word", true, static_cast<pf::LResult>(0x1'FFFF'FFFFll), -1},
      {"no add-in window: 0", false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    answer_ = c.answer;
    // The handle in the site is what the commands use here, so 0 means no add-in window.
    site_.client = c.clientInKey ? client_ : 0;
    std::optional<std::int32_t> result;
    run([&] { result = commands_.SendCreateTool(); });
    EXPECT_EQ(result, c.result);
    if (c.clientInKey) {
      ASSERT_EQ(received_.size(), 1u);
      // wParam 1 is checked; the key's TGuid is copied from the message, since it does not matter
      // here.
      EXPECT_EQ(received_[0], (Received{proto::MSG_CREATE_TOOL, 1, true, received_[0].tGuidInKey}));
    } else {
      EXPECT_TRUE(received_.empty());
    }
    EXPECT_FALSE(channel_.busy());
    EXPECT_TRUE(boxes_.boxes.empty());
  }
}

TEST_F(AddInCommandsTest, TheHostsToolManagerIsClosedFirst) {
  site_.part.append(makeRow({kTool1, kAsm1, "A", "N", 1}));
  const struct {
    const char* name;
    bool open;
    bool closes;
    bool goesOn;
  } cases[] = {
      {"no tool manager", false, false, true},
      {"a tool manager that closes", true, true, true},
      {"a tool manager that stays", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    boxes_.boxes.clear();
    closeRequests_ = 0;
    if (c.open) openToolManager(c.closes);
    // true when no dialog is open or it closed on WM_CLOSE; a dialog that stays gives false and an
    // error box.
    EXPECT_EQ(commands_.CloseHostToolManager(), c.goesOn);
    // The hand-over tries to close the dialog again, so a dialog that stays is asked twice and two
    // boxes are shown.
    run([&] { commands_.EditOrRemoveInHost(false); });
    // A dialog that stays is asked twice (once per call), one that closes once.
    EXPECT_EQ(closeRequests_, !c.open ? 0 : (c.closes ? 1 : 2));
    EXPECT_EQ(received_.size(), c.goesOn ? 1u : 0u);
    if (c.goesOn) {
      EXPECT_TRUE(boxes_.boxes.empty());
    } else {
      ASSERT_EQ(boxes_.boxes.size(), 2u);
      EXPECT_EQ(boxes_.boxes[0].kind, "error");
      EXPECT_EQ(boxes_.boxes[0].caption, "MasterCam Interaktion nicht erlaubt !");
      EXPECT_EQ(boxes_.boxes[0].text, "Tool Manager von MasterCam ist aktiv !\nBitte schliessen Sie den Dialog vorher .");
    }
    // A dialog that stayed has to be destroyed here, or the next case would find it.
    if (toolManager_) pf::destroyWindow(toolManager_);
    toolManager_ = 0;
  }
}

TEST_F(AddInCommandsTest, DropsListTheRowsAndPostTheCommand) {
  // L1 is a bare tool, L2 an assembly, L3 has no id at all; on the part side P1 is an assembly and
  // P2 has only an AsmID.
  site_.library.append(makeRow({kTool1, "", "L1", "T", 0}));
  site_.library.append(makeRow({kTool2, kAsm2, "L2", "A", 0}));
  site_.library.append(makeRow({"", "", "L3", "none", 0}));
  site_.part.append(makeRow({kTool3, kAsm1, "P1", "A", 1}));
  site_.part.append(makeRow({"", kAsm2, "P2", "none", 1}));
  const fs::path work = root_.path() / "work";
  const struct {
    const char* name;
    GridSide target;
    std::vector<int> selection;
    const char* file;
    std::string content;
    std::int32_t command;
  } cases[] = {
      {"library rows on the part grid", GridSide::Part, {1, 0, 2}, "ToPartList.DAT",
       "ASM\r\n" + kAsm2.toStdString() + "\r\nTOOL\r\n" + kTool1.toStdString() + "\r\n", proto::CMD_IMPORT_TO_PART},
      {"part rows on the library grid", GridSide::Library, {0}, "AddToLibrary.DAT",
       "ASM\r\n" + kAsm1.toStdString() + "\r\n", proto::CMD_EXPORT_TO_LIBRARY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    (c.target == GridSide::Part ? site_.librarySelection : site_.partSelection) = c.selection;
    // The site's handle is zeroed, yet the posted command arrives: the drop reads the handle from
    // the key.
    site_.client = 0;
    bool posted = false;
    run([&] { posted = commands_.DropOnGrid(c.target); });
    EXPECT_TRUE(posted);
    EXPECT_EQ(apptest::readFileBytes(work / c.file), c.content);
    EXPECT_EQ(keyText(proto::value::TempFile), (work / c.file).string());
    EXPECT_EQ(keyText(proto::value::LibraryFile), "/libs/mill.tooldb");
    ASSERT_EQ(received_.size(), 1u);
    // Posted, not sent, with no TGuid in the key at receipt.
    EXPECT_EQ(received_[0], (Received{proto::MSG_ADDIN_COMMAND, c.command, false, ""}));
  }

  // Rows that all lack a tool id: no file, no value, nothing posted.
  fs::remove(work / "ToPartList.DAT");
  {
    auto key = proto::openSharedKeyForWrite();
    // TempFile is removed so the next check shows the drop wrote none.
    ASSERT_EQ(key->remove(proto::value::TempFile.name), pf::RegStatus::Ok);
  }
  received_.clear();
  site_.librarySelection = {2};
  // A selection of only L3, which has no ids, makes DropOnGrid return false.
  run([&] { EXPECT_FALSE(commands_.DropOnGrid(GridSide::Part)); });
  EXPECT_FALSE(fs::exists(work / "ToPartList.DAT"));
  EXPECT_FALSE(keyText(proto::value::TempFile));
  EXPECT_TRUE(received_.empty());

  // Without McClient in the key the last known handle stays.
  {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_EQ(key->remove(proto::value::McClient.name), pf::RegStatus::Ok);
  }
  // With McClient gone from the key, the handle already in the site is used and the command still
  // arrives.
  site_.client = client_;
  site_.librarySelection = {0};
  run([&] { EXPECT_TRUE(commands_.DropOnGrid(GridSide::Part)); });
  EXPECT_EQ(received_.size(), 1u);
}

TEST_F(AddInCommandsTest, OnlyADragFromTheOtherGridIsAccepted) {
  const struct {
    GridSide source, target;
    bool accepted;
  } cases[] = {
      {GridSide::Library, GridSide::Part, true},  {GridSide::Part, GridSide::Library, true},
      {GridSide::Part, GridSide::Part, false},    {GridSide::Library, GridSide::Library, false},
      {GridSide::None, GridSide::Part, false},    {GridSide::None, GridSide::Library, false},
  };
  // A drag is accepted only from one grid to the other; GridSide::None as source is never
  // accepted.
  for (const auto& c : cases)
    EXPECT_EQ(AddInCommands::AcceptsDrag(c.source, c.target), c.accepted)
        << static_cast<int>(c.source) << " -> " << static_cast<int>(c.target);
}

// The path goes into NewLibFile even when no add-in window is known; any answer but 1 shows an
// error box captioned with the path.
TEST_F(AddInCommandsTest, ANewLibraryIsCreatedByTheAddIn) {
  const struct {
    const char* name;
    pf::LResult answer;
    bool clientInKey;
    bool created;
    bool sent;
  } cases[] = {
      {"created", 1, true, true, true},
      {"refused", 0, true, false, true},
      {"failed", proto::FAIL_NOT_OPENED, true, false, true},
      {"no add-in window", 1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    boxes_.boxes.clear();
    answer_ = c.answer;
    // Rewrites the key's handles for each case; 0 as client means no add-in window, so nothing is
    // sent.
    publishHandles(c.clientInKey ? client_ : 0, host_);
    // A different path per case, so NewLibFile left by an earlier case cannot pass the check.
    const QString path = "/libs/new " + QString::fromUtf8(c.name) + ".tooldb";
    bool created = false;
    run([&] { created = commands_.CreateLibrary(path); });
    EXPECT_EQ(created, c.created);
    EXPECT_EQ(keyText(proto::value::NewLibFile), path.toStdString());
    if (c.sent) {
      ASSERT_EQ(received_.size(), 1u);
      EXPECT_EQ(received_[0], (Received{proto::MSG_ADDIN_COMMAND, proto::CMD_NEW_LIBRARY, true, received_[0].tGuidInKey}));
    } else {
      EXPECT_TRUE(received_.empty());
    }
    if (c.created) {
      EXPECT_TRUE(boxes_.boxes.empty());
    } else {
      ASSERT_EQ(boxes_.boxes.size(), 1u);
      EXPECT_EQ(boxes_.boxes[0].kind, "error");
      EXPECT_EQ(boxes_.boxes[0].caption, path);
      EXPECT_EQ(boxes_.boxes[0].text, "Fehler beim Versuch eine Datenbank zu erstellen !");
    }
  }
}

}  // namespace
}  // namespace tarvik::app
