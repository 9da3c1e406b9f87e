// Windows, finding them, posting and sending, thread messages, timers and the clock.
#include "tarvik/platform/messages.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "messages_context.h"

namespace tarvik::platform {

using msg::Context;
using msg::prefixOf;

namespace {

// Each thread keeps its own error text, so one thread's failure never overwrites another's.
std::string& errorSlot() {
  thread_local std::string text;
  return text;
}

void setError(std::string text) { errorSlot() = std::move(text); }

// A handle's upper 32 bits hold the prefix of the process that made it.
bool isOwn(const Context& c, Hwnd hwnd) { return hwnd != 0 && prefixOf(hwnd) == c.prefix; }

std::int64_t creationOrder() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic nanoseconds: later windows get larger values, whatever happens to the wall clock.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// An exception from a procedure is logged and the message answers 0, so nothing propagates into
// the loop or a sender.
LResult callProc(const WindowProc& proc, const Message& m) {
  try {
    return proc(m);
  } catch (const std::exception& e) {
    msg::logLine("window procedure failed on message " + std::to_string(m.message) + ": " + e.what());
  } catch (...) {
    msg::logLine("window procedure failed on message " + std::to_string(m.message));
  }
  return 0;
}

// Rewrites the directory entry of an own window after a change (mu held).
bool publishLocked(Context& c, Hwnd hwnd, const msg::WindowRecord& r) {
  // Without a bound directory the result is false and nothing is written.
  auto dir = c.boundDirectoryLocked();
  if (!dir) return false;
  msg::WindowEntry e{hwnd, static_cast<int>(::getpid()), r.order, r.visible, r.className, r.title};
  std::string error;
  if (dir->write(e, error)) return true;
  setError(error);
  return false;
}

// The record of a window of this process (mu held); null, with the error set, otherwise.
msg::WindowRecord* ownWindowLocked(Context& c, Hwnd hwnd) {
  // Only a handle with this process's prefix is looked up in the local table.
  auto found = isOwn(c, hwnd) ? c.windows.find(hwnd) : c.windows.end();
  if (found != c.windows.end()) return &found->second;
  setError("not a window of this process");
  return nullptr;
}

}  // namespace

std::string lastError() { return errorSlot(); }

Hwnd createWindow(std::string_view className, std::string_view title, WindowProc proc) {
  if (className.empty() || !proc) {
    setError(className.empty() ? "a window needs a class name" : "a window needs a procedure");
    return 0;
  }
  try {
    Context& c = Context::get();
    std::string error;
    // The directory is obtained before mu is taken; listening is then ensured under mu.
    auto dir = c.directory(true, error);
    if (!dir) {
      setError("cannot register a window: " + error);
      return 0;
    }
    std::lock_guard lock(c.mu);
    if (!c.ensureListeningLocked(*dir, error)) {
      setError("cannot register a window: " + error);
      return 0;
    }
    // Example: prefix 5 and nextLow 3 give the handle 0x0000000500000003.
    Hwnd hwnd = (static_cast<Hwnd>(c.prefix) << 32) | c.nextLow;
    msg::WindowRecord record;
    record.className = std::string(className);
    record.title = std::string(title);
    record.proc = std::make_shared<WindowProc>(std::move(proc));
    record.owner = std::this_thread::get_id();
    record.order = creationOrder();
    // The directory entry is written before the record is stored, and on failure nothing is stored
    // and nextLow stays as it was.
    if (!publishLocked(c, hwnd, record)) return 0;
    ++c.nextLow;  // counted only for windows that exist, but never given out twice
    c.windows.emplace(hwnd, std::move(record));
    return hwnd;
  } catch (const std::exception& e) {
    setError(std::string("cannot register a window: ") + e.what());
    return 0;
  }
}

bool destroyWindow(Hwnd hwnd) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  if (!ownWindowLocked(c, hwnd)) return false;
  c.windows.erase(hwnd);
  // Timers are keyed by (window, id); every timer of this window goes.
  std::erase_if(c.timers, [hwnd](const auto& t) { return t.first.first == hwnd; });
  c.rearmTimerLocked();
  if (auto dir = c.boundDirectoryLocked()) dir->remove(hwnd);
  // Messages still queued for it are dropped when the loop reaches them.
  return true;
}

