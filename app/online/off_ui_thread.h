#pragma once
// Work that waits on the network, taken off the user-interface thread: the work runs on a
// thread of its own while the user-interface thread goes on painting and answering window
// messages; the user's input to the application's windows is held back (dropped) until the
// work has ended, so nothing new can start in the middle of a job's step.
#include <QObject>
#include <functional>

namespace tarvik::online {

// While it lives, the application's windows take no input from the user (keys, mouse,
// wheel, touch, drag and drop, a close from the window system); painting, timers and
// window messages go on.
class InputHold : public QObject {
 public:
  InputHold();
  ~InputHold() override;
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

  static bool isUserInput(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Runs `work` on a thread of its own and returns when it has ended; meanwhile the calling
// (user-interface) thread handles its events under an InputHold. An exception of `work`
// is rethrown here. Without an application object the work runs on the calling thread.
void runOffUiThread(const std::function<void()>& work);

}  // namespace tarvik::online
