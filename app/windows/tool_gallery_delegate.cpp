#include "tool_gallery_delegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/tool_pictures.h"
#include "tool_grid_model.h"

namespace tarvik::app {
namespace {

constexpr int kPad = 3;

}  // namespace

int ToolGalleryDelegate::cellHeight(const QFontMetrics& font) {
  return kPad + kToolTypeImageSize.height() + kPad + font.height() + kPad;
}

QString ToolGalleryDelegate::shownCaption(const QString& caption, const QFontMetrics& font, int width) {
  return font.elidedText(caption, Qt::ElideRight, width - 2 * kPad);
}

void ToolGalleryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QRect cell = option.rect.adjusted(1, 1, -1, -1);
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  const bool hot = option.state.testFlag(QStyle::State_MouseOver);
  if (checked) {
    painter->setPen(QColor(0xFF, 0x70, 0x00));
    painter->setBrush(QColor(0xFF, 0xBC, 0x79));
    painter->drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  } else if (hot) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xFF, 0xE6, 0xC4));
    painter->drawRoundedRect(cell, 3, 3);
  }
  const QPixmap picture = toolTypeImage(index.data(ImageIndexRole).toInt());
  if (!picture.isNull()) {
    const QSize s = kToolTypeImageSize;
    painter->drawPixmap(cell.left() + (cell.width() - s.width()) / 2, cell.top() + kPad, picture);
  }
  const QRect textRect(cell.left(), cell.top() + kPad + kToolTypeImageSize.height() + kPad, cell.width(),
                       option.fontMetrics.height());
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter,
                    shownCaption(index.data(Qt::DisplayRole).toString(), option.fontMetrics, cell.width()));
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    painter->setPen(QPen(QColor(0xFF, 0x70, 0x00), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(cell.adjusted(1, 1, -2, -2));
  }
  painter->restore();
}

QSize ToolGalleryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {kToolTypeImageSize.width() + 2 * kPad, cellHeight(option.fontMetrics)};
}

bool ToolGalleryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
  bool toggle = false;
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    return true;  // a double click is two clicks, not an edit
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    toggle = key == Qt::Key_Space || key == Qt::Key_Select;
  }
  if (!toggle) return false;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace tarvik::app
