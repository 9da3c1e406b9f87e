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
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/texts/caption_wrap.h"
#include "coloured_header.h"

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

// The width of a text estimated as the sum of its characters' widths (no kerning; the
// average width for a character beyond Latin-1): cheap enough to rank every cell of a
// column, close enough to pick the few worth measuring.
class CharacterWidths {
 public:
  void reset(const QFontMetrics& metrics);
  int estimate(const QString& text) const;
  int estimate(QLatin1StringView text) const;

 private:
  std::array<int, 256> latin1_{};
  int other_ = 0;
};

// The texts of one column likeliest to be its widest: at most kKept of them, those with
// the largest estimate (the sum of their characters' widths), with their rows.
class WidestTextCandidates {
 public:
  static constexpr std::size_t kKept = 8;
  struct Candidate {
    int row = -1;
    int estimate = 0;
    QString text;
  };
  // Takes the text when its estimate is larger than the smallest kept (or fewer are kept).
  void offer(int row, int estimate, const QString& text);
  // Whether offer would take a text of this estimate (so the text is worth building).
  bool takes(int estimate) const { return kept_.size() < kKept || estimate > smallest_; }
  bool holdsRow(int first, int last) const;
  const std::vector<Candidate>& candidates() const { return kept_; }

 private:
  std::vector<Candidate> kept_;
  int smallest_ = 0;  // the smallest estimate kept, once kKept are kept
};

// A model that hands a column's cell texts to the ranking more cheaply than data() does
// cell by cell (reading its own rows, building only the texts that are kept).
class CellTextRanking {
 public:
  // Offers the display text (data() of Qt::DisplayRole) of `column` in every row that
  // `measured` takes, in row order, as candidates.offer(row, widths.estimate(text), text)
  // would; false when it does not do this for the column (then data() is asked).
  virtual bool offerColumnTexts(int column, const CharacterWidths& widths, const std::function<bool(int)>& measured,
                                WidestTextCandidates& candidates) const = 0;

 protected:
  ~CellTextRanking() = default;
};

class FittedHeader : public ColouredHeader {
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
  // The pixels the widest cell text of a column needs in the view's font, margins
  // included, over all rows behind the view's filter (filtering measures nothing again).
  // One pass over the rows keeps the few texts likeliest to be the widest (by the sum of
  // their characters' widths) and measures only those; remembered until the rows change
  // (a changed row is folded in without a new pass unless it held one of those texts).
  int widestTextPixels(int logical) const;
  // The narrowest a column of texts stays readable at: its widest text whole where that
  // is a number, else the first 12 characters of its widest texts and an ellipsis.
  int readableTextPixels(int logical) const;
  // Whether a row of the rows behind the filter counts for widestTextPixels.
  virtual bool measuredRow(int) const { return true; }

 private:
  void onSectionResized(int logical, int oldSize, int newSize);
  void onSectionCountChanged(int oldCount, int newCount);
  // The caption's text and alignment as the style option gives them.
  QStyleOptionHeader captionOption(int logical) const;
  int captionHeight() const;
  void updateHeight();

  void rowsChanged();
  void rowsEdited(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
  struct WidestTexts {
    bool scanned = false;  // the candidates hold every row
    WidestTextCandidates candidates;
    int pixels = -1;       // of the widest candidate, margins included; -1: not measured
    int readable = 0;      // of the candidates' first 12 characters and an ellipsis, margins included
    bool number = false;   // the widest candidate is a number
  };
  // The font cell texts are measured in (the view's); measurements in another are dropped.
  QFont cellFont() const;
  // What a cell adds to its text's width: the text margins and the grid line.
  int cellMarginPixels() const;
  WidestTexts& widestTexts(int logical) const;

  std::vector<int> weights_;  // by logical index
  mutable std::vector<WidestTexts> widestTexts_;  // by logical index
  mutable std::optional<QFont> measuredFont_;      // the font widestTexts_ were measured in
  mutable CharacterWidths characterWidths_;        // in measuredFont_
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
