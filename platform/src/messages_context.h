#pragma once
// The process-wide state of window messages: this process's windows, the queue of messages
// waiting for the loop, thread messages, timers, the clock, the listening socket and the
// connections to other processes. One object per process (the library is shared, so every
// module of the process sees the same one).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "messages_outgoing.h"
#include "messages_socket.h"
#include "tarvik/platform/messages.h"
#include "window_directory.h"

namespace tarvik::platform::msg {

// A connection from another process; replies to its sends go back on it.
struct InConn {
  UniqueFd fd;
};

// The answer to a send from another thread of this process.
class LocalReply {
 public:
  void complete(LResult result);
  LResult wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  LResult result_ = 0;
};

struct QueuedMessage {
  Message msg;
  std::shared_ptr<InConn> remote;  // a send from another process ...
  std::uint64_t requestId = 0;     // ... and its number
  std::shared_ptr<LocalReply> local;  // a send from another thread
};

struct WindowRecord {
  std::string className;
  std::string title;
  std::shared_ptr<WindowProc> proc;
  bool visible = false;
  std::thread::id owner;
  std::int64_t order = 0;
};

struct TimerRecord {
  std::uint32_t intervalMs = 0;
  std::int64_t due = 0;
  std::uint64_t seq = 0;  // keeps timers due at the same moment in the order they were set
};

// Timers shorter than this run at this interval.
inline constexpr std::uint32_t kMinTimerMs = 10;

class Context {
 public:
  // The process's one context. It is never destroyed, so that code running late at exit
  // (static objects of other modules that destroy their windows) still finds it; at exit
  // a handler removes this process's entries, socket and lock and lets waiting posts out.
  static Context& get();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The window directory of the current runtime folder. `fresh` asks the locations module
  // again (it creates the folder); otherwise the folder found for the same environment is
  // reused. Nothing (and `error` set) when there is no usable runtime folder.
  std::optional<WindowDirectory> directory(bool fresh, std::string& error);

  // Makes sure this process listens in `dir`; called with `mu` held before a handle is
  // given out.
  bool ensureListeningLocked(const WindowDirectory& dir, std::string& error);
  // The directory this process's windows are registered in (mu held).
  std::optional<WindowDirectory> boundDirectoryLocked() const;

  void wake();
  std::int64_t nowLocked() const;
  void rearmTimerLocked();
  // Accepts connections and reads the frames that arrived; loop thread only.
  void readSources();
  void reply(const QueuedMessage& item, LResult result);

  std::mutex mu;  // guards everything below
  std::atomic<std::uint32_t> prefix{0};  // changes only before the first handle is given out
  std::uint64_t nextLow = 1;
  std::map<Hwnd, WindowRecord> windows;
  std::deque<QueuedMessage> queue;
  std::deque<Message> threadQueue;
  std::shared_ptr<ThreadMessageHandler> threadHandler;
  std::map<std::pair<Hwnd, std::uint64_t>, TimerRecord> timers;
  std::uint64_t nextTimerSeq = 1;
  bool virtualClock = false;
  std::int64_t virtualNow = 0;

  Outgoing outgoing;

  int pollFd() const { return epoll_.get(); }

 private:
  Context();
  static void atExit();
  void acceptAll();
  void readConnection(std::uint64_t id);
  void closeConnection(std::uint64_t id);
  void closeConnectionLocked(std::uint64_t id);
  void timerExpired();
  void stopListeningLocked();

  UniqueFd epoll_;
  UniqueFd event_;
  UniqueFd timer_;
  UniqueFd listener_;
  UniqueFd lock_;
  std::filesystem::path boundRuntime_;
  std::map<std::uint64_t, std::shared_ptr<InConn>> connections_;
  std::uint64_t nextConnection_ = 16;  // smaller tags name the fixed sources

  int listenerPid_ = 0;  // the process that bound the listener (a forked child must not clean up)
  std::int64_t armedDue_ = -1;  // what the timer descriptor is set to; -1 disarmed

  std::mutex runtimeMu_;
  std::string runtimeRootEnv_;  // the environment the cached runtime folder was found for
  std::string runtimeXdgEnv_;
  std::filesystem::path runtimeCache_;
};

// Monotonic milliseconds of the real clock.
std::int64_t realNowMs();
// Writes one line to standard error (failures that have no caller to report to).
void logLine(const std::string& text);

}  // namespace tarvik::platform::msg
