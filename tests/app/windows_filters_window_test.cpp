// The side panel's filters through the tool table window (offscreen) over real sample
// libraries: both grids follow the tool-type gallery, the range boxes, the check box and
// the reset button, and keep the filter across reloads.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QListWidget>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QTableView>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/job_log.h"
#include "windows/column_customization.h"
#include "windows/column_filter.h"
#include "windows/tool_filter_panel.h"
#include "windows/tool_grid_view.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using RowPredicate = std::function<bool(const ToolRow&)>;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

class FilterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    fs::create_directories(root_.path() / "app");
    fs::create_directories(root_.path() / "shared/mill/Tools");
    fs::create_directories(root_.path() / "work");
    // Every tool group once, some tools in two assemblies.
    ASSERT_TRUE(apptest::writeSampleLibrary(root_.path() / "shared/mill/Tools/mill_mm.tooldb", 28));
    ASSERT_TRUE(apptest::writeSampleLibrary(root_.path() / "work/PartTools.ToolDb", 12));
    protocol::PartRecord r;
    r.camFileName = "/parts/a.mcam";
    r.groups = std::vector<protocol::MachineGroupEntry>{{1, "Machine Group-1"}};
    r.usedTools = ";";
    r.usedGuids = ";";
    r.usedGrps = ";";
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writePartRecord(*key, r), platform::RegStatus::Ok);

    form_ = std::make_unique<TMcSqlForm>(globals_, *dm_, boxes_);
    form_->resize(1200, 800);
    form_->setRibbonGallery(&gallery_);
    form_->OpenToolLibrary({}, true);
    ASSERT_TRUE(boxes_.boxes.empty());
    ASSERT_GT(form_->DbTable().rowCount(), 28);
    ASSERT_GT(form_->PartTable().rowCount(), 12);
  }
  void TearDown() override { form_.reset(); }

  static int count(ToolTable& table, const RowPredicate& passes) {
    int n = 0;
    for (int i = 0; i < table.rowCount(); ++i) n += table.inRange(i) && passes(table.row(i)) ? 1 : 0;
    return n;
  }
  // Both grids show exactly the rows that pass.
  void expectShown(const RowPredicate& passes) {
    EXPECT_EQ(form_->DbTools().model()->rowCount(), count(form_->DbTable(), passes));
    EXPECT_EQ(form_->PrgTools().model()->rowCount(), count(form_->PartTable(), passes));
    EXPECT_FALSE(form_->Updating());
  }
  QLineEdit* box(const char* name) const { return form_->findChild<QLineEdit*>(QString::fromUtf8(name)); }
  void validate(const char* name, const QString& text) {
    QLineEdit* b = box(name);
    ASSERT_TRUE(b) << name;
    b->setText(text);
    emit b->editingFinished();
  }
  QListWidgetItem* typeItem(int code) const {
    for (int i = 0; i < form_->ToolGroup()->count(); ++i)
      if (form_->ToolGroup()->item(i)->data(Qt::UserRole).toInt() == code) return form_->ToolGroup()->item(i);
    return nullptr;
  }

  struct QtApp {
    QtApp() { apptest::ensureQtApp(); }
  } app_;  // before the gallery
  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  ui::RibbonGallery gallery_;
  std::unique_ptr<TMcSqlForm> form_;
};

