/*
 * Keeps one application per user: tryAcquire takes a non-blocking exclusive flock on a lock file
 * in the runtime folder and hands the open descriptor to an InstanceLock, whose lifetime is the
 * lock's lifetime. Moves pass the descriptor on and leave -1 behind, so only one object ever
 * closes it. handOverStart is the second start's path: it polls for the running main window and,
 * for a shown or manual start, posts it a part-changed result and raises it.
 */
#include "core/startup/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"

namespace tarvik::app {

InstanceLock::Result InstanceLock::tryAcquire(std::optional<InstanceLock>& lock,
                                              std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return Result::Failed;
  };
  std::string path;
  try {
    path = (platform::runtimeDir() / "TarvikApp.lock").string();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs this process starts;
  // mode 0600 leaves the file to its owner.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved first because the close below may overwrite it.
    const int err = errno;
    ::close(fd);
    // Another process holding the lock is not a failure, so no error text is set.
    if (err == EWOULDBLOCK) return Result::HeldByOther;
    return fail(path + ": " + std::strerror(err));
  }
  lock.emplace(InstanceLock(fd));
  return Result::Acquired;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool handOverStart(protocol::StartMode mode, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  platform::Hwnd main = 0;
  // The running application may still be starting: poll for its window.
  while ((main = platform::findWindow(protocol::kAppMainWindowClass)) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (mode == protocol::StartMode::Shown || mode == protocol::StartMode::Manual) {
    platform::postMessage(main, protocol::MSG_ADDIN_RESULT,
                          protocol::toWParam(protocol::RESULT_PART_CHANGED), 0);
    platform::bringWindowToFront(main);
  }
  return true;
}

}  // namespace tarvik::app
