// The tool grids' columns fitted to the grids' width (the tool table window shown
// offscreen over sample libraries): every column on screen at the common screen sizes in
// the proportions of the user's widths (also of an existing layout file), the layout file
// written by the user's column resize only (not by a window resize, not by a column
// filter), and the parts that are plain functions (the widths, the captions' lines).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <tuple>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/test/support.h"
#include "windows/column_filter.h"
#include "windows/fitted_header.h"
#include "windows/grid_layout.h"
#include "windows/job_log.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_grid_model.h"
#include "windows/tool_grid_view.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

FittedHeader& headerOf(QTableView& view) { return *static_cast<FittedHeader*>(view.horizontalHeader()); }

std::vector<int> shownColumns(const QHeaderView& header) {
  std::vector<int> shown;
  for (int v = 0; v < header.count(); ++v)
    if (!header.isSectionHidden(header.logicalIndex(v))) shown.push_back(header.logicalIndex(v));
  return shown;
}

// Every shown column on screen, no horizontal scroll bar, the widths in the proportions
// of the columns' weights (a column at its minimum aside).
void expectFitted(QTableView& view) {
  SCOPED_TRACE(view.objectName().toStdString());
  FittedHeader& header = headerOf(view);
  const std::vector<int> shown = shownColumns(header);
  ASSERT_FALSE(shown.empty());
  const int width = view.viewport()->width();
  int sum = 0;
  double weights = 0;
  for (const int c : shown) {
    sum += header.sectionSize(c);
    weights += header.columnWeight(c);
  }
  EXPECT_EQ(sum, width);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  const int last = shown.back();
  EXPECT_LE(header.sectionViewportPosition(last) + header.sectionSize(last), width);
  // The columns held at their minimum aside, the others share what is left by weight.
  int free = width;
  double freeWeights = weights;
  for (const int c : shown) {
    if (header.sectionSize(c) > header.minimumColumnWidth(c)) continue;
    free -= header.sectionSize(c);
    freeWeights -= header.columnWeight(c);
  }
  for (const int c : shown) {
    SCOPED_TRACE(header.model()->headerData(c, Qt::Horizontal).toString().toStdString());
    EXPECT_GE(header.sectionSize(c), header.minimumColumnWidth(c));
    if (header.sectionSize(c) > header.minimumColumnWidth(c)) {
      EXPECT_LE(std::abs(header.sectionSize(c) - free * header.columnWeight(c) / freeWeights), 2.0);
    }
  }
}

