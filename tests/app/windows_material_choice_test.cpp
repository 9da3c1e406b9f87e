// The material choice: the material list window over the material table (cache file read
// when the table is short, group rows and their names, the description of the chosen
// material, the column layout file), ChooseMaterial recording the material of the part
// file in CAMTABLE, and the check of a newly loaded part file.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <functional>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/data/material_table.h"
#include "windows/column_customization.h"
#include "windows/find_syntax.h"
#include "windows/fitted_header.h"
#include "windows/material_choice.h"
#include "tarvik/test/support.h"

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

class MaterialChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    fs::create_directories(root_.path() / "app");
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    ASSERT_FALSE(globals_.CommonDataDir.isEmpty());
    ASSERT_TRUE(boxes_.boxes.empty());
    globals_.CurrentCamFile = "/parts/a.mcam";
    globals_.WindowsUserName = "anna";
  }

  MaterialTable& table() { return dm_->materials().MatTable; }
  // Materials 1..n: group 1.1 for odd ids, 2 for even ones; DIN "D<id>", SS "S<id>".
  void fill(int n, MaterialTable& t) {
    for (int id = 1; id <= n; ++id) {
      const int row = t.appendRow(id, id % 2 ? 1.1 : 2.0);
      t.setText(row, "DIN", QStringLiteral("D%1").arg(id));
      t.setText(row, "SS", QStringLiteral("S%1").arg(id));
    }
  }
  // The material list over the table, shown at this size.
  std::unique_ptr<TMaterialForm> shownForm(int width, int height) {
    auto form = std::make_unique<TMaterialForm>(globals_, *dm_, boxes_);
    EXPECT_TRUE(form->BuildData(globals_.CommonDataDir, 0));
    form->setGeometry(0, 0, width, height);
    form->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return form;
  }
  fs::path common(const char* name) const { return fs::path(globals_.CommonDataDir.toStdString()) / name; }
  void writeCache(int n) {
    MaterialTable cache;
    fill(n, cache);
    cache.setText(cache.findRow(1), "GOST", "from the cache");
    cache.saveToFile(qpath(common("TG_Material.MDB")));
  }
  // A choice whose window selects the material `id` (0: nothing) and closes with `code`.
  MaterialChoice choice(int id, int code = QDialog::Accepted) {
    MaterialChoice c(globals_, *dm_, boxes_);
    c.setModalRunner([this, id, code](TMaterialForm& form) {
      ++shown_;
      form.FormShow();
      preselected_ = form.model().tableRow(form.MatView().currentIndex().row());
      if (id > 0) {
        const int row = form.model().gridRow(table().findRow(id));
        form.MatView().setCurrentIndex(form.model().index(row, 2));
      }
      return code;
    });
    return c;
  }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  int shown_ = 0;
  int preselected_ = -2;
};

TEST_F(MaterialChoiceTest, ShortTableIsReplacedByTheCacheFile) {
  struct Case {
    const char* name;
    int rows;
    bool cacheFile;
    int rowsAfter;
    bool fromCache;
  };
  const Case cases[] = {
      {"9 rows and a cache file", 9, true, 30, true},
      {"10 rows and a cache file", 10, true, 10, false},
      {"empty table, no cache file", 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table() = MaterialTable();
    fill(c.rows, table());
    fs::remove(common("TG_Material.MDB"));
    if (c.cacheFile) writeCache(30);
    TMaterialForm form(globals_, *dm_, boxes_);
    EXPECT_EQ(form.BuildData(globals_.CommonDataDir, 0), c.rowsAfter > 1);
    EXPECT_EQ(table().rowCount(), c.rowsAfter);
    EXPECT_EQ(!table().displayText(table().findRow(1), table().fieldIndex("GOST")).isEmpty(), c.fromCache);
  }
  EXPECT_TRUE(boxes_.boxes.empty());

  // A broken cache file: the table stays, the user is told.
  table() = MaterialTable();
  fill(3, table());
  std::ofstream(common("TG_Material.MDB"), std::ios::trunc) << "{broken";
  TMaterialForm form(globals_, *dm_, boxes_);
  EXPECT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
  EXPECT_EQ(table().rowCount(), 3);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "TG_Material.MDB");
}

