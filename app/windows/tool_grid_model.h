#pragma once
// The table model behind a tool grid: the rows of a tool table that pass its machine-group
// range, one column per entry of the column set, the captions and header hints as header
// texts (translatable: setHeaderData), and the table's current row as a signal. A filter
// model on top adds the find box and the row test of the side panel's filters.
#include <QAbstractTableModel>
#include <QPixmap>
#include <QSize>
#include <QAbstractProxyModel>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/pictures/tool_pictures.h"
#include "core/tools/tool_table.h"
#include "fitted_header.h"
#include "tool_grid_columns.h"

namespace tarvik::app {

// The picture index of an image column's cell (the used mark, the tool type, the edge).
inline constexpr int ImageIndexRole = Qt::UserRole + 0x5410;
// The tool table row of a model row.
inline constexpr int TableRowRole = Qt::UserRole + 0x5411;
// The size of the pictures a grid cell shows (rows are 22 pixels high).
inline constexpr QSize kGridPictureSize{26, 20};

class ToolTableModel : public QAbstractTableModel, public CellTextRanking {
  Q_OBJECT
 public:
  // Listens to the table (its one listener) for as long as the model lives.
  ToolTableModel(ToolTable& table, GridKind grid, QObject* parent = nullptr);
  ~ToolTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Caption (DisplayRole) and header hint (ToolTipRole) of a column.
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  ToolTable& table() { return table_; }
  const ToolTable& table() const { return table_; }
  GridKind grid() const { return grid_; }
  // The tool table row of a model row, and back (-1 when none).
  int tableRow(int modelRow) const;
  int modelRow(int tableRow) const;
  // The text of a cell, also of a cell that shows a picture instead (its tooltip or
  // accessible text; the find box searches it).
  QString cellText(const QModelIndex& index) const;
  // The picture a cell shows (null for none): the used mark, the tool type.
  QPixmap cellPicture(const QModelIndex& index) const;
  // A column of texts ranked straight from the table's rows: a number's text is written
  // into a buffer and ranked there, a QString is made only for the few kept.
  bool offerColumnTexts(int column, const CharacterWidths& widths, const std::function<bool(int)>& measured,
                        WidestTextCandidates& candidates) const override;

 signals:
  // The table's current row moved (a model row; -1 none).
  void currentRowChanged(int modelRow);

 private:
  void onTableChange(ToolTable::Change change, int row);
  void rebuildRows();

  ToolTable& table_;
  GridKind grid_;
  std::vector<int> rows_;         // table rows in range
  std::vector<int> modelRowOf_;   // table row -> model row, -1 outside the range
  std::vector<QString> captions_;
  std::vector<QString> hints_;
  // Pictures drawn on first use.
  mutable std::array<QPixmap, kToolTypeImageCount> toolTypePictures_;
  mutable QPixmap usedPicture_;
};

// The filter of one column, chosen with its filter button: a value, the empty cells or
// the cells that are not empty. Column filters are not stored.
struct ColumnFilter {
  enum class Kind { Value, Blanks, NonBlanks };
  Kind kind = Kind::Value;
  QString value;  // the cell text a row must show (Kind::Value)
  friend bool operator==(const ColumnFilter&, const ColumnFilter&) = default;
};
bool columnFilterAccepts(const ColumnFilter& filter, const QString& cellText);
// The distinct non-empty texts of a column over all rows of the model, sorted (numbers by
// value), for the column's filter list.
std::vector<QString> columnFilterValues(const ToolTableModel& model, int column);
// The texts each once in the filter list's order: numbers by value first, then texts in
// case-insensitive order (texts equal but for case in plain order).
std::vector<QString> distinctFilterValues(const std::vector<QString>& texts);

// The find box, the column filters and the side panel's row test on top of a
// ToolTableModel; a row is shown when it passes all of them. The rows shown are one plain
// list of source rows, built anew in one pass whenever a filter changes and announced as
// one layout change (the current and the selected row stay where they are still shown),
// so a filter costs one test per row however many rows come and go. The find box
// searches the texts of a row's cells, case-folded and put together once per row (on the
// first search after a load) and kept until the rows change, so that typing costs one
// search per row.
class ToolGridFilter : public QAbstractProxyModel {
  Q_OBJECT
 public:
  using RowTest = std::function<bool(const ToolRow&)>;
  explicit ToolGridFilter(QObject* parent = nullptr);
  void setSourceModel(QAbstractItemModel* model) override;

  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

  // Rows whose shown cells contain the text (case-insensitive); empty: all rows.
  void setFindText(const QString& text);
  const QString& findText() const { return findText_; }
  // The filters of the side panel; empty: none. Call refilter() after it changes.
  void setRowTest(RowTest test);
  void refilter();
  // Sets (or, with nullopt, removes) the filter of a column of the source model.
  void setColumnFilter(int column, std::optional<ColumnFilter> filter);
  const std::optional<ColumnFilter>& columnFilter(int column) const;
  bool columnFiltered(int column) const { return columnFilter(column).has_value(); }

 signals:
  // The rows shown were worked out anew after a filter changed (not after a reset of the
  // source's rows, which the source announces itself).
  void refiltered();

 private:
  const ToolTableModel* source() const;
  bool accepts(int sourceRow) const;
  // The search texts of all source rows, when the find box holds a text and they are
  // missing.
  void ensureSearchTexts();
  // The rows that pass the filters: proxy row -> source row, source row -> proxy row.
  void shownRows(std::vector<int>& shown, std::vector<int>& proxyRow) const;
  // The rows shown, from the source's rows; no signal.
  void rebuild();
  // rebuild() as one layout change of the shown rows.
  void relayout();
  void onSourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
  // The case-folded search text of a source row, cells joined by a line break.
  QString searchTextOf(int sourceRow) const;
  void forgetSearchTexts();

  QString findText_;
  QString foldedFind_;
  RowTest rowTest_;
  std::vector<std::optional<ColumnFilter>> columnFilters_;  // by source column
  std::vector<int> shown_;     // proxy row -> source row
  std::vector<int> proxyRow_;  // source row -> proxy row, -1 when hidden
  // The search texts of the source rows; empty until the first search after the rows
  // changed (a reset of the source).
  mutable std::vector<QString> searchTexts_;
  std::vector<QMetaObject::Connection> sourceConnections_;
};

}  // namespace tarvik::app