// The user drags the right edge of a column by dx pixels.
void dragColumnEdge(QHeaderView& header, int logical, int dx) {
  const int y = header.height() / 2;
  const QPoint from(header.sectionViewportPosition(logical) + header.sectionSize(logical) - 1, y);
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, header.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(header.viewport(), &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step)
    send(QEvent::MouseMove, from + QPoint(dx * step / 4, 0), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

// Whether the view draws a cell's text whole.
bool drawnWhole(const QTableView& view, const QModelIndex& index) {
  return apptest::shownCellText(view, index) == index.data(Qt::DisplayRole).toString();
}

// A file's identity: a store replaces the file (a new inode) even with the same content.
ino_t inodeOf(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FittedGrids : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    // The host's default library and a published part session (folders app, shared, work).
    fs::create_directories(root_.path() / "app");
    ASSERT_TRUE(apptest::writeSampleSession(root_.path()));
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
  }
  void TearDown() override {
    form_.reset();
    gallery_.reset();
  }

  // The window as the main window holds it on a screen of this size (its client area
  // under the ribbon and above the status bar), the library and the part loaded.
  void openAt(QSize screen) {
    form_ = std::make_unique<TMcSqlForm>(globals_, *dm_, boxes_);
    gallery_ = std::make_unique<ui::RibbonGallery>();
    form_->setRibbonGallery(gallery_.get());
    form_->resize(screen.width(), screen.height() - 190);
    form_->OpenToolLibrary({}, true);
    form_->show();
    settle();
    ASSERT_TRUE(boxes_.boxes.empty());
  }
  void resize(QSize screen) {
    form_->resize(screen.width(), screen.height() - 190);
    settle();
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  fs::path layoutFile() const { return root_.path() / "work/DbGrid.cfg"; }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  std::unique_ptr<ui::RibbonGallery> gallery_;
  std::unique_ptr<TMcSqlForm> form_;
};

TEST_F(FittedGrids, EveryColumnIsOnScreenInTheProportionsOfAnExistingLayoutFile) {
  // A layout file as the grids wrote it before they were fitted: widths in pixels, far
  // wider than any of these screens, the article number three times its default.
  {
    std::ofstream file(layoutFile(), std::ios::binary);
    file << "[Main]\nVersion=1\nColumns=19\n";
    int position = 1;
    for (const GridColumnDef& c : gridColumns()) {
      if (c.show == ColumnShow::Never) continue;
      const bool article = c.field == static_cast<int>(ToolField::MfgToolCode);
      file << "[Main.Column." << toolFieldDefs()[static_cast<std::size_t>(c.field)].name << "]\nIndex=" << position++
           << "\nWidth=" << (article ? 390 : 2 * c.width) << "\nVisible=" << (c.show == ColumnShow::Shown ? 1 : 0)
           << "\n";
    }
  }
  const std::string stored = apptest::readFileBytes(layoutFile());
  const ino_t inode = inodeOf(layoutFile());
  const int article = gridColumnIndex(static_cast<int>(ToolField::MfgToolCode));
  const int number = gridColumnIndex(static_cast<int>(ToolField::ToolNumber));
  bool first = true;
  for (const QSize screen : {QSize(1366, 768), QSize(1280, 800), QSize(1920, 1080), QSize(1366, 768)}) {
    SCOPED_TRACE(std::to_string(screen.width()));
    if (first) {
      openAt(screen);
      // Numbers wider than the columns' starting widths.
      ToolRow row = form_->PartTable().row(0);
      row.set(ToolField::SpindleSpeed, 150000.0);
      row.set(ToolField::FeedRate, 12345.0);
      form_->PartTable().setRow(0, row);
      settle();
    } else {
      resize(screen);
    }
    first = false;
    for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) {
      expectFitted(*view);
      FittedHeader& header = headerOf(*view);
      EXPECT_EQ(header.columnWeight(article), 390);
      EXPECT_EQ(header.columnWeight(number), 140);
      // 390 against 140: the article number keeps its share.
      EXPECT_NEAR(header.sectionSize(article) * 140.0 / header.sectionSize(number), 390.0, 12.0);
      EXPECT_TRUE(header.isSectionHidden(gridColumnIndex(static_cast<int>(ToolField::ToolStation))));
      // A caption wider than its column is cut with an ellipsis, on one line.
      for (const int c : shownColumns(header)) {
        const QStringList caption = header.shownCaption(c);
        EXPECT_LE(caption.size(), 1);
        if (!caption.isEmpty()) {
          EXPECT_LE(header.fontMetrics().horizontalAdvance(caption.front()), header.sectionSize(c));
        }
      }
      // A number is never cut: every number column is as wide as its widest number.
      for (const int c : shownColumns(header)) {
        const GridColumnDef& column = gridColumns()[static_cast<std::size_t>(c)];
        if (column.display != ColumnDisplay::Text || !column.pattern || !*column.pattern) continue;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
          const QString text = view->model()->index(row, c).data().toString();
          EXPECT_LT(view->fontMetrics().horizontalAdvance(text), header.sectionSize(c))
              << column.caption << ": " << text.toStdString();
        }
      }
    }
  }
  // Opening, showing and resizing the window wrote nothing.
  EXPECT_EQ(apptest::readFileBytes(layoutFile()), stored);
  EXPECT_EQ(inodeOf(layoutFile()), inode);
}

