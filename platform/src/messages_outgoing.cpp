#include "messages_outgoing.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tarvik::platform::msg {

namespace {
constexpr auto kExitLinger = std::chrono::seconds(5);
// Room for a few thousand posts that the peer has not read yet (the system caps it).
constexpr int kSendBufferBytes = 1 << 20;
}  // namespace

void Outgoing::shutdown() {
  std::thread flusher;
  {
    std::unique_lock lock(mu_);
    backlogEmpty_.wait_for(lock, kExitLinger, [this] { return backlog_.empty(); });
    stopping_ = true;
    if (flushWake_) {
      std::uint64_t one = 1;
      (void)!::write(flushWake_.get(), &one, sizeof one);
    }
    flusher = std::move(flusher_);
  }
  if (flusher.joinable()) flusher.join();
}

Outgoing::ConnPtr Outgoing::connect(const WindowDirectory& dir, std::uint32_t prefix,
                                    bool nonBlocking, std::string& error) {
  bool refused = false;
  UniqueFd fd = connectTo(dir.socketPath(prefix), nonBlocking, error, refused);
  if (!fd) {
    if (refused) dir.cleanIfEnded(prefix);
    return nullptr;
  }
  int size = kSendBufferBytes;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  auto conn = std::make_shared<Conn>();
  conn->fd = std::move(fd);
  conn->prefix = prefix;
  return conn;
}

Outgoing::ConnPtr Outgoing::postConn(const WindowDirectory& dir, std::uint32_t prefix,
                                     std::string& error) {
  std::lock_guard lock(mu_);
  auto& conns = pool_[prefix];
  for (const auto& c : conns)
    if (!c->dead) return c;
  // Connecting to a Unix socket does not wait unless the peer's backlog is full; the
  // non-blocking connect fails instead, so a post never hangs here.
  ConnPtr conn = connect(dir, prefix, true, error);
  if (conn) conns.insert(conns.begin(), conn);
  return conn;
}

Outgoing::ConnPtr Outgoing::sendConn(const WindowDirectory& dir, std::uint32_t prefix,
                                     std::unique_lock<std::mutex>& sendLock, std::string& error) {
  {
    std::lock_guard lock(mu_);
    for (const auto& c : pool_[prefix]) {
      if (c->dead) continue;
      std::unique_lock held(c->sendLock, std::try_to_lock);
      if (held) {
        sendLock = std::move(held);
        return c;
      }
    }
  }
  ConnPtr conn = connect(dir, prefix, false, error);
  if (!conn) return nullptr;
  sendLock = std::unique_lock(conn->sendLock);
  std::lock_guard lock(mu_);
  pool_[prefix].push_back(conn);
  return conn;
}

void Outgoing::drop(const ConnPtr& conn) {
  conn->dead = true;
  std::lock_guard lock(mu_);
  auto found = pool_.find(conn->prefix);
  if (found == pool_.end()) return;
  auto& conns = found->second;
  conns.erase(std::remove(conns.begin(), conns.end(), conn), conns.end());
  if (conns.empty()) pool_.erase(found);
}

bool Outgoing::post(const WindowDirectory& dir, const Frame& frame, std::string& error) {
  const std::uint32_t prefix = prefixOf(frame.hwnd);
  // A kept connection may lead to a process that has ended since: one more try on a fresh
  // connection tells a closed connection from a gone process.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ConnPtr conn = postConn(dir, prefix, error);
    if (!conn) return false;
    std::unique_lock lock(conn->writeMu);
    if (!conn->pending.empty()) {
      conn->pending.push_back(frame);
      return true;
    }
    if (sendFrame(conn->fd.get(), frame, true)) return true;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      conn->pending.push_back(frame);
      schedule(conn);
      return true;
    }
    error = "cannot post to process " + hex8(prefix) + ": " + errnoText(errno);
    lock.unlock();
    drop(conn);
  }
  dir.cleanIfEnded(prefix);
  return false;
}