TEST_F(MaterialChoiceTest, WindowOnlyForMoreThanOneMaterial) {
  for (const int rows : {0, 1, 2}) {
    SCOPED_TRACE(rows);
    table() = MaterialTable();
    fill(rows, table());
    shown_ = 0;
    EXPECT_EQ(choice(rows).ChooseMaterial(), rows > 1 ? rows : -1);
    EXPECT_EQ(shown_, rows > 1 ? 1 : 0);
  }
  EXPECT_FALSE(QApplication::overrideCursor());  // the hourglass is gone on every way out
}

TEST_F(MaterialChoiceTest, GroupRowsShowTheGroupNames) {
  fill(4, table());
  table().appendRow(7, 3.25);
  dm_->materials().MaterialGroups = QStringList{"1,1=Stahl", "2,0=Aluminium", "3,25="};
  TMaterialForm form(globals_, *dm_, boxes_);
  ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
  const MaterialGridModel& m = form.model();
  QStringList groups;
  for (int r = 0; r < m.rowCount(); ++r)
    if (m.isGroupRow(r)) groups << m.groupText(r);
  EXPECT_EQ(groups, (QStringList{"Stahl", "Aluminium", "3.25"}));  // an empty name shows the value
  EXPECT_EQ(m.rowCount(), 8);
  // Without a group list the values show.
  dm_->materials().MaterialGroups.reset();
  EXPECT_EQ(m.groupText(0), "1.1");
  EXPECT_EQ(materialGroupKey(2), "2,0");
  EXPECT_EQ(materialGroupKey(1.5), "1,5");
}

TEST_F(MaterialChoiceTest, DescriptionTakesTwoShownColumnsBeforeTheLastTwo) {
  fill(3, table());
  const int row = table().findRow(2);
  table().setText(row, "SS", "");  // an empty field is skipped
  table().setText(row, "UNI", "U2");
  table().setText(row, "StNr", "1.0037");
  table().setText(row, "m", "0.25");  // the last position is never looked at
  TMaterialForm form(globals_, *dm_, boxes_);
  ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 2));
  EXPECT_EQ(form.MatView().isColumnHidden(0), true);
  EXPECT_EQ(form.MatView().isColumnHidden(1), true);
  EXPECT_EQ(form.MatGrpIdx(), 10);
  EXPECT_EQ(form.columnPosition(kMatGrpIdField), 10);
  QString describe;
  EXPECT_EQ(form.GetMaterialId(describe), 2);
  EXPECT_EQ(describe, "UNI=U2 | StNr=1.0037");

  // The user hides UNI; only "m" is left besides DIN, and it lies in the last two.
  form.MatView().setColumnHidden(table().fieldIndex("UNI"), true);
  table().setText(row, "StNr", "");
  EXPECT_EQ(form.GetMaterialId(describe), 2);
  EXPECT_EQ(describe, "DIN=D2");
}

TEST_F(MaterialChoiceTest, ChoiceIsRecordedPerPartFileAndPreselectedAgain) {
  fill(5, table());
  EXPECT_EQ(choice(3).ChooseMaterial(), 3);
  EXPECT_EQ(globals_.CurrentMaterialId, 3u);
  EXPECT_EQ(globals_.MaterialPanel.text(), "SS=S3 | DIN=D3");
  auto row = dm_->DbConnect().findMaterial("/parts/a.mcam");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->groupNo, 3u);
  EXPECT_EQ(row->vendorArtNo, "SS=S3 | DIN=D3");
  EXPECT_EQ(row->userName, "anna");

  // Opening again preselects it; choosing another one replaces the part file's row.
  EXPECT_EQ(choice(4).ChooseMaterial(), 4);
  EXPECT_EQ(preselected_, table().findRow(3));
  EXPECT_EQ(dm_->DbConnect().findMaterial("/parts/a.mcam")->groupNo, 4u);

  // Cancel: nothing changes.
  EXPECT_EQ(choice(5, QDialog::Rejected).ChooseMaterial(), -1);
  EXPECT_EQ(globals_.CurrentMaterialId, 4u);
  EXPECT_EQ(dm_->DbConnect().findMaterial("/parts/a.mcam")->groupNo, 4u);

  // Another part file gets its own row; the first one keeps its material.
  globals_.CurrentCamFile = "/parts/b.mcam";
  EXPECT_EQ(choice(1).ChooseMaterial(), 1);
  EXPECT_EQ(dm_->DbConnect().findMaterial("/parts/b.mcam")->groupNo, 1u);
  EXPECT_EQ(dm_->DbConnect().findMaterial("/parts/a.mcam")->groupNo, 4u);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MaterialChoiceTest, MaterialWithoutTextsIsRecordedWithAnEmptyDescription) {
  table().appendRow(8, 1.0);
  table().appendRow(9, 1.0);
  EXPECT_EQ(choice(9).ChooseMaterial(), 9);
  const auto row = dm_->DbConnect().findMaterial("/parts/a.mcam");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->vendorArtNo, "");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MaterialChoiceTest, ARecordThatFailsIsReportedInTheProgramsWords) {
  fill(3, table());
  {
    apptest::SqliteFile db(common("TG_DataBase.Db"));
    db.exec("DROP TABLE CAMTABLE");
  }
  EXPECT_EQ(choice(2).ChooseMaterial(), 2);
  EXPECT_EQ(globals_.MaterialPanel.text(), "SS=S2 | DIN=D2");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, "Problem mit Werkstoff !");
  EXPECT_EQ(boxes_.boxes[0].text, "Der Werkstoff konnte für dieses Teil nicht gespeichert werden !");
}