TEST_F(FittedGrids, TheUsersResizeIsStoredAndTheColumnsBesideItTakeUpTheDifference) {
  openAt(QSize(1366, 768));
  ASSERT_FALSE(fs::exists(layoutFile()));
  QTableView& library = form_->DbTools();
  QHeaderView& header = *library.horizontalHeader();
  const int article = gridColumnIndex(static_cast<int>(ToolField::MfgToolCode));
  const int before = header.sectionSize(article);
  const std::vector<int> shown = shownColumns(header);
  const auto next = std::find(shown.begin(), shown.end(), article) + 1;
  const int nextBefore = header.sectionSize(*next);

  dragColumnEdge(header, article, 60);
  settle();
  EXPECT_EQ(header.sectionSize(article), before + 60);
  EXPECT_LT(header.sectionSize(*next), nextBefore);
  expectFitted(library);
  // Stored, and the part grid follows in the same proportions.
  ASSERT_TRUE(fs::exists(layoutFile()));
  const std::optional<GridLayout> layout = GridLayoutFile::restore(qpath(layoutFile()), "Main");
  ASSERT_TRUE(layout);
  EXPECT_EQ(findColumn(*layout, "MfgToolCode")->width, before + 60);
  EXPECT_EQ(*layout, captureLayout(form_->PrgTools()));
  expectFitted(form_->PrgTools());

  // The window resized: new widths, the same file.
  const std::string stored = apptest::readFileBytes(layoutFile());
  const ino_t inode = inodeOf(layoutFile());
  resize(QSize(1920, 1080));
  expectFitted(library);
  EXPECT_GT(header.sectionSize(article), before + 60);
  resize(QSize(1280, 800));
  expectFitted(library);
  EXPECT_EQ(apptest::readFileBytes(layoutFile()), stored);
  EXPECT_EQ(inodeOf(layoutFile()), inode);
}

TEST_F(FittedGrids, PickingAndResettingAColumnFilterWritesNoLayout) {
  openAt(QSize(1366, 768));
  QHeaderView& library = *form_->DbTools().horizontalHeader();
  dragColumnEdge(library, gridColumnIndex(static_cast<int>(ToolField::ToolName)), -20);  // the user's layout
  settle();
  ASSERT_TRUE(fs::exists(layoutFile()));
  const std::string stored = apptest::readFileBytes(layoutFile());
  const ino_t inode = inodeOf(layoutFile());
  const int holder = gridColumnIndex(static_cast<int>(ToolField::HolderName));
  const int station = gridColumnIndex(static_cast<int>(ToolField::ToolStation));

  ColumnFilterList* list = form_->openColumnFilter(holder, QPoint(0, 0));
  ASSERT_TRUE(list);
  ASSERT_GT(list->count(), 3);
  list->choose(3);  // the first value
  settle();
  ASSERT_TRUE(form_->libraryFilter().columnFiltered(holder));
  ASSERT_LT(form_->DbTools().model()->rowCount(), form_->DbTable().rowCount());
  list = form_->openColumnFilter(holder, QPoint(0, 0));
  list->choose(0);  // all
  settle();
  EXPECT_FALSE(form_->libraryFilter().columnFiltered(holder));

  EXPECT_EQ(apptest::readFileBytes(layoutFile()), stored);
  EXPECT_EQ(inodeOf(layoutFile()), inode);
  // The hidden column stayed hidden in both grids, and the columns fill their width.
  for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) {
    EXPECT_TRUE(view->horizontalHeader()->isSectionHidden(station));
    expectFitted(*view);
  }
}

