// Drags between the tool table window's two grids as a user makes them: the window on the
// test's own X display, the mouse driven through the X server (XTEST), so the drag runs
// through the views, the platform's drag and drop and `GridDragDrop::eventFilter` as in
// the application. The drops reach the real add-in in mchost; after each drag the part in
// the host, "PartTools.ToolDb" and the library file (read with the fixed SELECT through
// sqlite3) hold what the grids show. A drag onto its own grid does nothing.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QPoint>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "commands_host_state.h"
#include "display_support.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "windows/addin_channel.h"
#include "windows/addin_commands.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_table_form.h"
#include "x_pointer.h"

namespace tarvik::app {
namespace {

using namespace hoststate;
using displaytest::XPointer;

// Counts the drag events that reach each grid's viewport (before the grids' own filter
// decides on them); lets them through.
class DragWatch : public QObject {
 public:
  DragWatch(QWidget* partViewport, QWidget* libraryViewport) : part_(partViewport), library_(libraryViewport) {
    part_->installEventFilter(this);
    library_->installEventFilter(this);
  }
  void reset() { overPart = overLibrary = 0; }

  std::atomic<int> overPart{0};
  std::atomic<int> overLibrary{0};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      if (watched == part_) ++overPart;
      if (watched == library_) ++overLibrary;
    }
    return false;
  }

 private:
  QWidget* part_;
  QWidget* library_;
};

class DragsBetweenTheGrids : public CommandsKeepTheHostState {
 protected:
  void SetUp() override {
    TARVIK_SKIP_WITHOUT_XVFB();
    pointer_.emplace();
    ASSERT_EQ(pointer_->whyNot(), "");
    CommandsKeepTheHostState::SetUp();
    if (HasFatalFailure()) return;
    form_->move(0, 0);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get(), 60000));
    watch_.emplace(form_->PrgTools().viewport(), form_->DbTools().viewport());
    QObject::connect(&form_->addInChannel(), &AddInChannel::busyChanged, [this](bool busy) {
      if (busy) ++commandsStarted_;
    });
  }

  // The screen point of the row of `view` that shows `item`, scrolled into view.
  static std::optional<QPoint> rowPoint(QTableView& view, const Item& item) {
    const int toolColumn = gridColumnIndex(ToolField::TlTool_ID);
    const int asmColumn = gridColumnIndex(ToolField::AsmID);
    for (int r = 0; r < view.model()->rowCount(); ++r) {
      if (view.model()->index(r, toolColumn).data().toString().toStdString() != item.first) continue;
      if (view.model()->index(r, asmColumn).data().toString().toStdString() != item.second) continue;
      // A cell of a shown column: the first one the header shows.
      const int column = view.horizontalHeader()->logicalIndexAt(view.viewport()->width() / 4);
      const QModelIndex index = view.model()->index(r, column < 0 ? 0 : column);
      view.scrollTo(index);
      const QRect rect = view.visualRect(index);
      if (!rect.isValid()) return std::nullopt;
      return view.viewport()->mapToGlobal(rect.center());
    }
    return std::nullopt;
  }
  // What the user sees of an item: its assembly's and its tool's names and article.
  static std::string names(const ToolTable& table, const Item& item) {
    for (int i = 0; i < table.rowCount(); ++i) {
      const ToolRow& row = table.row(i);
      if (row.text(ToolField::TlTool_ID).toStdString() == item.first &&
          row.text(ToolField::AsmID).toStdString() == item.second)
        return (row.text(ToolField::AsmName) + " | " + row.text(ToolField::ToolName) + " | " +
                row.text(ToolField::MfgToolCode))
            .toStdString();
    }
    return "(no row)";
  }
  // The names of the one item a file gained (its rows in `table`); a note when it gained
  // none or more than one.
  static std::string added(const Items& before, const Items& after, const ToolTable& table) {
    Items gained;
    for (const Item& item : after)
      if (!before.count(item)) gained.insert(item);
    if (gained.size() != 1) return std::to_string(gained.size()) + " items added:" + describe(gained);
    return names(table, *gained.begin());
  }
  static QPoint viewportCentre(QTableView& view) {
    return view.viewport()->mapToGlobal(view.viewport()->rect().center());
  }

  // One drag with the mouse: press at `from`, move in steps to `to`, hold there until the
  // drag has come over the grid at `to` (a grid that refuses it gets only the enter), release. The pointer runs on a thread
  // of its own while this thread serves the window (the drag runs a loop inside it); it
  // returns when the drag is over. False when the drag never reached the target grid.
  bool drag(QPoint from, QPoint to, const std::atomic<int>& overTarget) {
    watch_->reset();
    std::atomic<bool> done{false};
    std::atomic<bool> reached{false};
    std::thread mouse([&] {
      pointer_->moveTo(from.x(), from.y());
      pointer_->pressLeft();
      constexpr int kSteps = 24;
      for (int i = 1; i <= kSteps; ++i)
        pointer_->moveTo(from.x() + (to.x() - from.x()) * i / kSteps, from.y() + (to.y() - from.y()) * i / kSteps);
      // The window takes the moves in its own time: a small wiggle on the target gives it
      // fresh ones until the drag has come over the grid there; the last move is on `to`.
      reached = displaytest::waitFor([&] {
        pointer_->moveTo(to.x() + 1, to.y());
        pointer_->moveTo(to.x(), to.y());
        return overTarget > 0;
      });
      pointer_->releaseLeft();
      done = true;
    });
    // The drag's own loop runs inside this loop's event handling: once the release was
    // carried out and this loop is back, the drag is over.
    const bool served = serveUntil([&] { return done.load(); }, 120000);
    mouse.join();
    return served && reached;
  }

  std::optional<XPointer> pointer_;
  std::optional<DragWatch> watch_;
  int commandsStarted_ = 0;
};

