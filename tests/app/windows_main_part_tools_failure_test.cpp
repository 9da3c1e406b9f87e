// The host opens another part while another program holds "PartTools.ToolDb" locked,
// through the real main window and the real add-in in mchost: the add-in cannot write the
// new part's tools, so the window shows no row of the previous part, says why in German
// once, and refuses commands on the part until a publication succeeds.
#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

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
#include "windows/addin_channel.h"
#include "windows/main_window.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

using namespace hoststate;

class PartToolsFailure : public ::testing::Test {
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
    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", partA_.string(), "--tools", "4", "--seed", "1"}).exitCode, 0);
    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", partB_.string(), "--tools", "6", "--seed", "3"}).exitCode, 0);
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
    host_->write("open " + partA_.string() + "\nset-group 1\nsession\n");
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

  // Another program's exclusive transaction on `file`, held until unlock().
  void lock(const fs::path& file) {
    holder_.emplace("/usr/bin/sqlite3", std::vector<std::string>{file.string()});
    holder_->write("BEGIN EXCLUSIVE;\nSELECT 'lock' || 'ed';\n");
    ASSERT_TRUE(holder_->waitForOutput("locked", 30s)) << holder_->output();
  }
  void unlock() {
    if (!holder_) return;
    holder_->write("ROLLBACK;\n.quit\n");
    EXPECT_EQ(holder_->wait(30s), 0) << holder_->output();
    holder_.reset();
  }
  // Runs `commands` in the host and waits until it has carried them out.
  std::string host(const std::string& commands) {
    const std::string marker = "done " + std::to_string(++markers_);
    const std::size_t from = host_->output().size();
    host_->write(commands + "echo " + marker + "\n");
    EXPECT_TRUE(host_->waitForOutput("echo: " + marker, 60s)) << host_->output();
    const std::string out = host_->output();
    return out.substr(from, out.find("echo: " + marker, from) - from);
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
  fs::path partA_ = root_.path() / "a.mcam";
  fs::path partB_ = root_.path() / "b.mcam";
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

TEST_F(PartToolsFailure, ALockedFileShowsNoRowOfTheOldPartAndCommandsWaitForAGoodPublication) {
  const fs::path partTools = work_ / "PartTools.ToolDb";
  const auto assembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(assembly);
  const QString locked =
      "Die Werkzeuge des Teils konnten nicht gelesen werden: die Datei ist von einem anderen Programm gesperrt !";
  ASSERT_NO_FATAL_FAILURE(lock(partTools));

  // The host opens part B; the add-in cannot write its tools.
  host("open " + partB_.string() + "\nsession\n");
  ASSERT_TRUE(serveEventsUntil([&] { return !boxes_.boxes.empty(); })) << host_->output();
  host("");  // every message of the add-in has been posted
  serveEventsUntil([&] { return !form_->addInChannel().busy(); });
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes_.boxes.size(), 1u) << "said once";
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, qpath(partTools));
  EXPECT_EQ(boxes_.boxes[0].text, locked);
  EXPECT_EQ(form_->PartTable().rowCount(), 0) << "no row of part A";
  EXPECT_EQ(form_->GroupCount(), 0);

  // Handing a library item over is refused with the cause; the host's part stays as it is.
  boxes_.boxes.clear();
  const Items partB = listedItems(host("tools\n"));
  ASSERT_EQ(partB.size(), 6u);
  ASSERT_NO_FATAL_FAILURE(editLibraryRow(*assembly));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "Aktion abgebrochen !");
  EXPECT_EQ(boxes_.boxes[0].text, locked);
  EXPECT_EQ(listedItems(host("tools\n")), partB);

  // The lock goes; the next publication shows part B, and commands work again.
  unlock();
  boxes_.boxes.clear();
  host("session\n");
  ASSERT_TRUE(serveEventsUntil([&] { return form_->PartTable().rowCount() == 6; })) << host_->output();
  EXPECT_EQ(tableItems(form_->PartTable()), partB);
  EXPECT_EQ(fileItems(partTools), partB);
  ASSERT_NO_FATAL_FAILURE(editLibraryRow(*assembly));
  ASSERT_TRUE(serveEventsUntil([&] { return form_->PartTable().rowCount() == 7; })) << host_->output();
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace tarvik::app
