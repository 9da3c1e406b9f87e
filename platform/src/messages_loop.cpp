// The receiving loop: one descriptor to wait on, and the dispatch of everything ready.
#include <poll.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

#include "messages_context.h"
#include "tarvik/platform/messages.h"

namespace tarvik::platform {

using msg::Context;

namespace {

template <typename Fn, typename Arg>
auto guarded(const Fn& fn, const Arg& arg, const char* what) -> decltype(fn(arg)) {
  try {
    return fn(arg);
  } catch (const std::exception& e) {
    msg::logLine(std::string(what) + " failed: " + e.what());
  } catch (...) {
    msg::logLine(std::string(what) + " failed");
  }
  return decltype(fn(arg))();
}

template <typename Queue>
std::size_t queuedNow(Context& c, const Queue& queue) {
  std::lock_guard lock(c.mu);
  return queue.size();
}

// Window messages queued now (not those queued while they run: a handler that posts to
// its own window must not keep this call going for ever).
int dispatchQueue(Context& c) {
  const std::size_t count = queuedNow(c, c.queue);
  int handled = 0;
  for (std::size_t i = 0; i < count; ++i) {
    msg::QueuedMessage item;
    std::shared_ptr<WindowProc> proc;
    {
      std::lock_guard lock(c.mu);
      if (c.queue.empty()) break;  // a nested loop took them
      item = std::move(c.queue.front());
      c.queue.pop_front();
      auto found = c.windows.find(item.msg.hwnd);
      if (found != c.windows.end()) proc = found->second.proc;
    }
    LResult result = 0;
    if (proc) {
      result = guarded(*proc, item.msg, "window procedure");
      ++handled;
    }
    c.reply(item, result);  // a window destroyed while the message waited answers 0
  }
  return handled;
}

int dispatchThreadMessages(Context& c) {
  const std::size_t count = queuedNow(c, c.threadQueue);
  int handled = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Message m;
    std::shared_ptr<ThreadMessageHandler> handler;
    {
      std::lock_guard lock(c.mu);
      if (!c.threadHandler || c.threadQueue.empty()) break;  // they wait for a handler
      m = c.threadQueue.front();
      c.threadQueue.pop_front();
      handler = c.threadHandler;
    }
    auto call = [&](const Message& msg) {
      (*handler)(msg);
      return 0;
    };
    guarded(call, m, "thread message handler");
    ++handled;
  }
  return handled;
}

// Each due timer fires once per call; its next turn is one interval from now.
int dispatchTimers(Context& c) {
  std::vector<std::pair<std::uint64_t, std::pair<Hwnd, std::uint64_t>>> due;  // (seq, key)
  {
    std::lock_guard lock(c.mu);
    const std::int64_t now = c.nowLocked();
    for (const auto& [key, t] : c.timers)
      if (t.due <= now) due.push_back({t.seq, key});
  }
  std::sort(due.begin(), due.end());
  int handled = 0;
  for (const auto& [seq, key] : due) {
    std::shared_ptr<WindowProc> proc;
    {
      std::lock_guard lock(c.mu);
      auto timer = c.timers.find(key);
      auto window = c.windows.find(key.first);
      const std::int64_t now = c.nowLocked();
      if (timer == c.timers.end() || window == c.windows.end() || timer->second.due > now) continue;
      timer->second.due = now + timer->second.intervalMs;
      proc = window->second.proc;
    }
    guarded(*proc, Message{key.first, WM_TIMER, key.second, 0}, "timer");
    ++handled;
  }
  return handled;
}

}  // namespace

int wakeFd() { return Context::get().pollFd(); }

int dispatchPending() {
  Context& c = Context::get();
  try {
    c.readSources();
    int handled = dispatchQueue(c);
    handled += dispatchThreadMessages(c);
    handled += dispatchTimers(c);
    std::lock_guard lock(c.mu);
    c.rearmTimerLocked();
    return handled;
  } catch (const std::exception& e) {
    msg::logLine(std::string("message loop failed: ") + e.what());
  } catch (...) {
    msg::logLine("message loop failed");
  }
  return 0;
}

int msUntilNextTimer() {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  if (c.timers.empty()) return -1;
  const std::int64_t now = c.nowLocked();
  std::int64_t next = INT_MAX;
  for (const auto& [key, t] : c.timers) next = std::min(next, t.due - now);
  return static_cast<int>(std::clamp<std::int64_t>(next, 0, INT_MAX));
}

namespace {

// Waits on the loop's descriptor for at most `ms` (timers wake it too).
void waitForWork(int ms) {
  pollfd p{wakeFd(), POLLIN, 0};
  ::poll(&p, 1, std::max(ms, 0));
}

}  // namespace

void pumpFor(int ms) {
  const std::int64_t end = msg::realNowMs() + std::max(ms, 0);
  dispatchPending();
  for (std::int64_t left; (left = end - msg::realNowMs()) > 0;) {
    waitForWork(static_cast<int>(left));
    dispatchPending();
  }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  // `done` may wait for something outside the loop (a file, another process), so it is
  // asked again at least this often.
  constexpr int kRecheckMs = 20;
  const std::int64_t end = msg::realNowMs() + std::max(timeoutMs, 0);
  for (;;) {
    dispatchPending();
    if (done()) return true;
    std::int64_t left = end - msg::realNowMs();
    if (left <= 0) return false;
    waitForWork(static_cast<int>(std::min<std::int64_t>(left, kRecheckMs)));
  }
}

}  // namespace tarvik::platform
