#include "tarvik/platform/qt_message_pump.h"

#include <QSocketNotifier>
#include <QTimer>

#include "tarvik/platform/messages.h"

namespace tarvik::platform {

QtMessagePump::QtMessagePump(QObject* parent) : QObject(parent) {
  notifier_ = new QSocketNotifier(static_cast<qintptr>(wakeFd()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { pump(); });
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { pump(); });
  QTimer::singleShot(0, this, [this] { pump(); });
}

QtMessagePump::~QtMessagePump() = default;

void QtMessagePump::pump() {
  dispatchPending();
  rearm();
}

void QtMessagePump::rearm() {
  int ms = msUntilNextTimer();
  if (ms < 0)
    timer_->stop();
  else
    timer_->start(ms);
}

}  // namespace tarvik::platform
