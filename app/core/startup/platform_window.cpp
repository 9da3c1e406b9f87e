/*
 * Binds a Qt widget to a platform window created under a class name: the constructor creates it
 * with a procedure that forwards to dispatch, an event filter mirrors the widget's shown state
 * into it, and the destructor destroys it. handleWindowRequest answers the requests common to
 * every main window.
 */
#include "core/startup/platform_window.h"

#include <QDebug>
#include <QEvent>
#include <QMetaObject>
#include <exception>
#include <stdexcept>

#include "core/base/app_helpers.h"

namespace tarvik::app {

PlatformWindow::PlatformWindow(QWidget& widget, const std::string& className,
                               const std::string& title, Handler handler)
    : QObject(&widget), widget_(&widget), handler_(std::move(handler)) {
  hwnd_ = platform::createWindow(className, title,
                                 [this](const platform::Message& m) { return dispatch(m); });
  if (hwnd_ == 0)
    throw std::runtime_error("window " + className + " cannot be registered: " +
                             platform::lastError());
  // Sets the starting state, since the filter only sees later Show and Hide events.
  platform::setWindowVisible(hwnd_, widget.isVisible());
  widget.installEventFilter(this);
}

PlatformWindow::~PlatformWindow() {
  if (hwnd_ != 0) platform::destroyWindow(hwnd_);
}

bool PlatformWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && hwnd_ != 0) {
    if (event->type() == QEvent::Show) platform::setWindowVisible(hwnd_, true);
    if (event->type() == QEvent::Hide) platform::setWindowVisible(hwnd_, false);
  }
  return QObject::eventFilter(watched, event);
}

platform::LResult PlatformWindow::dispatch(const platform::Message& message) {
  // widget_ is a QPointer, so messages arriving after the widget is destroyed get 0 without
  // calling the handler.
  if (!widget_ || !handler_) return 0;
  // Nothing may leave a window procedure: it runs inside the Qt event loop.
  try {
    return handler_(message);
  } catch (const std::exception& e) {
    qWarning("window message 0x%x failed: %s", message.message, e.what());
  } catch (...) {
    qWarning("window message 0x%x failed", message.message);
  }
  return 0;
}

bool handleWindowRequest(QWidget& window, const platform::Message& m) {
  switch (m.message) {
    case platform::kMsgBringToFront: bringWidgetToFront(window); return true;
    case platform::kMsgSetForeground: makeWidgetForeground(window); return true;
    case platform::kMsgShowWindow: window.setVisible(m.wParam != 0); return true;
    case platform::WM_CLOSE:
      // Queued, so the close runs only after the current message handler has returned.
      QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
      return true;
    default: return false;
  }
}

}  // namespace tarvik::app
