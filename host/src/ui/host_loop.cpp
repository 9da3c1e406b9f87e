// The host's message loop on the platform's wake descriptor.
#include "mcsdk/ui/host_loop.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "mcsdk/ui/host_ui.h"
#include "tarvik/platform/messages.h"

namespace platform = tarvik::platform;

namespace mcsdk::ui {

HostLoop::HostLoop(bool virtualClock) : virtual_(virtualClock) {
  platform::useVirtualClock(virtualClock);
  installThreadMessageHandler();
}

void HostLoop::dispatch() { platform::dispatchPending(); }

void HostLoop::pump(int ms) { platform::pumpFor(ms); }

bool HostLoop::waitWindow(std::string_view className, std::optional<std::string_view> title,
                          int timeoutMs) {
  auto found = [&] { return platform::findWindow(className, title) != 0; };
  if (found()) return true;
  return platform::pumpUntil(found, timeoutMs);
}

bool HostLoop::advance(std::uint32_t ms, std::string* error) {
  if (!virtual_) {
    if (error) *error = "advance needs the virtual clock (--virtual-clock)";
    return false;
  }
  // Step from one due timer to the next, so that timers fire in time order and a timer
  // set by a handler on the way fires within the same advance.
  constexpr int kMaxFiringsAtOneTime = 10000;
  int firingsWithoutProgress = 0;
  std::int64_t remaining = ms;
  platform::dispatchPending();
  for (;;) {
    int next = platform::msUntilNextTimer();
    if (next < 0 || next > remaining) {
      platform::advanceVirtualClock(static_cast<std::uint32_t>(remaining));
      platform::dispatchPending();
      return true;
    }
    if (next == 0) {
      if (++firingsWithoutProgress > kMaxFiringsAtOneTime) {
        if (error) *error = "timers keep falling due without the clock moving";
        return false;
      }
    } else {
      firingsWithoutProgress = 0;
      platform::advanceVirtualClock(static_cast<std::uint32_t>(next));
      remaining -= next;
    }
    platform::dispatchPending();
  }
}

bool HostLoop::serveUntilReadable(int fd, std::string* error) {
  for (;;) {
    platform::dispatchPending();
    int timeout = -1;
    if (int next = platform::msUntilNextTimer(); next >= 0) {
      // On the virtual clock only a timer that is due now matters; it never moves here.
      if (!virtual_ || next == 0) timeout = next;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {platform::wakeFd(), POLLIN, 0}};
    int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = std::string("poll failed: ") + std::strerror(errno);
      return false;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  }
}

}  // namespace mcsdk::ui
