// The wait cursor, the helpers that wait and bring windows up, and the startup main
// window's handling of the add-in's messages.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTimer>
#include <filesystem>
#include <stdexcept>

#include "app_test_support.h"
#include "core/startup/addin_result.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/startup/startup_main_window.h"
#include "core/base/wait_cursor.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

bool tempDirEmpty() {
  const fs::path t = platform::tempDir();
  return !fs::exists(t) || fs::is_empty(t);
}

TEST(WaitCursor, SizeFollowsTheScreenHeight) {
  // Each row is a boundary pair: 1189 still gives 32 and 1190 gives 40, 1399 gives 40 and 1400
  // gives 48, 1599 gives 48 and 1600 gives 64, while 0 falls to the smallest size.
  const struct {
    int height, size;
  } cases[] = {{0, 32}, {1080, 32}, {1189, 32}, {1190, 40}, {1399, 40},
               {1400, 48}, {1599, 48}, {1600, 64}, {2160, 64}};
  // Streaming the height into the failure message names the row that failed.
  for (const auto& c : cases) EXPECT_EQ(cursorSizeForScreenHeight(c.height), c.size) << c.height;
}

TEST(WaitCursor, AnimatedCursorLoadsItsFramesAndLeavesNoTemporaryFile) {
  test::TempRoot root;
  apptest::ensureQtApp();
  // These four sizes are exactly the ones the table above can yield; each needs at least two
  // frames, square at that size, with the hot spot at the centre, e.g. (16, 16) for 32.
  for (int size : {32, 40, 48, 64}) {
    const AnimatedCursor c = LoadAnimatedCursor("WORKING", size);
    ASSERT_GE(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0].pixmap().width(), size);
    EXPECT_EQ(c.frames[0].pixmap().height(), size);
    EXPECT_EQ(c.frames[0].hotSpot(), QPoint(size / 2, size / 2));
  }
  // Checked after the loop, so no call in the loop may leave a temporary file behind.
  EXPECT_TRUE(tempDirEmpty());
  // An unknown name throws, and the next check shows that this failing path also leaves the temp
  // folder empty.
  EXPECT_THROW(LoadAnimatedCursor("NO_SUCH_CURSOR", 32), std::runtime_error);
  EXPECT_TRUE(tempDirEmpty());
}

TEST(WaitCursor, ResourceToTempFileWritesTheResourceBytes) {
  test::TempRoot root;
  apptest::ensureQtApp();
  // The file goes straight into the platform temp folder under a name beginning with '~', holding
  // the same bytes as the Qt resource at ":/ANICURSOR/WORKING".
  const QString path = ResourceToTempFile("WORKING", "ANICURSOR");
  const fs::path p = path.toStdString();
  EXPECT_EQ(p.parent_path(), platform::tempDir());
  EXPECT_EQ(p.filename().string().front(), '~');
  QFile resource(":/ANICURSOR/WORKING");
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
  EXPECT_EQ(apptest::readFileBytes(p), resource.readAll().toStdString());
  // The caller owns this file and must remove it, unlike LoadAnimatedCursor, which leaves none.
  fs::remove(p);
}

