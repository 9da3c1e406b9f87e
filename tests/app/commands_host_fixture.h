#pragma once
// What the tests of the tool table window's commands against the real add-in in mchost
// share: this test program stands in for the application's main window (class
// "TZorMainForm"), so the add-in's results reach it and no TarvikApp is started; the
// application's globals and data module live under the test's own root.
#include <gtest/gtest.h>
#include <poll.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/test/support.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {

inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Serves the application's loop (its windows' messages and timers) until `done`; false
// when `ms` ran out first.
inline bool serveEventsUntil(const std::function<bool()>& done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class CommandsWithTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    pump_.emplace();
    mainWindow_ = platform::createWindow(protocol::kAppMainWindowClass, "TarvikApp", [this](const platform::Message& m) {
      if (m.message == protocol::MSG_ADDIN_RESULT) {
        results_.push_back(protocol::fromWParam(m.wParam));
        resultWords_.push_back(m.wParam);
      }
      return platform::LResult{0};
    });
    ASSERT_NE(mainWindow_, 0u);
    work_ = platform::userDocumentsDir() / "Tarvik Group Orbendat";
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    globals_.UserDataDir = qpath(work_) + "/";
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    std::filesystem::create_directories(root_.path() / "app");
  }
  // Called by a test's SetUp once the registry holds what the add-in should find.
  void makeDataModule() { dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir}); }
  void TearDown() override {
    form_.reset();
    platform::destroyWindow(mainWindow_);
  }

  static bool serveUntil(const std::function<bool()>& done, int ms = 60000) { return serveEventsUntil(done, ms); }
  // Serves this process's loop until no message waits on its wake descriptor, then once
  // more for what those messages queued: after a marker through the host, everything the
  // add-in sent before it has been handled.
  static void serveAllPending() {
    ASSERT_TRUE(serveEventsUntil([] {
      pollfd ready{platform::wakeFd(), POLLIN, 0};
      return ::poll(&ready, 1, 0) == 0;
    }));
    QCoreApplication::processEvents();
  }

  test::TempRoot root_;
  std::optional<platform::QtMessagePump> pump_;
  platform::Hwnd mainWindow_ = 0;
  std::vector<std::int32_t> results_;
  std::vector<platform::WParam> resultWords_;  // the same results, the whole parameter
  std::filesystem::path work_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  std::unique_ptr<TMcSqlForm> form_;
  std::optional<test::Child> host_;
};

}  // namespace tarvik::app
