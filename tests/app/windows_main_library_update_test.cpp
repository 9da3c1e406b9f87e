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
#include "main_window_host_fixture.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "windows/addin_commands.h"
#include "windows/main_window.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

using namespace hoststate;

class LibraryUpdateFailure : public MainWindowWithHost {
 protected:
  // Another program's write transaction on the library, held until the test ends.
  void lockLibrary() { lock(library_, "IMMEDIATE"); }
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

// A drop of a part row on the library grid (command 4) and "Werkzeug löschen" on a library
// row (command 11) while the library is locked: neither ends silently. Each says the
// library could not be updated, once, and the library keeps its items.
TEST_F(LibraryUpdateFailure, AnExportAndARemovalOnALockedLibrarySaySo) {
  const auto libraryRow = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  const auto partRow = findRow(form_->PartTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(libraryRow && partRow);
  const std::optional<Items> libraryBefore = fileItems(library_);
  ASSERT_TRUE(libraryBefore);
  const int libraryRows = form_->DbTable().rowCount();
  ASSERT_NO_FATAL_FAILURE(lockLibrary());
  const struct {
    const char* name;
    std::function<void()> command;
  } cases[] = {
      {"a part row dropped on the library grid",
       [&] {
         ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *partRow));
         ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Library));
       }},
      {"a library row removed",
       [&] {
         form_->DbToolGridEnter(form_->DbToolGrid());
         ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *libraryRow));
         window_->DeleteBtnClick();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    ASSERT_TRUE(serveEventsUntil([&] { return !form_->addInChannel().busy(); }));
    ASSERT_NO_FATAL_FAILURE(c.command());
    ASSERT_TRUE(serveEventsUntil([&] { return !boxes_.boxes.empty(); })) << host_->output();
    ASSERT_TRUE(serveEventsUntil([&] { return !form_->addInChannel().busy(); }));
    hostItems();  // every message of the add-in has been posted
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, qpath(library_));
    EXPECT_EQ(boxes_.boxes[0].text, "Die Bibliothek konnte nicht aktualisiert werden !");
    EXPECT_EQ(form_->DbTable().rowCount(), libraryRows) << "the library grid keeps its rows";
  }
  unlock();
  EXPECT_EQ(fileItems(library_), libraryBefore) << "the library keeps its items";
}

}  // namespace
}  // namespace tarvik::app