TEST_F(FilterWindow, BothGridsFollowTheSidePanelAcrossReloads) {
  const auto all = [](const ToolRow&) { return true; };
  expectShown(all);
  EXPECT_FALSE(form_->FilterOk()->isChecked());
  const int libraryRows = form_->DbTable().rowCount();

  // A tool type: the type of the library's first row, checked in the gallery.
  const ToolRow first = form_->DbTable().row(0);
  const int code = first.toInt(ToolField::MCToolType);
  const double diameter = first.toDouble(ToolField::OverallDiameter);
  QListWidgetItem* item = typeItem(code);
  ASSERT_TRUE(item) << code;
  item->setCheckState(Qt::Checked);
  const auto ofType = [code](const ToolRow& r) { return !r.isNull(ToolField::MCToolType) && r.toInt(ToolField::MCToolType) == code; };
  expectShown(ofType);
  EXPECT_TRUE(form_->FilterOk()->isChecked());
  EXPECT_LT(form_->DbTools().model()->rowCount(), libraryRows);

  // A diameter range on top: up to the first row's diameter, typed with a point.
  validate("FindDiam", QStringLiteral("-%1").arg(diameter, 0, 'f', 3));
  const auto typeAndDiameter = [&](const ToolRow& r) {
    return ofType(r) && r.toDouble(ToolField::OverallDiameter) <= diameter;
  };
  expectShown(typeAndDiameter);
  ASSERT_GT(form_->DbTools().model()->rowCount(), 0);
  // The library table's current row is one the grid shows.
  ASSERT_GE(form_->DbTable().current(), 0);
  EXPECT_TRUE(typeAndDiameter(form_->DbTable().row(form_->DbTable().current())));

  // Reloads keep the filter; the tool count still counts all rows and tells the hidden ones.
  form_->ReloadLibrary();
  form_->LoadPartTools(false);
  expectShown(typeAndDiameter);
  form_->OpenToolLibrary({}, true);
  expectShown(typeAndDiameter);
  EXPECT_EQ(globals_.StatusPanel.text(), QStringLiteral("%1 Werkzeuge, %2 durch Filter ausgeblendet")
                                             .arg(libraryRows)
                                             .arg(libraryRows - form_->DbTools().model()->rowCount()));
  EXPECT_TRUE(form_->FilterOk()->isChecked());
  EXPECT_EQ(box("FindDiam")->text(), QStringLiteral("-%1").arg(diameter, 0, 'f', 3));

  // The check box: off shows all rows and keeps the criteria, on filters again.
  form_->FilterOk()->setChecked(false);
  expectShown(all);
  EXPECT_EQ(item->checkState(), Qt::Checked);
  form_->FilterOk()->setChecked(true);
  expectShown(typeAndDiameter);

  // Tools without a corner radius pass the radius filter "0"; a bad text reads 0 as well.
  validate("FindDiam", QString());
  validate("FindCut_R", QStringLiteral("abc"));
  const auto typeNoRadius = [&](const ToolRow& r) { return ofType(r) && r.toDouble(ToolField::CornerRadius) == 0; };
  expectShown(typeNoRadius);

  // A cutting depth range from the first row's depth upwards, all types.
  item->setCheckState(Qt::Unchecked);
  validate("FindCut_R", QString());
  const double depth = first.toDouble(ToolField::CuttingDepth);
  validate("FindCutLen", QStringLiteral("%1-").arg(depth, 0, 'f', 1));
  expectShown([&](const ToolRow& r) { return r.toDouble(ToolField::CuttingDepth) >= depth - kRangeTolerance; });
  EXPECT_EQ(form_->filters().Filter().Types, " ");

  // Reset: everything shown, the panel cleared.
  form_->findChild<QToolButton*>(QStringLiteral("ResetFilterBtn"))->click();
  expectShown(all);
  EXPECT_FALSE(form_->FilterOk()->isChecked());
  EXPECT_TRUE(box("FindCutLen")->text().isEmpty());
  EXPECT_FALSE(form_->filters().filtered());
  for (int i = 0; i < form_->ToolGroup()->count(); ++i) EXPECT_EQ(form_->ToolGroup()->item(i)->checkState(), Qt::Unchecked);
}

