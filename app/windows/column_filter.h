#pragma once
// The filter button of a grid column: shown in the header of the selected column (and of
// every column that has a filter), it opens a list of the column's values with "all",
// "blanks" and "not blanks" on top; choosing an entry filters the grid by that column, in
// addition to its other filters. The filters are not stored.
//
// A library column can hold a value per tool (tens of thousands): the list is a view over
// one vector of texts (no item objects), its rows of one height, and its width measured
// on the longest texts only; its window is made once.
#include <QAbstractListModel>
#include <QFrame>
#include <QRect>
#include <QString>
#include <vector>

class QListView;

namespace tarvik::app {

// Where a pop-up of `size` goes on a screen whose free area is `screen`: its top left at
// `below` (under its button) when it fits there, else with its bottom at `aboveBottom`
// (over its button) when it fits there, else on the side with more room, shortened to that
// room; moved left as far as needed to stay on the screen, and never wider than it.
QRect popupGeometry(const QSize& size, const QPoint& below, int aboveBottom, const QRect& screen);

class ToolTableModel;
class ToolGridFilter;
struct GridStrings;

// The entries of a column's filter list: their texts, what each does, and the entry of
// the filter in force (drawn bold).
class ColumnFilterEntries : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Entry { kValue = 0, kAll = -1, kBlanks = -2, kNonBlanks = -3, kEmpty = -4 };
  ColumnFilterEntries(std::vector<QString> texts, std::vector<int> kinds, int current, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  const QString& text(int row) const { return texts_[static_cast<std::size_t>(row)]; }
  int kind(int row) const { return kinds_[static_cast<std::size_t>(row)]; }
  int current() const { return current_; }
  // The texts with the most characters (the widest, as a rule), at most `count`.
  std::vector<QString> longestTexts(std::size_t count) const;

 private:
  std::vector<QString> texts_;
  std::vector<int> kinds_;
  int current_;
};

// The list of a column's filter button: a popup that closes when an entry is chosen. It is
// made once per grid and filled anew at each opening (its window is kept).
class ColumnFilterList : public QFrame {
  Q_OBJECT
 public:
  ColumnFilterList(ToolGridFilter& filter, QWidget* parent = nullptr);
  // Entries: all, blanks, not blanks, then the column's values; without values one
  // entry that says the list is empty.
  void fill(const ToolTableModel& model, int column, const GridStrings& texts);
  QListView& list() const { return *list_; }
  int column() const { return column_; }
  int count() const;
  QString entryText(int row) const;
  // The entries' font (the grid's); it holds against the style sheets of the windows
  // around the list.
  void setEntryFont(const QFont& font);
  // Shows the list under its button (`below`, global) or over it (its bottom at
  // `aboveBottom`), wholly on the screen there.
  void popUp(const QPoint& below, int aboveBottom);
  // Applies the entry at `row` and closes the list.
  void choose(int row);

 private:
  ToolGridFilter& filter_;
  int column_ = -1;
  ColumnFilterEntries* entries_ = nullptr;
  QListView* list_ = nullptr;
};

}  // namespace tarvik::app
