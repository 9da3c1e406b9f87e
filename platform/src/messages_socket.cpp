/*
 * Turns a filesystem path into a Unix socket address and opens SOCK_SEQPACKET sockets on it:
 * listenAt binds and listens, connectTo connects and then checks through the peer's credentials
 * that the other end runs as the same user. recvFrame and sendFrame move one fixed-size Frame per
 * call and retry when a signal interrupts them. Failures come back as text in the caller's string,
 * with the flags addressInUse and refused for the two cases callers tell apart.
 */
#include "messages_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace tarvik::platform::msg {
namespace {

bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr, std::string& error) {
  const std::string& text = path.native();
  if (text.size() > kSocketPathMax) {
    error = "socket path is too long (" + std::to_string(text.size()) + " bytes, at most " +
            std::to_string(kSocketPathMax) + "): " + text;
    return false;
  }
  // Zeroing first supplies the terminator: a path of the full 107 bytes fills sun_path up to its
  // last byte, which stays zero.
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, text.data(), text.size());
  return true;
}

}  // namespace

std::string errnoText(int err) { return std::strerror(err); }

UniqueFd listenAt(const std::filesystem::path& path, std::string& error, bool& addressInUse) {
  addressInUse = false;
  sockaddr_un addr{};
  if (!fillAddress(path, addr, error)) return {};
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    error = "cannot create a socket: " + errnoText(errno);
    return {};
  }
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    addressInUse = err == EADDRINUSE;
    error = "cannot bind " + path.native() + ": " + errnoText(err);
    return {};
  }
  // Bind has already created the socket file, so it is removed again here; left behind, it would
  // make the next listenAt at this path fail with EADDRINUSE.
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    error = "cannot listen on " + path.native() + ": " + errnoText(errno);
    ::unlink(path.c_str());
    return {};
  }
  return fd;
}

UniqueFd connectTo(const std::filesystem::path& path, bool nonBlockingConnect, std::string& error,
                   bool& refused) {
  refused = false;
  sockaddr_un addr{};
  if (!fillAddress(path, addr, error)) return {};
  int flags = SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlockingConnect ? SOCK_NONBLOCK : 0);
  UniqueFd fd(::socket(AF_UNIX, flags, 0));
  if (!fd) {
    error = "cannot create a socket: " + errnoText(errno);
    return {};
  }
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    // ENOENT counts as refused too: no socket file means nobody listens there.
    refused = err == ECONNREFUSED || err == ENOENT;
    error = "cannot connect to " + path.native() + ": " + errnoText(err);
    return {};
  }
  // Non-blocking mode only served connect(); it is cleared here so later sends and receives wait.
  if (nonBlockingConnect) {
    int fl = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  }
  if (!peerIsSameUser(fd.get())) {
    error = "the socket " + path.native() + " belongs to another user";
    return {};
  }
  return fd;
}

bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A short or failed credentials read counts as another user, so the connection is refused.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return false;
  return cred.uid == ::geteuid();
}

long recvFrame(int fd, Frame& frame, bool dontWait) {
  long n;
  do {
    // MSG_TRUNC makes recv return the record's real length even when it is larger than a frame: a
    // 64-byte record stores 56 bytes but returns 64, which the caller can reject.
    n = ::recv(fd, &frame, sizeof frame, MSG_TRUNC | (dontWait ? MSG_DONTWAIT : 0));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool sendFrame(int fd, const Frame& frame, bool dontWait) {
  long n;
  do {
    n = ::send(fd, &frame, sizeof frame, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
  } while (n < 0 && errno == EINTR);
  // A partial write counts as failure.
  return n == static_cast<long>(sizeof frame);
}

}  // namespace tarvik::platform::msg