// An own database that did not open: the check and the choice tell the user in the
// program's words, never with the database's own text.
TEST_F(MaterialChoiceTest, ADatabaseThatDidNotOpenIsReportedInTheProgramsWords) {
  dm_.reset();
  fs::remove(common("TG_DataBase.Db"));
  { std::ofstream(common("TG_DataBase.Db")) << std::string(4096, 'x'); }
  dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
  fill(3, table());
  ASSERT_EQ(boxes_.boxes.size(), 1u);  // at the start
  const auto start = boxes_.boxes[0];
  EXPECT_EQ(start.caption, "Problem mit der Datenbank !");

  MaterialChoice c = choice(2);
  c.WMCheckMaterial();  // a new part file: the same clear message, no choice offered
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[1].caption, start.caption);
  EXPECT_EQ(boxes_.boxes[1].text, start.text);
  EXPECT_EQ(shown_, 0);

  EXPECT_EQ(c.ChooseMaterial(), 2);  // chosen by hand: shown, and the failed record said so
  ASSERT_EQ(boxes_.boxes.size(), 3u);
  EXPECT_EQ(boxes_.boxes[2].text, "Der Werkstoff konnte für dieses Teil nicht gespeichert werden !");
  for (const auto& box : boxes_.boxes) EXPECT_FALSE(box.text.contains("CAMTABLE")) << box.text.toStdString();
}

TEST_F(MaterialChoiceTest, CheckAsksOnlyWhenThePartFileHasNoMaterial) {
  fill(3, table());
  int loads = 0;
  MaterialChoice c = choice(2);
  c.setOnlineLoader([&] { ++loads; });

  c.WMCheckMaterial();  // no row yet: the question, then the choice
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "info");
  EXPECT_EQ(boxes_.boxes[0].caption, "Problem mit Werkstoff !");
  EXPECT_EQ(boxes_.boxes[0].text,
            "Werkstoff ist undefiniert !\nBitte wählen Sie im folgenden Dialog den Werkstoff aus !");
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(loads, 1);

  // The part file now has a material: it shows without a question.
  globals_.CurrentMaterialId = 0;
  globals_.MaterialPanel.setText({});
  c.WMCheckMaterial();
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(globals_.CurrentMaterialId, 2u);
  EXPECT_EQ(globals_.MaterialPanel.text(), "SS=S2 | DIN=D2");

  // Without any material list the check ends after its question.
  table() = MaterialTable();
  globals_.CurrentCamFile = "/parts/new.mcam";
  c.WMCheckMaterial();
  EXPECT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(globals_.CurrentMaterialId, 2u);  // kept for the next job
}

