/*
 * Builds and places a column's filter popup. fill turns the column's values into a
 * ColumnFilterEntries model: three fixed entries followed by the values, or one empty entry when
 * there are none. It marks the filter in force and sizes the popup from the longest texts and up
 * to twenty rows. popUp positions the popup with popupGeometry. A click or activation goes to
 * choose, which sets or clears that column's filter and closes the popup. The popup and its view
 * persist between openings; only the model is replaced at each fill.
 */
#include "column_filter.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/data/data_module.h"
#include "tool_grid_model.h"

namespace tarvik::app {
namespace {

// Rows visible before the list scrolls.
constexpr int kShownRows = 20;
// Only this many longest texts are measured for the width.
constexpr std::size_t kMeasuredTexts = 32;

}  // namespace

// Example: screen (0,0,1920,1040), size 300×400, below (1800,900), aboveBottom 880. x clamps to
// 1620 and room below is 140, too little; room above is 880, so the top is at 480.
QRect popupGeometry(const QSize& size, const QPoint& below, int aboveBottom, const QRect& screen) {
  const int width = std::min(size.width(), screen.width());
  const int x = std::clamp(below.x(), screen.left(), screen.left() + screen.width() - width);
  const int roomBelow = screen.top() + screen.height() - std::max(below.y(), screen.top());
  const int roomAbove = std::min(aboveBottom, screen.top() + screen.height()) - screen.top();
  if (size.height() <= roomBelow) return {QPoint(x, std::max(below.y(), screen.top())), QSize(width, size.height())};
  if (size.height() <= roomAbove) return {QPoint(x, aboveBottom - size.height()), QSize(width, size.height())};
  // Neither side has room: the popup starts at the screen's top, no taller than the screen.
  if (roomBelow <= 0 && roomAbove <= 0) return {QPoint(x, screen.top()), QSize(width, std::min(size.height(), screen.height()))};
  // Ties go below; the popup is cut to the room of the chosen side.
  if (roomBelow >= roomAbove) return {QPoint(x, std::max(below.y(), screen.top())), QSize(width, roomBelow)};
  return {QPoint(x, screen.top()), QSize(width, roomAbove)};
}

ColumnFilterEntries::ColumnFilterEntries(std::vector<QString> texts, std::vector<int> kinds, int current,
                                         QObject* parent)
    : QAbstractListModel(parent), texts_(std::move(texts)), kinds_(std::move(kinds)), current_(current) {}

int ColumnFilterEntries::rowCount(const QModelIndex& parent) const {
  // A flat list: no index has children.
  return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant ColumnFilterEntries::data(const QModelIndex& index, int role) const {
  // Rows outside the texts yield no data rather than reading past the vector.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return text(index.row());
  // Only the current row is bold; with current -1 no row is.
  if (role == Qt::FontRole && index.row() == current_) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  return {};
}

Qt::ItemFlags ColumnFilterEntries::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The "empty" entry can be seen but not selected, so it shows no highlight.
  return kind(index.row()) == kEmpty ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Sorts pointers, not strings, so only the chosen texts are copied. It orders by character count,
// with ties in no fixed order, and `count` is clamped to the number of texts.
std::vector<QString> ColumnFilterEntries::longestTexts(std::size_t count) const {
  std::vector<const QString*> all;
  all.reserve(texts_.size());
  for (const QString& t : texts_) all.push_back(&t);
  count = std::min(count, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                    [](const QString* a, const QString* b) { return a->size() > b->size(); });
  std::vector<QString> longest;
  for (std::size_t i = 0; i < count; ++i) longest.push_back(*all[i]);
  return longest;
}

ColumnFilterList::ColumnFilterList(ToolGridFilter& filter, QWidget* parent)
    : QFrame(parent, Qt::Popup), filter_(filter) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  list_ = new QListView(this);
  list_->setUniformItemSizes(true);  // one row height: no row is measured
  layout->addWidget(list_);
  // Both a click and a keyboard or double-click activation choose the entry.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
  connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
}

void ColumnFilterList::fill(const ToolTableModel& model, int column, const GridStrings& texts) {
  // Kept for choose, which filters this column.
  column_ = column;
  const std::optional<ColumnFilter>& active = filter_.columnFilter(column);
  std::vector<QString> values = columnFilterValues(model, column);
  std::vector<int> kinds;
  int current = -1;
  // No values: a single kEmpty entry, and current stays -1, so nothing is bold or selected.
  if (values.empty()) {
    values.push_back(texts.filterEmpty);
    kinds.push_back(ColumnFilterEntries::kEmpty);
  } else {
    // The fixed entries occupy rows 0 to 2; a value filter's row is found among the values below.
    // For example, with values ["a","b"] and an active filter on "b", current is 4.
    if (!active) current = 0;
    else if (active->kind == ColumnFilter::Kind::Blanks) current = 1;
    else if (active->kind == ColumnFilter::Kind::NonBlanks) current = 2;
    std::vector<QString> all{texts.filterAll, texts.filterBlanks, texts.filterNonBlanks};
    kinds = {ColumnFilterEntries::kAll, ColumnFilterEntries::kBlanks, ColumnFilterEntries::kNonBlanks};
    all.reserve(values.size() + 3);
    // Every value row gets kind kValue, so kinds and texts have the same length.
    kinds.resize(values.size() + 3, ColumnFilterEntries::kValue);
    for (QString& v : values) {
      if (active && active->kind == ColumnFilter::Kind::Value && active->value == v)
        current = static_cast<int>(all.size());
      all.push_back(std::move(v));
    }
    values = std::move(all);
  }
  // The new model is installed before the old one is deleted, so the view never holds a deleted
  // model.
  ColumnFilterEntries* previous = entries_;
  entries_ = new ColumnFilterEntries(std::move(values), std::move(kinds), current, this);
  list_->setModel(entries_);
  delete previous;
  if (current >= 0) {
    list_->setCurrentIndex(entries_->index(current));
    list_->scrollTo(entries_->index(current));
  } else {
    list_->scrollToTop();
  }

  // As wide as the widest of the longest texts, as high as up to 20 rows.
  const QFontMetrics metrics = list_->fontMetrics();
  int width = 0;
  // Measuring only the longest texts keeps a column of tens of thousands of values cheap; the most
  // characters usually means the widest text.
  for (const QString& t : entries_->longestTexts(kMeasuredTexts)) width = std::max(width, metrics.horizontalAdvance(t));
  const int rows = std::min(count(), kShownRows);
  const int rowHeight = std::max(18, list_->sizeHintForRow(0));
  // At least 160 px wide. For example, a 200 px text gives 240, and 5 entries of 18 px give 98.
  resize(std::max(160, width + 40), std::max(1, rows) * rowHeight + 8);
}

void ColumnFilterList::setEntryFont(const QFont& font) {
  // Uses the pixel size when the font has one, else the point size, for example "9pt".
  const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                            : QStringLiteral("%1pt").arg(font.pointSizeF());
  setStyleSheet(QStringLiteral("QListView{font-family:'%1';font-size:%2;}").arg(font.family(), size));
  // Polishes now so the view's font follows the new sheet before the next measuring.
  list_->ensurePolished();
}

void ColumnFilterList::popUp(const QPoint& below, int aboveBottom) {
  // Screen at the point, else the popup's own, else the primary. Without any screen the popup goes
  // at `below` unchanged.
  const QScreen* screen = QGuiApplication::screenAt(below);
  if (!screen) screen = this->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect place = screen ? popupGeometry(size(), below, aboveBottom, screen->availableGeometry())
                             : QRect(below, size());
  setGeometry(place);
  show();
}

// Zero before the first fill.
int ColumnFilterList::count() const { return entries_ ? entries_->rowCount() : 0; }

QString ColumnFilterList::entryText(int row) const {
  return row >= 0 && row < count() ? entries_->text(row) : QString();
}

void ColumnFilterList::choose(int row) {
  // Rows out of range are ignored without closing.
  if (row < 0 || row >= count()) return;
  switch (entries_->kind(row)) {
    // The "empty" entry neither filters nor closes the list.
    case ColumnFilterEntries::kEmpty: return;
    case ColumnFilterEntries::kAll: filter_.setColumnFilter(column_, std::nullopt); break;
    case ColumnFilterEntries::kBlanks: filter_.setColumnFilter(column_, ColumnFilter{ColumnFilter::Kind::Blanks, {}}); break;
    case ColumnFilterEntries::kNonBlanks:
      filter_.setColumnFilter(column_, ColumnFilter{ColumnFilter::Kind::NonBlanks, {}});
      break;
    // A value row filters on its own text.
    default: filter_.setColumnFilter(column_, ColumnFilter{ColumnFilter::Kind::Value, entries_->text(row)}); break;
  }
  close();
}

}  // namespace tarvik::app
