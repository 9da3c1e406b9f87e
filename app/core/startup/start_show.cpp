/*
 * StartShow runs a window's first show once and arms a 200 ms single-shot timer whose timeout
 * reports whether that start was shown; hiddenStart_ carries a silent start from begin to timeout.
 */
#include "core/startup/start_show.h"

#include <QWidget>
#include <utility>

namespace tarvik::app {

StartShow::StartShow(QWidget& window, std::function<void(bool shown)> started)
    : window_(window), started_(std::move(started)) {
  timer_.setSingleShot(true);
  timer_.setInterval(200);
  QObject::connect(&timer_, &QTimer::timeout, &window_, [this] { timeout(); });
}

void StartShow::begin(bool showOnStart) {
  if (visibleProperty_) return;
  visibleProperty_ = true;
  timer_.start();
  if (showOnStart)
    window_.showMaximized();
  else
    hiddenStart_ = true;
}

void StartShow::timeout() {
  timer_.stop();
  const bool shown = !hiddenStart_;
  hiddenStart_ = false;
  if (started_) started_(shown);
}

}  // namespace tarvik::app
