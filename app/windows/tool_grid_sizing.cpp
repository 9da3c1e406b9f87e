/*
 * Works out the one fixed row height of a tool grid and the starting column widths. The style is
 * asked to measure a sample text cell, a sample picture cell and a row-header line, and the
 * tallest wins. applyToolGridRowHeight puts that height on the vertical header.
 * applyInitialColumns sets widths and visibility from gridColumns(). widenToCaptions then raises
 * the weight of any shown column whose caption needs more room.
 */
#include "tool_grid_sizing.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>

#include "fitted_header.h"
#include "tool_grid_columns.h"
#include "tool_grid_view.h"

namespace tarvik::app {
namespace {

// Falls back to the application style when the widget has none, so every measurement below has a
// style to ask.
QStyle* styleOf(const QWidget& widget) { return widget.style() ? widget.style() : QApplication::style(); }

// The size a cell asks for, as the item delegate measures it.
int cellHeight(const QTableView& view, bool withText, QSize pictureSize) {
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.font = view.font();
  option.fontMetrics = QFontMetrics(option.font);
  option.widget = &view;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.textElideMode = view.textElideMode();
  // A text cell and a picture cell are measured separately, each with only its own feature, so the
  // style adds its item margins to one kind of content at a time.
  if (withText) {
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Wg\u00D8\u00C4|");  // ascent and descent of the font
  } else {
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationSize = pictureSize;
  }
  return styleOf(view)->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).height();
}

// The row header's line (a row number).
int rowHeaderHeight(const QTableView& view) {
  const QHeaderView* header = view.verticalHeader();
  // A missing or hidden row header adds nothing, which leaves the height to the cells.
  if (!header || header->isHidden()) return 0;
  QStyleOptionHeader option;
  option.initFrom(header);
  option.fontMetrics = QFontMetrics(header->font());
  option.orientation = Qt::Vertical;
  // All ten digits, so the line covers any row number the header shows.
  option.text = QStringLiteral("0123456789");
  option.section = 0;
  return styleOf(*header)->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).height();
}

}  // namespace

int toolGridRowHeight(const QTableView& view, QSize pictureSize) {
  // Example: a text cell of 20, a picture cell of 24 and a header line of 22 give 24, and 25 with
  // the grid shown.
  int height = std::max(cellHeight(view, true, pictureSize), cellHeight(view, false, pictureSize));
  height = std::max(height, rowHeaderHeight(view));
  if (view.showGrid()) height += 1;  // the grid line below each row
  return height;
}

void applyToolGridRowHeight(QTableView& view, QSize pictureSize) {
  QHeaderView* rows = view.verticalHeader();
  // A minimum of 1 keeps the header's minimum section size from raising rows above the computed
  // height.
  rows->setMinimumSectionSize(1);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(toolGridRowHeight(view, pictureSize));
}

void applyInitialColumns(QTableView& view) {
  QHeaderView* header = view.horizontalHeader();
  const auto& columns = gridColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Index i of the column set is used directly as the logical section, so sections must follow
    // gridColumns() order.
    const int c = static_cast<int>(i);
    setLayoutWidth(*header, c, columns[i].width);
    header->setSectionHidden(c, columns[i].show != ColumnShow::Shown);
  }
}

void widenToCaptions(QTableView& view) {
  auto* header = qobject_cast<ToolGridHeader*>(view.horizontalHeader());
  if (!header) return;
  for (int c = 0; c < header->count(); ++c) {
    if (header->isSectionHidden(c)) continue;
    // Weights only grow here: a weight of 60 with a caption needing 74 becomes 74.
    const int needed = header->contentsWidth(c);
    if (needed > header->columnWeight(c)) header->setColumnWeight(c, needed);
  }
}

}  // namespace tarvik::app
