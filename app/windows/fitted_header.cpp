/*
 * Fits a horizontal header's shown columns to the viewport width in proportion to per-column
 * weights, and measures cell texts so subclasses can size columns to their content.
 * fitColumnWidths splits the width with minimums and whole-pixel rounding, and resizeColumnWithin
 * with spread passes a user's drag on to the neighbouring columns. FittedHeader keeps weights_ by
 * logical index and refits on resize, show, section-count and model changes; scheduleFit merges
 * requests, and fitting_ keeps its own resizeSection calls from being taken as user drags.
 * Widest-text measurement ranks every row cheaply with CharacterWidths, keeps a few candidates,
 * measures only those exactly and caches the result per column until rows or font change. Captions
 * are painted by the header itself, wrapped over captionLines_ lines, and the header's height
 * follows them.
 */
#include "fitted_header.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarvik::app {

// Two phases: a repeated proportional split that pins columns at their minimum, then rounding to
// whole pixels by largest remainder.
std::vector<int> fitColumnWidths(const std::vector<int>& weights, const std::vector<int>& minimums, int available) {
  const std::size_t n = weights.size();
  std::vector<int> widths(n, 0);
  if (n == 0) return widths;
  // A missing minimum counts as 0 and a negative one is clamped to 0.
  const auto minimum = [&](std::size_t i) { return i < minimums.size() ? std::max(0, minimums[i]) : 0; };
  long long needed = 0;
  for (std::size_t i = 0; i < n; ++i) needed += minimum(i);
  // When the minimums alone fill the width, every column gets its minimum and the sum may exceed
  // `available`: minimums 50 and 50 with 80 available give 50 and 50.
  if (needed >= available) {
    for (std::size_t i = 0; i < n; ++i) widths[i] = minimum(i);
    return widths;
  }
  // Columns whose share would fall below their minimum get the minimum; the others share
  // what is left, until no share falls below its minimum.
  std::vector<char> atMinimum(n, 0);
  std::vector<double> share(n, 0.0);
  // Each pass that repeats pins at least one more column, so the loop ends after at most n passes.
  for (bool again = true; again;) {
    again = false;
    double weight = 0;
    long long left = available;
    for (std::size_t i = 0; i < n; ++i) {
      if (atMinimum[i]) left -= minimum(i);
      else weight += std::max(1, weights[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (atMinimum[i]) continue;
      // Example: weights 1 and 3, minimums 40 and 0, 100 available: shares 25 and 75; 25 is below
      // 40, so column 0 is pinned; the next pass gives column 1 the remaining 60, so the widths
      // are 40 and 60.
      share[i] = static_cast<double>(left) * std::max(1, weights[i]) / weight;
      if (share[i] < minimum(i)) {
        atMinimum[i] = 1;
        again = true;
      }
    }
  }
  // Whole pixels: each share rounded down, the pixels left over to the largest remainders.
  long long used = 0;
  std::vector<std::size_t> byRemainder;
  for (std::size_t i = 0; i < n; ++i) {
    // Truncation to int rounds each share down; the remainders are handed out below.
    widths[i] = atMinimum[i] ? minimum(i) : static_cast<int>(share[i]);
    used += widths[i];
    if (!atMinimum[i]) byRemainder.push_back(i);
  }
  // stable_sort keeps equal remainders in column order, so ties go to the leftmost column.
  std::stable_sort(byRemainder.begin(), byRemainder.end(), [&](std::size_t a, std::size_t b) {
    return share[a] - widths[a] > share[b] - widths[b];
  });
  // The index wraps with the modulo. Example: three equal shares of 100 are 33.33 each: floors 33,
  // 33, 33 use 99, and the one pixel left goes to the first column. The loop stops when no column
  // is unpinned.
  for (std::size_t k = 0; used < available && !byRemainder.empty(); k = (k + 1) % byRemainder.size()) {
    ++widths[byRemainder[k]];
    ++used;
  }
  return widths;
}

namespace {

// Gives the columns [from, to) `delta` pixels more (less when negative) in proportion to
// their widths, none below its minimum; returns what they could not take.
int spread(std::vector<int>& widths, std::size_t from, std::size_t to, int delta, const std::vector<int>& minimums) {
  // An empty range or no change hands the whole delta back.
  if (from >= to || delta == 0) return delta;
  std::vector<int> weights(widths.begin() + static_cast<std::ptrdiff_t>(from),
                           widths.begin() + static_cast<std::ptrdiff_t>(to));
  std::vector<int> mins(minimums.begin() + static_cast<std::ptrdiff_t>(from),
                        minimums.begin() + static_cast<std::ptrdiff_t>(to));
  // The current widths serve as weights, so each column gains or loses in proportion to its width.
  const int total = std::accumulate(weights.begin(), weights.end(), 0);
  const int least = std::accumulate(mins.begin(), mins.end(), 0);
  // The target never falls below the minimums' sum. Example: widths 100 and 100, minimums 80 and
  // 80, delta -60: target max(160, 140) = 160, widths 80 and 80, and -60 - (160 - 200) = -20 comes
  // back.
  const int target = std::max(least, total + delta);
  const std::vector<int> fitted = fitColumnWidths(weights, mins, target);
  std::copy(fitted.begin(), fitted.end(), widths.begin() + static_cast<std::ptrdiff_t>(from));
  return delta - (target - total);
}

}  // namespace

// Fills the table with the advance of every Latin-1 code point; other_ stands for every character
// above 255.
void CharacterWidths::reset(const QFontMetrics& metrics) {
  for (std::size_t c = 0; c < latin1_.size(); ++c)
    latin1_[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
  other_ = metrics.averageCharWidth();
}

int CharacterWidths::estimate(const QString& text) const {
  int pixels = 0;
  // Counts UTF-16 code units, so a surrogate pair counts the average width twice.
  for (const QChar c : text) pixels += c.unicode() < latin1_.size() ? latin1_[c.unicode()] : other_;
  return pixels;
}

int CharacterWidths::estimate(QLatin1StringView text) const {
  int pixels = 0;
  // The cast to unsigned char makes bytes above 127 index 128 to 255 instead of a negative
  // position.
  for (const char c : text) pixels += latin1_[static_cast<unsigned char>(c)];
  return pixels;
}

namespace {

// A cell text that is a number ("150000", "-0.25", "1,5").
bool isNumberText(const QString& text) {
  // At least one digit is required, so an empty text or a lone "-" is not a number; signs and
  // separators are accepted in any order and count.
  bool digit = false;
  for (const QChar c : text) {
    if (c.isDigit()) digit = true;
    else if (c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char('+'))
      return false;
  }
  return digit;
}

// About 12 characters: the least a column of words keeps of its widest text.
constexpr qsizetype kReadableCharacters = 12;

}  // namespace

void WidestTextCandidates::offer(int row, int estimate, const QString& text) {
  // When full, a text is taken only if its estimate is strictly larger than the smallest kept, so
  // on a tie the earlier row stays.
  if (kept_.size() == kKept && estimate <= smallest_) return;
  if (kept_.size() < kKept) {
    kept_.push_back({row, estimate, text});
  } else {
    // Full: the candidate with the smallest estimate makes room.
    auto least = std::min_element(kept_.begin(), kept_.end(),
                                  [](const Candidate& a, const Candidate& b) { return a.estimate < b.estimate; });
    *least = {row, estimate, text};
  }
  // smallest_ only matters once kKept texts are held; before that every offer is taken.
  if (kept_.size() == kKept)
    smallest_ = std::min_element(kept_.begin(), kept_.end(), [](const Candidate& a, const Candidate& b) {
                  return a.estimate < b.estimate;
                })->estimate;
}

bool WidestTextCandidates::holdsRow(int first, int last) const {
  // Both ends of the row range are inclusive.
  return std::any_of(kept_.begin(), kept_.end(), [&](const Candidate& c) { return c.row >= first && c.row <= last; });
}

std::vector<int> resizeColumnWithin(std::vector<int> widths, std::size_t index, int width,
                                    const std::vector<int>& minimums) {
  // An index out of range returns the widths unchanged.
  if (index >= widths.size()) return widths;
  // Minimums are padded with 0 for columns without one, and negatives are clamped, so spread can
  // index every column.
  std::vector<int> mins(widths.size(), 0);
  for (std::size_t i = 0; i < mins.size() && i < minimums.size(); ++i) mins[i] = std::max(0, minimums[i]);
  width = std::max(width, mins[index]);
  // The others give (or take) the difference: first the columns after it, then before it.
  int left = widths[index] - width;
  left = spread(widths, index + 1, widths.size(), left, mins);
  left = spread(widths, 0, index, left, mins);
  // A nonzero remainder comes back when the neighbours reached their minimums; adding it back
  // keeps the sum unchanged.
  widths[index] = width + left;  // what nobody could take stays with the column
  return widths;
}

FittedHeader::FittedHeader(QWidget* parent) : ColouredHeader(Qt::Horizontal, parent) {
  // Interactive lets the user drag section edges; those drags arrive in onSectionResized and
  // become the new weights.
  setSectionResizeMode(QHeaderView::Interactive);
  setHighlightSections(false);  // a selected row would draw every caption bold (and wider)
  connect(this, &QHeaderView::sectionResized, this, &FittedHeader::onSectionResized);
  connect(this, &QHeaderView::sectionCountChanged, this, &FittedHeader::onSectionCountChanged);
}

int FittedHeader::columnWeight(int logical) const {
  // An index out of range has weight 0.
  if (logical < 0 || logical >= static_cast<int>(weights_.size())) return 0;
  return weights_[static_cast<std::size_t>(logical)];
}

void FittedHeader::setColumnWeight(int logical, int weight) {
  // Non-positive weights and indexes out of range are ignored; an accepted weight refits at once
  // instead of through scheduleFit.
  if (logical < 0 || logical >= static_cast<int>(weights_.size()) || weight <= 0) return;
  weights_[static_cast<std::size_t>(logical)] = weight;
  fitColumns();
}

// The same for every column: the header's minimum section size. Subclasses may differ per column.
int FittedHeader::minimumColumnWidth(int) const { return minimumSectionSize(); }

void FittedHeader::setModel(QAbstractItemModel* newModel) {
  // Connections to the previous rows are dropped before the new model is set, so its signals no
  // longer reach this header.
  if (rows_) disconnect(rows_, nullptr, this, nullptr);
  QHeaderView::setModel(newModel);
  auto* proxy = qobject_cast<QAbstractProxyModel*>(newModel);
  // Only one level of proxy is unwrapped; texts are then read from the source rows, and
  // measuredRow decides which of them count.
  rows_ = proxy && proxy->sourceModel() ? proxy->sourceModel() : newModel;
  // Runs for a null model too, clearing the measurements and scheduling a fit.
  rowsChanged();
  if (!rows_) return;
  connect(rows_, &QAbstractItemModel::modelReset, this, &FittedHeader::rowsChanged);
  connect(rows_, &QAbstractItemModel::rowsInserted, this, &FittedHeader::rowsChanged);
  connect(rows_, &QAbstractItemModel::rowsRemoved, this, &FittedHeader::rowsChanged);
  // Edited cells are folded into the cache instead of clearing it as the other changes do.
  connect(rows_, &QAbstractItemModel::dataChanged, this, &FittedHeader::rowsEdited);
}

void FittedHeader::rowsChanged() {
  widestTexts_.clear();
  scheduleFit();
}

void FittedHeader::rowsEdited(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
  // An empty role list means every role changed.
  if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;  // no text changed
  // Nothing measured yet: the next request scans anyway.
  if (!from.isValid() || !to.isValid() || widestTexts_.empty()) return;
  bool changed = false;
  // Columns of the edited range are looked up directly in widestTexts_, which is kept by logical
  // index.
  for (int column = std::max(0, from.column()); column <= to.column(); ++column) {
    if (column >= static_cast<int>(widestTexts_.size())) break;
    WidestTexts& widest = widestTexts_[static_cast<std::size_t>(column)];
    // An unscanned column is measured in full when it is next asked for.
    if (!widest.scanned) continue;
    changed = true;
    // Forces exact measurement of the candidates on the next request.
    widest.pixels = -1;
    // A kept candidate's stored text and estimate are stale, and the widest may now be narrower,
    // so only a full scan gives the right candidates.
    if (widest.candidates.holdsRow(from.row(), to.row())) {
      // A text that may have been the widest changed: the column is measured anew.
      widest = WidestTexts{};
      continue;
    }
    // No candidate row changed, so the kept texts stay valid; the edited rows can only join them.
    for (int row = from.row(); row <= to.row(); ++row)
      if (measuredRow(row)) {
        const QString text = rows_->index(row, column).data(Qt::DisplayRole).toString();
        widest.candidates.offer(row, characterWidths_.estimate(text), text);
      }
  }
  if (changed) scheduleFit();
}

QFont FittedHeader::cellFont() const {
  // The view that owns the header; without a parent the header's own font.
  const QWidget* view = parentWidget() ? parentWidget() : this;
  return view->font();
}

// Fills the mutable cache lazily from const callers. Callers check that rows_ is set and `logical`
// is in range.
FittedHeader::WidestTexts& FittedHeader::widestTexts(int logical) const {
  const QFont font = cellFont();
  // A new font invalidates every column's measurements and the per-character table.
  if (!measuredFont_ || font != *measuredFont_) {
    widestTexts_.clear();
    measuredFont_ = font;
    characterWidths_.reset(QFontMetrics(font));
  }
  // A change in section count resets every entry, not just the new ones.
  if (widestTexts_.size() != static_cast<std::size_t>(count())) widestTexts_.assign(static_cast<std::size_t>(count()), {});
  WidestTexts& widest = widestTexts_[static_cast<std::size_t>(logical)];
  if (!widest.scanned) {
    widest = WidestTexts{};
    // The model may offer texts itself; if it is no CellTextRanking or declines the column, each
    // row's display text is read through data().
    const auto* ranking = dynamic_cast<const CellTextRanking*>(rows_.data());
    if (!ranking || !ranking->offerColumnTexts(
                        logical, characterWidths_, [this](int row) { return measuredRow(row); }, widest.candidates)) {
      const int rows = rows_->rowCount();
      for (int row = 0; row < rows; ++row)
        if (measuredRow(row)) {
          const QString text = rows_->index(row, logical).data(Qt::DisplayRole).toString();
          widest.candidates.offer(row, characterWidths_.estimate(text), text);
        }
    }
    widest.scanned = true;
  }
  // Exact measurement runs only over the kept candidates, at most kKept of them.
  if (widest.pixels < 0) {
    int pixels = 0;
    const QString* widestText = nullptr;
    int readable = 0;
    const QString ellipsis(QChar(0x2026));
    // The exact width rounded up: the view cuts a text whose exact width is wider than its
    // room by a fraction of a pixel.
    const QFontMetricsF exact(font);
    for (const WidestTextCandidates::Candidate& c : widest.candidates.candidates()) {
      // Rounded up: an exact advance of 57.3 counts as 58.
      const int width = static_cast<int>(std::ceil(exact.horizontalAdvance(c.text)));
      // The !widestText test makes the first candidate count even when its width is 0.
      if (width > pixels || !widestText) {
        pixels = width;
        widestText = &c.text;
      }
      // Its first characters and the ellipsis that says more follows.
      readable = std::max(readable, c.text.size() <= kReadableCharacters
                                        ? width
                                        : static_cast<int>(std::ceil(exact.horizontalAdvance(
                                              c.text.left(kReadableCharacters) + ellipsis))));
    }
    // A column whose candidates all measure 0 gets 0, not the margins alone.
    widest.pixels = pixels > 0 ? pixels + cellMarginPixels() : 0;
    // Capped at the widest text, so readable never exceeds pixels.
    widest.readable = pixels > 0 ? std::min(pixels, readable) + cellMarginPixels() : 0;
    // Whether the column counts as numeric is decided by its widest text alone.
    widest.number = widestText && isNumberText(*widestText);
  }
  return widest;
}

int FittedHeader::widestTextPixels(int logical) const {
  if (logical < 0 || logical >= count() || !rows_) return 0;
  return widestTexts(logical).pixels;
}

int FittedHeader::readableTextPixels(int logical) const {
  if (logical < 0 || logical >= count() || !rows_) return 0;
  const WidestTexts& widest = widestTexts(logical);
  // Numbers are never cut: they need their full width.
  if (widest.number) return widest.pixels;
  return widest.readable;
}

int FittedHeader::cellMarginPixels() const {
  // The cell's text margins on both sides as the style draws them, and the grid line.
  const QWidget* view = parentWidget() ? parentWidget() : this;
  // With a focus-frame margin of 2, the total is 2 * (2 + 1) + 2 = 8 pixels.
  return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
}

void FittedHeader::setCaptionLines(int lines) {
  // Values below 1 become 1.
  captionLines_ = std::max(1, lines);
  updateHeight();
}

void FittedHeader::onSectionCountChanged(int, int newCount) {
  const std::size_t old = weights_.size();
  // Shrinking drops the trailing weights; new columns take their current section size as weight.
  weights_.resize(static_cast<std::size_t>(std::max(0, newCount)));
  for (std::size_t i = old; i < weights_.size(); ++i) weights_[i] = sectionSize(static_cast<int>(i));
  scheduleFit();
}

void FittedHeader::scheduleFit() {
  // fitPending_ merges any number of calls before the zero-delay timer fires into one fit; the
  // timer is bound to this header, so it does not fire after the header is gone.
  if (fitPending_) return;
  fitPending_ = true;
  QTimer::singleShot(0, this, [this] {
    fitPending_ = false;
    fitColumns();
  });
}

void FittedHeader::fitColumns() {
  // fitting_ stops re-entry; a weights_ size that differs from count() means onSectionCountChanged
  // has not run yet, and it schedules a fit of its own.
  if (fitting_ || weights_.size() != static_cast<std::size_t>(count())) return;
  fitting_ = true;
  std::vector<int> shown;
  // Collected in visual order, so widths are handed out left to right as shown; hidden sections
  // take no width.
  for (int v = 0; v < count(); ++v) {
    const int logical = logicalIndex(v);
    if (!isSectionHidden(logical)) shown.push_back(logical);
  }
  std::vector<int> widths;
  // Hidden or zero-width: sections take their weights as pixel widths.
  if (isVisible() && viewport()->width() > 0) {
    std::vector<int> weights;
    std::vector<int> minimums;
    for (const int logical : shown) {
      weights.push_back(weights_[static_cast<std::size_t>(logical)]);
      minimums.push_back(minimumColumnWidth(logical));
    }
    widths = fitColumnWidths(weights, minimums, viewport()->width());
  } else {
    for (const int logical : shown) widths.push_back(weights_[static_cast<std::size_t>(logical)]);
  }
  bool changed = false;
  {
    // The view learns of the new widths once, below, instead of once per column (each of
    // which would repaint its cells again after the window's own repaint).
    const QSignalBlocker quiet(this);
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (sectionSize(shown[i]) != widths[i]) {
        resizeSection(shown[i], widths[i]);
        changed = true;
      }
  }
  fitting_ = false;
  if (changed) {
    // Sent by hand because the blocked signals did not reach the view.
    emit geometriesChanged();  // the view's scroll range
    viewport()->update();
    if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget())) view->viewport()->update();
  }
  // Wrapped captions depend on the new widths.
  updateHeight();
}

void FittedHeader::onSectionResized(int logical, int oldSize, int newSize) {
  // Resizes made by fitColumns or by this method set fitting_ and are ignored.
  if (fitting_ || logical < 0 || logical >= static_cast<int>(weights_.size())) return;
  // A size of 0 marks hiding or showing, which is no user drag.
  if (oldSize == 0 || newSize == 0) {
    // A column shown or hidden (the header is in the middle of it): fitted afterwards.
    scheduleFit();
    return;
  }
  if (isVisible() && viewport()->width() > 0) {
    // The user's width for the column; the columns beside it take up the difference.
    std::vector<int> shown;
    std::vector<int> widths;
    std::vector<int> minimums;
    std::size_t index = 0;
    for (int v = 0; v < count(); ++v) {
      const int l = logicalIndex(v);
      if (isSectionHidden(l)) continue;
      if (l == logical) index = shown.size();
      shown.push_back(l);
      // The dragged column takes its old size, so the sum reflects the layout before the drag.
      widths.push_back(l == logical ? oldSize : sectionSize(l));
      minimums.push_back(minimumColumnWidth(l));
    }
    // The columns fill the width (a fit may not have run yet): the difference is the
    // user's change only.
    const int filled = std::accumulate(widths.begin(), widths.end(), 0);
    // Example: with a 500-pixel viewport and widths summing to 480, they are first fitted to 500,
    // so only the drag changes the others.
    if (filled != viewport()->width()) widths = fitColumnWidths(widths, minimums, viewport()->width());
    widths = resizeColumnWithin(widths, index, newSize, minimums);
    fitting_ = true;
    // fitting_ keeps these resizeSection calls from re-entering; each shown column's weight
    // becomes its width, so the drag is kept in the weights.
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (sectionSize(shown[i]) != widths[i]) resizeSection(shown[i], widths[i]);
      weights_[static_cast<std::size_t>(shown[i])] = widths[i];
    }
    fitting_ = false;
    updateHeight();
  } else {
    // Unshown: only the dragged column's weight changes.
    weights_[static_cast<std::size_t>(logical)] = newSize;
  }
  // Sent in both cases, after the weights are updated.
  emit columnResized(logical);
}

