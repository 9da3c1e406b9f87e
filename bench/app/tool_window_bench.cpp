// What the user waits for in the tool table window with a large library, from the action
// to the painted window, against floors measured in the same run:
//   - the data floor: the fixed SELECT stepped with the bare sqlite3 API, all 42 columns
//     read (for the actions that read the library);
//   - the view floor: a plain QTableView with a fixed row height over a plain model of the
//     same rows, doing the same thing (show and paint, reset, one changed row, filter by
//     the same row test through a plain QSortFilterProxyModel, resize);
//   - for a column's filter list: the column's distinct texts from the rows in memory,
//     sorted (no window).
// Every action runs several rounds, ours and the floors' alternating, and the best time
// of each counts (the least disturbed by other load on the machine). Prints one line per
// action with the ratio ours / (data + view floor) and the goal (at most 1.5), and the
// peak memory of the process.
//
//   build/bin/tool_window_bench [--tools N] [--rounds R] [--only A]
// --only runs just action A (1 open ... 9 the filter list of Wkzg.-Nr., in the order printed) in every round
// after one open, for a profiler.
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bare_select_floor.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/tools/heap_settings.h"
#include "core/base/message_boxes.h"
#include "core/tools/tool_library_loader.h"
#include "core/texts/ui_kinds.h"
#include "windows/column_filter.h"
#include "windows/job_log.h"
#include "windows/tool_filter_panel.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_table_form.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvik::app;

class SilentBoxes : public MessageBoxes {
 public:
  void error(QWidget*, const QString& caption, const QString& text) override {
    std::fprintf(stderr, "error box: %s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
  }
  void info(QWidget*, const QString&, const QString&) override {}
  bool question(QWidget*, const QString&, const QString&) override { return true; }
};

// Handles what is pending, then paints the whole window at once (the offscreen platform
// paints into its backing store as a screen would).
void paintNow(QWidget& window) {
  QApplication::processEvents();
  window.repaint();
  QApplication::processEvents();
}

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// --- the data floor ---

double dataFloorMs(const std::string& file) {
  QElapsedTimer t;
  t.start();
  const auto read = tarvik::bench::stepBareSelect(file, toolLibrarySelect().toStdString(), kToolSelectColumns);
  const double ms = msSince(t);
  if (read.sum == 0.5 && read.bytes == 1) std::puts("");  // keeps the reads
  return ms;
}

// --- the view floor: a plain model of the same rows ---

class PlainModel : public QAbstractTableModel {
 public:
  void setRows(std::vector<ToolRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  void touchRow(int r) { emit dataChanged(index(r, 0), index(r, columnCount() - 1)); }
  const ToolRow& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(gridColumns().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return rows_[static_cast<std::size_t>(index.row())][gridColumns()[static_cast<std::size_t>(index.column())].field];
  }

 private:
  std::vector<ToolRow> rows_;
};

class PlainFilter : public QSortFilterProxyModel {
 public:
  std::function<bool(const ToolRow&)> test;
  QString find;
  void refilter() { invalidateFilter(); }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
    const auto* m = static_cast<const PlainModel*>(sourceModel());
    const ToolRow& row = m->row(sourceRow);
    if (test && !test(row)) return false;
    if (find.isEmpty()) return true;
    for (const GridColumnDef& c : gridColumns())
      if (c.show != ColumnShow::Never && row[c.field].toString().contains(find, Qt::CaseInsensitive)) return true;
    return false;
  }
};

constexpr int kResizeTries = 5;

struct Figure {
  const char* name;
  bool data;  // the data floor applies
  double ours = std::numeric_limits<double>::max();
  double dataFloor = std::numeric_limits<double>::max();
  double viewFloor = std::numeric_limits<double>::max();
  void take(double& best, double v) { best = std::min(best, v); }
};

// The floor of a column's filter list: the column's texts as the grid shows them, from the
// rows in memory, each once, sorted.
double filterValuesFloorMs(const std::vector<ToolRow>& rows, int field) {
  QElapsedTimer t;
  t.start();
  std::vector<QString> texts;
  texts.reserve(rows.size());
  for (const ToolRow& row : rows) {
    QString text = displayText(GridKind::Library, field, row[field]);
    if (!text.isEmpty()) texts.push_back(std::move(text));
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  const double ms = msSince(t);
  if (texts.size() == 1 && texts.front().isEmpty()) std::puts("");  // keeps the work
  return ms;
}

bool typeOf(const ToolRow& row, int code) { return !row.isNull(ToolField::MCToolType) && row.toInt(ToolField::MCToolType) == code; }
bool diameterIn(const ToolRow& row, double lo, double hi) {
  const double d = row.toDouble(ToolField::OverallDiameter);
  return d >= lo && d <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  int tools = 20000;
  int rounds = 5;
  int only = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--tools") tools = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--only") only = std::atoi(argv[i + 1]);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path dir = fs::temp_directory_path() / ("tarvik_window_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "shared");
  setenv("TARVIK_ROOT", (dir / "root").c_str(), 1);
  const fs::path library = dir / "bench.tooldb";
  const std::string cmd = std::string(TARVIK_BENCH_BIN) + "/mchost sample-library '" + library.string() +
                          "' --tools " + std::to_string(tools) + " > /dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot write the sample library: %s\n", cmd.c_str());
    return 1;
  }
  // The heap as TarvikApp sets it up (for ours and the floors alike).
  keepLargeBlocksInHeap();
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const QString libraryPath = QString::fromStdString(library.string());
  {
    // The file in the journal mode the application leaves it in, for both sides alike.
    ToolLibrary l;
    ToolQuery q;
    l.load(libraryPath, {}, {}, q, nullptr);
  }