// A part loaded while the check's box or the list window is open asks for a check from
// inside that modal loop. Nobody answers (an unattended run): the checks must not pile up
// one inside the other; the part loaded meanwhile is checked once the open one is closed.
TEST_F(MaterialChoiceTest, ACheckAskedForWhileOneIsOpenRunsAfterItAndNotInsideIt) {
  fill(3, table());
  // The windows of the choice open at once (a box or the list window), the most seen.
  int open = 0;
  int deepest = 0;
  std::function<void()> whileOpen;  // runs once, inside the next window's modal loop
  const auto shown = [&] {
    deepest = std::max(deepest, ++open);
    if (auto f = std::exchange(whileOpen, {})) f();
    --open;
  };
  struct Boxes : apptest::RecordingMessageBoxes {
    std::function<void()> onInfo;
    void info(QWidget* owner, const QString& caption, const QString& text) override {
      RecordingMessageBoxes::info(owner, caption, text);
      onInfo();
    }
  };
  const struct {
    const char* name;
    bool inBox;   // else in the list window
    bool byHand;  // the list window opened by the user, not by a check
    std::size_t boxes;
  } cases[] = {{"while the box is open", true, false, 2},
               {"while the list window is open", false, false, 2},
               {"while the list window opened by hand is open", false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open = deepest = 0;
    Boxes boxes;
    MaterialChoice choice(globals_, *dm_, boxes);
    const auto partLoaded = [&] {
      globals_.CurrentCamFile = QStringLiteral("/parts/next.mcam");
      choice.WMCheckMaterial();
    };
    std::vector<QString> lists;  // the part file each list window was shown for
    bool loaded = false;         // the next part is loaded once, in the first window of its kind
    const auto loadOnce = [&](bool here) {
      if (here && !loaded) whileOpen = partLoaded;
      loaded = loaded || here;
    };
    boxes.onInfo = [&] {
      loadOnce(c.inBox);
      shown();
    };
    choice.setModalRunner([&](TMaterialForm&) {
      lists.push_back(globals_.CurrentCamFile);
      loadOnce(!c.inBox);
      shown();
      return static_cast<int>(QDialog::Rejected);  // nothing chosen: the next part lacks one too
    });
    globals_.CurrentCamFile = QStringLiteral("/parts/first.mcam");
    if (c.byHand)
      choice.ChooseMaterial();
    else
      choice.WMCheckMaterial();

    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(boxes.boxes.size(), c.boxes);  // one question per check, one after the other
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1], "/parts/next.mcam");
  }
}

TEST_F(MaterialChoiceTest, LoaderFailureStillOffersTheList) {
  fill(3, table());
  MaterialChoice c = choice(1);
  c.setOnlineLoader([] { throw MaterialFileError("TG_Material.MDB: no space"); });
  EXPECT_EQ(c.ChooseMaterial(), 1);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "TG_Material.MDB: no space");
}

TEST_F(MaterialChoiceTest, ColumnLayoutIsKeptInItsFile) {
  fill(3, table());
  const int din = table().fieldIndex("DIN");
  {
    TMaterialForm form(globals_, *dm_, boxes_);
    ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
    EXPECT_FALSE(fs::exists(common("MaterialGrid.cfg")));
    QHeaderView* header = form.MatView().horizontalHeader();
    header->moveSection(header->visualIndex(din), 2);  // as the user drags it
    header->resizeSection(din, 177);
    EXPECT_TRUE(fs::exists(common("MaterialGrid.cfg")));
  }
  TMaterialForm again(globals_, *dm_, boxes_);
  ASSERT_TRUE(again.BuildData(globals_.CommonDataDir, 0));
  EXPECT_EQ(again.columnPosition("DIN"), 2);
  EXPECT_EQ(again.MatView().horizontalHeader()->sectionSize(din), 177);
  EXPECT_TRUE(again.MatView().isColumnHidden(0));
}

