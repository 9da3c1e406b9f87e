#pragma once
// One TarvikApp per user. The running application holds a lock file in the user's
// runtime folder; a second start does not run a second application but hands its start
// over to the running one's main window and ends.
#include <chrono>
#include <optional>
#include <string>

#include "tarvik/protocol/messages.h"

namespace tarvik::app {

class InstanceLock {
 public:
  enum class Result { Acquired, HeldByOther, Failed };

  // Tries to take the per-user lock without waiting. `error` says why on Failed.
  static Result tryAcquire(std::optional<InstanceLock>& lock, std::string* error = nullptr);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A second start: waits (at most `wait`) for the running application's main window; for
// a shown start posts MSG_ADDIN_RESULT 1 to it and brings it to the front, for a silent
// start does nothing more. False when no main window appeared in time.
bool handOverStart(protocol::StartMode mode, std::chrono::milliseconds wait);

}  // namespace tarvik::app