// On narrow screens and side by side, each text column keeps a readable width: numbers
// and article numbers whole, names whole or at least about 12 characters; where these need
// more than the grid's width, the grid scrolls sideways instead of squeezing them.
TEST_F(FittedGrids, NarrowGridsKeepTheirTextsReadableAndScrollSideways) {
  struct Case {
    QSize screen;
    bool libraryScrolls;
  };
  openAt(QSize(1280, 800));
  for (const Case& c : {Case{QSize(1280, 800), false}, Case{QSize(1024, 768), true}, Case{QSize(800, 600), true}}) {
    SCOPED_TRACE(c.screen.width());
    resize(c.screen);
    for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) {
      SCOPED_TRACE(view->objectName().toStdString());
      FittedHeader& header = headerOf(*view);
      int sum = 0;
      for (const int column : shownColumns(header)) {
        sum += header.sectionSize(column);
        const QString field = header.model()->headerData(column, Qt::Horizontal, ui::ColumnNameRole).toString();
        const GridColumnDef* def = gridColumnForField(toolFieldIndex(field));
        ASSERT_TRUE(def);
        SCOPED_TRACE(field.toStdString());
        for (int row = 0; row < view->model()->rowCount(); ++row) {
          const QModelIndex index = view->model()->index(row, column);
          if (index.data(Qt::DisplayRole).toString().isEmpty()) continue;
          SCOPED_TRACE(index.data(Qt::DisplayRole).toString().toStdString());
          if (def->display == ColumnDisplay::Text) {
            EXPECT_TRUE(drawnWhole(*view, index));
          } else if (def->display == ColumnDisplay::Label && !drawnWhole(*view, index)) {
            EXPECT_GE(apptest::shownCellText(*view, index).size(), 13);  // 12 characters and "…"
          }
        }
      }
      // Scrolled sideways exactly when the columns need more than the width.
      EXPECT_EQ(view->horizontalScrollBar()->maximum() > 0, sum > view->viewport()->width());
      if (view == &form_->DbTools()) {
        EXPECT_EQ(sum > view->viewport()->width(), c.libraryScrolls);
      }
    }
  }
  // Wide again: every column on screen, no scroll bar.
  resize(QSize(1920, 1080));
  for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) expectFitted(*view);
}

// A column's filter list opens under its button, or over the header where the screen ends
// first, always wholly on the screen, in the grid's font.
TEST_F(FittedGrids, AColumnFilterListStaysOnTheScreen) {
  openAt(QSize(1366, 768));
  QTableView& view = form_->DbTools();
  auto& header = static_cast<ToolGridHeader&>(*view.horizontalHeader());
  const int name = gridColumnIndex(static_cast<int>(ToolField::ToolName));
  view.setCurrentIndex(view.model()->index(0, name));  // the selected column shows its button
  settle();
  const QRect screen = form_->screen()->availableGeometry();
  // The window's grid header low on the screen, then high on it.
  for (const int headerY : {screen.bottom() - 40, screen.top() + 40}) {
    SCOPED_TRACE(headerY);
    form_->move(form_->pos() + QPoint(0, headerY - header.mapToGlobal(QPoint(0, 0)).y()));
    settle();
    const QRect button = header.filterButtonRect(name);
    ASSERT_FALSE(button.isEmpty());
    const QPoint at = button.center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, header.viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(header.viewport(), &event);
    }
    settle();
    auto* list = form_->findChild<ColumnFilterList*>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(screen.contains(list->frameGeometry())) << list->frameGeometry().y() << "+" << list->frameGeometry().height();
    const QRect headerOnScreen(header.mapToGlobal(QPoint(0, 0)), header.size());
    EXPECT_FALSE(list->frameGeometry().intersects(headerOnScreen));  // the header stays in sight
    EXPECT_EQ(list->list().font().pixelSize(), view.font().pixelSize());
    EXPECT_EQ(list->list().font().family(), view.font().family());
    list->close();
    settle();
  }
}

