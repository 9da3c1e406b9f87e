// The tool table window's commands reaching the real add-in in mchost (another process):
// library rows dropped on the part grid go into the part, an unused part tool is removed
// after the host's tool manager was closed, a library that does not exist is created when
// it is opened, and part rows dropped on the library grid are copied into it. This test
// program stands in for the application's main window (class "TZorMainForm"), so that the
// add-in's results reach it and no TarvikApp is started.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "app_test_support.h"
#include "commands_host_fixture.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/test/support.h"
#include "windows/addin_channel.h"
#include "windows/grid_drag_drop.h"
#include "windows/job_log.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;
using namespace std::chrono_literals;
using test::binDir;

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class CommandsAcrossProcesses : public CommandsWithTheHost {
 protected:
  void SetUp() override {
    CommandsWithTheHost::SetUp();
    if (!HasFatalFailure()) makeDataModule();
  }

  // Serves the loop until the add-in posted `count` results and answered the command.
  bool waitForResults(std::size_t count) {
    return serveUntil([&] { return results_.size() >= count && (!form_ || !form_->addInChannel().busy()); });
  }
  // Host commands, then an echo that says they ran.
  bool host(const std::string& commands, const std::string& marker) {
    host_->write(commands + "echo " + marker + "\n");
    return host_->waitForOutput("echo: " + marker, 60s);
  }
  // Selects the grid row that shows `toolId` (and makes it the table's current row).
  static bool selectRow(QTableView& view, const QString& toolId) {
    const int column = gridColumnIndex(ToolField::TlTool_ID);
    for (int r = 0; r < view.model()->rowCount(); ++r) {
      const QModelIndex index = view.model()->index(r, column);
      if (index.data().toString() != toolId) continue;
      view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      return true;
    }
    return false;
  }
  static QString firstToolId(const ToolTable& table, int isUsed) {
    for (int i = 0; i < table.rowCount(); ++i)
      if (table.row(i).toInt(ToolField::IsUsed) == isUsed) return table.row(i).text(ToolField::TlTool_ID);
    return {};
  }

};

TEST_F(CommandsAcrossProcesses, DropRemoveNewLibraryAndExport) {
  const fs::path part = root_.path() / "part.mcam";
  const fs::path library = root_.path() / "libs/mill.tooldb";
  const fs::path newLibrary = root_.path() / "libs/new.tooldb";
  fs::create_directories(library.parent_path());
  ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", part.string(), "--tools", "3", "--seed", "1"}).exitCode, 0);
  ASSERT_TRUE(apptest::writeSampleLibrary(library, 3));

  host_.emplace(binDir() / "mchost", std::vector<std::string>{(binDir() / "libZor_AddIn.so").string()});
  host_->write("open " + part.string() + "\nset-group 1\nsession\n");
  ASSERT_TRUE(waitForResults(1)) << host_->output();

  form_ = std::make_unique<TMcSqlForm>(globals_, *dm_, boxes_);
  form_->resize(1200, 800);
  ui::RibbonGallery gallery;
  form_->setRibbonGallery(&gallery);
  form_->OpenToolLibrary(qpath(library), true);
  ASSERT_EQ(form_->LibraryFile(), qpath(library));
  ASSERT_EQ(form_->PartTable().rowCount(), 3);
  const int libraryRows = form_->DbTable().rowCount();
  ASSERT_GT(libraryRows, 0);

  // A library row dropped on the part grid: the add-in adds it and publishes the session.
  const QString libraryTool = form_->DbTable().row(0).text(ToolField::TlTool_ID);
  ASSERT_TRUE(selectRow(form_->DbTools(), libraryTool));
  ASSERT_TRUE(form_->dragDrop().PrgToolsDragOver(&form_->DbTools()));
  ASSERT_FALSE(form_->dragDrop().PrgToolsDragOver(&form_->PrgTools()));
  form_->dragDrop().PrgToolsDragDrop();
  ASSERT_TRUE(waitForResults(2)) << host_->output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED);
  EXPECT_FALSE(fs::exists(work_ / "ToPartList.DAT")) << "the add-in went through the list";
  form_->LoadPartTools(false);
  ASSERT_EQ(form_->PartTable().rowCount(), 4);

  // The unused part tool is removed: the host's tool manager is closed first, the user
  // confirms, the add-in removes it and the row leaves the grid.
  ASSERT_TRUE(host("tool-manager open\n", "manager open"));
  ASSERT_NE(pf::findWindow(proto::kToolManagerClass, proto::kToolManagerTitle), 0u);
  const QString unused = firstToolId(form_->PartTable(), 2);
  ASSERT_FALSE(unused.isEmpty());
  form_->DbToolGridEnter(form_->PrgToolGrid());
  ASSERT_TRUE(selectRow(form_->PrgTools(), unused));
  form_->EditOrRemoveInHost(true);
  EXPECT_EQ(pf::findWindow(proto::kToolManagerClass, proto::kToolManagerTitle), 0u);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "question");
  EXPECT_EQ(form_->PartTable().rowCount(), 3);
  for (int i = 0; i < form_->PartTable().rowCount(); ++i)
    EXPECT_NE(form_->PartTable().row(i).text(ToolField::TlTool_ID), unused);
  EXPECT_EQ(form_->partModel().rowCount(), 3);

  // A library that does not exist is created by the add-in and opened.
  form_->OpenToolLibrary(qpath(newLibrary), false);
  EXPECT_TRUE(fs::is_regular_file(newLibrary));
  EXPECT_EQ(form_->LibraryFile(), qpath(newLibrary));
  EXPECT_EQ(form_->DbTable().rowCount(), 0);
  EXPECT_EQ(boxes_.boxes.size(), 1u) << "no error";

  // A part row dropped on the library grid: copied into the new library.
  form_->LoadPartTools(false);
  const QString used = firstToolId(form_->PartTable(), 1);
  ASSERT_TRUE(selectRow(form_->PrgTools(), used));
  ASSERT_TRUE(form_->dragDrop().DbToolsDragOver(&form_->PrgTools()));
  const std::size_t before = results_.size();
  form_->dragDrop().DbToolsDragDrop();
  ASSERT_TRUE(serveUntil([&] {
    return std::find(results_.begin() + static_cast<std::ptrdiff_t>(before), results_.end(),
                     proto::RESULT_LIBRARY_EXPORTED) != results_.end();
  }))
      << host_->output();
  form_->ReloadLibrary();
  EXPECT_EQ(form_->DbTable().rowCount(), 1);

  // The part in the host: its three assemblies and the added library item, one removed.
  ASSERT_TRUE(host("tools\n", "listed"));
  const std::string out = host_->output();
  EXPECT_EQ(countOf(out.substr(out.rfind("echo: manager open")), "\ntool: "), 3)
      << host_->output();
  host_->write("quit\n");
  EXPECT_EQ(host_->wait(60s), 0) << host_->output();
}

}  // namespace
}  // namespace tarvik::app
