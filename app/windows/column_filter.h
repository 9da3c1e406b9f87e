#pragma once
// The filter button of a grid column: shown in the header of the selected column (and of
// every column that has a filter), it opens a list of the column's values with "all",
// "blanks" and "not blanks" on top; choosing an entry filters the grid by that column, in
// addition to its other filters. The filters are not stored.
#include <QFrame>
#include <QString>

class QListWidget;

namespace tarvik::app {

class ToolTableModel;
class ToolGridFilter;
struct GridStrings;

// The list of a column's filter button (a popup that closes when an entry is chosen).
class ColumnFilterList : public QFrame {
  Q_OBJECT
 public:
  // Entries: all, blanks, not blanks, then the column's values; without values one
  // entry that says the list is empty.
  ColumnFilterList(const ToolTableModel& model, ToolGridFilter& filter, int column, const GridStrings& texts,
                   QWidget* parent = nullptr);
  QListWidget& list() const { return *list_; }
  // Applies the entry at `row` and closes the list.
  void choose(int row);

 private:
  ToolGridFilter& filter_;
  int column_;
  QListWidget* list_ = nullptr;
};

}  // namespace tarvik::app
