/*
 * Draws and sizes the items of the tool-type gallery and toggles their check state. Cell width
 * comes from setCellWidth, and sizeHint adds the height of the wrapped caption, computed through
 * cachedCaption. leastCellWidthFor remembers the widest caption width for its inputs. Captions
 * wrapped per text and width are kept in captions_. Both caches depend on the font key, and
 * setHyphenation empties them, because a new hyphenation changes how captions break.
 */
#include "tool_gallery_delegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "core/pictures/tool_pictures.h"
#include "tool_grid_model.h"

namespace tarvik::app {
namespace {

constexpr int kPad = 3;
constexpr int kCaptionPixelSize = 11;

}  // namespace

// Every caption is measured and drawn in this font, so widths and wraps match what paint draws.
QFont ToolGalleryDelegate::captionFont(const QFont& panelFont) {
  QFont font = panelFont;
  font.setPixelSize(kCaptionPixelSize);
  return font;
}

// The cell must hold the widest caption and the picture, plus kPad on each side.
int ToolGalleryDelegate::leastCellWidth(const QStringList& captions, const QFont& panelFont) const {
  return std::max(captionWidth(captions, captionFont(panelFont), kCaptionLines, hyphenation_.get()),
                  kToolTypeImageSize.width()) +
         2 * kPad;
}

ItemCaption ToolGalleryDelegate::shownCaption(const QString& caption, const QFont& panelFont, int width) const {
  return wrapCaption(caption, captionFont(panelFont), width - 2 * kPad, kCaptionLines, hyphenation_.get());
}

// The same pointer is ignored, so repeated calls do not throw away the caches or force a new
// layout.
void ToolGalleryDelegate::setHyphenation(std::shared_ptr<const Hyphenator> hyphenation) {
  if (hyphenation == hyphenation_) return;
  hyphenation_ = std::move(hyphenation);
  least_ = 0;
  captions_.clear();
  emit sizeHintChanged(QModelIndex());
}

int ToolGalleryDelegate::leastCellWidthFor(const QStringList& captions, const QFont& panelFont) const {
  const QString font = panelFont.key();
  // least_ of 0 marks "not computed yet"; a change of captions or font key computes it again.
  if (least_ <= 0 || captions != leastCaptions_ || font != leastFont_) {
    least_ = leastCellWidth(captions, panelFont);
    leastCaptions_ = captions;
    leastFont_ = font;
  }
  return least_;
}

const ItemCaption& ToolGalleryDelegate::cachedCaption(const QString& caption, const QFont& panelFont, int width) const {
  const QString font = panelFont.key();
  // The cache is emptied on a font change and once it holds over 4096 entries, which bounds its
  // size as widths change during resizing.
  if (font != captionsFont_ || captions_.size() > 4096) {
    captions_.clear();
    captionsFont_ = font;
  }
  const QPair<QString, int> key(caption, width);
  auto found = captions_.find(key);
  // The key pairs the text with the full cell width, so sizeHint and paint share the entry for the
  // same width.
  if (found == captions_.end()) found = captions_.insert(key, shownCaption(caption, panelFont, width));
  return *found;
}

void ToolGalleryDelegate::setCellWidth(int width) {
  if (width == cellWidth_) return;
  cellWidth_ = width;
  emit sizeHintChanged(QModelIndex());  // the view lays its items out again
}

void ToolGalleryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  // Inset by one pixel on each side to leave a gap between neighbouring cells.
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
  // A null pixmap, as for an unknown image index, is skipped and leaves only the caption.
  const QPixmap picture = toolTypeImage(index.data(ImageIndexRole).toInt());
  if (!picture.isNull()) {
    const QSize s = kToolTypeImageSize;
    painter->drawPixmap(cell.left() + (cell.width() - s.width()) / 2, cell.top() + kPad, picture);
  }
  // The caption starts below the picture, with kPad above and below the picture, matching the
  // layout sizeHint measures.
  const QRect textRect(cell.left(), cell.top() + kPad + kToolTypeImageSize.height() + kPad, cell.width(),
                       cell.height());
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(captionFont(option.font));
  drawCaption(*painter, textRect, cachedCaption(index.data(Qt::DisplayRole).toString(), option.font, option.rect.width()));
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    painter->setPen(QPen(QColor(0xFF, 0x70, 0x00), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(cell.adjusted(1, 1, -2, -2));
  }
  painter->restore();
}

QSize ToolGalleryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Never narrower than the picture plus padding, even before setCellWidth is called, when
  // cellWidth_ is still 0.
  const int width = std::max(cellWidth_, kToolTypeImageSize.width() + 2 * kPad);
  const auto lines = static_cast<int>(cachedCaption(index.data(Qt::DisplayRole).toString(), option.font, width).lines.size());
  // A caption that wraps to no lines still reserves one line, so every item has the same minimum
  // height.
  const int captionHeight = std::max(1, lines) * QFontMetrics(captionFont(option.font)).height();
  return {width, kPad + kToolTypeImageSize.height() + kPad + captionHeight + kPad};
}

bool ToolGalleryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  // Items that cannot be checked, or are disabled, fall through to the default handling.
  if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
  bool toggle = false;
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The toggle happens on release, and only when the release is still inside the item, so a
    // press dragged off the item checks nothing.
    toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    return true;  // a double click is two clicks, not an edit
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    toggle = key == Qt::Key_Space || key == Qt::Key_Select;
  }
  if (!toggle) return false;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // The model decides; its setData result tells the view whether the event was handled.
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace tarvik::app
