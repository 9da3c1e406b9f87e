#pragma once
// The first show of a main window and its one-shot start timer (200 ms), the same for
// every main window: from the first show on the visible property is set (hiding does not
// clear it, so that the add-in's codes below 300 bring the window up), the window is shown
// maximized or (silent start) kept hidden, and the timer tells the window which start it
// was, so that a shown start loads the library and the part's tools once.
#include <QTimer>
#include <functional>

class QWidget;

namespace tarvik::app {

class StartShow {
 public:
  // `started` runs once from the start timer; `shown` is false for a silent start (a part
  // code that came before the timer has shown the window and loaded the part already).
  StartShow(QWidget& window, std::function<void(bool shown)> started);

  // The first show; later calls do nothing.
  void begin(bool showOnStart);
  // The visible property: set from the first show on.
  bool visibleProperty() const { return visibleProperty_; }
  QTimer& timer() { return timer_; }
  // What the timer does (public so that tests can run it at once).
  void timeout();

 private:
  QWidget& window_;
  std::function<void(bool)> started_;
  QTimer timer_;
  bool hiddenStart_ = false;
  bool visibleProperty_ = false;
};

}  // namespace tarvik::app
