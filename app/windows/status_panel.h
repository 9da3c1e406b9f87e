#pragma once
// One panel of the main window's status bar: an optional picture at its left and its
// text, cut with an ellipsis when the panel is narrower than the text. text() stays the
// whole text, which is also the panel's hint while it is cut (or when the panel shows
// its picture only) unless the window gave it a hint of its own; the panel never asks
// for more width than its picture.
#include <QPixmap>
#include <QString>

#include "core/texts/ui_kinds.h"

namespace tarvik::app {

class StatusPanel : public ui::ImageBox {
  Q_OBJECT
 public:
  explicit StatusPanel(QWidget* parent = nullptr);
  // The picture of image `number` drawn before the text (-1, or a number without a
  // picture: none).
  void setPicture(int number);
  int pictureNumber() const { return number_; }
  const QPixmap& picture() const { return picture_; }
  // Centres the text in the room right of the picture.
  void setCentred(bool centred) { centred_ = centred; update(); }
  // The text as drawn now (cut with an ellipsis when it does not fit).
  QString shownText() const;

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect textRect() const;
  QPixmap picture_;
  int number_ = -1;
  bool centred_ = false;
};

}  // namespace tarvik::app
