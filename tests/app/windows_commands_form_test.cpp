// The tool table window's library creation: opening a library path that names no file
// asks the add-in (a window of this process standing in for it) to create it. Created:
// the library opens. Refused: an error box names the path, nothing is loaded and the
// library opened before stays.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <filesystem>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "windows/grid_drag_drop.h"
#include "windows/job_log.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(ToolTableWindowCommands, ALibraryThatDoesNotExistIsCreatedByTheAddIn) {
  test::TempRoot root;
  apptest::ensureQtApp();
  AppGlobals globals;
  globals.AppDir = qpath(root.path() / "app") + "/";
  globals.UserDataDir = qpath(root.path() / "work") + "/";
  globals.McSharedDir = qpath(root.path() / "shared") + "/";
  fs::create_directories(root.path() / "app");
  fs::create_directories(root.path() / "work");
  fs::create_directories(root.path() / "libs");
  apptest::RecordingMessageBoxes boxes;
  // The application's loop serves its windows' messages, as in TarvikApp.
  pf::QtMessagePump pump;
  TMCDataModule dm(globals, boxes, DataModuleOptions{globals.AppDir});
  const fs::path first = root.path() / "libs/first.tooldb";
  ASSERT_TRUE(apptest::writeSampleLibrary(first, 2));

  // The add-in: creates the library named in NewLibFile when told to.
  bool create = true;
  std::vector<std::string> asked;
  const pf::Hwnd addin = pf::createWindow("ZorAppDlg", "Zor", [&](const pf::Message& m) {
    if (m.message != proto::MSG_ADDIN_COMMAND || proto::fromWParam(m.wParam) != proto::CMD_NEW_LIBRARY) return pf::LResult{0};
    auto key = proto::openSharedKeyReadOnly();
    const std::string path = key ? proto::readText(*key, proto::value::NewLibFile).value_or("") : "";
    asked.push_back(path);
    if (!create) return pf::LResult{0};
    return pf::LResult{apptest::writeSampleLibrary(path, 1) ? 1 : 0};
  });
  ASSERT_NE(addin, 0u);
  {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_EQ(proto::writeWindowHandles(*key, {addin, 0}), pf::RegStatus::Ok);
  }

  TMcSqlForm form(globals, dm, boxes);
  form.OpenToolLibrary(qpath(first), false);
  ASSERT_EQ(form.LibraryFile(), qpath(first));
  const int firstRows = form.DbTable().rowCount();
  ASSERT_GT(firstRows, 0);
  EXPECT_TRUE(asked.empty()) << "an existing library is opened as it is";

  // Refused: the error box, nothing loaded, no file.
  create = false;
  const fs::path refused = root.path() / "libs/refused.tooldb";
  form.OpenToolLibrary(qpath(refused), false);
  ASSERT_EQ(asked, std::vector<std::string>{refused.string()});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, "error");
  EXPECT_EQ(boxes.boxes[0].caption, qpath(refused));
  EXPECT_EQ(boxes.boxes[0].text, "Fehler beim Versuch eine Datenbank zu erstellen !");
  EXPECT_FALSE(fs::exists(refused));
  EXPECT_EQ(form.LibraryFile(), qpath(first));
  EXPECT_EQ(form.DbTable().rowCount(), firstRows);

  // Created: the new library is opened.
  create = true;
  const fs::path created = root.path() / "libs/created.tooldb";
  form.OpenToolLibrary(qpath(created), false);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], created.string());
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(form.LibraryFile(), qpath(created));
  EXPECT_GT(form.DbTable().rowCount(), 0);
  EXPECT_EQ(form.McClient(), addin);

  // Drags: only from the other grid, never from elsewhere.
  EXPECT_TRUE(form.dragDrop().PrgToolsDragOver(&form.DbTools()));
  EXPECT_TRUE(form.dragDrop().DbToolsDragOver(&form.PrgTools()));
  EXPECT_FALSE(form.dragDrop().PrgToolsDragOver(&form.PrgTools()));
  EXPECT_FALSE(form.dragDrop().DbToolsDragOver(&form.DbTools()));
  EXPECT_FALSE(form.dragDrop().PrgToolsDragOver(form.findBox(TMcSqlForm::View::Part)));
  EXPECT_FALSE(form.dragDrop().PrgToolsDragOver(nullptr));
  pf::destroyWindow(addin);
}

}  // namespace
}  // namespace tarvik::app
