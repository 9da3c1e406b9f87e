#include "online/off_ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>
#include <thread>

namespace tarvik::online {

InputHold::InputHold() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

InputHold::~InputHold() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool InputHold::isUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      // The user's close box; a close the program asks for itself goes on.
      return event.spontaneous();
    default:
      return false;
  }
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
  if (event && isUserInput(*event)) {
    if (event->type() == QEvent::Close) event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void runOffUiThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  // The loop is touched only on the user-interface thread: the worker's end reaches it as
  // a queued call. The error is written before the worker ends and read after the join.
  struct Shared {
    QEventLoop* loop = nullptr;
    std::exception_ptr error;
  };
  const auto shared = std::make_shared<Shared>();
  const InputHold hold;
  QEventLoop loop;
  shared->loop = &loop;
  std::thread worker([shared, &work, app] {
    try {
      work();
    } catch (...) {
      shared->error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        app,
        [shared] {
          if (shared->loop) shared->loop->quit();
        },
        Qt::QueuedConnection);
  });
  // The loop ends when the work has; an application that quits ends it earlier, and the
  // work is then waited for (it is bounded by the requests' time limits).
  loop.exec();
  shared->loop = nullptr;
  worker.join();
  if (shared->error) std::rethrow_exception(shared->error);
}

}  // namespace tarvik::online