// The list placed over the tool table window of a 1366 and a 1920 screen: the columns fill
// its width in the proportions of the layout file (one written before the columns were
// fitted), no column behind a scroll bar; each header shows whole words, wrapped onto
// more lines, or cuts with an ellipsis; a selected row changes no caption; nothing is
// written.
TEST_F(MaterialChoiceTest, ColumnsFitTheWindowAndHeadersShowWholeWordsOrAnEllipsis) {
  fill(5, table());
  const fs::path file = common("MaterialGrid.cfg");
  {
    std::ofstream out(file, std::ios::binary);
    out << "[Main]\nVersion=1\n[Main.Column.MatViewDIN]\nIndex=3\nWidth=400\nVisible=1\n"
           "[Main.Column.MatViewSS]\nIndex=2\nWidth=100\nVisible=1\n";
  }
  const std::string stored = apptest::readFileBytes(file);
  const int din = table().fieldIndex("DIN");
  const int ss = table().fieldIndex("SS");
  for (const int screen : {1366, 1920}) {
    SCOPED_TRACE(screen);
    TMaterialForm form(globals_, *dm_, boxes_);
    ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
    form.setGeometry(0, 0, screen, 700);
    form.show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QTableView& view = form.MatView();
    auto& header = *static_cast<FittedHeader*>(view.horizontalHeader());
    int sum = 0;
    for (int c = 0; c < header.count(); ++c)
      if (!header.isSectionHidden(c)) sum += header.sectionSize(c);
    EXPECT_EQ(sum, view.viewport()->width());
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_NEAR(header.sectionSize(din), 4.0 * header.sectionSize(ss), 4.0);

    const auto captions = [&] {
      QList<QStringList> all;
      for (int c = 0; c < header.count(); ++c) all << header.shownCaption(c);
      return all;
    };
    const QList<QStringList> before = captions();
    int wrapped = 0;
    for (int c = 0; c < header.count(); ++c) {
      if (header.isSectionHidden(c)) continue;
      const QString caption = form.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      SCOPED_TRACE(caption.toStdString());
      const QStringList lines = before[c];
      ASSERT_FALSE(lines.isEmpty());
      bool cut = false;
      for (const QString& line : lines) {
        EXPECT_LE(header.fontMetrics().horizontalAdvance(line), header.sectionSize(c));
        cut = cut || line.endsWith(QStringLiteral("…"));
      }
      if (!cut) {
        EXPECT_EQ(lines.join(QLatin1Char(' ')), caption.simplified());  // whole words only
      }
      if (screen == 1920) {
        EXPECT_FALSE(cut);  // the wide screen has room for every word
      }
      wrapped = std::max(wrapped, static_cast<int>(lines.size()));
    }
    EXPECT_GE(wrapped, 2);  // "Zugfestigkeit [N/mm²]" and its kind take two lines
    EXPECT_GE(header.height(), wrapped * header.fontMetrics().lineSpacing());
    // A selected row leaves the captions as they are (no bold, wider captions).
    view.setCurrentIndex(form.model().index(1, ss));
    QCoreApplication::processEvents();
    EXPECT_FALSE(header.highlightSections());
    EXPECT_EQ(captions(), before);
    form.resize(screen - 300, 700);  // the user moves a splitter of the main window
    QCoreApplication::processEvents();
    form.close();
  }
  EXPECT_EQ(apptest::readFileBytes(file), stored);
}

// Material names are never cut while the names of all columns fit the width together:
// each column is at least as wide as its widest name, and a column of short names gives
// up its room.
TEST_F(MaterialChoiceTest, NamesShowWholeAt1366) {
  MaterialTable& t = table();
  const char* fields[] = {"DIN", "DIN EN", "UNI", "AISI/SAE", "B.S", "JIS"};
  for (int id = 1; id <= 4; ++id) {
    const int row = t.appendRow(id, id % 2 ? 1.1 : 2.0);
    for (const char* field : fields) t.setText(row, field, QStringLiteral("X5CrNi18-10-%1").arg(id));
  }
  TMaterialForm form(globals_, *dm_, boxes_);
  ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
  form.setGeometry(0, 0, 1366, 700);
  form.show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QTableView& view = form.MatView();
  const QHeaderView& header = *view.horizontalHeader();
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  for (int row = 0; row < form.model().rowCount(); ++row) {
    if (form.model().isGroupRow(row)) continue;
    for (int c = 0; c < header.count(); ++c) {
      if (header.isSectionHidden(c)) continue;
      const QString text = form.model().index(row, c).data().toString();
      EXPECT_LT(view.fontMetrics().horizontalAdvance(text), header.sectionSize(c)) << text.toStdString();
    }
  }
  form.close();
}

// Each material cell of a column a view shows: drawn whole, or (names longer than 12
// characters, only where the names of all columns do not fit) its first 12 characters and
// an ellipsis. `whole` says which texts must show whole.
void expectReadable(const TMaterialForm& form, const std::function<bool(const QString&)>& whole) {
  const QTableView& view = form.MatView();
  const QHeaderView& header = *view.horizontalHeader();
  for (int row = 0; row < form.model().rowCount(); ++row) {
    if (form.model().isGroupRow(row)) continue;
    for (int c = 0; c < header.count(); ++c) {
      if (header.isSectionHidden(c)) continue;
      const QString text = form.model().index(row, c).data().toString();
      SCOPED_TRACE(text.toStdString());
      const QString shown = apptest::shownCellText(view, form.model().index(row, c));
      if (whole(text)) {
        EXPECT_EQ(shown, text);
      } else {
        EXPECT_GE(shown.size(), 13);  // 12 characters and "…"
      }
    }
  }
}

