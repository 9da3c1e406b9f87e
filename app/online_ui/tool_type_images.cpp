/*
 * Draws one frame of the download spinner: kDownloadFrameCount dots on a circle, the dot at index
 * `frame` opaque and each earlier one fainter, so stepping `frame` moves the bright dot clockwise.
 */
#include "tool_type_images.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace tarvik::app {

QPixmap downloadFrame(int frame, int size) {
  QPixmap image(size, size);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double r = size * 0.38, dot = size * 0.07;
  const QPointF centre(size / 2.0, size / 2.0);
  for (int i = 0; i < kDownloadFrameCount; ++i) {
    // The dot at the frame's position is darkest; the ones behind it fade.
    const int age = (frame - i + kDownloadFrameCount) % kDownloadFrameCount;
    QColor colour(0xe8, 0x7a, 0x1e);
    // With 12 frames, age 0 gives alpha 255 and age 11 gives 255 - 2200/12 = 255 - 183 = 72.
    colour.setAlpha(255 - age * 200 / kDownloadFrameCount);
    // Angle 0 is the top; with y negated, a rising i moves clockwise on screen.
    const double angle = 2 * std::numbers::pi * i / kDownloadFrameCount;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre + QPointF(r * std::sin(angle), -r * std::cos(angle)), dot, dot);
  }
  return image;
}

}  // namespace tarvik::app
