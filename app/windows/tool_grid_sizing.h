#pragma once
// Row height and column widths of the tool grids, in one place. Every cell of a tool grid
// holds one line of text cut with an ellipsis or one picture of one size, so all rows
// have the same height: it is worked out once from the view's font and the picture size
// (as tall as the tallest cell would measure), never by measuring the rows. Columns start
// at the widths of the column set, which are their proportions when the grid fits them to
// its width; a stored layout replaces them.
#include <QSize>

class QTableView;

namespace tarvik::app {

// The height every row of the view needs: the taller of a line of text in the view's font
// and a picture of pictureSize, each with the item margins of the view's style, and the
// row header's line.
int toolGridRowHeight(const QTableView& view, QSize pictureSize);

// Gives the view's rows that height, fixed: model resets, filters and resizes then lay out
// no row.
void applyToolGridRowHeight(QTableView& view, QSize pictureSize);

// The columns' starting widths and visibility from the column set.
void applyInitialColumns(QTableView& view);
// Widens each shown column whose header would cut its caption (a font wider than the one
// the column set was made for); a tool grid's header only.
void widenToCaptions(QTableView& view);

}  // namespace tarvik::app
