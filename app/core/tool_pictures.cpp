#include "tool_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace tarvik::app {
namespace {

constexpr int kWidth = kToolTypeImageSize.width();
constexpr int kHeight = kToolTypeImageSize.height();
constexpr double kShankHalf = 4.0;   // half width of the shank
constexpr double kCutTop = 14.0;     // where the cutting part begins
constexpr double kBottom = 34.0;     // lowest point of the tool
constexpr double kCentre = kWidth / 2.0;

QPolygonF poly(std::initializer_list<QPointF> points) { return QPolygonF(QList<QPointF>(points)); }

// The cutting part of image `index`, below the shank. Every kind has its own outline.
QPainterPath cutter(int index) {
  const double c = kCentre, t = kCutTop, b = kBottom;
  QPainterPath p;
  switch (index) {
    case 0:  // end mill
      p.addRect(QRectF(c - 6, t, 12, b - t));
      break;
    case 1:  // ball mill
      p.moveTo(c - 6, t); p.lineTo(c + 6, t); p.lineTo(c + 6, b - 6);
      p.arcTo(QRectF(c - 6, b - 12, 12, 12), 0, -180); p.closeSubpath();
      break;
    case 2:  // bull-nose (radius) mill
      p.addRoundedRect(QRectF(c - 6, t - 4, 12, b - t + 4), 3.5, 3.5);
      break;
    case 3:  // face mill
      p.addRect(QRectF(c - 14, b - 10, 28, 10));
      p.addRect(QRectF(c - kShankHalf, t, 2 * kShankHalf, b - 10 - t));
      break;
    case 4:  // form mill
      p.moveTo(c - 6, t); p.lineTo(c + 6, t); p.quadTo(c + 2, t + 6, c + 7, t + 12);
      p.quadTo(c + 3, t + 16, c + 6, b); p.lineTo(c - 6, b); p.quadTo(c - 3, t + 16, c - 7, t + 12);
      p.quadTo(c - 2, t + 6, c - 6, t); p.closeSubpath();
      break;
    case 5:  // chamfer mill
      p.addPolygon(poly({{c - 8, t}, {c + 8, t}, {c + 2, b}, {c - 2, b}})); p.closeSubpath();
      break;
    case 6:  // slot mill: a disc on a neck
      p.addRect(QRectF(c - 2, t, 4, b - t - 6));
      p.addRect(QRectF(c - 14, b - 6, 28, 6));
      break;
    case 7:  // taper mill
      p.addPolygon(poly({{c - 6, t}, {c + 6, t}, {c + 3, b}, {c - 3, b}})); p.closeSubpath();
      break;
    case 8:  // dovetail
      p.addRect(QRectF(c - 2, t, 4, b - t - 7));
      p.addPolygon(poly({{c - 4, b - 7}, {c + 4, b - 7}, {c + 11, b}, {c - 11, b}})); p.closeSubpath();
      break;
    case 9:  // lollipop
      p.addRect(QRectF(c - 1.5, t, 3, b - t - 9));
      p.addEllipse(QPointF(c, b - 5), 5, 5);
      break;
    case 10:  // drill
      p.addPolygon(poly({{c - 5, t}, {c + 5, t}, {c + 5, b - 4}, {c, b}, {c - 5, b - 4}})); p.closeSubpath();
      break;
    case 11:  // reamer: straight flutes, small chamfer
      p.addPolygon(poly({{c - 5, t}, {c + 5, t}, {c + 5, b - 1}, {c + 4, b}, {c - 4, b}, {c - 5, b - 1}}));
      p.closeSubpath();
      break;
    case 12:  // boring bar: bar with an insert at its end
      p.addRect(QRectF(c - 3, t, 6, b - t));
      p.addPolygon(poly({{c + 3, b - 6}, {c + 9, b - 4}, {c + 3, b}})); p.closeSubpath();
      break;
    case 13:  // tap (left hand)
    case 14:  // tap (right hand)
    case 23:  // thread mill
      p.addPolygon(poly({{c - 5, t}, {c + 5, t}, {c + 5, b - 2}, {c + 3, b}, {c - 3, b}, {c - 5, b - 2}}));
      p.closeSubpath();
      break;
    case 15:  // centre drill: body and pilot
      p.addRect(QRectF(c - 5, t, 10, 10));
      p.addPolygon(poly({{c - 5, t + 10}, {c + 5, t + 10}, {c + 2, t + 13}, {c - 2, t + 13}})); p.closeSubpath();
      p.addPolygon(poly({{c - 2, t + 13}, {c + 2, t + 13}, {c + 2, b - 2}, {c, b}, {c - 2, b - 2}})); p.closeSubpath();
      break;
    case 16:  // spot drill / countersink with a wide point
      p.addPolygon(poly({{c - 7, t}, {c + 7, t}, {c + 7, b - 7}, {c, b}, {c - 7, b - 7}})); p.closeSubpath();
      break;
    case 17:  // counterbore with pilot
      p.addRect(QRectF(c - 8, t, 16, b - t - 6));
      p.addRect(QRectF(c - 3, b - 6, 6, 6));
      break;
    case 18:  // chamfer countersink
      p.addPolygon(poly({{c - 10, t + 4}, {c + 10, t + 4}, {c, b}})); p.closeSubpath();
      p.addRect(QRectF(c - kShankHalf, t, 2 * kShankHalf, 4));
      break;
    case 19:  // user-defined: an outline only (a question mark is drawn over it)
      p.addRect(QRectF(c - 6, t, 12, b - t));
      break;
    case 20:  // engraving tool
      p.addPolygon(poly({{c - 4, t}, {c + 4, t}, {c + 0.5, b}, {c - 0.5, b}})); p.closeSubpath();
      break;
    case 21:  // wood drill: brad point and spurs
      p.addPolygon(poly({{c - 5, t}, {c + 5, t}, {c + 5, b - 1}, {c + 3, b - 3}, {c + 1, b - 3}, {c, b},
                         {c - 1, b - 3}, {c - 3, b - 3}, {c - 5, b - 1}}));
      p.closeSubpath();
      break;
    case 22:  // high-feed mill: wide and shallow
      p.addPolygon(poly({{c - 6, t}, {c + 6, t}, {c + 11, b - 6}, {c + 11, b - 2}, {c + 9, b}, {c - 9, b},
                         {c - 11, b - 2}, {c - 11, b - 6}}));
      p.closeSubpath();
      break;
    case 24:  // barrel cutter
      p.moveTo(c - 5, t); p.lineTo(c + 5, t); p.quadTo(c + 13, (t + b) / 2, c + 5, b);
      p.lineTo(c - 5, b); p.quadTo(c - 13, (t + b) / 2, c - 5, t); p.closeSubpath();
      break;
    case 25:  // conical barrel
      p.addPolygon(poly({{c - 4, t}, {c + 4, t}, {c + 10, b - 2}, {c + 8, b}, {c - 8, b}, {c - 10, b - 2}}));
      p.closeSubpath();
      break;
    case 26:  // lens
      p.addRect(QRectF(c - 2, t, 4, b - t - 8));
      p.addEllipse(QRectF(c - 12, b - 9, 24, 9));
      break;
    default:
      break;
  }
  return p;
}

}  // namespace