TEST_F(FilterWindow, TheCurrentRowIsAlwaysOneTheGridShows) {
  ToolTable& library = form_->DbTable();
  const int code = library.row(0).toInt(ToolField::MCToolType);
  const auto ofType = [&](int row) { return library.row(row).toInt(ToolField::MCToolType) == code; };
  int other = -1;
  for (int i = library.rowCount() - 1; i >= 0 && other < 0; --i)
    if (!ofType(i)) other = i;
  ASSERT_GE(other, 0);
  library.setCurrent(other);
  ASSERT_EQ(form_->DbTools().currentIndex().row(), other);

  // Filtering hides the current row: the first shown row becomes current, in the grid too.
  typeItem(code)->setCheckState(Qt::Checked);
  ASSERT_GE(library.current(), 0);
  EXPECT_TRUE(ofType(library.current()));
  EXPECT_EQ(form_->DbTools().currentIndex().row(), 0);

  // A reload that lands on a hidden row.
  library.setCurrent(other);
  EXPECT_TRUE(ofType(library.current()));
  form_->ReloadLibrary();
  ASSERT_GE(library.current(), 0);
  EXPECT_TRUE(ofType(library.current()));

  // A filter that shows nothing leaves no current row, so nothing hidden is acted on.
  validate("FindDiam", QStringLiteral("-0.5"));
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 0);
  EXPECT_EQ(library.current(), -1);
  EXPECT_EQ(form_->PartTable().current(), -1);
  form_->LoadPartTools(false);
  EXPECT_EQ(form_->PartTable().current(), -1);

  // Filtering off again: the first row is current.
  form_->FilterOk()->setChecked(false);
  EXPECT_EQ(library.current(), 0);
  EXPECT_EQ(form_->PartTable().current(), 0);
  EXPECT_EQ(form_->DbTools().currentIndex().row(), 0);
}

// The find box: the current row stays where it is while it is shown (also its place in
// the grid moves), else the first shown row becomes current, none while nothing is shown;
// a row that changes is tested again.
TEST_F(FilterWindow, TheFindBoxKeepsTheCurrentRowShownAndTestsAChangedRowAgain) {
  ToolTable& library = form_->DbTable();
  QLineEdit* find = form_->findBox(TMcSqlForm::View::Library);
  const auto article = [&](int row) { return library.row(row).text(ToolField::MfgToolCode); };
  const auto shownRow = [&](int gridRow) {
    return form_->libraryModel().tableRow(
        form_->libraryFilter().mapToSource(form_->libraryFilter().index(gridRow, 0)).row());
  };
  const int last = library.rowCount() - 1;
  ASSERT_FALSE(article(last).isEmpty());
  library.setCurrent(last);

  // A text the current row holds (in other letters): it stays current, further up.
  find->setText(article(last).toLower());
  const int shown = form_->DbTools().model()->rowCount();
  ASSERT_GE(shown, 1);
  ASSERT_LT(shown, library.rowCount());
  EXPECT_EQ(library.current(), last);
  EXPECT_EQ(shownRow(form_->DbTools().currentIndex().row()), last);

  // The current row changes so that it no longer passes: it goes, the first shown row is
  // current.
  ToolRow changed = library.row(last);
  changed.set(ToolField::MfgToolCode, QStringLiteral("changed"));
  library.setRow(last, changed);
  EXPECT_EQ(form_->DbTools().model()->rowCount(), shown - 1);
  if (shown > 1) {
    EXPECT_EQ(library.current(), shownRow(0));
    EXPECT_EQ(form_->DbTools().currentIndex().row(), 0);
  }
  // ... and comes back when it passes again.
  find->setText(QStringLiteral("CHANGED"));
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 1);
  EXPECT_EQ(library.current(), last);

  // Nothing shown: no current row; cleared: the first row.
  find->setText(QStringLiteral("no such tool"));
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 0);
  EXPECT_EQ(library.current(), -1);
  find->clear();
  EXPECT_EQ(form_->DbTools().model()->rowCount(), library.rowCount());
  EXPECT_EQ(library.current(), 0);
  EXPECT_EQ(form_->DbTools().currentIndex().row(), 0);
}

