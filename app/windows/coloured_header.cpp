/*
 * Gives every header section one fill colour by handing the style a palette derived from that
 * colour. The palette comes from a cache keyed by colour, so repeated paints reuse the same
 * palette. The cache is rebuilt whenever the header's own palette changes.
 */
#include "coloured_header.h"

#include <QStyleOptionHeader>

namespace tarvik::app {

ColouredHeader::ColouredHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {}

void ColouredHeader::setSectionBackground(const QColor& colour) {
  // Setting the same colour again causes no repaint.
  if (colour == sectionBackground_) return;
  sectionBackground_ = colour;
  // Repaints the sections so they pick up the new palette.
  viewport()->update();
}

void ColouredHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  // No valid colour: the option keeps the header's own palette.
  if (!sectionBackground_.isValid()) return;
  // The derived palettes copy every other role from the header's palette, so a changed cache key
  // means they are stale and are all dropped.
  if (sectionPalettesOf_ != option->palette.cacheKey()) {
    sectionPalettes_.clear();
    sectionPalettesOf_ = option->palette.cacheKey();
  }
  // Keyed by the rgba value, so equal colours share one palette.
  auto found = sectionPalettes_.find(sectionBackground_.rgba());
  if (found == sectionPalettes_.end()) {
    // The roles a section's background sets, shaded as the style sheet's background
    // shades them.
    QPalette colours = option->palette;
    const QColor& background = sectionBackground_;
    colours.setColor(QPalette::Button, background);
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::Light, background.lighter(115));
    colours.setColor(QPalette::Midlight, background.lighter(107));
    colours.setColor(QPalette::Dark, background.darker(150));
    colours.setColor(QPalette::Shadow, background.darker(300));
    colours.setColor(QPalette::ButtonText, Qt::black);
    found = sectionPalettes_.insert(background.rgba(), colours);
  }
  // The stored palette is handed out rather than a fresh one, so the style sees one palette
  // identity per colour.
  option->palette = *found;
}

}  // namespace tarvik::app