namespace {

template <typename Change>
bool changeOwnWindow(Hwnd hwnd, Change change) {
  try {
    Context& c = Context::get();
    std::lock_guard lock(c.mu);
    msg::WindowRecord* record = ownWindowLocked(c, hwnd);
    if (!record) return false;
    // The change and the rewrite of the entry happen under one hold of mu.
    change(*record);
    return publishLocked(c, hwnd, *record);
  } catch (const std::exception& e) {
    setError(e.what());
    return false;
  }
}

}  // namespace

bool setWindowTitle(Hwnd hwnd, std::string_view title) {
  return changeOwnWindow(hwnd, [&](msg::WindowRecord& r) { r.title = std::string(title); });
}

bool setWindowVisible(Hwnd hwnd, bool visible) {
  return changeOwnWindow(hwnd, [&](msg::WindowRecord& r) { r.visible = visible; });
}

std::optional<WindowInfo> windowInfo(Hwnd hwnd) {
  if (hwnd == 0) return std::nullopt;
  try {
    Context& c = Context::get();
    {
      std::lock_guard lock(c.mu);
      // Own windows are answered from the local table. The lock is released before another
      // process's window is read from the directory.
      if (isOwn(c, hwnd)) {
        auto found = c.windows.find(hwnd);
        if (found == c.windows.end()) return std::nullopt;
        const auto& r = found->second;
        return WindowInfo{hwnd, r.className, r.title, static_cast<int>(::getpid()), r.visible};
      }
    }
    std::string error;
    auto dir = c.directory(false, error);
    if (!dir) {
      setError(error);
      return std::nullopt;
    }
    auto e = dir->readLive(hwnd);
    if (!e) return std::nullopt;
    return WindowInfo{e->hwnd, e->className, e->title, e->pid, e->visible};
  } catch (const std::exception& e) {
    setError(e.what());
    return std::nullopt;
  }
}

bool isWindow(Hwnd hwnd) { return windowInfo(hwnd).has_value(); }

bool isWindowVisible(Hwnd hwnd) {
  auto info = windowInfo(hwnd);
  return info && info->visible;
}

Hwnd findWindow(std::string_view className, std::optional<std::string_view> title) {
  try {
    std::string error;
    auto dir = Context::get().directory(false, error);
    if (!dir) {
      setError(error);
      return 0;
    }
    for (const auto& e : dir->listLive()) {
      // An empty class name matches any class and is compared without letter case. A missing or
      // empty title matches any title, and a given title must match exactly. The first match in
      // listLive order wins.
      if (!className.empty() && !msg::equalsNoCase(e.className, className)) continue;
      if (title && !title->empty() && e.title != *title) continue;
      return e.hwnd;
    }
  } catch (const std::exception& e) {
    setError(e.what());
  }
  return 0;
}

bool postMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
  if (hwnd == 0) {
    setError("no window (handle 0)");
    return false;
  }
  try {
    Context& c = Context::get();
    if (isOwn(c, hwnd)) {
      std::lock_guard lock(c.mu);
      if (!c.windows.count(hwnd)) {
        setError("the window is gone");
        return false;
      }
      // A post carries no reply, so it returns as soon as the message is queued and the loop is
      // woken.
      c.queue.push_back(msg::QueuedMessage{Message{hwnd, message, wParam, lParam}, nullptr, 0, nullptr});
      c.wake();
      return true;
    }
    std::string error;
    auto dir = c.directory(false, error);
    if (!dir || !dir->exists(hwnd)) {
      setError(dir ? "the window is gone" : error);
      return false;
    }
    msg::Frame f;
    f.kind = msg::FrameKind::Post;
    f.hwnd = hwnd;
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    // Another process's window gets a Post frame, and nothing waits for its answer.
    if (c.outgoing.post(*dir, f, error)) return true;
    setError(error);
  } catch (const std::exception& e) {
    setError(e.what());
  }
  return false;
}

