#pragma once
// The real main window and the real add-in in mchost, under the test's own root: a part of
// 4 tools open in the host with its session shown, the library of 10 tools open in the
// window; another program's lock on a file (a sqlite3 process), the host's answers.
#include <gtest/gtest.h>
#include <poll.h>

#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "commands_host_state.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "windows/main_window.h"
#include "windows/tool_table_form.h"

namespace tarvik::app::hoststate {

class MainWindowWithHost : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    pump_.emplace();
    work_ = pf::userDocumentsDir() / "Tarvik Group Orbendat";
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    globals_.UserDataDir = qpath(work_) + "/";
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    fs::create_directories(root_.path() / "app");
    fs::create_directories(library_.parent_path());
    {
      // The add-in finds this program's main window; a start of TarvikApp would only run a stub.
      auto key = pf::RegKey::open(pf::Hive::LocalMachine, proto::kAppKeyPath, pf::OpenMode::CreateOrOpen);
      ASSERT_TRUE(key);
      ASSERT_EQ(key->setText(proto::value::TarvikMcApp.name, "/bin/true", true), pf::RegStatus::Ok);
    }
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", part_.string(), "--tools", "4", "--seed", "1"}).exitCode, 0);
    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-library", library_.string(), "--tools", "10", "--seed", "2"}).exitCode, 0);

    MainWindowServices services;
    services.openAddress = [](const QUrl&) { return true; };
    services.chooseLibraryFile = [](QWidget*, const LibraryDialogTexts&) { return QString(); };
    services.chooseLanguage = [](QWidget*, AppGlobals&) { return false; };
    window_ = std::make_unique<TZorMainForm>(globals_, *dm_, boxes_, std::move(services));
    window_->firstShow(true);
    ASSERT_TRUE(serveEventsUntil([&] { return window_->startTimerDone(); }));
    form_ = window_->SqlForm();
    ASSERT_NE(form_, nullptr);

    host_.emplace(binDir() / "mchost", std::vector<std::string>{(binDir() / "libZor_AddIn.so").string()});
    host_->write("open " + part_.string() + "\nset-group 1\nsession\n");
    // The session's code has been handled once the part grid shows the part.
    ASSERT_TRUE(serveEventsUntil([&] { return form_->PartTable().rowCount() == 4; })) << host_->output();
    form_->OpenToolLibrary(qpath(library_), true);
    ASSERT_EQ(form_->LibraryFile(), qpath(library_));
    boxes_.boxes.clear();
  }
  void TearDown() override {
    unlock();
    if (host_ && host_->running()) {
      host_->write("quit\n");
      EXPECT_EQ(host_->wait(60s), 0) << host_->output();
    }
    window_.reset();
  }

  // Another program's transaction (`begin`: "IMMEDIATE" or "EXCLUSIVE") on `file`, held
  // until unlock() or the test's end.
  void lock(const fs::path& file, const std::string& begin) {
    holder_.emplace("/usr/bin/sqlite3", std::vector<std::string>{file.string()});
    holder_->write("BEGIN " + begin + ";\nSELECT 'lock' || 'ed';\n");
    ASSERT_TRUE(holder_->waitForOutput("locked", 30s)) << holder_->output();
  }
  void unlock() {
    if (!holder_) return;
    holder_->write("ROLLBACK;\n.quit\n");
    EXPECT_EQ(holder_->wait(30s), 0) << holder_->output();
    holder_.reset();
  }
  // Runs `commands` in the host and waits until it has carried them out; their output.
  std::string host(const std::string& commands) {
    const std::string marker = "done " + std::to_string(++markers_);
    const std::size_t from = host_->output().size();
    host_->write(commands + "echo " + marker + "\n");
    EXPECT_TRUE(host_->waitForOutput("echo: " + marker, 60s)) << host_->output();
    const std::string out = host_->output();
    return out.substr(from, out.find("echo: " + marker, from) - from);
  }
  // The part's items as the host lists them now.
  Items hostItems() { return listedItems(host("tools\n")); }
  // The part grid shows what the part in the host and "PartTools.ToolDb" hold.
  void expectPartAgreement(const char* step) {
    SCOPED_TRACE(step);
    const Items grid = tableItems(form_->PartTable());
    const std::optional<Items> file = fileItems(work_ / "PartTools.ToolDb");
    ASSERT_TRUE(file);
    EXPECT_EQ(grid, *file) << "grid:" << describe(grid) << "\nfile:" << describe(*file);
    const Items inHost = hostItems();
    EXPECT_EQ(grid, inHost) << "grid:" << describe(grid) << "\nhost:" << describe(inHost);
  }
  // Whatever the add-in sends for a command has gone out once the host takes its next
  // script line (it handles the command on its loop thread). Serves this process's loop
  // until nothing of it is left, then once more for what those messages queued.
  void serveAllTheHostSent() {
    host("");
    ASSERT_TRUE(serveEventsUntil([] {
      pollfd ready{pf::wakeFd(), POLLIN, 0};
      return ::poll(&ready, 1, 0) == 0;
    }));
    QCoreApplication::processEvents();
  }
  // "Werkzeug editieren" on the library row that shows `item`.
  void editLibraryRow(const Item& item) {
    form_->DbToolGridEnter(form_->DbToolGrid());
    ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), item));
    window_->btnEditMcClick();
  }

  test::TempRoot root_;
  std::optional<platform::QtMessagePump> pump_;
  fs::path work_;
  fs::path part_ = root_.path() / "part.mcam";
  fs::path library_ = root_.path() / "shared/mill/Tools/mill_mm.tooldb";
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  std::unique_ptr<TZorMainForm> window_;
  TMcSqlForm* form_ = nullptr;
  std::optional<test::Child> host_;
  std::optional<test::Child> holder_;
  int markers_ = 0;
};

}  // namespace tarvik::app::hoststate
