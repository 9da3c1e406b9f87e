/*
 * Implements the process-wide message context. One epoll descriptor watches an eventfd for wakes,
 * a timerfd for the earliest timer, the listening socket and each accepted connection, and tells
 * them apart by a 64-bit tag. readSources drains these on the loop thread and turns frames from
 * other processes into queued messages, which reply later answers. ensureListeningLocked binds a
 * socket and lock named by the handle prefix in the window directory, and atExit removes them only
 * in the process that bound them. Most state is guarded by mu, while the runtime-folder cache has
 * its own runtimeMu_.
 */
#include "messages_context.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "tarvik/platform/locations.h"

namespace tarvik::platform::msg {
namespace fs = std::filesystem;

namespace {

// Connection ids start at 16 (nextConnection_), so these fixed tags never collide with a
// connection's tag.
enum : std::uint64_t { kTagEvent = 0, kTagTimer = 1, kTagListener = 2 };
constexpr int kFramesPerWake = 64;  // bounded so one busy sender cannot starve the loop

// The high half of this process's handles: the pid mixed with random bits, so that a
// recycled pid gives other handles.
std::uint32_t makePrefix() {
  std::uint64_t r = 0;
  // A short or failed getrandom falls back to a clock-derived value, so a prefix is still
  // produced.
  if (::getrandom(&r, sizeof r, 0) != static_cast<long>(sizeof r))
    r = static_cast<std::uint64_t>(realNowMs()) * 0x9E3779B97F4A7C15ull;
  // The multiply and xor-shift steps spread the pid and random bits over all 64 bits, and the last
  // step folds them to 32.
  std::uint64_t z = r ^ (static_cast<std::uint64_t>(::getpid()) * 0xBF58476D1CE4E5B9ull);
  z = (z ^ (z >> 31)) * 0x94D049BB133111EBull;
  auto p = static_cast<std::uint32_t>(z ^ (z >> 32));
  // Zero is mapped to 1, so the prefix is never 0.
  return p == 0 ? 1 : p;
}

void addToEpoll(int epfd, int fd, std::uint64_t tag) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = tag;
  // A failure is only logged, so that source then never reports readiness.
  if (::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev) != 0)
    logLine("cannot watch a descriptor: " + errnoText(errno));
}

void drainCounter(int fd) {
  std::uint64_t count;
  (void)!::read(fd, &count, sizeof count);
}
}  // namespace

std::int64_t realNowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 5 s and 250000000 ns give 5250.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void logLine(const std::string& text) { std::fprintf(stderr, "tarvik messages: %s\n", text.c_str()); }

void LocalReply::complete(LResult result) {
  std::lock_guard lock(mu_);
  result_ = result;
  done_ = true;
  cv_.notify_all();
}

LResult LocalReply::wait() {
  std::unique_lock lock(mu_);
  // The done_ flag makes wait return even when complete ran before wait started.
  cv_.wait(lock, [this] { return done_; });
  return result_;
}

Context& Context::get() {
  // The pointer is leaked on purpose so the context outlives other static destructors, and the
  // exit handler is registered only on the first call.
  static Context* const context = [] {
    auto* c = new Context;
    std::atexit(&Context::atExit);
    return c;
  }();
  return *context;
}

void Context::atExit() {
  Context& c = get();
  // This waits, outside mu, for queued outgoing posts for at most the linger time.
  c.outgoing.shutdown();
  std::lock_guard lock(c.mu);
  // A forked child inherits this object but must not remove the parent's entries, socket or lock.
  if (c.listenerPid_ != ::getpid()) return;
  if (auto dir = c.boundDirectoryLocked())
    for (const auto& [hwnd, record] : c.windows) dir->remove(hwnd);
  c.windows.clear();
  c.timers.clear();
  c.stopListeningLocked();
}

Context::Context()
    : prefix(makePrefix()),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
  // On failure nothing is registered and the error is only logged.
  if (!epoll_ || !event_ || !timer_) {
    logLine("cannot create the message loop's descriptors: " + errnoText(errno));
    return;
  }
  addToEpoll(epoll_.get(), event_.get(), kTagEvent);
  addToEpoll(epoll_.get(), timer_.get(), kTagTimer);
}

