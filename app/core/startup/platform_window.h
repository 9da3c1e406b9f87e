#pragma once
// A Qt top-level window that is also a platform window, so that other processes find it
// by class name and reach it with window messages. The platform window's procedure
// forwards every message to a handler on the Qt side; the QtMessagePump that the main
// block runs delivers them on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "tarvik/platform/messages.h"

namespace tarvik::app {

class PlatformWindow : public QObject {
 public:
  using Handler = std::function<platform::LResult(const platform::Message&)>;

  // Registers the platform window for `widget` (which it watches: shown and hidden states
  // are published, so a hidden window is seen as hidden). Throws std::runtime_error with
  // the platform's reason when the window cannot be registered.
  PlatformWindow(QWidget& widget, const std::string& className, const std::string& title,
                 Handler handler);
  ~PlatformWindow() override;
  PlatformWindow(const PlatformWindow&) = delete;
  PlatformWindow& operator=(const PlatformWindow&) = delete;

  platform::Hwnd hwnd() const { return hwnd_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::LResult dispatch(const platform::Message& message);

  QPointer<QWidget> widget_;
  Handler handler_;
  platform::Hwnd hwnd_ = 0;
};

// The platform's requests every main window answers alike: bring to front, foreground,
// show or hide, and WM_CLOSE (queued, so that no running handler loses its window).
// True when `message` was one of them.
bool handleWindowRequest(QWidget& window, const platform::Message& message);

}  // namespace tarvik::app
