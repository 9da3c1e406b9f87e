// The start-up main window carries out the part codes and the shown start's load: what
// it loads and what it shows.
#include <gtest/gtest.h>

#include <QStatusBar>
#include <chrono>
#include <filesystem>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/startup/startup_main_window.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Converts through the path's std::string form, so expected texts match the paths the window
// builds from the same root.
QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Each test gets its own temporary root; the shared and work folders point into it before any
// window reads them.
class SessionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{qpath(root_.path() / "app")});
    // The trailing slash matters because file names are appended directly: "/shared/" becomes
    // "/shared/mill/Tools/mill_mm.tooldb".
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    // The tests' expected counts rest on this sample session: 4 library rows and 7 part rows.
    ASSERT_TRUE(apptest::writeSampleSession(root_.path()));
  }
  fs::path partTools() const { return root_.path() / "work/PartTools.ToolDb"; }

  // Serves the event loop until the window's text contains `text`.
  static bool waitForMessage(const StartupMainWindow& w, const QString& text) {
    // The 30 s deadline makes a load that never finishes fail the assertion instead of hanging;
    // between checks WaitPumping(20) serves events so timers and posted messages can run.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!w.message().contains(text)) {
      if (std::chrono::steady_clock::now() > end) return false;
      WaitPumping(20);
    }
    return true;
  }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
};

// A shown start loads from its start timer, not inside firstShow, so the test pumps until the
// library line appears; the part line comes first in the message.
TEST_F(SessionWindow, AShownStartLoadsTheLibraryAndThePartFromItsStartTimer) {
  platform::QtMessagePump pump;
  StartupMainWindow w(globals_, dm_.get());
  w.firstShow(true);
  ASSERT_TRUE(waitForMessage(w, "Library:")) << w.message().toStdString();
  EXPECT_EQ(w.message(), "Part: 7 tools (" + qpath(partTools()) + ")\nLibrary: 4 tools (" +
                             qpath(root_.path() / "shared/mill/Tools/mill_mm.tooldb") + ")");
  EXPECT_EQ(w.statusBar()->currentMessage(), "4 Werkzeuge");
  ASSERT_NE(w.sessionLoader(), nullptr);
  EXPECT_EQ(w.sessionLoader()->PartTable().rowCount(), 7);
}

TEST_F(SessionWindow, ASilentStartLoadsOnThePartCodesAndShowsFailures) {
  platform::QtMessagePump pump;
  StartupMainWindow w(globals_, dm_.get());
  // A silent start loads nothing until the add-in's result message arrives; that message loads the
  // part and the library, and it also makes the window visible.
  w.firstShow(false);
  ASSERT_TRUE(platform::postMessage(w.hwnd(), protocol::MSG_ADDIN_RESULT, 0, 0));
  ASSERT_TRUE(waitForMessage(w, "Part: 7 tools")) << w.message().toStdString();
  EXPECT_TRUE(w.message().contains("Library: 4 tools")) << w.message().toStdString();
  EXPECT_TRUE(w.isVisible());

  // The next session names a part whose tools file is gone: the error is shown, the
  // library line stays.
  fs::remove(partTools());
  // A failed part load leaves the part table's 7 rows and the library line as they were; only the
  // part line changes to the error.
  ASSERT_TRUE(platform::postMessage(w.hwnd(), protocol::MSG_ADDIN_RESULT, 1, 0));
  ASSERT_TRUE(waitForMessage(w, "Part not loaded: ")) << w.message().toStdString();
  EXPECT_TRUE(w.message().contains("Library: 4 tools")) << w.message().toStdString();
  EXPECT_EQ(w.sessionLoader()->PartTable().rowCount(), 7);
}

}  // namespace
}  // namespace tarvik::app