std::optional<WindowDirectory> Context::directory(bool fresh, std::string& error) {
  const char* root = std::getenv("TARVIK_ROOT");
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  root = root ? root : "";
  xdg = xdg ? xdg : "";
  std::lock_guard lock(runtimeMu_);
  // The cached folder is reused only while both variables keep the values it was found for, so a
  // test that changes TARVIK_ROOT gets a fresh lookup.
  if (fresh || runtimeCache_.empty() || runtimeRootEnv_ != root || runtimeXdgEnv_ != xdg) {
    try {
      runtimeCache_ = runtimeDir();
      runtimeRootEnv_ = root;
      runtimeXdgEnv_ = xdg;
    } catch (const std::exception& e) {
      error = e.what();
      // Clearing the cache makes the next call try again.
      runtimeCache_.clear();
      return std::nullopt;
    }
  }
  return WindowDirectory(runtimeCache_);
}

std::optional<WindowDirectory> Context::boundDirectoryLocked() const {
  if (boundRuntime_.empty()) return std::nullopt;
  return WindowDirectory(boundRuntime_);
}

void Context::stopListeningLocked() {
  if (listener_) {
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener_.get(), nullptr);
    WindowDirectory dir(boundRuntime_);
    ::unlink(dir.socketPath(prefix).c_str());
    ::unlink(dir.lockPath(prefix).c_str());
  }
  listener_.reset();
  lock_.reset();
  boundRuntime_.clear();
}

bool Context::ensureListeningLocked(const WindowDirectory& dir, std::string& error) {
  // Already listening in the same folder, so there is nothing to do.
  if (listener_ && boundRuntime_ == dir.runtime()) return true;
  if (listener_) {
    // The environment moved the runtime folder (tests do). Windows registered in the old
    // one keep this process there.
    if (!windows.empty()) {
      error = "this process's windows are registered in " + boundRuntime_.native() +
              ", not in " + dir.runtime().native();
      return false;
    }
    stopListeningLocked();
  }
  if (!dir.prepare(error)) return false;
  // The loop makes at most 8 attempts, and each renewal of the prefix uses one of them.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Before the first handle is given out the prefix may still change; afterwards it
    // must not.
    const bool mayRenew = nextLow == 1;
    // A live process owns this prefix: a new prefix is taken if allowed; otherwise the loop stops
    // with the no-free-name error.
    if (dir.ownerAlive(prefix)) {
      if (!mayRenew) break;
      prefix = makePrefix();
      continue;
    }
    dir.removeProcess(prefix);  // leftovers of an ended process with the same prefix
    UniqueFd lock = dir.takeLock(prefix, error);
    if (!lock) return false;
    bool inUse = false;
    UniqueFd listener = listenAt(dir.socketPath(prefix), error, inUse);
    if (!listener) {
      ::unlink(dir.lockPath(prefix).c_str());
      if (inUse && mayRenew) {
        prefix = makePrefix();
        continue;
      }
      return false;
    }
    addToEpoll(epoll_.get(), listener.get(), kTagListener);
    listener_ = std::move(listener);
    lock_ = std::move(lock);
    listenerPid_ = ::getpid();
    boundRuntime_ = dir.runtime();
    return true;
  }
  error = "no free socket name in " + dir.runtime().native();
  return false;
}

void Context::wake() {
  std::uint64_t one = 1;
  (void)!::write(event_.get(), &one, sizeof one);
}

std::int64_t Context::nowLocked() const { return virtualClock ? virtualNow : realNowMs(); }

void Context::rearmTimerLocked() {
  std::int64_t due = -1;
  // Under the virtual clock the timer stays disarmed, because time moves only when virtualNow is
  // set.
  if (!virtualClock && !timers.empty()) {
    due = timers.begin()->second.due;
    for (const auto& [key, t] : timers) due = std::min(due, t.due);
    // A zero expiry would disarm; a moment already past fires at once.
    due = std::max<std::int64_t>(due, 1);
  }
  // This skips the system call when the deadline is unchanged.
  if (due == armedDue_) return;
  itimerspec due_at{};
  // When due is -1 the itimerspec stays all zero, which disarms the timer.
  if (due > 0) {
    due_at.it_value.tv_sec = due / 1000;
    due_at.it_value.tv_nsec = (due % 1000) * 1000000;
  }
  ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &due_at, nullptr);
  armedDue_ = due;
}

void Context::readSources() {
  epoll_event events[32];
  for (;;) {
    // A zero timeout never blocks; callers wait on pollFd first.
    int n = ::epoll_wait(epoll_.get(), events, 32, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
      std::uint64_t tag = events[i].data.u64;
      if (tag == kTagEvent)
        drainCounter(event_.get());
      else if (tag == kTagTimer)
        timerExpired();
      else if (tag == kTagListener)
        acceptAll();
      else
        readConnection(tag);
    }
    // A batch with fewer than 32 events had everything that was ready, while a full batch may have
    // more behind it.
    if (n < 32) return;
  }
}

