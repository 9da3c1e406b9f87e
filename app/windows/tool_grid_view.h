#pragma once
// The table view of a tool grid: whole-row single selection, alternating row colours, a
// text drawn while the grid is empty, and a header that leaves out the captions of the
// columns that draw none (the used mark) while the caption stays the column's text, and
// the pictures of picture-only cells drawn in the middle of the cell. Rows have one fixed
// height worked out from the font and the picture size (tool_grid_sizing.h).
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <vector>

#include "fitted_header.h"

namespace tarvik::app {

// The columns are fitted to the grid's width (fitted_header.h); captions are cut with an
// ellipsis.
class ToolGridHeader : public FittedHeader {
  Q_OBJECT
 public:
  explicit ToolGridHeader(QWidget* parent = nullptr);

  // Column filter buttons: `shown` says which sections draw one (the selected column and
  // the filtered ones), `active` which of them filter now. Without them none is drawn.
  void setFilterButtons(std::function<bool(int logical)> shown, std::function<bool(int logical)> active);
  bool filterButtonShown(int logical) const { return shown_ && shown_(logical); }
  // The button's place in the header's viewport; empty when the section draws none.
  QRect filterButtonRect(int logical) const;
  // The width section `logical` needs for what it draws (caption or picture) in the
  // header's style.
  int contentsWidth(int logical) const;
  // A column of pictures keeps room for its picture, a column of numbers (and the article
  // number) for its widest value over all rows: a number is never cut; a column of names
  // keeps its widest name up to about 12 characters. Where the grid is narrower than these
  // minimums together, it scrolls sideways.
  int minimumColumnWidth(int logical) const override;

 signals:
  // The filter button of a section was pressed; `at` is where its list opens (global).
  void filterButtonClicked(int logical, const QPoint& at);

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  // The caption keeps clear of the filter button.
  QRect captionRect(int logical, const QRect& section) const override;

 private:
  std::function<bool(int)> shown_;
  std::function<bool(int)> active_;
  mutable QHash<QString, QIcon> headerPictures_;  // by field; a null icon: the caption stays
};

// Draws a cell that shows only a picture with the picture centred; other cells as usual.
class ToolGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ToolGridView : public QTableView {
  Q_OBJECT
 public:
  explicit ToolGridView(QWidget* parent = nullptr);
  const QString& emptyText() const { return emptyText_; }
  void setEmptyText(const QString& text);

  // The cursor a drag of rows shows (the multi-drag cursor), its arrow's tip at the centre
  // (the hotspot the toolkit gives it); null when it has no picture.
  static QPixmap dragCursor();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Drags the selected rows with the multi-drag cursor; the rows stay where they are.
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  QString emptyText_;
};

}  // namespace tarvik::app