LResult sendMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
  if (hwnd == 0) {
    setError("no window (handle 0)");
    return 0;
  }
  try {
    Context& c = Context::get();
    const Message m{hwnd, message, wParam, lParam};
    if (isOwn(c, hwnd)) {
      std::shared_ptr<WindowProc> proc;
      std::shared_ptr<msg::LocalReply> reply;
      {
        std::lock_guard lock(c.mu);
        auto found = c.windows.find(hwnd);
        if (found == c.windows.end()) {
          setError("the window is gone");
          return 0;
        }
        // On the owning thread the procedure is called directly. From any other thread the message
        // is queued with a LocalReply, and the caller waits for the loop to answer.
        if (found->second.owner == std::this_thread::get_id()) {
          proc = found->second.proc;
        } else {
          reply = std::make_shared<msg::LocalReply>();
          c.queue.push_back(msg::QueuedMessage{m, nullptr, 0, reply});
          c.wake();
        }
      }
      // The procedure is called after mu is released, so it can itself call functions here that
      // take mu.
      return proc ? callProc(*proc, m) : reply->wait();
    }
    std::string error;
    auto dir = c.directory(false, error);
    if (!dir || !dir->exists(hwnd)) {
      setError(dir ? "the window is gone" : error);
      return 0;
    }
    msg::Frame f;
    f.hwnd = hwnd;
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    // For another process's window the call waits for the answer from outgoing.send, and a failure
    // yields 0 with the error set.
    if (auto result = c.outgoing.send(*dir, f, error)) return *result;
    setError(error);
  } catch (const std::exception& e) {
    setError(e.what());
  }
  return 0;
}

// Both only post the built-in message, and the window's procedure decides what to do with it.
bool setForegroundWindow(Hwnd hwnd) { return postMessage(hwnd, kMsgSetForeground, 0, 0); }
bool bringWindowToFront(Hwnd hwnd) { return postMessage(hwnd, kMsgBringToFront, 0, 0); }

bool postThreadMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  // Thread messages carry handle 0 and go to a queue separate from window messages.
  c.threadQueue.push_back(Message{0, message, wParam, lParam});
  c.wake();
  return true;
}

void setThreadMessageHandler(ThreadMessageHandler handler) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  // An empty handler clears the current one; the wake lets the loop notice the change.
  c.threadHandler = handler ? std::make_shared<ThreadMessageHandler>(std::move(handler)) : nullptr;
  c.wake();
}

bool setTimer(Hwnd hwnd, std::uint64_t id, std::uint32_t intervalMs) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  if (!ownWindowLocked(c, hwnd)) return false;
  // Intervals below kMinTimerMs are raised to it. Setting an existing (window, id) pair replaces
  // that timer and restarts its count from now.
  std::uint32_t interval = std::max(intervalMs, msg::kMinTimerMs);
  c.timers[{hwnd, id}] = msg::TimerRecord{interval, c.nowLocked() + interval, c.nextTimerSeq++};
  c.rearmTimerLocked();
  return true;
}

bool killTimer(Hwnd hwnd, std::uint64_t id) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  // The timer is found by (window, id) alone, and an absent one is reported as an error.
  if (c.timers.erase({hwnd, id}) == 0) {
    setError("no such timer");
    return false;
  }
  c.rearmTimerLocked();
  return true;
}

void useVirtualClock(bool on) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  if (on == c.virtualClock) return;
  const std::int64_t real = msg::realNowMs();
  // Switching on starts virtual time at the real time. Switching off moves each due time by the
  // gap between real and virtual time. Example: virtual 1000, due 1500, real 9000 gives due 9500,
  // still 500 ms ahead.
  if (on) {
    c.virtualNow = real;
  } else {
    // Timers keep the time they had left.
    for (auto& [key, t] : c.timers) t.due += real - c.virtualNow;
  }
  c.virtualClock = on;
  c.rearmTimerLocked();
  c.wake();
}

void advanceVirtualClock(std::uint32_t ms) {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  // Ignored while the real clock runs. The wake lets the loop fire timers that have become due.
  if (!c.virtualClock) return;
  c.virtualNow += ms;
  c.wake();
}

std::int64_t clockMs() {
  Context& c = Context::get();
  std::lock_guard lock(c.mu);
  // Virtual time while the virtual clock is on, real time otherwise, in milliseconds.
  return c.nowLocked();
}

}  // namespace tarvik::platform