void Context::timerExpired() {
  drainCounter(timer_.get());
  std::lock_guard lock(mu);
  // Resetting this stops rearmTimerLocked from skipping a re-arm to the same deadline.
  armedDue_ = -1;  // expired: the next rearm sets it again
}

void Context::acceptAll() {
  for (;;) {
    int lfd;
    {
      std::lock_guard lock(mu);
      // listener_ is read under mu on each turn because another thread may stop listening, and
      // accept itself runs without the lock.
      lfd = listener_.get();
    }
    if (lfd < 0) return;
    UniqueFd fd(::accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nobody else waits
    }
    // A rejected descriptor is released when fd leaves scope.
    if (!peerIsSameUser(fd.get())) {
      logLine("refused a connection from another user");
      continue;
    }
    auto conn = std::make_shared<InConn>();
    conn->fd = std::move(fd);
    std::lock_guard lock(mu);
    // The id becomes the epoll tag, so readSources routes this descriptor's readiness to
    // readConnection.
    std::uint64_t id = nextConnection_++;
    addToEpoll(epoll_.get(), conn->fd.get(), id);
    connections_.emplace(id, std::move(conn));
  }
}

void Context::readConnection(std::uint64_t id) {
  std::shared_ptr<InConn> conn;
  {
    std::lock_guard lock(mu);
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    // The shared_ptr copy keeps the connection alive even if it is closed while being read.
    conn = found->second;
  }
  // Whatever arrived, in one call.
  Frame frames[kFramesPerWake];
  iovec iov[kFramesPerWake];
  mmsghdr hdr[kFramesPerWake];
  for (int i = 0; i < kFramesPerWake; ++i) {
    iov[i] = {&frames[i], sizeof(Frame)};
    hdr[i] = {};
    hdr[i].msg_hdr.msg_iov = &iov[i];
    hdr[i].msg_hdr.msg_iovlen = 1;
  }
  int n;
  do {
    n = ::recvmmsg(conn->fd.get(), hdr, kFramesPerWake, MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  // Nothing was readable, which is a spurious wake, so the connection stays open.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    closeConnection(id);
    return;
  }
  std::lock_guard lock(mu);
  for (int i = 0; i < n; ++i) {
    const Frame& f = frames[i];
    if (hdr[i].msg_len == 0) {  // the sender closed its end
      closeConnectionLocked(id);
      return;
    }
    // Each frame must be exactly one untruncated Frame with the right magic and kind; otherwise
    // the connection is dropped, while frames already queued from this batch stay queued.
    if (hdr[i].msg_len != sizeof f || (hdr[i].msg_hdr.msg_flags & MSG_TRUNC) || f.magic != kFrameMagic ||
        (f.kind != FrameKind::Post && f.kind != FrameKind::Send)) {
      logLine("dropped a connection that sent a malformed message");
      closeConnectionLocked(id);
      return;
    }
    QueuedMessage item;
    item.msg = Message{f.hwnd, f.message, f.wParam, f.lParam};
    // Only a Send keeps the connection and request id, so reply can answer it; a Post gets no
    // answer.
    if (f.kind == FrameKind::Send) {
      item.remote = conn;
      item.requestId = f.requestId;
    }
    queue.push_back(std::move(item));
  }
}

void Context::closeConnection(std::uint64_t id) {
  std::lock_guard lock(mu);
  closeConnectionLocked(id);
}

void Context::closeConnectionLocked(std::uint64_t id) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, found->second->fd.get(), nullptr);
  // Queued sends still hold the InConn, so it lives until the last of them is replied to.
  connections_.erase(found);
}

void Context::reply(const QueuedMessage& item, LResult result) {
  // A local sender is woken with the result, and a message with neither sender sends nothing.
  if (item.local) item.local->complete(result);
  if (!item.remote) return;
  Frame f;
  f.kind = FrameKind::Reply;
  f.hwnd = item.msg.hwnd;
  f.message = item.msg.message;
  f.requestId = item.requestId;
  f.result = result;
  // The sender waits for this reply, so there is room for it; a sender that ended is gone.
  sendFrame(item.remote->fd.get(), f, true);
}

}  // namespace tarvik::platform::msg