namespace {

// Draws picture `index` in its own coordinates (kWidth x kHeight).
void paintToolType(QPainter& painter, int index) {
  const QColor steel(0x8a, 0x93, 0x9c), edge(0x3c, 0x44, 0x4c), cut(0xe8, 0x7a, 0x1e);
  painter.setPen(QPen(edge, 1.0));
  painter.setBrush(steel);
  painter.drawRect(QRectF(kCentre - kShankHalf, 2, 2 * kShankHalf, kCutTop - 2));
  painter.setBrush(cut);
  painter.drawPath(cutter(index));
  painter.setPen(QPen(edge, 1.0));
  if (index == 13 || index == 14 || index == 23) {  // thread lines; the tap's hand
    for (double y = kCutTop + 3; y < kBottom - 2; y += 3)
      painter.drawLine(QPointF(kCentre - 5, y + (index == 13 ? 1.5 : 0)),
                       QPointF(kCentre + 5, y + (index == 13 ? 0 : 1.5)));
  }
  if (index == 13 || index == 14) {
    painter.drawText(QRectF(kCentre + 8, kCutTop, 14, 14), Qt::AlignCenter,
                     index == 13 ? QStringLiteral("L") : QStringLiteral("R"));
  }
  if (index == 19) painter.drawText(QRectF(kCentre - 6, kCutTop, 12, kBottom - kCutTop),
                                    Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QPixmap toolTypeImage(int index) {
  if (index < 0 || index >= kToolTypeImageCount) return {};
  QPixmap image(kWidth, kHeight);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paintToolType(painter, index);
  return image;
}

QPixmap toolTypeImage(int index, QSize size) {
  if (index < 0 || index >= kToolTypeImageCount || size.isEmpty()) return {};
  QPixmap image(size);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Scaled to fit, proportions kept, centred in the picture.
  const double scale = std::min(size.width() / double(kWidth), size.height() / double(kHeight));
  painter.translate((size.width() - kWidth * scale) / 2, (size.height() - kHeight * scale) / 2);
  painter.scale(scale, scale);
  paintToolType(painter, index);
  return image;
}

QPixmap usedMarkPicture(QSize size) {
  if (size.isEmpty()) return {};
  QPixmap image(size);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // A green tick in the middle square of the picture.
  const double side = std::min(size.width(), size.height()) * 0.8;
  const QPointF origin((size.width() - side) / 2, (size.height() - side) / 2);
  QPen pen(QColor(0x2e, 0x8b, 0x3a), std::max(1.5, side / 7));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  const QPointF tick[] = {origin + QPointF(side * 0.12, side * 0.55), origin + QPointF(side * 0.4, side * 0.82),
                          origin + QPointF(side * 0.88, side * 0.2)};
  painter.drawPolyline(tick, 3);
  return image;
}

}  // namespace tarvik::app

