#pragma once
// How the side panel's tool-type gallery draws its items: the tool-type picture (48 x 37)
// above the caption, the caption cut with an ellipsis when it is wider than its cell (the
// item's hint keeps the whole name), a checked item on the program's orange. A click on
// an item, or Space on the current one, checks or unchecks it.
#include <QStyledItemDelegate>

namespace tarvik::app {

class ToolGalleryDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The cell height of the gallery for a caption font: picture, one line, margins.
  static int cellHeight(const QFontMetrics& font);
  // The caption as drawn in a cell of `width` pixels.
  static QString shownCaption(const QString& caption, const QFontMetrics& font, int width);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace tarvik::app
