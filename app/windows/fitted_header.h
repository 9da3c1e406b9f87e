#pragma once
// A grid header whose shown columns are fitted to its width: each column keeps a weight
// (the width the user gave it, or the stored one) and gets its share of the width the
// grid has when it is drawn, so no column lies behind a horizontal scroll bar. Fitting
// changes no weight: a window resize changes the widths and nothing the layout file
// holds. Only the user's resize of a column (a drag of its edge) changes the weights:
// the dragged column takes its new width and the columns right of it (then left of it)
// take up the difference, so the columns still fill the width; `columnResized` tells.
//
// Captions are drawn by the header itself in its own font: whole words on up to
// captionLines() lines (the header grows to hold them), a word or a last line that does
// not fit cut with an ellipsis.
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "core/texts/caption_wrap.h"

namespace tarvik::app {

// The widths of columns that share `available` pixels in proportion to their weights,
// each at least its minimum. They add up to `available` exactly, unless the minimums
// alone need more (then every column has its minimum). A weight below 1 counts as 1.
std::vector<int> fitColumnWidths(const std::vector<int>& weights, const std::vector<int>& minimums, int available);

// The widths after column `index` was given `width`: the columns after it take up the
// difference in proportion to their widths, then the columns before it, each keeping at
// least its minimum; where they can give no more, the column stays narrower. The sum stays.
std::vector<int> resizeColumnWithin(std::vector<int> widths, std::size_t index, int width,
                                    const std::vector<int>& minimums);

class FittedHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit FittedHeader(QWidget* parent = nullptr);

  // The width a column has relative to the others.
  int columnWeight(int logical) const;
  // Sets a column's weight (a stored layout, the starting widths) and fits the columns
  // again; no columnResized.
  void setColumnWeight(int logical, int weight);
  // Fits the shown columns to the header's width while it is shown; before that each
  // column is as wide as its weight.
  void fitColumns();
  // Captions wrap onto up to `lines` lines; 1: one line.
  void setCaptionLines(int lines);
  // The lines the caption of a section shows at its width now (none for a picture).
  QStringList shownCaption(int logical) const;
  // The narrowest a column is fitted to.
  virtual int minimumColumnWidth(int logical) const;
  void setModel(QAbstractItemModel* model) override;

  QSize sizeHint() const override;

 signals:
  // The user resized the column; the columns beside it took up the difference.
  void columnResized(int logical);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
  // Where a section's caption is drawn inside the section's rectangle.
  virtual QRect captionRect(int logical, const QRect& section) const;

 protected:
  // Fits the columns once the current event is handled (several calls, one fit).
  void scheduleFit();
  // The width the widest cell text of a column needs in the view's font, margins
  // included, from a sample of at most 256 rows spread over the rows behind the view's
  // filter (filtering measures nothing again); remembered until those rows change.
  int widestText(int logical) const;
  // Whether a row of the rows behind the filter counts for widestText.
  virtual bool measuredRow(int) const { return true; }

 private:
  void onSectionResized(int logical, int oldSize, int newSize);
  void onSectionCountChanged(int oldCount, int newCount);
  // The caption's text and alignment as the style option gives them.
  QStyleOptionHeader captionOption(int logical) const;
  int captionHeight() const;
  void updateHeight();

  void rowsChanged();

  std::vector<int> weights_;  // by logical index
  mutable std::vector<int> widestTexts_;  // by logical index; -1: not measured yet
  QPointer<QAbstractItemModel> rows_;     // the rows behind the view's filter
  bool fitting_ = false;
  bool fitPending_ = false;
  mutable bool suppressCaption_ = false;
  int captionLines_ = 1;
  int height_ = 0;  // the height the captions asked for at the last fit
};

// The width a layout stores for a column of the header (its weight when the header fits
// its columns), and the width a layout gives it back.
int layoutWidth(const QHeaderView& header, int logical);
void setLayoutWidth(QHeaderView& header, int logical, int width);

}  // namespace tarvik::app
