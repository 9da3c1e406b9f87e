#pragma once
// Descriptors and the wire format of window messages between processes.
//
// Every process that owns windows listens on one SOCK_SEQPACKET Unix socket in the runtime
// folder; a sender connects to it and writes one fixed-size frame per message. Record
// boundaries are kept by the socket type, so a frame is read whole or not at all.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvik::platform::msg {

// Owns one file descriptor; closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

inline constexpr std::uint32_t kFrameMagic = 0x54574d31;  // "TWM1"

enum class FrameKind : std::uint32_t { Post = 1, Send = 2, Reply = 3 };

struct Frame {
  std::uint32_t magic = kFrameMagic;
  FrameKind kind = FrameKind::Post;
  std::uint64_t hwnd = 0;
  std::uint32_t message = 0;
  std::uint32_t reserved = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint64_t requestId = 0;  // pairs a reply with its send
  std::int64_t result = 0;      // replies only
};
static_assert(sizeof(Frame) == 56, "the frame layout is part of the protocol");

// Longest path a sockaddr_un can carry (its array holds 108 bytes with the terminator).
inline constexpr std::size_t kSocketPathMax = 107;

// Text of errno for messages.
std::string errnoText(int err);

// A listening socket bound at `path` (close-on-exec, non-blocking). Fails with a clear text
// when the path is too long or the address is taken; `addressInUse` tells the latter.
UniqueFd listenAt(const std::filesystem::path& path, std::string& error, bool& addressInUse);

// Connects to the socket at `path`. The result is a blocking socket; `nonBlockingConnect`
// keeps connect() itself from waiting for room in a full backlog. `refused` is true when
// nobody listens there (the owner ended).
UniqueFd connectTo(const std::filesystem::path& path, bool nonBlockingConnect, std::string& error,
                   bool& refused);

// True when the peer of the connected socket runs as this process's user.
bool peerIsSameUser(int fd);

// Reads one record; returns its real length (0 at the end; a record of another size than a
// frame is a protocol error), or -1 with errno set.
long recvFrame(int fd, Frame& frame, bool dontWait);
// Writes one frame without raising SIGPIPE; true when the whole frame went out.
bool sendFrame(int fd, const Frame& frame, bool dontWait);

}  // namespace tarvik::platform::msg
