#pragma once
// The host's message loop: serves this process's window messages, timers and thread
// messages, on the real clock or on a virtual clock that only `advance` moves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcsdk::ui {

class HostLoop {
 public:
  // Switches the platform's clock and makes thread messages reach the host.
  explicit HostLoop(bool virtualClock);
  bool virtualClock() const { return virtual_; }

  // Handles everything that is ready now.
  void dispatch();
  // Serves the loop for `ms` milliseconds of real time (timers on the virtual clock do
  // not move).
  void pump(int ms);
  // Serves the loop until a window of `className` (and `title`, when given) exists, in
  // any process; false after `timeoutMs`.
  bool waitWindow(std::string_view className, std::optional<std::string_view> title,
                  int timeoutMs);
  // Moves the virtual clock by `ms`, firing every timer that falls due on the way in
  // time order. False with a message without a virtual clock or when timers keep falling
  // due without the clock moving.
  bool advance(std::uint32_t ms, std::string* error);
  // Serves the loop until `fd` is readable or hung up; false when polling fails.
  bool serveUntilReadable(int fd, std::string* error);

 private:
  bool virtual_;
};

}  // namespace mcsdk::ui
