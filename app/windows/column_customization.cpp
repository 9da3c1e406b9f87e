/*
 * Reads a header's columns into entries and writes entries back into it. It also builds the popup
 * list and the corner button that opens it. The button creates a new list at each opening and
 * closes any earlier one; the list fills its rows from customizationColumns. Each check or drag
 * calls apply, which rebuilds the entries from the rows, passes them to applyCustomization and
 * calls the change callback only when the listed columns really differ afterwards.
 */
#include "column_customization.h"

#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvik::app {

// Walks visual positions, so entries come in on-screen order; a header without a model yields no
// entries, and a null `listed` accepts every column.
std::vector<CustomColumn> customizationColumns(const QHeaderView& header, const std::function<bool(int)>& listed) {
  std::vector<CustomColumn> columns;
  const QAbstractItemModel* model = header.model();
  if (!model) return columns;
  for (int visual = 0; visual < header.count(); ++visual) {
    const int logical = header.logicalIndex(visual);
    if (logical < 0 || (listed && !listed(logical))) continue;
    columns.push_back({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(),
                       !header.isSectionHidden(logical)});
  }
  return columns;
}

// For example, with logical order [0,1,2,3] and entries [3,1], the listed columns sit at places 1
// and 3. The order becomes [0,3,2,1], and columns 0 and 2 keep their places.
void applyCustomization(QHeaderView& header, const std::vector<CustomColumn>& columns) {
  const int count = header.count();
  std::vector<int> order;  // logical indices, left to right, as they are now
  for (int v = 0; v < count; ++v) order.push_back(header.logicalIndex(v));
  // The listed columns' places, taken in the new order; the other columns stay.
  std::vector<int> listed;
  // Entries with a logical index outside the header are ignored, both for order and for
  // visibility.
  for (const CustomColumn& c : columns)
    if (c.logical >= 0 && c.logical < count) listed.push_back(c.logical);
  std::vector<int> places;
  for (int v = 0; v < count; ++v)
    if (std::find(listed.begin(), listed.end(), order[static_cast<std::size_t>(v)]) != listed.end())
      places.push_back(v);
  for (std::size_t i = 0; i < places.size() && i < listed.size(); ++i)
    order[static_cast<std::size_t>(places[i])] = listed[i];
  // Left to right: a move only shifts the columns right of its target.
  for (int v = 0; v < count; ++v) {
    // Looked up anew at each step, since earlier moves change visual positions.
    const int from = header.visualIndex(order[static_cast<std::size_t>(v)]);
    if (from != v) header.moveSection(from, v);
  }
  // Visibility is applied after all moves; hidden columns keep their place in the order.
  for (const CustomColumn& c : columns)
    if (c.logical >= 0 && c.logical < count) header.setSectionHidden(c.logical, !c.shown);
}

// As a popup, the frame closes when the user clicks outside it.
ColumnCustomizationList::ColumnCustomizationList(QTableView& view, std::function<bool(int)> listed,
                                                 std::function<void()> changed, QWidget* parent)
    : QFrame(parent, Qt::Popup), view_(view), listed_(std::move(listed)), changed_(std::move(changed)) {
  // Deleted once closed, which turns the button's QPointer null.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  list_ = new QListWidget(this);
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(list_);
  filling_ = true;
  for (const CustomColumn& c : customizationColumns(*view_.horizontalHeader(), listed_)) {
    auto* item = new QListWidgetItem(c.caption, list_);
    // The logical index travels with the row through drags and is read back by apply.
    item->setData(Qt::UserRole, c.logical);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    item->setCheckState(c.shown ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
  connect(list_, &QListWidget::itemChanged, this, [this] { apply(); });
  // A drag within the list moves its rows (the model removes and inserts them).
  connect(list_->model(), &QAbstractItemModel::rowsMoved, this, [this] { apply(); });
  // A drop can arrive as an inserted row, not a move; apply skips such rows until their data is
  // set.
  connect(list_->model(), &QAbstractItemModel::rowsInserted, this, [this] { apply(); });
  const int rows = list_->count();
  // At least 180 px wide. The height is the row count (at least one) times the row height (at
  // least 18), plus 8, capped at 480. Ten rows of 20 px give 208.
  resize(std::max(180, list_->sizeHintForColumn(0) + 40),
         std::min(480, std::max(1, rows) * std::max(18, list_->sizeHintForRow(0)) + 8));
}

void ColumnCustomizationList::apply() {
  if (filling_) return;
  std::vector<CustomColumn> columns;
  for (int i = 0; i < list_->count(); ++i) {
    const QListWidgetItem* item = list_->item(i);
    bool ok = false;
    const int logical = item->data(Qt::UserRole).toInt(&ok);
    if (!ok) continue;  // a drop's row before its data arrived
    columns.push_back({logical, item->text(), item->checkState() == Qt::Checked});
  }
  // The snapshot before applying lets changed_ run only on a real difference, not on a drag that
  // restores the same order.
  const auto before = customizationColumns(*view_.horizontalHeader(), listed_);
  applyCustomization(*view_.horizontalHeader(), columns);
  if (changed_ && customizationColumns(*view_.horizontalHeader(), listed_) != before) changed_();
}

ColumnCustomizationButton::ColumnCustomizationButton(QTableView& view, std::function<bool(int)> listed,
                                                     std::function<void()> changed)
    : QToolButton(&view), view_(view), listed_(std::move(listed)), changed_(std::move(changed)) {
  setAutoRaise(true);
  setText(QStringLiteral("☰"));
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QToolButton::clicked, this, [this] { openList(); });
  // The view and both headers are watched, since a resize, show or relayout of any of them moves
  // the corner.
  view_.installEventFilter(this);
  view_.horizontalHeader()->installEventFilter(this);
  view_.verticalHeader()->installEventFilter(this);
  place();
  raise();
}

ColumnCustomizationList* ColumnCustomizationButton::openList(const QPoint* at) {
  // Only one list is open at a time; the old one is closed, and so deleted, first.
  if (list_) list_->close();
  list_ = new ColumnCustomizationList(view_, listed_, changed_, this);
  // Without a point, the list opens under the button's bottom-left corner.
  list_->move(at ? *at : mapToGlobal(QPoint(0, height())));
  list_->show();
  return list_;
}

bool ColumnCustomizationButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
    place();
  return QToolButton::eventFilter(watched, event);
}

void ColumnCustomizationButton::place() {
  // Over the corner where the row indicators meet the column headers.
  const int frame = view_.frameWidth();
  const int w = view_.verticalHeader()->isVisible() ? view_.verticalHeader()->width() : 0;
  const int h = view_.horizontalHeader()->height();
  // At least 16×16 even when a header is hidden or empty. With the vertical header hidden, a
  // header 24 high and a 1 px frame, the result is (1,1,16,24).
  setGeometry(frame, frame, std::max(w, 16), std::max(h, 16));
  // Raised on every placement so the headers do not cover it.
  raise();
}

}  // namespace tarvik::app