TEST(ColumnFit, AFilterListIsPlacedOnTheScreen) {
  const QRect screen(0, 0, 1366, 768);
  const QRect right(1366, 0, 1920, 1080);  // a second screen right of the first
  struct Case {
    const char* what;
    QSize size;
    QPoint below;
    int aboveBottom;
    QRect avail;
    QRect place;
  } cases[] = {
      {"fits under its button", {200, 368}, {300, 100}, 80, screen, {300, 100, 200, 368}},
      {"low on the screen: over the header", {200, 368}, {300, 501}, 480, screen, {300, 112, 200, 368}},
      {"fits nowhere: the side with more room, shortened", {200, 600}, {0, 300}, 280, screen.adjusted(0, 0, 0, -268),
       {0, 0, 200, 280}},
      {"more room below: shortened there", {200, 700}, {0, 200}, 180, screen, {0, 200, 200, 568}},
      {"at the right edge: moved left", {200, 100}, {1300, 100}, 80, screen, {1166, 100, 200, 100}},
      {"wider than the screen", {2000, 100}, {50, 100}, 80, screen, {0, 100, 1366, 100}},
      {"on the second screen", {300, 400}, {3200, 900}, 880, right, {2986, 480, 300, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(popupGeometry(c.size, c.below, c.aboveBottom, c.avail), c.place);
  }
}

// A header that keeps each column as wide as its widest number.
class NumberHeader : public FittedHeader {
 public:
  using FittedHeader::FittedHeader;
  int minimumColumnWidth(int logical) const override { return widestTextPixels(logical); }
};

// A number column is as wide as its widest number over all rows, cell margins included,
// however many rows there are and whichever row holds it; a changed row widens it or,
// when the widest number goes, narrows it again.
TEST(ColumnFit, ANumberColumnFitsItsWidestNumberOverAllRows) {
  apptest::ensureQtApp();
  QStandardItemModel model(20000, 2);
  for (int row = 0; row < model.rowCount(); ++row) {
    model.setData(model.index(row, 0), QStringLiteral("15000"));
    model.setData(model.index(row, 1), QStringLiteral("Schaftfräser"));
  }
  model.setData(model.index(1, 0), QStringLiteral("150000"));
  QTableView view;
  auto* header = new NumberHeader(&view);
  view.setHorizontalHeader(header);
  view.setModel(&model);
  view.resize(400, 300);
  view.show();
  header->setColumnWeight(0, 1);  // the number column gets no more than it needs
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  settle();
  EXPECT_TRUE(drawnWhole(view, model.index(1, 0)));
  const int six = header->sectionSize(0);

  model.setData(model.index(12345, 0), QStringLiteral("1500000"));
  settle();
  EXPECT_TRUE(drawnWhole(view, model.index(12345, 0)));
  EXPECT_GT(header->sectionSize(0), six);

  model.setData(model.index(12345, 0), QStringLiteral("15000"));
  model.setData(model.index(1, 0), QStringLiteral("15000"));
  settle();
  EXPECT_TRUE(drawnWhole(view, model.index(1, 0)));
  EXPECT_LT(header->sectionSize(0), six);
}

// The ranking that reads the tool table's rows straight (without data() per cell) finds
// what data() shows: each cell alone, and each column's kept texts over the rows of a
// machine group with every third row left out; picture columns are left to data().
TEST(ColumnFit, RankingFromTheRowsFindsTheTextsTheCellsShow) {
  apptest::ensureQtApp();
  const double reals[] = {0,     0.5,   -0.00001, 2.5,  1502.5, 12.0625, 1.005,    -0.0625, 1e16,
                          -1e20, 1e-5,  0.1 + 0.2, 75.25, 1234.6, 150000, 123456.789, 1e-300,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  const int ints[] = {0, -5, 7, 150000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  const QString texts[] = {QString(), QStringLiteral("Schaftfräser"), QStringLiteral("Ø 12 漢字"),
                           QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWW"), QStringLiteral("1500000")};
  ToolTable table;
  table.open();
  for (int i = 0; i < 120; ++i) {
    ToolRow row;
    for (int field = 0; field < kToolFieldCount; ++field) {
      const int pick = i * (field + 1) + field;
      if (pick % 11 == 3) continue;  // null
      switch (toolFieldDefs()[static_cast<std::size_t>(field)].type) {
        case ToolFieldType::Double: row.set(field, reals[pick % std::size(reals)]); break;
        case ToolFieldType::Int32:
        case ToolFieldType::Byte: row.set(field, ints[pick % std::size(ints)]); break;
        default: row.set(field, texts[pick % std::size(texts)]); break;
      }
    }
    row.set(ToolField::MachineGroup, i % 4 == 0 ? 2 : 1);
    table.append(std::move(row));
  }
  ToolTableModel model(table, GridKind::Library);
  table.setMachineGroupRange(1);
  ASSERT_EQ(model.rowCount(), 90);
  CharacterWidths widths;
  widths.reset(QFontMetrics(QApplication::font()));
  using Kept = std::vector<std::tuple<int, int, QString>>;
  const auto kept = [](const WidestTextCandidates& candidates) {
    Kept list;
    for (const auto& c : candidates.candidates()) list.emplace_back(c.row, c.estimate, c.text);
    return list;
  };
  const auto fromData = [&](int column, const std::function<bool(int)>& measured) {
    WidestTextCandidates candidates;
    for (int row = 0; row < model.rowCount(); ++row)
      if (measured(row)) {
        const QString text = model.index(row, column).data(Qt::DisplayRole).toString();
        candidates.offer(row, widths.estimate(text), text);
      }
    return kept(candidates);
  };
  for (int column = 0; column < model.columnCount(); ++column) {
    SCOPED_TRACE(column);
    const ColumnDisplay display = gridColumns()[static_cast<std::size_t>(column)].display;
    WidestTextCandidates ranked;
    const std::function<bool(int)> notThird = [](int row) { return row % 3 != 2; };
    const bool offered = model.offerColumnTexts(column, widths, notThird, ranked);
    EXPECT_EQ(offered, display == ColumnDisplay::Text || display == ColumnDisplay::Label);
    if (!offered) continue;
    EXPECT_EQ(kept(ranked), fromData(column, notThird));
    for (int row = 0; row < model.rowCount(); ++row) {
      const std::function<bool(int)> only = [row](int r) { return r == row; };
      WidestTextCandidates one;
      model.offerColumnTexts(column, widths, only, one);
      ASSERT_EQ(kept(one), fromData(column, only)) << row;
    }
  }
}

TEST(ColumnFit, WidthsProportionsAndCaptionLines) {
  apptest::ensureQtApp();
  struct Fit {
    std::vector<int> weights, minimums;
    int available;
    std::vector<int> widths;
  } fits[] = {
      {{100, 100, 200}, {10, 10, 10}, 200, {50, 50, 100}},
      {{1, 1, 1}, {0, 0, 0}, 100, {34, 33, 33}},  // the leftover pixel to the first
      {{10, 1000}, {30, 10}, 500, {30, 470}},     // a share below its minimum takes the minimum
      {{100, 100}, {80, 80}, 100, {80, 80}},      // the minimums need more: a scroll bar
      {{0, -5, 10}, {0, 0, 0}, 12, {1, 1, 10}},   // weights below 1 count as 1
  };
  for (const Fit& f : fits) EXPECT_EQ(fitColumnWidths(f.weights, f.minimums, f.available), f.widths);

  struct Resize {
    std::vector<int> widths;
    std::size_t index;
    int width;
    std::vector<int> result;
  } resizes[] = {
      {{100, 100, 100, 100}, 1, 160, {100, 160, 70, 70}},  // the columns after it give
      {{100, 100, 100, 100}, 1, 60, {100, 60, 120, 120}},  // and take
      {{100, 100, 30}, 1, 190, {30, 170, 30}},             // then those before; none below its minimum
      {{100, 100}, 1, 140, {60, 140}},                     // the last column: those before it
      {{30, 100, 30}, 1, 400, {30, 100, 30}},              // nobody can give: unchanged
  };
  for (const Resize& r : resizes) {
    const std::vector<int> result = resizeColumnWithin(r.widths, r.index, r.width, {30, 30, 30, 30});
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(std::accumulate(result.begin(), result.end(), 0), std::accumulate(r.widths.begin(), r.widths.end(), 0));
  }

  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  const QFontMetrics m(font);
  const QString caption = QStringLiteral("Zugfestigkeit [N/mm²]");
  const int all = m.horizontalAdvance(caption);
  const int word = m.horizontalAdvance(QStringLiteral("Zugfestigkeit"));
  EXPECT_EQ(captionLines(caption, m, all, 3), QStringList{caption});
  EXPECT_EQ(captionLines(caption, m, word, 3), (QStringList{"Zugfestigkeit", "[N/mm²]"}));
  const QStringList cut = captionLines(caption, m, word - 8, 3);  // a word wider than a line
  ASSERT_EQ(cut.size(), 2);
  EXPECT_TRUE(cut[0].endsWith(QStringLiteral("…")));
  EXPECT_EQ(cut[1], "[N/mm²]");
  const QStringList one = captionLines(caption, m, word + m.horizontalAdvance(QStringLiteral(" …")) + 2, 1);
  ASSERT_EQ(one.size(), 1);
  EXPECT_TRUE(one[0].startsWith(QStringLiteral("Zugfestigkeit"))) << one[0].toStdString();
  EXPECT_TRUE(one[0].endsWith(QStringLiteral("…")));
}

}  // namespace
}  // namespace tarvik::app
