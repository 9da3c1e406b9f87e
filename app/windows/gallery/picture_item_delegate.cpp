/*
 * Draws gallery items as a picture centred above a caption of up to captionLines_ lines, with a
 * rounded highlight for a selected or hovered item and a dotted frame for the focused one.
 * shownCaption and cellSize use the same wrapping settings (line count and hyphenation), so
 * captions are measured as they are painted. cellSize picks one cell size for all items from every
 * caption, and sizeHint returns the view's grid size when it has one, so each item fills its cell.
 */
#include "windows/gallery/picture_item_delegate.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace tarvik::app {
namespace {

// Padding around the picture, between picture and caption, below the caption, and on each side of
// the caption's width.
constexpr int kPad = 3;

}  // namespace

void drawCaption(QPainter& painter, const QRect& area, const ItemCaption& caption) {
  // Lines are spaced by the painter's font height and are not clipped to the area's height.
  const int lineHeight = painter.fontMetrics().height();
  QRect line(area.left(), area.top(), area.width(), lineHeight);
  for (const QString& text : caption.lines) {
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, text);
    line.translate(0, lineHeight);
  }
}

PictureItemDelegate::PictureItemDelegate(QSize pictureSize, int captionLines, QObject* parent)
    : QStyledItemDelegate(parent), pictureSize_(pictureSize), captionLines_(captionLines) {}

ItemCaption PictureItemDelegate::shownCaption(const QString& caption, const QFont& font, int width) const {
  // The cell width less the padding on both sides.
  return wrapCaption(caption, font, width - 2 * kPad, captionLines_, hyphenation_.get());
}

void PictureItemDelegate::setHyphenation(std::shared_ptr<const Hyphenator> hyphenation) {
  hyphenation_ = std::move(hyphenation);
  // An invalid index tells the view that every item's size may have changed.
  emit sizeHintChanged(QModelIndex());
}

QSize PictureItemDelegate::cellSize(const QListView& view, int leastWidth, int mostWidth) const {
  QStringList captions;
  if (const QAbstractItemModel* model = view.model())
    for (int row = 0; row < model->rowCount(); ++row) captions << model->index(row, 0).data().toString();
  const int needed = captionWidth(captions, view.font(), captionLines_, hyphenation_.get()) + 2 * kPad;
  // Example: captions needing 90 pixels and a 64-pixel picture (70 with padding) give 90, then
  // clamped between leastWidth and mostWidth.
  const int width = std::clamp(std::max(needed, pictureSize_.width() + 2 * kPad), leastWidth, mostWidth);
  // Height: padding, picture, padding, the caption lines, padding.
  return {width, kPad + pictureSize_.height() + kPad + captionLines_ * QFontMetrics(view.font()).height() + kPad};
}

QSize PictureItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Each item fills its cell, so that its caption has the cell's width.
  if (const auto* view = qobject_cast<const QListView*>(option.widget); view && view->gridSize().isValid())
    return view->gridSize();
  // Without a grid the cell is as wide as the padded picture.
  return {pictureSize_.width() + 2 * kPad,
          kPad + pictureSize_.height() + kPad + captionLines_ * option.fontMetrics.height() + kPad};
}

void PictureItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  // A one-pixel inset leaves a gap between neighbouring cells.
  const QRect cell = option.rect.adjusted(1, 1, -1, -1);
  if (option.state.testFlag(QStyle::State_Selected)) {
    painter->setPen(QColor(0xFF, 0x70, 0x00));
    painter->setBrush(QColor(0xFF, 0xBC, 0x79));
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it is drawn sharp.
    painter->drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  } else if (option.state.testFlag(QStyle::State_MouseOver)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xFF, 0xE6, 0xC4));
    painter->drawRoundedRect(cell, 3, 3);
  }
  const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) {
    // Centred across the cell, kPad below its top.
    const QRect picture(cell.left() + (cell.width() - pictureSize_.width()) / 2, cell.top() + kPad,
                        pictureSize_.width(), pictureSize_.height());
    icon.paint(painter, picture);
  }
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  const QRect captionArea(cell.left(), cell.top() + kPad + pictureSize_.height() + kPad, cell.width(),
                          cell.bottom() - cell.top());
  drawCaption(*painter, captionArea, shownCaption(index.data(Qt::DisplayRole).toString(), option.font,
                                                  option.rect.width()));
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    painter->setPen(QPen(QColor(0xFF, 0x70, 0x00), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // Inset further so the dotted frame stays inside the highlight's outline.
    painter->drawRect(cell.adjusted(1, 1, -2, -2));
  }
  painter->restore();
}

}  // namespace tarvik::app