TEST(WaitCursor, GuardRestoresOnEveryWayOutAndEndsTheStartHourglass) {
  test::TempRoot root;
  apptest::ensureQtApp();
  {
    WaitCursors cursors;
    // The hourglass sets an override cursor before any wait cursor exists; SetupWaitCursors then
    // swaps in the animated bitmap cursor while that hourglass is still up.
    cursors.beginStartupHourglass();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    cursors.SetupWaitCursors();
    ASSERT_TRUE(cursors.hasAnimatedCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);  // now the animated one
    try {
      // Two nested guards, left by unwinding from the throw, must together pop both their own
      // cursors and the start hourglass.
      WaitCursorGuard guard;
      {
        WaitCursorGuard nested;
      }
      EXPECT_NE(QApplication::overrideCursor(), nullptr);
      throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    // The first database wait ended: the start hourglass is gone too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
      // Once the hourglass has ended, a later guard still sets a cursor on entry and removes it on
      // exit by itself.
      WaitCursorGuard again;
      EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    // The hourglass does not come back after it has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  WaitCursorGuard withoutCursors;  // no instance: nothing happens
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Only the version string and the event handling of WaitPumping are checked here.
TEST(Helpers, VersionAndWaitPumping) {
  apptest::ensureQtApp();
  EXPECT_EQ(GetAppVersion(), "2020.2.10.26");
  int handled = 0;
  // A zero-delay timer is already due, so WaitPumping(0) must run it before returning.
  QTimer::singleShot(0, [&] { ++handled; });
  WaitPumping(0);  // handles what is waiting and returns
  EXPECT_EQ(handled, 1);
  // This 10 ms timer falls well inside the 2000 ms wait, so it fires during it.
  QTimer::singleShot(10, [&] { ++handled; });
  WaitPumping(2000);  // a longer wait handles what arrives meanwhile
  EXPECT_EQ(handled, 2);
}

TEST(AddInResult, CodesGiveTheirActionAndOnlyLowCodesBringTheWindowUp) {
  using K = AddInResultAction::Kind;
  // The result depends on the whole code and on visibility: bringToFront is true only when the
  // window is visible and the code is below 300 as a whole value. The kind is read from the low
  // half: 0 and 1 give PartChanged, 2 and 20 LibraryChanged, 30 LibraryExported, 333 Hide, 334
  // Close, -1 and -3 CommandFailed, -4 LibraryUpdateFailed, and the rest None.
  const struct {
    protocol::WParam w;
    bool visible;
    bool front;
    K kind;
  } cases[] = {
      {0, true, true, K::PartChanged},      {1, true, true, K::PartChanged},
      {1, false, false, K::PartChanged},    {2, true, true, K::LibraryChanged},
      {10, true, true, K::None},            {20, true, true, K::LibraryChanged},
      {30, true, true, K::LibraryExported}, {299, true, true, K::None},
      {300, true, false, K::None},          {333, true, false, K::Hide},
      {334, true, false, K::Close},         {335, true, false, K::None},
      {protocol::toWParam(-1), true, false, K::CommandFailed},
      {protocol::toWParam(-3), true, false, K::CommandFailed},
      {protocol::toWParam(-4), true, false, K::LibraryUpdateFailed},
      {protocol::toWParam(-6), true, false, K::None},
      {0x100000001ull, true, false, K::PartChanged},  // low half 1, but not below 300 as a whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    const AddInResultAction a = addInResultAction(c.w, c.visible);
    EXPECT_EQ(a.bringToFront, c.front);
    EXPECT_EQ(a.kind, c.kind);
  }
}

// Every failed command is told, each with the text of what failed; a removal whose item
// is gone already (-2) only loses its row.
TEST(AddInResult, EveryFailedCommandHasItsText) {
  const FailureText notUpdated{"LibraryUpdateFailed", "Die Bibliothek konnte nicht aktualisiert werden !"};
  const FailureText notRead{"LibraryReadFailed", "Die Bibliothek konnte nicht gelesen werden !"};
  const FailureText notHandedOver{"HandOverFailed", "Das Werkzeug konnte nicht übernommen werden !"};
  const FailureText notRemoved{"RemoveFailed", "Das Werkzeug konnte nicht gelöscht werden !"};
  using protocol::CMD_ADD_TO_PART, protocol::CMD_REMOVE, protocol::CMD_IMPORT_TO_PART, protocol::CMD_EXPORT_TO_LIBRARY;
  // -4 means "not updated" for add, remove and export. Add's -1 to -3 mean "not handed over",
  // remove's -1 and -3 mean "not removed", and import's -1 to -3 and export's -1 mean "not read".
  // Unknown codes or commands, and positive codes, give no text.
  const struct {
    std::int32_t command;
    std::int32_t code;
    std::optional<FailureText> text;
  } cases[] = {
      {CMD_ADD_TO_PART, -4, notUpdated},        {CMD_ADD_TO_PART, -1, notHandedOver},
      {CMD_ADD_TO_PART, -2, notHandedOver},     {CMD_ADD_TO_PART, -3, notHandedOver},
      {CMD_REMOVE, -4, notUpdated},             {CMD_REMOVE, -3, notRemoved},
      {CMD_REMOVE, -1, notRemoved},             {CMD_REMOVE, -2, std::nullopt},
      {CMD_IMPORT_TO_PART, -1, notRead},        {CMD_IMPORT_TO_PART, -2, notRead},
      {CMD_IMPORT_TO_PART, -3, notRead},        {CMD_EXPORT_TO_LIBRARY, -4, notUpdated},
      {CMD_EXPORT_TO_LIBRARY, -1, notRead},     {CMD_ADD_TO_PART, -5, std::nullopt},
      {CMD_ADD_TO_PART, 2, std::nullopt},       {CMD_EXPORT_TO_LIBRARY, 30, std::nullopt},
      {0, -4, std::nullopt},                    {protocol::CMD_NEW_LIBRARY, -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << ", code " << c.code);
    // commandFailureText returns std::nullopt where no message should be shown.
    EXPECT_EQ(commandFailureText(c.command, c.code), c.text);
  }
}

// Each test gets its own temp root, globals and recording message boxes, and SetUp makes sure the
// Qt application exists first.
class StartupWindow : public ::testing::Test {
 protected:
  void SetUp() override { apptest::ensureQtApp(); }
  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
};

TEST_F(StartupWindow, HidesOnHideCodeAndComesBackOnAPartCode) {
  TMCDataModule dm(globals_, boxes_, DataModuleOptions{QString::fromStdString(root_.path().string())});
  platform::QtMessagePump pump;
  StartupMainWindow w(globals_, &dm);
  ASSERT_NE(w.hwnd(), 0u);
  // platform::findWindow finds the window by this class name, so the add-in can reach it.
  EXPECT_EQ(platform::findWindow("TZorMainForm"), w.hwnd());
  // A silent start leaves it hidden in both Qt's view and the platform's.
  w.firstShow(false);  // silent start
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(platform::isWindowVisible(w.hwnd()));

  // A library connection that the hide code closes.
  const fs::path lib = root_.path() / "lib.tooldb";
  // Three tools, one of them in two assemblies, give the four rows checked below.
  ASSERT_TRUE(apptest::writeSampleLibrary(lib, 3));
  ToolTable table;
  dm.LoadToolLibrary(QString::fromStdString(lib.string()), {}, {}, dm.MainQuery(), &table);
  EXPECT_TRUE(dm.SqlLiIteConnect().isConnected());

  ASSERT_TRUE(platform::postMessage(w.hwnd(), protocol::MSG_ADDIN_RESULT, 1, 0));
  // Code 1 is PartChanged on a visible window. Even so, the hidden window is polled for up to 200
  // × 20 ms = 4 s until it shows.
  for (int i = 0; i < 200 && !w.isVisible(); ++i) WaitPumping(20);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(platform::isWindowVisible(w.hwnd()));

  // Hide must both hide the window and close the library connection, while the loaded rows stay in
  // the table.
  platform::postMessage(w.hwnd(), protocol::MSG_ADDIN_RESULT, 333, 0);
  for (int i = 0; i < 200 && w.isVisible(); ++i) WaitPumping(20);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(dm.SqlLiIteConnect().isConnected());
  EXPECT_EQ(table.rowCount(), 4);  // the rows stay (3 tools, one of them in two assemblies)

  // A failure code neither shows nor brings up.
  platform::postMessage(w.hwnd(), protocol::MSG_ADDIN_RESULT, protocol::toWParam(-2), 0);
  // A single fixed wait, since nothing should change that a loop could wait for.
  WaitPumping(50);
  EXPECT_FALSE(w.isVisible());
  // The platform's front request restores it.
  platform::bringWindowToFront(w.hwnd());
  for (int i = 0; i < 200 && !w.isVisible(); ++i) WaitPumping(20);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(StartupWindow, CloseCodeClosesAfterTheRunningHandler) {
  TMCDataModule dm(globals_, boxes_, DataModuleOptions{QString::fromStdString(root_.path().string())});
  platform::QtMessagePump pump;
  StartupMainWindow w(globals_, &dm);
  w.firstShow(true);
  EXPECT_TRUE(w.isVisible());
  // Handled directly: the window is still there when the handler returns.
  w.handleMessage({w.hwnd(), protocol::MSG_ADDIN_RESULT, 334, 0});
  EXPECT_TRUE(w.isVisible());
  // The deferred close is polled for up to 4 s.
  for (int i = 0; i < 200 && w.isVisible(); ++i) WaitPumping(20);
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace tarvik::app
