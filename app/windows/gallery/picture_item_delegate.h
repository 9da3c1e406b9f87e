#pragma once
// A list view's items drawn as pictures above their captions (core/texts/caption_wrap.h:
// wrapped over a few lines), in cells of one size that fits the captions (cellSize); the
// machine-group gallery of the main window and the tool-type dialog's gallery.
#include <QSize>
#include <QStyledItemDelegate>
#include <memory>

#include "core/texts/caption_wrap.h"

class QListView;
class QPainter;
class QRect;

namespace tarvik::app {

// Draws the lines centred, one under the other, from the top of `area`.
void drawCaption(QPainter& painter, const QRect& area, const ItemCaption& caption);

// A list view's items as pictures (the items' icons, at `pictureSize`) above captions of at
// most `captionLines` lines; the current item framed, the selected one on the program's
// orange.
class PictureItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  PictureItemDelegate(QSize pictureSize, int captionLines, QObject* parent = nullptr);

  // The cell that holds the picture and every item's caption of `view` whole, at least
  // `leastWidth` and at most `mostWidth` wide (wider captions are cut at that width).
  QSize cellSize(const QListView& view, int leastWidth, int mostWidth) const;
  // The caption of an item as drawn in a cell of `width` pixels.
  ItemCaption shownCaption(const QString& caption, const QFont& font, int width) const;
  // The hyphenation patterns of the captions' language (null: words are not broken).
  void setHyphenation(std::shared_ptr<const Hyphenator> hyphenation);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QSize pictureSize_;
  int captionLines_;
  std::shared_ptr<const Hyphenator> hyphenation_;
};

}  // namespace tarvik::app