TEST_F(DragsBetweenTheGrids, ADropGoesToTheOtherGridOnly) {
  expectAgreement("after the session");
  const fs::path toPartList = work_ / "ToPartList.DAT";
  const fs::path toLibraryList = work_ / "AddToLibrary.DAT";
  const std::optional<Items> partTools = fileItems(work_ / "PartTools.ToolDb");
  const std::optional<Items> library = fileItems(library_);
  ASSERT_TRUE(partTools && library);
  const std::size_t resultsAtStart = results_.size();

  const auto assembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  const auto single = findRow(form_->DbTable(), [](const ToolRow& r) { return r.text(ToolField::AsmID).isEmpty(); });
  const auto partRow = findRow(form_->PartTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(assembly && single && partRow);

  {
    SCOPED_TRACE("a library row dragged onto the library grid, a part row onto the part grid");
    const auto from = rowPoint(form_->DbTools(), *assembly);
    const auto to = rowPoint(form_->DbTools(), *single);
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(drag(*from, *to, watch_->overLibrary)) << "the drag never came over the library grid";
    const auto fromPart = rowPoint(form_->PrgTools(), *partRow);
    ASSERT_TRUE(fromPart);
    ASSERT_TRUE(drag(*fromPart, viewportCentre(form_->PrgTools()) + QPoint(0, 40), watch_->overPart))
        << "the drag never came over the part grid";
    EXPECT_EQ(commandsStarted_, 0) << "nothing goes to the add-in";
    EXPECT_FALSE(fs::exists(toPartList));
    EXPECT_FALSE(fs::exists(toLibraryList));
    EXPECT_EQ(results_.size(), resultsAtStart);
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_EQ(fileItems(work_ / "PartTools.ToolDb"), partTools);
    EXPECT_EQ(fileItems(library_), library);
    expectAgreement("nothing dropped");
  }

  {
    SCOPED_TRACE("a library assembly dragged onto the part grid");
    const auto from = rowPoint(form_->DbTools(), *assembly);
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, viewportCentre(form_->PrgTools()), watch_->overPart))
        << "the drag never came over the part grid";
    ASSERT_TRUE(waitForResults(resultsAtStart + 1)) << host_->output();
    EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED);
    EXPECT_EQ(commandsStarted_, 1);
    EXPECT_FALSE(fs::exists(toPartList)) << "the add-in went through the list";
    const Items now = fileItems(work_ / "PartTools.ToolDb").value_or(Items{});
    EXPECT_EQ(added(*partTools, now, form_->PartTable()), names(form_->DbTable(), *assembly))
        << "the dragged assembly is in the part, under ids of its own";
    EXPECT_EQ(fileItems(library_), library) << "the library keeps its rows";
    expectAgreement("the library assembly dropped on the part");
  }

  {
    SCOPED_TRACE("a part assembly dragged onto the library grid");
    const auto from = rowPoint(form_->PrgTools(), *partRow);
    ASSERT_TRUE(from);
    const std::size_t before = results_.size();
    ASSERT_TRUE(drag(*from, viewportCentre(form_->DbTools()), watch_->overLibrary))
        << "the drag never came over the library grid";
    ASSERT_TRUE(waitForResults(before + 1)) << host_->output();
    EXPECT_EQ(results_.back(), proto::RESULT_LIBRARY_EXPORTED);
    EXPECT_EQ(commandsStarted_, 2);
    EXPECT_FALSE(fs::exists(toLibraryList)) << "the add-in went through the list";
    const Items now = fileItems(library_).value_or(Items{});
    EXPECT_EQ(added(*library, now, form_->DbTable()), names(form_->PartTable(), *partRow))
        << "the dragged part assembly is in the library, under ids of its own";
    expectAgreement("the part assembly dropped on the library");
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace tarvik::app
