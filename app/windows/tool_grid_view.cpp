#include "tool_grid_view.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPolygonF>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>
#include <cstdio>

#include "core/pictures/pictures.h"
#include "core/tools/tool_table.h"
#include "core/texts/ui_kinds.h"
#include "tool_grid_columns.h"
#include "tool_grid_model.h"
#include "tool_grid_sizing.h"

namespace tarvik::app {

ToolGridHeader::ToolGridHeader(QWidget* parent) : FittedHeader(parent) {
  setSectionsMovable(true);
  setSectionsClickable(true);
  setTextElideMode(Qt::ElideRight);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

namespace {
constexpr int kFilterButtonWidth = 14;
}  // namespace

void ToolGridHeader::setFilterButtons(std::function<bool(int)> shown, std::function<bool(int)> active) {
  shown_ = std::move(shown);
  active_ = std::move(active);
  viewport()->update();
}

QRect ToolGridHeader::filterButtonRect(int logical) const {
  if (!filterButtonShown(logical) || isSectionHidden(logical)) return {};
  const int left = sectionViewportPosition(logical);
  const int size = sectionSize(logical);
  if (size < kFilterButtonWidth + 4) return {};
  return QRect(left + size - kFilterButtonWidth - 2, 0, kFilterButtonWidth, height());
}

void ToolGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  FittedHeader::paintSection(painter, rect, logicalIndex);
  if (!filterButtonShown(logicalIndex) || rect.width() < kFilterButtonWidth + 4) return;
  // A small arrow at the section's right edge; orange while the column filters.
  const QRect button(rect.right() - kFilterButtonWidth - 1, rect.top(), kFilterButtonWidth, rect.height());
  const bool active = active_ && active_(logicalIndex);
  painter->save();
  // The style's header drawing (with a style sheet) can leave an empty clip behind.
  painter->setClipRect(rect, Qt::ReplaceClip);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(active ? QColor(0xFF, 0x70, 0x00) : QColor(0x59, 0x59, 0x59));
  const QPointF c = QRectF(button).center();
  painter->drawPolygon(QPolygonF{{c.x() - 4, c.y() - 2}, {c.x() + 4, c.y() - 2}, {c.x(), c.y() + 3}});
  painter->restore();
}

void ToolGridHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int logical = logicalIndexAt(event->position().toPoint());
    const QRect button = filterButtonRect(logical);
    if (logical >= 0 && button.contains(event->position().toPoint())) {
      // The list opens just under the header.
      emit filterButtonClicked(logical, viewport()->mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
      event->accept();
      return;
    }
  }
  QHeaderView::mousePressEvent(event);
}

int ToolGridHeader::contentsWidth(int logical) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  initStyleOptionForIndex(&option, logical);
  return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this).width();
}

QRect ToolGridHeader::captionRect(int logical, const QRect& section) const {
  QRect rect = FittedHeader::captionRect(logical, section);
  if (filterButtonShown(logical)) rect.setRight(std::max(rect.left(), section.right() - kFilterButtonWidth - 2));
  return rect;
}

int ToolGridHeader::minimumColumnWidth(int logical) const {
  int minimum = FittedHeader::minimumColumnWidth(logical);
  if (!model()) return minimum;
  const QString field = model()->headerData(logical, Qt::Horizontal, ui::ColumnNameRole).toString();
  const GridColumnDef* column = gridColumnForField(toolFieldIndex(field));
  if (column && (column->display == ColumnDisplay::UsedMark || column->display == ColumnDisplay::ToolType ||
                 column->display == ColumnDisplay::EdgeType))
    minimum = std::max(minimum, kGridPictureSize.width() + 6);
  // Numbers and article numbers whole; names at least about 12 characters of their widest.
  if (column && column->display == ColumnDisplay::Text) minimum = std::max(minimum, widestTextPixels(logical));
  if (column && column->display == ColumnDisplay::Label) minimum = std::max(minimum, readableTextPixels(logical));
  return minimum;
}

void ToolGridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  FittedHeader::initStyleOptionForIndex(option, logicalIndex);
  // The caption keeps clear of the filter button at the section's right edge.
  if (filterButtonShown(logicalIndex)) option->textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  if (!model()) return;
  const QString field = model()->headerData(logicalIndex, Qt::Horizontal, ui::ColumnNameRole).toString();
  const GridColumnDef* column = gridColumnForField(toolFieldIndex(field));
  if (!column) return;
  if (!column->captionDrawn) option->text.clear();
  if (column->headerImage) {
    // The picture instead of the caption; without a picture the caption stays.
    auto found = headerPictures_.find(field);
    if (found == headerPictures_.end()) found = headerPictures_.insert(field, pictureIcon(headerPictureFile(field)));
    const QIcon& picture = *found;
    if (!picture.isNull()) {
      option->icon = picture;
      option->iconAlignment = Qt::AlignCenter;
      option->text.clear();
    }
  }
}

void ToolGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant decoration = index.data(Qt::DecorationRole);
  if (decoration.typeId() != QMetaType::QPixmap || !index.data(Qt::DisplayRole).toString().isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The background (selection, alternating colour) as usual, then the picture centred.
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  item.features &= ~QStyleOptionViewItem::HasDecoration;
  item.icon = QIcon();
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  const QPixmap picture = decoration.value<QPixmap>();
  const QRect target =
      QStyle::alignedRect(item.direction, Qt::AlignCenter, picture.deviceIndependentSize().toSize(), item.rect);
  painter->drawPixmap(target, picture);
}

ToolGridView::ToolGridView(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new ToolGridHeader(this));
  setItemDelegate(new ToolGridDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  // The white background comes from the palette, not from the style sheet: a style-sheet
  // background leaves the viewport transparent, and a transparent viewport is painted
  // again, every cell of it, whenever the window around it repaints (each resize). The
  // palette's window and button colours are the ones the style sheet's background set,
  // so the grid lines and the frame keep their look.
  QPalette colours = palette();
  for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
    colours.setColor(role, Qt::white);
  setPalette(colours);
  setStyleSheet(QStringLiteral(
      "QTableView{alternate-background-color:#FFF2EC;color:black;"
      "font-family:'Segoe UI';font-size:13px;selection-background-color:#FF9C4A;"
      "selection-color:white;}"));
  // Room for the frame the grid with the keyboard focus shows (event()), the same without
  // the focus, so that nothing moves when it comes.
  setContentsMargins(1, 1, 1, 1);
  applyToolGridRowHeight(*this, kGridPictureSize);
}

bool ToolGridView::event(QEvent* event) {
  const bool handled = QTableView::event(event);
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      update();  // the focus frame comes or goes
      break;
    case QEvent::Paint:
      // The focus frame: drawn over the grid's own frame rather than by a border in the
      // style sheet, which would make the style draw every cell of the grid the slow way
      // (a resize of the window took half as long again).
      if (hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(QColor(0xFF, 0x70, 0x00), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
      }
      break;
    default:
      break;
  }
  return handled;
}

void ToolGridView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // The style sheet's font arrives when the view is polished; the rows follow it.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    applyToolGridRowHeight(*this, kGridPictureSize);
}

void ToolGridView::setEmptyText(const QString& text) {
  emptyText_ = text;
  viewport()->update();
}

void ToolGridView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (emptyText_.isEmpty() || (model() && model()->rowCount() > 0)) return;
  QPainter painter(viewport());
  painter.setPen(Qt::gray);
  painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop, emptyText_);
}

QPixmap ToolGridView::dragCursor() {
  // The toolkit puts a drag cursor's hotspot at its picture's centre: the picture is drawn
  // in the lower right quarter of one twice its size, its arrow's tip on that centre, so
  // that the drop lands where the tip points.
  const QSize size(32, 32);
  const QPoint tip(1, 1);  // of the arrow in the 32 x 32 picture
  const QPixmap arrow = picture(NamedPicture::MultiDrag, size);
  if (arrow.isNull()) return arrow;
  QPixmap cursor(2 * size);
  cursor.fill(Qt::transparent);
  QPainter painter(&cursor);
  painter.drawPixmap(QPoint(size.width(), size.height()) - tip, arrow);
  return cursor;
}

void ToolGridView::startDrag(Qt::DropActions supportedActions) {
  QModelIndexList rows;
  for (const QModelIndex& index : selectedIndexes())
    if (index.flags() & Qt::ItemIsDragEnabled) rows << index;
  if (rows.isEmpty() || !model()) return;
  QMimeData* data = model()->mimeData(rows);
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const QPixmap cursor = dragCursor();
  if (!cursor.isNull())
    for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) drag->setDragCursor(cursor, action);
  // The drop asks the add-in to copy; nothing is removed from this grid.
  drag->exec(supportedActions, Qt::CopyAction);
}

}  // namespace tarvik::app