void FittedHeader::resizeEvent(QResizeEvent* event) {
  QHeaderView::resizeEvent(event);
  // Only a change of width refits; a height change leaves the columns alone.
  if (event->size().width() != event->oldSize().width()) fitColumns();
}

void FittedHeader::showEvent(QShowEvent* event) {
  QHeaderView::showEvent(event);
  // Fits on show, since fitColumns uses weights only while the header is hidden.
  fitColumns();
}

QStyleOptionHeader FittedHeader::captionOption(int logical) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  // Goes through the override, so suppressCaption_ applies here too.
  initStyleOptionForIndex(&option, logical);
  return option;
}

QRect FittedHeader::captionRect(int, const QRect& section) const {
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  // The style's header margin on both sides and one pixel at top and bottom.
  return section.adjusted(margin, 1, -margin, -1);
}

QStringList FittedHeader::shownCaption(int logical) const {
  if (logical < 0 || logical >= count() || isSectionHidden(logical)) return {};
  const QString text = captionOption(logical).text;
  if (text.isEmpty()) return {};
  // Only the width of this rectangle affects the wrapping.
  const QRect rect = captionRect(logical, QRect(0, 0, sectionSize(logical), height()));
  return captionLines(text, fontMetrics(), rect.width(), captionLines_);
}

void FittedHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  ColouredHeader::initStyleOptionForIndex(option, logicalIndex);
  // Set only during paintSection, so the base class draws the section without its text.
  if (suppressCaption_) option->text.clear();
}

void FittedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // Read before suppressCaption_ is set, so the option still holds the caption text.
  const QStyleOptionHeader option = captionOption(logicalIndex);
  // The style draws the section and its picture; the caption comes after, in the
  // header's own font (a style sheet's section font would be measured in another).
  suppressCaption_ = true;
  QHeaderView::paintSection(painter, rect, logicalIndex);
  suppressCaption_ = false;
  if (option.text.isEmpty()) return;
  const QRect area = captionRect(logicalIndex, rect);
  const QFontMetrics metrics = fontMetrics();
  const QStringList lines = captionLines(option.text, metrics, area.width(), captionLines_);
  painter->save();
  // ReplaceClip keeps long lines inside this section instead of the painter's wider clip.
  painter->setClipRect(rect, Qt::ReplaceClip);
  painter->setFont(font());
  painter->setPen(palette().color(QPalette::ButtonText));
  const int step = metrics.lineSpacing();
  const int total = step * static_cast<int>(lines.size());
  // Centres the block of lines: a 40-pixel area with 2 lines of 15 starts 5 pixels down.
  int top = area.top() + (area.height() - total) / 2;
  // The caption keeps the model's horizontal alignment; each line is centred vertically in its own
  // row.
  const Qt::Alignment horizontal = option.textAlignment & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines) {
    painter->drawText(QRect(area.left(), top, area.width(), step), static_cast<int>(horizontal | Qt::AlignVCenter),
                      line);
    top += step;
  }
  painter->restore();
}

