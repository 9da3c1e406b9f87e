#pragma once
// Drives the platform's message loop from a running Qt event loop: a socket notifier on
// the platform's wake descriptor and a single-shot timer for the next platform timer.
// Create one on the GUI thread after QCoreApplication; it dispatches window messages,
// timers and thread messages for as long as it lives.
#include <QObject>

class QSocketNotifier;
class QTimer;

namespace tarvik::platform {

class QtMessagePump : public QObject {
 public:
  explicit QtMessagePump(QObject* parent = nullptr);
  ~QtMessagePump() override;

  // Dispatches what is ready now and re-arms the timer; also called by the notifier.
  void pump();

 private:
  void rearm();
  QSocketNotifier* notifier_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace tarvik::platform
