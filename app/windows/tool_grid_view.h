#pragma once
// The table view of a tool grid: whole-row single selection, alternating row colours, a
// text drawn while the grid is empty, and a header that leaves out the captions of the
// columns that draw none (the used mark) while the caption stays the column's text.
#include <QHeaderView>
#include <QTableView>

namespace tarvik::app {

class ToolGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit ToolGridHeader(QWidget* parent = nullptr);

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

class ToolGridView : public QTableView {
  Q_OBJECT
 public:
  explicit ToolGridView(QWidget* parent = nullptr);
  const QString& emptyText() const { return emptyText_; }
  void setEmptyText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString emptyText_;
};

}  // namespace tarvik::app