TEST(ColumnFilter, CellTestsAndTheValueList) {
  struct Case {
    ColumnFilter filter;
    const char* cell;
    bool passes;
  } cases[] = {
      {{ColumnFilter::Kind::Value, "6"}, "6", true},
      {{ColumnFilter::Kind::Value, "6"}, "6.5", false},
      {{ColumnFilter::Kind::Value, "6"}, "", false},
      {{ColumnFilter::Kind::Blanks, {}}, "", true},
      {{ColumnFilter::Kind::Blanks, {}}, " ", true},
      {{ColumnFilter::Kind::Blanks, {}}, "x", false},
      {{ColumnFilter::Kind::NonBlanks, {}}, "x", true},
      {{ColumnFilter::Kind::NonBlanks, {}}, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(columnFilterAccepts(c.filter, QString::fromUtf8(c.cell)), c.passes) << c.cell;

  // The list's order: numbers by value, then texts case-insensitively (also past their
  // first eight characters and beyond ASCII), each text once.
  std::vector<QString> texts;
  for (const char* t : {"b", "B", "a", "10", "9", ".5", "1e3", "Äpfel", "apfel", "zugfestigkeit2", "Zugfestigkeit1",
                        "Zugfestigkeit", "b", "ärger", "Ärger"})
    texts.push_back(QString::fromUtf8(t));
  std::vector<QString> expected;
  for (const char* t : {".5", "9", "10", "1e3", "a", "apfel", "B", "b", "Zugfestigkeit", "Zugfestigkeit1",
                        "zugfestigkeit2", "Äpfel", "Ärger", "ärger"})
    expected.push_back(QString::fromUtf8(t));
  EXPECT_EQ(distinctFilterValues(texts), expected);
}

TEST_F(FilterWindow, ColumnFiltersOfTheLibraryGridCombineWithTheOtherFiltersAndAreNotStored) {
  auto* header = qobject_cast<ToolGridHeader*>(form_->DbTools().horizontalHeader());
  ASSERT_TRUE(header);
  const int diameterColumn = gridColumnIndex(static_cast<int>(ToolField::OverallDiameter));
  const int codeColumn = gridColumnIndex(static_cast<int>(ToolField::MfgToolCode));
  // The button shows on the selected column only; the part grid has none.
  form_->DbTools().setCurrentIndex(form_->DbTools().model()->index(0, diameterColumn));
  EXPECT_TRUE(header->filterButtonShown(diameterColumn));
  EXPECT_FALSE(header->filterButtonShown(codeColumn));
  EXPECT_FALSE(header->filterButtonRect(diameterColumn).isEmpty());
  auto* partHeader = qobject_cast<ToolGridHeader*>(form_->PrgTools().horizontalHeader());
  ASSERT_TRUE(partHeader);
  form_->PrgTools().setCurrentIndex(form_->PrgTools().model()->index(0, diameterColumn));
  EXPECT_FALSE(partHeader->filterButtonShown(diameterColumn));

  // The list: all, blanks, not blanks, then the column's values in numeric order.
  ColumnFilterList* list = form_->openColumnFilter(diameterColumn, QPoint(0, 0));
  ASSERT_TRUE(list);
  ASSERT_GT(list->count(), 4);
  EXPECT_EQ(list->entryText(0), dm_->gridStrings().filterAll);
  const QString value = list->entryText(3);  // the smallest diameter
  const double smallest = value.toDouble();
  for (int i = 4; i < list->count(); ++i) EXPECT_LT(smallest, list->entryText(i).toDouble());
  list->choose(3);
  const auto ofDiameter = [&](const ToolRow& r) {
    return QString::number(r.toDouble(ToolField::OverallDiameter), 'g', 10).toDouble() == smallest;
  };
  EXPECT_GT(form_->DbTools().model()->rowCount(), 0);
  EXPECT_EQ(form_->DbTools().model()->rowCount(), count(form_->DbTable(), ofDiameter));
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), form_->PartTable().rowCount());  // the part grid is not filtered
  EXPECT_TRUE(header->filterButtonShown(diameterColumn));  // a filtered column keeps its button
  {
    // It is drawn: the orange arrow of a filtering column, also under the header's style sheet.
    form_->show();
    QCoreApplication::processEvents();
    const QImage shot = header->viewport()->grab().toImage();
    const QRect button = header->filterButtonRect(diameterColumn);
    int orange = 0;
    for (int x = button.left(); x <= button.right(); ++x)
      for (int y = button.top(); y <= button.bottom(); ++y) {
        const QColor c = shot.pixelColor(x, y);
        orange += c.red() > 200 && c.green() > 70 && c.green() < 150 && c.blue() < 80;
      }
    EXPECT_GT(orange, 4);
  }

  // The side panel's filter and the find box come on top of it.
  const ToolRow shownRow = form_->DbTable().row(form_->libraryModel().tableRow(
      form_->libraryFilter().mapToSource(form_->libraryFilter().index(0, 0)).row()));
  const int code = shownRow.toInt(ToolField::MCToolType);
  typeItem(code)->setCheckState(Qt::Checked);
  const auto both = [&](const ToolRow& r) {
    return ofDiameter(r) && !r.isNull(ToolField::MCToolType) && r.toInt(ToolField::MCToolType) == code;
  };
  EXPECT_EQ(form_->DbTools().model()->rowCount(), count(form_->DbTable(), both));
  form_->findBox(TMcSqlForm::View::Library)->setText("no such tool");
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 0);
  form_->clearButton(TMcSqlForm::View::Library)->click();
  EXPECT_EQ(form_->findBox(TMcSqlForm::View::Library)->text(), "");
  EXPECT_EQ(form_->DbTools().model()->rowCount(), count(form_->DbTable(), both));

  // Reloads keep it; the layout file never holds it; "all" removes it.
  form_->ReloadLibrary();
  EXPECT_EQ(form_->DbTools().model()->rowCount(), count(form_->DbTable(), both));
  form_->DbTools().horizontalHeader()->resizeSection(codeColumn, 171);  // the user stores a layout
  const std::string layout = apptest::readFileBytes(root_.path() / "work/DbGrid.cfg");
  EXPECT_EQ(layout.find("Filter"), std::string::npos);
  list = form_->openColumnFilter(diameterColumn, QPoint(0, 0));
  list->choose(0);
  EXPECT_FALSE(form_->libraryFilter().columnFiltered(diameterColumn));
  typeItem(code)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(form_->DbTools().model()->rowCount(), form_->DbTable().rowCount());

  // A column without values says so and filters nothing.
  const int stationColumn = gridColumnIndex(static_cast<int>(ToolField::ToolStation));
  list = form_->openColumnFilter(stationColumn, QPoint(0, 0));
  if (list->count() == 1) {
    EXPECT_EQ(list->entryText(0), dm_->gridStrings().filterEmpty);
    list->choose(0);
    EXPECT_FALSE(form_->libraryFilter().columnFiltered(stationColumn));
  }
  list->close();
}