// Narrower than the names of all columns together, each column keeps a readable width
// and the list scrolls sideways, instead of every name shrinking to its first letters.
// Group names (drawn across the row in their own font) never widen a column.
TEST_F(MaterialChoiceTest, NarrowListsKeepNamesReadableAndScrollSideways) {
  MaterialTable& t = table();
  const char* fields[] = {"DIN", "DIN EN", "UNI", "AISI/SAE", "B.S", "JIS", "SS"};
  for (int id = 1; id <= 4; ++id) {
    const int row = t.appendRow(id, id % 2 ? 1.1 : 2.0);
    for (const char* field : fields) t.setText(row, field, QStringLiteral("SS2333-X5CrNi18-10-%1").arg(id));
  }
  struct Case {
    int width;
    bool scrolls;     // the readable widths need more than the width
    bool namesWhole;  // the names of all columns fit the width together
  };
  for (const Case& c : {Case{800, true, false}, Case{1366, false, false}, Case{3600, false, true}}) {
    SCOPED_TRACE(c.width);
    const auto form = shownForm(c.width, 600);
    EXPECT_EQ(form->MatView().horizontalScrollBar()->maximum() > 0, c.scrolls);
    // Numbers whole everywhere; the long names whole where there is room for all.
    expectReadable(*form, [&](const QString& text) { return !text.startsWith("SS2333") || c.namesWhole; });
    form->close();
  }
}

TEST_F(MaterialChoiceTest, GroupNamesDoNotWidenTheColumns) {
  fill(6, table());
  // One long name: whole while the materials' names of all columns fit the width.
  table().setText(table().findRow(3), "DIN", QStringLiteral("X5CrNiMo17-12-2-Sonderguete"));
  const QString longName = QStringLiteral("Nichtrostende Stähle, Sonderlegierungen und hochwarmfeste Werkstoffe");
  dm_->materials().MaterialGroups = QStringList{"1,1=" + longName, "2,0=" + longName};
  const auto form = shownForm(1366, 600);
  const QTableView& view = form->MatView();
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  const auto& header = *static_cast<FittedHeader*>(view.horizontalHeader());
  for (int c = 0; c < header.count(); ++c)
    if (!header.isSectionHidden(c)) {
      EXPECT_LT(header.minimumColumnWidth(c), view.fontMetrics().horizontalAdvance(longName)) << c;
    }
  expectReadable(*form, [](const QString&) { return true; });
  form->close();
}

TEST_F(MaterialChoiceTest, GroupRowsAreDrawnInTheGroupStyle) {
  fill(4, table());
  TMaterialForm form(globals_, *dm_, boxes_);
  ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
  form.setGeometry(0, 0, 1000, 500);
  form.show();
  QCoreApplication::processEvents();
  const MaterialGridModel& m = form.model();
  ASSERT_TRUE(m.isGroupRow(0));
  const QFont font = m.data(m.index(0, 0), Qt::FontRole).value<QFont>();
  EXPECT_EQ(font.family(), "Segoe UI Semibold");
  EXPECT_EQ(font.pixelSize(), 19);
  EXPECT_GE(font.weight(), QFont::DemiBold);
  EXPECT_EQ(m.data(m.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0x00, 0x40, 0x80));
  EXPECT_FALSE(m.data(m.index(1, 2), Qt::FontRole).isValid());  // a material row keeps the grid's font
  // The group row is as high as its font needs; the materials keep theirs.
  QTableView& view = form.MatView();
  EXPECT_GE(view.rowHeight(0), QFontMetrics(font).height());
  EXPECT_EQ(view.rowHeight(1), 24);
  // Drawn: the group's name in #004080 on the screen.
  const QImage shot = view.viewport()->grab().toImage();
  const QRect row(0, view.rowViewportPosition(0), view.viewport()->width(), view.rowHeight(0));
  int blue = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= std::min(row.right(), 300); ++x) {
      const QColor c = shot.pixelColor(x, y);
      blue += c.red() < 40 && c.green() > 40 && c.green() < 90 && c.blue() > 100 && c.blue() < 160;
    }
  EXPECT_GT(blue, 40);
}

