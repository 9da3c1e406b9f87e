#pragma once
// A header whose sections have a colour of their own, drawn by the style as a section of
// that colour (the shades of its edges derived from it, its text black).
//
// A style sheet's section background (`QHeaderView::section{background:...}`) draws the
// same, but hands the style a new palette for every section it paints, and the style
// keeps each painted section picture in the toolkit's pixmap cache under the palette's
// identity: a new picture for every paint, until the cache is full. Here each colour has
// one palette (for as long as the header's own palette stays), so each section has one
// picture.
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QPalette>

namespace tarvik::app {

class ColouredHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit ColouredHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Sections filled with `colour`; an invalid colour: the style's own sections.
  void setSectionBackground(const QColor& colour);
  QColor sectionBackground() const { return sectionBackground_; }

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

 private:
  QColor sectionBackground_;
  mutable QHash<QRgb, QPalette> sectionPalettes_;  // by background, made from sectionPalettesOf_
  mutable qint64 sectionPalettesOf_ = 0;           // the cache key of the palette they were made from
};

}  // namespace tarvik::app