std::optional<std::int64_t> Outgoing::send(const WindowDirectory& dir, Frame frame,
                                           std::string& error) {
  const std::uint32_t prefix = prefixOf(frame.hwnd);
  frame.kind = FrameKind::Send;
  frame.requestId = nextRequest_++;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The connection is declared first so that it outlives the lock on its sendLock: a
    // drop() on the way out may release the pool's reference to it.
    ConnPtr conn;
    std::unique_lock<std::mutex> sending;
    conn = sendConn(dir, prefix, sending, error);
    if (!conn) return std::nullopt;
    bool written = false;
    bool queued = false;
    {
      // Never wait for room while holding writeMu (posts take it too): a send that the
      // peer cannot take yet joins the backlog after the posts written before it.
      std::unique_lock lock(conn->writeMu);
      if (!conn->dead && conn->pending.empty()) written = sendFrame(conn->fd.get(), frame, true);
      if (!conn->dead && !written &&
          (!conn->pending.empty() || errno == EAGAIN || errno == EWOULDBLOCK)) {
        conn->pending.push_back(frame);
        schedule(conn);
        queued = true;
        conn->drained.wait(lock, [&] { return conn->pending.empty() || conn->dead; });
        written = !conn->dead;
      }
    }
    if (!written) {
      error = "cannot send to process " + hex8(prefix) + ": " + errnoText(errno);
      drop(conn);
      if (queued) break;  // it may have gone out before the peer ended
      continue;
    }
    for (;;) {
      Frame reply;
      long n = recvFrame(conn->fd.get(), reply, false);
      if (n == static_cast<long>(sizeof reply) && reply.magic == kFrameMagic &&
          reply.kind == FrameKind::Reply) {
        if (reply.requestId == frame.requestId) return reply.result;
        continue;  // a reply to an earlier send that gave up; not ours
      }
      // The owner ended (or broke the protocol) while this thread waited.
      error = "process " + hex8(prefix) + " ended before it answered";
      drop(conn);
      dir.cleanIfEnded(prefix);
      return std::nullopt;
    }
  }
  dir.cleanIfEnded(prefix);
  return std::nullopt;
}

void Outgoing::schedule(const ConnPtr& conn) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  if (std::find(backlog_.begin(), backlog_.end(), conn) == backlog_.end()) backlog_.push_back(conn);
  if (!flushWake_) flushWake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!flusher_.joinable()) flusher_ = std::thread([this] { flushLoop(); });
  std::uint64_t one = 1;
  (void)!::write(flushWake_.get(), &one, sizeof one);
}

void Outgoing::flush(Conn& conn) {
  while (!conn.pending.empty()) {
    if (sendFrame(conn.fd.get(), conn.pending.front(), true)) {
      conn.pending.pop_front();
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    conn.dead = true;  // the peer ended: its posts are lost, as posts to a gone window are
    conn.pending.clear();
  }
}

void Outgoing::flushLoop() {
  for (;;) {
    std::vector<ConnPtr> conns;
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      conns = backlog_;
    }
    std::vector<pollfd> fds;
    fds.push_back({flushWake_.get(), POLLIN, 0});
    for (const auto& c : conns) fds.push_back({c->fd.get(), POLLOUT, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[0].revents) {
      std::uint64_t count;
      (void)!::read(flushWake_.get(), &count, sizeof count);
    }
    for (std::size_t i = 0; i < conns.size(); ++i) {
      if (!fds[i + 1].revents) continue;
      Conn& c = *conns[i];
      std::lock_guard writeLock(c.writeMu);
      flush(c);
      if (!c.pending.empty()) continue;
      c.drained.notify_all();
      if (c.dead) drop(conns[i]);
      std::lock_guard lock(mu_);
      backlog_.erase(std::remove(backlog_.begin(), backlog_.end(), conns[i]), backlog_.end());
      if (backlog_.empty()) backlogEmpty_.notify_all();
    }
  }
}

}  // namespace tarvik::platform::msg