TEST_F(MaterialChoiceTest, FindBoxShowsMatchingMaterialsAndTheirGroups) {
  fill(4, table());
  TMaterialForm form(globals_, *dm_, boxes_);
  ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
  form.findBox().setText("d3");
  form.applyFind();
  const MaterialGridModel& m = form.model();
  QList<int> shown;
  for (int r = 0; r < m.rowCount(); ++r)
    if (!form.MatView().isRowHidden(r)) shown << (m.isGroupRow(r) ? -1 : table().value(m.tableRow(r), 0).toInt());
  EXPECT_EQ(shown, (QList<int>{-1, 3}));
  EXPECT_EQ(m.tableRow(form.MatView().currentIndex().row()), table().findRow(3));
}

TEST(FindSyntax, ExtendedSearchSyntax) {
  const QStringList row{"1.4301", "X5CrNi18-10", "Edelstahl rostfrei"};
  struct Case {
    const char* text;
    bool matches;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"crni", true},              // case-insensitive, within a cell
      {"alu 4301", true},          // plain words: any of them
      {"alu titan", false},
      {"+edel +4301", true},       // + words: all of them
      {"+edel +alu", false},
      {"4301 -rostfrei", false},   // - words: none of them
      {"-alu", true},
      {"x5%18", true},             // % any run of characters
      {"x5%19", false},
      {"1_4301", true},            // _ one character
      {"1__4301", false},
      {"18-10", true},             // a minus inside a word is a character
      {"- +", true},               // lone marks ask for nothing
      {"rostfrei%1.4301", false},  // a word never spans two cells
  };
  for (const Case& c : cases) EXPECT_EQ(FindQuery(QString::fromUtf8(c.text)).matches(row), c.matches) << c.text;
}

TEST_F(MaterialChoiceTest, GroupsCloseAndOpenAndOkOnAGroupRowChoosesNothing) {
  fill(6, table());  // group 1.1: 1, 3, 5; group 2: 2, 4, 6
  TMaterialForm form(globals_, *dm_, boxes_);
  ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
  const MaterialGridModel& m = form.model();
  const auto shownIds = [&] {
    QList<int> ids;
    for (int r = 0; r < m.rowCount(); ++r)
      if (!form.MatView().isRowHidden(r)) ids << (m.isGroupRow(r) ? -1 : table().value(m.tableRow(r), 0).toInt());
    return ids;
  };
  ASSERT_EQ(shownIds(), (QList<int>{-1, 1, 3, 5, -1, 2, 4, 6}));

  // A material is focused, then its group row: OK keeps the window open.
  form.MatView().setCurrentIndex(m.index(m.gridRow(table().findRow(3)), 2));
  form.MatView().setCurrentIndex(m.index(0, 2));
  form.OkBtnClick();
  EXPECT_EQ(form.result(), 0);
  EXPECT_FALSE(form.isVisible() && form.result() == QDialog::Accepted);

  // A click closes the group; Right opens it again, Left closes it.
  form.toggleGroup(0);
  EXPECT_FALSE(m.isExpanded(0));
  EXPECT_EQ(shownIds(), (QList<int>{-1, -1, 2, 4, 6}));
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(&form.MatView(), &right);
  EXPECT_EQ(shownIds(), (QList<int>{-1, 1, 3, 5, -1, 2, 4, 6}));
  const int second = m.gridRow(table().findRow(2)) - 1;
  ASSERT_TRUE(m.isGroupRow(second));
  form.MatView().setCurrentIndex(m.index(second + 2, 2));  // material 4
  form.setGroupExpanded(second, false);
  EXPECT_EQ(shownIds(), (QList<int>{-1, 1, 3, 5, -1}));
  EXPECT_EQ(form.MatView().currentIndex().row(), second);  // the focus stays on its group

  // A find opens the groups that hold a match; the extended syntax applies.
  form.findBox().setText("+d4 -s5");
  form.findButton().click();
  EXPECT_EQ(shownIds(), (QList<int>{-1, 4}));
  form.findBox().setText("d1 d6");
  form.applyFind();
  EXPECT_EQ(shownIds(), (QList<int>{-1, 1, -1, 6}));
  form.clearButton().click();
  EXPECT_EQ(form.findBox().text(), "");
  EXPECT_EQ(shownIds(), (QList<int>{-1, 1, 3, 5, -1, 2, 4, 6}));

  // OK on a material row closes with it.
  form.MatView().setCurrentIndex(m.index(m.gridRow(table().findRow(6)), 2));
  form.OkBtnClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  QString describe;
  EXPECT_EQ(form.GetMaterialId(describe), 6);
}