TEST_F(FilterWindow, QuickCustomizationHidesShowsAndMovesColumnsOfBothGrids) {
  ColumnCustomizationButton* button = form_->customizationButton(TMcSqlForm::View::Library);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->toolTip(), dm_->gridStrings().quickCustomization);
  ColumnCustomizationList* list = button->openList();
  ASSERT_TRUE(list);
  QListWidget& entries = list->list();
  // The columns that can be shown, in their order; the never-shown ones stay out.
  QHeaderView* header = form_->DbTools().horizontalHeader();
  int listed = 0;
  for (std::size_t i = 0; i < gridColumns().size(); ++i) listed += gridColumns()[i].show != ColumnShow::Never;
  ASSERT_EQ(entries.count(), listed);
  for (int i = 0; i < entries.count(); ++i) {
    const int logical = entries.item(i)->data(Qt::UserRole).toInt();
    EXPECT_NE(gridColumns()[static_cast<std::size_t>(logical)].show, ColumnShow::Never);
    EXPECT_EQ(entries.item(i)->checkState() == Qt::Checked, !header->isSectionHidden(logical));
  }
  const int station = gridColumnIndex(static_cast<int>(ToolField::ToolStation));
  const int name = gridColumnIndex(static_cast<int>(ToolField::ToolName));
  const int code = gridColumnIndex(static_cast<int>(ToolField::MfgToolCode));
  ASSERT_TRUE(header->isSectionHidden(station));

  const auto entryOf = [&](int logical) {
    for (int i = 0; i < entries.count(); ++i)
      if (entries.item(i)->data(Qt::UserRole).toInt() == logical) return i;
    return -1;
  };
  // Show a hidden column, hide a shown one, move one to the front of the list.
  entries.item(entryOf(station))->setCheckState(Qt::Checked);
  entries.item(entryOf(name))->setCheckState(Qt::Unchecked);
  entries.insertItem(0, entries.takeItem(entryOf(code)));
  list->apply();
  for (QTableView* view : {&form_->DbTools(), &form_->PrgTools()}) {
    QHeaderView* h = view->horizontalHeader();
    EXPECT_FALSE(h->isSectionHidden(station));
    EXPECT_TRUE(h->isSectionHidden(name));
    // The moved column comes first among the listed ones.
    for (int c = 0; c < h->count(); ++c)
      if (c != code && gridColumns()[static_cast<std::size_t>(c)].show != ColumnShow::Never) {
        EXPECT_LT(h->visualIndex(code), h->visualIndex(c)) << c;
      }
  }
  list->close();

  // The change is stored, and the next library open restores it in both grids.
  ASSERT_TRUE(fs::exists(root_.path() / "work/DbGrid.cfg"));
  form_->OpenToolLibrary({}, true);
  EXPECT_FALSE(form_->PrgTools().horizontalHeader()->isSectionHidden(station));
  EXPECT_TRUE(form_->PrgTools().horizontalHeader()->isSectionHidden(name));
}

