#include "tarvik/platform/qt_message_pump.h"

#include <QSocketNotifier>
#include <QTimer>

#include "tarvik/platform/messages.h"

namespace tarvik::platform {

QtMessagePump::QtMessagePump(QObject* parent) : QObject(parent) {
  // The wake descriptor is readable whenever messages, thread messages or due timers wait
  // (timers wake it too); the single-shot timer only backs it up for the next timer.
  notifier_ = new QSocketNotifier(static_cast<qintptr>(wakeFd()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { pump(); });
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { pump(); });
  QTimer::singleShot(0, this, [this] { pump(); });
}

QtMessagePump::~QtMessagePump() = default;

void QtMessagePump::pump() {
  // dispatchPending() catches what window procedures throw; nothing may leave a slot.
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