// Enter on a material row, or a double click on it, chooses it as OK does; on a group row
// neither chooses anything.
TEST_F(MaterialChoiceTest, EnterOrADoubleClickOnAMaterialRowChoosesIt) {
  fill(6, table());  // group 1.1: 1, 3, 5; group 2: 2, 4, 6
  const struct Case {
    int material;  // 0: the first group row
    bool doubleClick;
    bool chosen;
  } cases[] = {{4, false, true}, {4, true, true}, {0, false, false}, {0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << (c.doubleClick ? " double click" : " Enter"));
    TMaterialForm form(globals_, *dm_, boxes_);
    ASSERT_TRUE(form.BuildData(globals_.CommonDataDir, 0));
    form.show();
    const MaterialGridModel& m = form.model();
    const int row = c.material ? m.gridRow(table().findRow(c.material)) : 0;
    const QModelIndex index = m.index(row, 2);
    form.MatView().setCurrentIndex(index);
    if (c.doubleClick) {
      const QPoint at = form.MatView().visualRect(index).center();
      QWidget* viewport = form.MatView().viewport();
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent mouse(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &mouse);
      }
    } else {
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(&form.MatView(), &enter);
    }
    EXPECT_EQ(form.result() == QDialog::Accepted, c.chosen);
    if (c.chosen) {
      QString describe;
      EXPECT_EQ(form.GetMaterialId(describe), c.material);
    }
  }
}

TEST_F(MaterialChoiceTest, TheLayoutFileIsWrittenOnlyWhenTheUserChangesTheColumns) {
  fill(3, table());
  dm_->LocalizeGridStrings();  // as the main window's translation does
  const fs::path file = common("MaterialGrid.cfg");
  const auto openAndShow = [&](const std::function<void(TMaterialForm&)>& user) {
    TMaterialForm form(globals_, *dm_, boxes_);
    form.resize(849, 475);
    EXPECT_TRUE(form.BuildData(globals_.CommonDataDir, 2));
    form.show();
    QCoreApplication::processEvents();
    form.resize(1300, 700);  // the window is placed over the tool table window
    QCoreApplication::processEvents();
    if (user) user(form);
    form.close();
  };
  openAndShow({});
  EXPECT_FALSE(fs::exists(file));

  // The quick customization list: every column but the id and the group, in their order.
  const int din = table().fieldIndex("DIN");
  const int ss = table().fieldIndex("SS");
  openAndShow([&](TMaterialForm& form) {
    ColumnCustomizationList* list = form.customizationButton().openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(form.customizationButton().toolTip(), "Spalten konfigurieren...");
    QListWidget& entries = list->list();
    EXPECT_EQ(entries.count(), form.model().columnCount() - 2);
    for (int i = 0; i < entries.count(); ++i) {
      const int logical = entries.item(i)->data(Qt::UserRole).toInt();
      EXPECT_NE(logical, table().fieldIndex("MatId"));
      EXPECT_NE(logical, table().fieldIndex("MatGrpId"));
      if (logical == ss) entries.item(i)->setCheckState(Qt::Unchecked);  // the user hides SS
    }
    list->close();
    EXPECT_TRUE(form.MatView().isColumnHidden(ss));
  });
  ASSERT_TRUE(fs::exists(file));
  const std::string stored = apptest::readFileBytes(file);

  // Another open and show leave the file as it is; the hidden column stays hidden.
  openAndShow([&](TMaterialForm& form) {
    EXPECT_TRUE(form.MatView().isColumnHidden(ss));
    EXPECT_FALSE(form.MatView().isColumnHidden(din));
  });
  EXPECT_EQ(apptest::readFileBytes(file), stored);

  // A layout of another version is not read and not overwritten.
  std::ofstream(file, std::ios::binary) << "[Main]\nVersion=7\n[Main.Column.MatViewSS]\nIndex=1\nWidth=5\nVisible=0\n";
  const std::string foreign = apptest::readFileBytes(file);
  openAndShow([&](TMaterialForm& form) { EXPECT_FALSE(form.MatView().isColumnHidden(ss)); });
  EXPECT_EQ(apptest::readFileBytes(file), foreign);
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace tarvik::app
