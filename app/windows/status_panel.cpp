/*
 * Draws one status-bar panel: an optional 24-pixel picture at the left, then the text cut with an
 * ellipsis to the room left, and a dotted frame while the panel has keyboard focus. textRect gives
 * the text's room after the margins and the picture. shownText, paintEvent and the hint handler
 * all work from that room, so the painted text and the decision to offer the whole text as a hint
 * always agree.
 */
#include "status_panel.h"

#include "core/pictures/pictures.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace tarvik::app {
namespace {
constexpr int kMargin = 3;
constexpr int kPictureSize = 24;  // in a 34-pixel status bar
}  // namespace

StatusPanel::StatusPanel(QWidget* parent) : ui::ImageBox(parent) {}

void StatusPanel::setPicture(int number) {
  number_ = number;
  // A negative number clears the pixmap, so textRect and minimumSizeHint drop its width and
  // margin; updateGeometry makes the layout ask for the size hints again.
  picture_ = number >= 0 ? app::picture(number, QSize(kPictureSize, kPictureSize)) : QPixmap();
  updateGeometry();
  update();
}

QRect StatusPanel::textRect() const {
  QRect r = contentsRect().adjusted(kMargin, 0, -kMargin, 0);
  // Example: contents 100 wide gives 94 after both margins; a 24-wide picture then moves the left
  // edge by 24 + 3, leaving 67.
  if (!picture_.isNull()) r.setLeft(r.left() + static_cast<int>(picture_.deviceIndependentSize().width()) + kMargin);
  return r;
}

QString StatusPanel::shownText() const {
  const int room = textRect().width();
  if (room <= 0) return {};
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room);
  // elidedText returns a lone ellipsis when not even one letter fits; returning empty instead
  // makes paintEvent draw nothing and the hint offer the whole text.
  return shown == QStringLiteral("…") ? QString() : shown;  // no room for a letter
}

QSize StatusPanel::minimumSizeHint() const {
  const int picture = picture_.isNull() ? 0 : static_cast<int>(picture_.deviceIndependentSize().width()) + kMargin;
  // Example: with a picture, 3 + 3 + 24 + 3 = 33 pixels wide; without one, 6. Height is one line
  // of the font.
  return {2 * kMargin + picture, fontMetrics().height()};
}

QSize StatusPanel::sizeHint() const {
  const QSize least = minimumSizeHint();
  // The preferred width adds the uncut text's width and one more margin, so the text fits with no
  // ellipsis.
  return {least.width() + fontMetrics().horizontalAdvance(text()) + kMargin, least.height()};
}

void StatusPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);  // the style sheet's background
  const QRect area = contentsRect();
  if (!picture_.isNull()) {
    const QSizeF s = picture_.deviceIndependentSize();
    // Centred vertically using the logical size, so a high-DPI pixmap is placed by its displayed
    // size rather than its pixel count.
    p.drawPixmap(QPointF(area.left() + kMargin, area.top() + (area.height() - s.height()) / 2), picture_);
  }
  const QString shown = shownText();
  if (!shown.isEmpty())
    p.drawText(textRect(), Qt::AlignVCenter | (centred_ ? Qt::AlignHCenter : Qt::AlignLeft), shown);
  if (hasFocus()) {  // a panel reached by the keyboard is framed
    p.setPen(QPen(QColor(0x00, 0x40, 0x80), 2, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

bool StatusPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // A hint the window set wins; else the whole text when the panel cuts it.
    const QString hint = !toolTip().isEmpty() ? toolTip() : shownText() != text() ? text() : QString();
    if (!hint.isEmpty())
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hint, this);
    else
      QToolTip::hideText();
    // The event is consumed in both branches, so the base class never shows its own tooltip.
    return true;
  }
  return ui::ImageBox::event(event);
}

}  // namespace tarvik::app
