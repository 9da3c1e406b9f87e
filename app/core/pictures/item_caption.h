#pragma once
// Captions of gallery items under their pictures, so that items with long names can be
// told apart: a caption is wrapped over a few lines at blanks (and after "/" and "-"); a
// word wider than the line is broken inside, with a hyphen. Only a caption that needs more
// lines than it has is cut, with an ellipsis at the end of its last line.
// PictureItemDelegate draws a list view's items this way: the item's picture above its
// caption, in cells of one size that fits the captions (cellSize).
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

class QListView;
class QPainter;
class QRect;

namespace tarvik::app {

struct ItemCaption {
  QStringList lines;  // as drawn, one text per line
  bool whole = true;  // false: the caption was cut
};

// The caption as drawn in lines of `width` pixels, at most `maxLines` of them.
ItemCaption wrapCaption(const QString& caption, const QFont& font, int width, int maxLines);

// The least line width in which every caption fits whole in `maxLines` lines.
int captionWidth(const QStringList& captions, const QFont& font, int maxLines);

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

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QSize pictureSize_;
  int captionLines_;
};

}  // namespace tarvik::app
