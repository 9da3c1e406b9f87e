// "Werkzeug editieren" on a library row while another program holds the library locked
// (a write transaction of its own), through the real main window and the real add-in in
// mchost: the item reaches the part but its library cannot be written back (-4). The part
// grid is reloaded once and shows the item, the user is told the library was not updated,
// and a second click shows its copy too; the host waits about one bound, not for ever.
#include <gtest/gtest.h>
#include <poll.h>

#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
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
#include "windows/main_window.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

using namespace hoststate;

class LibraryUpdateFailure : public ::testing::Test {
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
    if (holder_) {
      holder_->write("ROLLBACK;\n.quit\n");
      EXPECT_EQ(holder_->wait(30s), 0) << holder_->output();
    }
    if (host_ && host_->running()) {
      host_->write("quit\n");
      EXPECT_EQ(host_->wait(60s), 0) << host_->output();
    }
    window_.reset();
  }

  // Another program's write transaction on the library, held until the test ends.
  void lockLibrary() {
    holder_.emplace("/usr/bin/sqlite3", std::vector<std::string>{library_.string()});
    holder_->write("BEGIN IMMEDIATE;\nSELECT 'lock' || 'ed';\n");
    ASSERT_TRUE(holder_->waitForOutput("locked", 30s)) << holder_->output();
  }
  // The part's items as the host lists them now.
  Items hostItems() {
    const std::string marker = "listed " + std::to_string(++markers_);
    host_->write("tools\necho " + marker + "\n");
    EXPECT_TRUE(host_->waitForOutput("echo: " + marker, 60s)) << host_->output();
    const std::string out = host_->output();
    const auto end = out.find("echo: " + marker);
    const auto begin = markers_ > 1 ? out.find("echo: listed " + std::to_string(markers_ - 1)) : 0;
    return listedItems(out.substr(begin, end - begin));
  }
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
    const std::string marker = "settled " + std::to_string(++settled_);
    host_->write("echo " + marker + "\n");
    ASSERT_TRUE(host_->waitForOutput("echo: " + marker, 60s)) << host_->output();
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
  int settled_ = 0;
};

TEST_F(LibraryUpdateFailure, TheItemInThePartIsShownAndTheFailureSaidOnce) {
  const auto assembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(assembly);
  const std::optional<Items> libraryBefore = fileItems(library_);
  ASSERT_TRUE(libraryBefore);
  // What one reload of the part's tools does to the part grid's model.
  int resets = 0;
  QObject::connect(&form_->partModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  form_->LoadPartTools(false);
  const int resetsOfOneReload = std::exchange(resets, 0);
  ASSERT_GT(resetsOfOneReload, 0);
  ASSERT_NO_FATAL_FAILURE(lockLibrary());

  // The first click: the add-in answers -4 once it has given up on the library.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(editLibraryRow(*assembly));
  ASSERT_TRUE(serveEventsUntil([&] { return !boxes_.boxes.empty(); })) << host_->output();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 16s) << "the host waits one bound for the locked library";
  ASSERT_NO_FATAL_FAILURE(serveAllTheHostSent());  // nothing else follows
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, qpath(library_));
  EXPECT_EQ(boxes_.boxes[0].text, "Die Bibliothek konnte nicht aktualisiert werden !");
  EXPECT_EQ(resets, resetsOfOneReload) << "the part grid is reloaded once";
  EXPECT_EQ(form_->PartTable().rowCount(), 5) << "the item reached the part and the grid shows it";
  expectPartAgreement("after the first click");

  // The second click puts a second copy into the part: the grid shows it too.
  boxes_.boxes.clear();
  ASSERT_TRUE(serveEventsUntil([&] { return !form_->addInChannel().busy(); }));
  ASSERT_NO_FATAL_FAILURE(editLibraryRow(*assembly));
  ASSERT_TRUE(serveEventsUntil([&] { return form_->PartTable().rowCount() == 6; })) << host_->output();
  expectPartAgreement("after the second click");
  EXPECT_EQ(fileItems(library_), libraryBefore) << "the library keeps its items";
}

}  // namespace
}  // namespace tarvik::app
