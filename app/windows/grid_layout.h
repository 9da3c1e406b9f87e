#pragma once
// The column layout the two tool grids share: for each column that the user can show,
// its position, width and visibility, stored in an ini file ("DbGrid.cfg" in the work
// folder) under a view name ("Main"). Both grids store under the same name, so the grid
// stored last gives the layout both take at the next restore.
//
// The file keeps every section that does not belong to the view name; a store replaces
// only the view's own sections, atomically. The format (ours):
//   [Main]
//   Version=1
//   Columns=24
//   [Main.Column.MfgToolCode]
//   Index=2
//   Width=130
//   Visible=1
// A grid that fits its columns to its width reads the widths as proportions: a column
// gets its width's share of the grid's width (a hidden column keeps its width for when it
// is shown again).
#include <QString>
#include <optional>
#include <vector>

class QTableView;

namespace tarvik::app {

struct ColumnState {
  QString field;  // the column's name: its tool table field
  int position = 0;  // visual position among all columns of the view
  int width = 0;
  bool visible = true;
  friend bool operator==(const ColumnState&, const ColumnState&) = default;
};

using GridLayout = std::vector<ColumnState>;

// The state of the named column; nullptr when the layout has none.
const ColumnState* findColumn(const GridLayout& layout, const QString& field);

class GridLayoutFile {
 public:
  // Stores the layout under viewName into the file, keeping its other sections. Creates
  // the file when it does not exist. false (and a reason) when it cannot be written; the
  // file then stays as it was, also when it cannot be read (no regular file, larger
  // than 4 MiB).
  static bool store(const QString& path, const QString& viewName, const GridLayout& layout,
                    QString* error = nullptr);
  // The layout stored under viewName; nullopt when the file or the view's section is
  // missing, or when the file cannot be read (no regular file, larger than 4 MiB: one log
  // line). Entries that cannot be read are left out.
  static std::optional<GridLayout> restore(const QString& path, const QString& viewName);
};

// --- the same on a QTableView whose model names its columns (tarvik::ui::ColumnNameRole) ---

// The layout of the view's customizable columns (those the column set offers).
GridLayout captureLayout(const QTableView& view);
// Applies what the layout holds for the view's customizable columns, in order of
// position; columns the layout does not name stay as they are.
void applyLayout(QTableView& view, const GridLayout& layout);
// Gives the view's column of the same field the state's position, width and visibility;
// false when the view has no such column.
bool applyColumnState(QTableView& view, const ColumnState& state);
// The logical index of the view's column named field; -1 when none.
int columnOfField(const QTableView& view, const QString& field);

}  // namespace tarvik::app