  AppGlobals globals;
  globals.AppDir = QString::fromStdString((dir / "app").string()) + "/";
  globals.McSharedDir = QString::fromStdString((dir / "shared").string()) + "/";
  globals.UserDataDir = QString::fromStdString((dir / "work").string()) + "/";
  SilentBoxes boxes;
  TMCDataModule dataModule(globals, boxes, DataModuleOptions{globals.AppDir});
  globals.McSharedDir = QString::fromStdString((dir / "shared").string()) + "/";
  globals.UserDataDir = QString::fromStdString((dir / "work").string()) + "/";
  TMcSqlForm form(globals, dataModule, boxes);
  tarvik::ui::RibbonGallery groups;
  form.setRibbonGallery(&groups);
  form.SetGridLayout(2);  // the library grid only: it is the one measured
  form.resize(1600, 900);
  form.show();
  paintNow(form);

  // The view floor's window and rows (the rows of a loaded table).
  QTableView plainView;
  PlainModel plainModel;
  PlainFilter plainFilter;
  plainFilter.setSourceModel(&plainModel);
  plainView.setModel(&plainFilter);
  plainView.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  plainView.verticalHeader()->setDefaultSectionSize(22);
  plainView.resize(1600 - 221, 900);
  plainView.show();
  std::vector<ToolRow> rows;
  {
    ToolLibrary l;
    ToolQuery q;
    ToolTable t;
    l.load(libraryPath, {}, {}, q, &t);
    rows.reserve(static_cast<std::size_t>(t.rowCount()));
    for (int i = 0; i < t.rowCount(); ++i) rows.push_back(t.row(i));
  }
  const int rowCount = static_cast<int>(rows.size());
  const int typeCode = 10;  // "Schaftfräser"
  QListWidgetItem* typeItem = nullptr;
  for (int i = 0; i < form.ToolGroup()->count(); ++i)
    if (form.ToolGroup()->item(i)->data(Qt::UserRole).toInt() == typeCode) typeItem = form.ToolGroup()->item(i);
  QLineEdit* diam = form.findChild<QLineEdit*>(QStringLiteral("FindDiam"));
  QLineEdit* find = form.findBox(TMcSqlForm::View::Library);
  if (!typeItem || !diam || !find) {
    std::fprintf(stderr, "the window lacks a component\n");
    return 1;
  }

  std::vector<Figure> figures{{"open a library until painted", true},
                              {"reload (code 30)", true},
                              {"refresh one row (code 20)", true},
                              {"a tool type off and on", false},
                              {"a diameter range on and off", false},
                              {"typing \"zzz\" and clearing the find box", false},
                              {"a resize", false},
                              {"the filter list of \"Artikelnummer\"", false},
                              {"the filter list of \"Wkzg.-Nr.\"", false}};
  const auto measure = [](const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return msSince(t);
  };