TEST_F(FilterWindow, TheGridTextsReachTheirControls) {
  dm_->LocalizeGridStrings();
  form_->ApplyLanguage();
  const GridStrings& texts = dm_->gridStrings();
  for (const auto view : {TMcSqlForm::View::Part, TMcSqlForm::View::Library}) {
    EXPECT_EQ(form_->findButton(view)->text(), "starten");
    EXPECT_EQ(form_->clearButton(view)->text(), "aufheben");
    EXPECT_EQ(form_->findBox(view)->placeholderText(), "Suchtext hier eingeben");
    EXPECT_EQ(form_->customizationButton(view)->toolTip(), "Spalten konfigurieren...");
  }
  EXPECT_EQ(texts.filterEmpty, "keine Daten vorhanden");
  EXPECT_EQ(static_cast<ToolGridView&>(form_->DbTools()).emptyText(), texts.noData);
}

TEST(ColumnCustomization, ListedColumnsTakeTheirPlacesInTheNewOrder) {
  apptest::ensureQtApp();
  QStandardItemModel model(1, 5);
  QTableView view;
  view.setModel(&model);
  QHeaderView& header = *view.horizontalHeader();
  header.setSectionHidden(2, true);  // column 2 is never listed
  const auto listed = [](int logical) { return logical != 2; };
  struct Case {
    const char* name;
    std::vector<int> order;  // the listed columns, as the list gives them
    std::vector<int> hide;
    std::vector<int> visual;  // logical indices left to right afterwards
  } cases[] = {
      {"unchanged", {0, 1, 3, 4}, {}, {0, 1, 2, 3, 4}},
      {"last to the front", {4, 0, 1, 3}, {}, {4, 0, 2, 1, 3}},
      {"reversed", {4, 3, 1, 0}, {}, {4, 3, 2, 1, 0}},
      {"hidden and moved", {1, 0, 3, 4}, {3}, {1, 0, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 5; ++i) header.moveSection(header.visualIndex(i), i);  // the original order
    for (const int i : {0, 1, 3, 4}) header.setSectionHidden(i, false);
    std::vector<CustomColumn> columns;
    for (const int logical : c.order)
      columns.push_back({logical, {}, std::find(c.hide.begin(), c.hide.end(), logical) == c.hide.end()});
    applyCustomization(header, columns);
    std::vector<int> visual;
    for (int v = 0; v < 5; ++v) visual.push_back(header.logicalIndex(v));
    EXPECT_EQ(visual, c.visual);
    for (const int logical : {0, 1, 3, 4})
      EXPECT_EQ(header.isSectionHidden(logical),
                std::find(c.hide.begin(), c.hide.end(), logical) != c.hide.end());
    EXPECT_TRUE(header.isSectionHidden(2));
    const auto listedNow = customizationColumns(header, listed);
    ASSERT_EQ(listedNow.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(listedNow[i].logical, c.order[i]);
  }
}

}  // namespace
}  // namespace tarvik::app