int FittedHeader::captionHeight() const {
  int lines = 1;
  if (captionLines_ > 1)
    for (int logical = 0; logical < count(); ++logical)
      lines = std::max(lines, static_cast<int>(shownCaption(logical).size()));
  // Height beyond the first line: 3 lines at a spacing of 16 give 32.
  return (lines - 1) * fontMetrics().lineSpacing();
}

QSize FittedHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // Single-line captions keep the base hint.
  if (captionLines_ > 1) size.setHeight(size.height() + height_);
  return size;
}

void FittedHeader::updateHeight() {
  // With one caption line the height never changes, so height_ stays 0.
  if (captionLines_ <= 1) return;
  const int height = captionHeight();
  // Unchanged height: no relayout is requested.
  if (height == height_) return;
  height_ = height;
  // The view makes room for the header's new height once the current layout pass is
  // over (it ignores a geometry change in the middle of its own).
  QMetaObject::invokeMethod(
      this,
      [this] {
        updateGeometry();
        emit geometriesChanged();
      },
      Qt::QueuedConnection);
}

int layoutWidth(const QHeaderView& header, int logical) {
  // A fitted header reports its weight, so a stored layout does not depend on the window's width.
  if (const auto* fitted = qobject_cast<const FittedHeader*>(&header)) return fitted->columnWeight(logical);
  return header.sectionSize(logical);
}

void setLayoutWidth(QHeaderView& header, int logical, int width) {
  // Non-positive widths are ignored for both kinds of header.
  if (width <= 0) return;
  if (auto* fitted = qobject_cast<FittedHeader*>(&header)) fitted->setColumnWeight(logical, width);
  else header.resizeSection(logical, width);
}

}  // namespace tarvik::app