  const auto wanted = [only](int action) { return only == 0 || only == action + 1; };
  for (int round = 0; round < rounds; ++round) {
    if (round == 0 && !wanted(0)) {
      form.OpenToolLibrary(libraryPath, false);
      plainModel.setRows(rows);
      paintNow(form);
      paintNow(plainView);
    }
    // 0: open. Ours from a closed state: another (tiny) library would distort; the form
    // re-opens the same file, replacing all rows, as a library dialog choice does.
    if (wanted(0)) {
      Figure& f = figures[0];
      f.take(f.ours, measure([&] {
        form.OpenToolLibrary(libraryPath, false);
        paintNow(form);
      }));
      f.take(f.dataFloor, dataFloorMs(library.string()));
      f.take(f.viewFloor, measure([&] {
        plainModel.setRows(rows);
        paintNow(plainView);
      }));
    }
    if (form.DbTable().rowCount() != rowCount) {
      std::fprintf(stderr, "the window holds %d rows, the library %d\n", form.DbTable().rowCount(), rowCount);
      return 1;
    }
    // 1: reload (code 30).
    if (wanted(1)) {
      Figure& f = figures[1];
      f.take(f.ours, measure([&] {
        form.ReloadLibrary();
        paintNow(form);
      }));
      f.take(f.dataFloor, dataFloorMs(library.string()));
      f.take(f.viewFloor, measure([&] {
        plainModel.setRows(rows);
        paintNow(plainView);
      }));
    }
    // 2: refresh one row (code 20): the SELECT runs anew, one row changes.
    if (wanted(2)) {
      Figure& f = figures[2];
      form.DbTable().setCurrent(rowCount / 2);
      paintNow(form);
      f.take(f.ours, measure([&] {
        form.RefreshLibraryTool();
        paintNow(form);
      }));
      f.take(f.dataFloor, dataFloorMs(library.string()));
      f.take(f.viewFloor, measure([&] {
        plainModel.touchRow(rowCount / 2);
        paintNow(plainView);
      }));
    }
    // 3: a tool type on (only that type shown) and off again.
    if (wanted(3)) {
      Figure& f = figures[3];
      f.take(f.ours, measure([&] {
        typeItem->setCheckState(Qt::Checked);
        paintNow(form);
        typeItem->setCheckState(Qt::Unchecked);
        paintNow(form);
      }));
      f.take(f.viewFloor, measure([&] {
        plainFilter.test = [typeCode](const ToolRow& r) { return typeOf(r, typeCode); };
        plainFilter.refilter();
        paintNow(plainView);
        plainFilter.test = {};
        plainFilter.refilter();
        paintNow(plainView);
      }));
    }
    // 4: a diameter range on and off.
    if (wanted(4)) {
      Figure& f = figures[4];
      f.take(f.ours, measure([&] {
        diam->setText(QStringLiteral("5-10"));
        form.filters().FindDiamPropertiesValidate(diam);
        paintNow(form);
        diam->clear();
        form.filters().FindDiamPropertiesValidate(diam);
        paintNow(form);
      }));
      f.take(f.viewFloor, measure([&] {
        plainFilter.test = [](const ToolRow& r) { return diameterIn(r, 5 - 0.00001, 10); };
        plainFilter.refilter();
        paintNow(plainView);
        plainFilter.test = {};
        plainFilter.refilter();
        paintNow(plainView);
      }));
    }
    // 5: the find box: "z", "zz", "zzz" typed, then cleared.
    if (wanted(5)) {
      Figure& f = figures[5];
      f.take(f.ours, measure([&] {
        for (const char* text : {"z", "zz", "zzz", ""}) {
          find->setText(QString::fromLatin1(text));
          paintNow(form);
        }
      }));
      f.take(f.viewFloor, measure([&] {
        for (const char* text : {"z", "zz", "zzz", ""}) {
          plainFilter.find = QString::fromLatin1(text);
          plainFilter.refilter();
          paintNow(plainView);
        }
      }));
    }
    // 6: a resize and back; it takes tens of milliseconds, so each round tries it five
    // times on both sides (one late timer of the machine is a third of it).
    if (wanted(6)) {
      Figure& f = figures[6];
      for (int i = 0; i < kResizeTries; ++i) {
        f.take(f.ours, measure([&] {
          form.resize(1400, 800);
          paintNow(form);
          form.resize(1600, 900);
          paintNow(form);
        }));
        f.take(f.viewFloor, measure([&] {
          plainView.resize(1400 - 221, 800);
          paintNow(plainView);
          plainView.resize(1600 - 221, 900);
          paintNow(plainView);
        }));
      }
    }
    // 7, 8: a column's filter list, from the press of its button to the painted list.
    for (const int action : {7, 8}) {
      if (!wanted(action)) continue;
      Figure& f = figures[static_cast<std::size_t>(action)];
      const int field = action == 7 ? ToolField::MfgToolCode : ToolField::ToolNumber;
      const int column = gridColumnIndex(field);
      ColumnFilterList* list = nullptr;
      f.take(f.ours, measure([&] {
        list = form.openColumnFilter(column, QPoint(0, 0));
        paintNow(*list);
      }));
      if (list->count() < 3) std::fprintf(stderr, "the filter list is empty\n");
      list->close();
      QApplication::processEvents();
      f.take(f.viewFloor, filterValuesFloorMs(rows, field));
    }
  }

  std::printf("\nTool table window, %d tools (%d rows), best of %d rounds, ms\n", tools, rowCount, rounds);
  std::printf("%-44s %10s %10s %10s %8s\n", "action", "ours", "data", "view", "ratio");
  for (const Figure& f : figures) {
    if (f.ours == std::numeric_limits<double>::max()) continue;
    const double floor = (f.data ? f.dataFloor : 0) + f.viewFloor;
    std::printf("%-44s %10.1f %10s %10.1f %7.2fx\n", f.name, f.ours,
                f.data ? QByteArray::number(f.dataFloor, 'f', 1).constData() : "-", f.viewFloor, f.ours / floor);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.0f MB (goal per figure: at most 1.50x)\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  form.close();
  fs::remove_all(dir);
  return 0;
}
