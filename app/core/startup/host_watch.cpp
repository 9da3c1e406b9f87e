/*
 * Detects that the host of an add-in start has gone. startedByAddIn reads the add-in's environment
 * mark, goneHostWindow checks the McHost handle from the shared key, and HostWatch repeats that
 * check on a timer until it first succeeds, then stops and calls onGone once.
 */
#include "core/startup/host_watch.h"

#include <QtGlobal>

#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::app {

bool startedByAddIn() {
  const QByteArray name(protocol::kStartedByAddInVariable.data(),
                        static_cast<qsizetype>(protocol::kStartedByAddInVariable.size()));
  // Only the exact value "1" counts; an unset or other value means a start by hand.
  return qgetenv(name.constData()) == "1";
}

std::optional<platform::Hwnd> goneHostWindow() {
  const std::optional<platform::RegKey> key = protocol::openSharedKeyReadOnly();
  if (!key) return std::nullopt;
  protocol::WindowHandles handles;
  protocol::readWindowHandles(*key, handles);
  // A zero handle means no host is known and is treated like a living host.
  if (handles.mcHost == 0 || platform::isWindow(handles.mcHost)) return std::nullopt;
  return handles.mcHost;
}

HostWatch::HostWatch(std::function<void(platform::Hwnd)> onGone, std::chrono::milliseconds interval)
    : onGone_(std::move(onGone)) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, [this] { check(); });
}

void HostWatch::start() {
  timer_.start();
  check();
}

void HostWatch::check() {
  if (gone_) return;
  const std::optional<platform::Hwnd> host = goneHostWindow();
  if (!host) return;
  gone_ = true;
  timer_.stop();
  if (onGone_) onGone_(*host);
}

}  // namespace tarvik::app
