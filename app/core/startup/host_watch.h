#pragma once
// A TarvikApp that an add-in started ends by itself once its host is gone: the host's main
// window (`McHost` in the shared key) no longer exists. The code 334 that would have closed
// it is lost when the host ends before the application's main window exists. An
// application started by hand (or by a script) is never watched.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "tarvik/platform/messages.h"

namespace tarvik::app {

// Whether this process was started by an add-in: its environment carries the add-in's mark.
bool startedByAddIn();

// The host's main window as the shared key names it, when that window is gone; nullopt
// while it lives, and when the key or `McHost` is absent (no host known: nothing to watch).
std::optional<platform::Hwnd> goneHostWindow();

class HostWatch : public QObject {
 public:
  static constexpr std::chrono::milliseconds kInterval{3000};
  // `onGone` runs once, the first time a check finds the host gone.
  explicit HostWatch(std::function<void(platform::Hwnd host)> onGone, std::chrono::milliseconds interval = kInterval);
  // Checks at once, then on every tick of the timer.
  void start();

 private:
  void check();

  QTimer timer_;
  std::function<void(platform::Hwnd)> onGone_;
  bool gone_ = false;
};

}  // namespace tarvik::app
