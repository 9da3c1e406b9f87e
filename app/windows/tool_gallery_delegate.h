#pragma once
// How the side panel's tool-type gallery draws its items: the tool-type picture (48 x 37)
// above the caption, which wraps over up to three lines (core/texts/caption_wrap.h), a checked item
// on the program's orange. The items are as wide as the window gives them (setCellWidth)
// and as high as their captions need. A click on an item, or Space on the current one,
// checks or unchecks it.
#include <QHash>
#include <QPair>
#include <QStyledItemDelegate>
#include <memory>

#include "windows/gallery/picture_item_delegate.h"

namespace tarvik::app {

class ToolGalleryDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The captions' lines at most, and their font: smaller than the panel's, so that three
  // columns of the panel's starting width hold every caption.
  static constexpr int kCaptionLines = 3;
  static QFont captionFont(const QFont& panelFont);
  // The least cell width in which every caption shows whole.
  int leastCellWidth(const QStringList& captions, const QFont& panelFont) const;
  // The caption as drawn in a cell of `width` pixels.
  ItemCaption shownCaption(const QString& caption, const QFont& panelFont, int width) const;
  // The hyphenation patterns of the captions' language (null: words are not broken).
  void setHyphenation(std::shared_ptr<const Hyphenator> hyphenation);

  // The same, remembered for the captions and font last asked about (a resize of the
  // window asks again with the same ones).
  int leastCellWidthFor(const QStringList& captions, const QFont& panelFont) const;

  // The items' width; the gallery lays them out again.
  void setCellWidth(int width);
  int cellWidth() const { return cellWidth_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  // The caption as drawn in a cell of `width` pixels, remembered: the gallery asks for
  // every item's caption at each layout and paint.
  const ItemCaption& cachedCaption(const QString& caption, const QFont& panelFont, int width) const;

  int cellWidth_ = 0;
  mutable QStringList leastCaptions_;
  mutable QString leastFont_;
  mutable int least_ = 0;
  mutable QString captionsFont_;
  mutable QHash<QPair<QString, int>, ItemCaption> captions_;
  std::shared_ptr<const Hyphenator> hyphenation_;
};

}  // namespace tarvik::app
