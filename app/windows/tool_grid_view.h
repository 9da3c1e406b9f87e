#pragma once
// The table view of a tool grid: whole-row single selection, alternating row colours, a
// text drawn while the grid is empty, and a header that leaves out the captions of the
// columns that draw none (the used mark) while the caption stays the column's text, and
// the pictures of picture-only cells drawn in the middle of the cell. Rows have one fixed
// height worked out from the font and the picture size (tool_grid_sizing.h).
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace tarvik::app {

class ToolGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit ToolGridHeader(QWidget* parent = nullptr);

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString emptyText_;
};

}  // namespace tarvik::app
