#pragma once
// The sending side: connections to other processes' sockets, kept for reuse.
//
// Per target process the first connection carries the posts (written without waiting, so
// they keep their order) and, when no other thread uses it, this thread's sends too, so a
// post followed by a send arrives in that order. Further threads that send at the same time
// get connections of their own. Posts that the peer cannot take yet wait in a backlog that
// a small thread writes out; a post never blocks.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "messages_socket.h"
#include "window_directory.h"

namespace tarvik::platform::msg {

class Outgoing {
 public:
  Outgoing() = default;
  ~Outgoing() { shutdown(); }
  // Gives posts still waiting for room a few seconds to go out, then stops the thread that
  // writes them. Called when the process ends.
  void shutdown();
  Outgoing(const Outgoing&) = delete;
  Outgoing& operator=(const Outgoing&) = delete;

  // Hands a post to the process that owns frame.hwnd; false when that process is gone.
  bool post(const WindowDirectory& dir, const Frame& frame, std::string& error);
  // Writes a send and waits for its reply; nothing when the process is gone or ends first.
  std::optional<std::int64_t> send(const WindowDirectory& dir, Frame frame, std::string& error);

 private:
  struct Conn {
    UniqueFd fd;
    std::uint32_t prefix = 0;
    std::mutex sendLock;  // held by the one thread that waits for a reply on this connection
    std::mutex writeMu;   // orders writes; guards `pending`
    std::condition_variable drained;
    std::deque<Frame> pending;  // posts the peer could not take yet
    std::atomic<bool> dead{false};
  };
  using ConnPtr = std::shared_ptr<Conn>;

  ConnPtr connect(const WindowDirectory& dir, std::uint32_t prefix, bool nonBlocking,
                  std::string& error);
  ConnPtr postConn(const WindowDirectory& dir, std::uint32_t prefix, std::string& error);
  ConnPtr sendConn(const WindowDirectory& dir, std::uint32_t prefix,
                   std::unique_lock<std::mutex>& sendLock, std::string& error);
  void drop(const ConnPtr& conn);
  // Called with conn->writeMu held.
  void schedule(const ConnPtr& conn);
  void flushLoop();
  static void flush(Conn& conn);

  std::mutex mu_;  // guards pool_, backlog_, flusher_ and stopping_; taken after writeMu
  std::map<std::uint32_t, std::vector<ConnPtr>> pool_;
  std::vector<ConnPtr> backlog_;
  std::condition_variable backlogEmpty_;
  UniqueFd flushWake_;
  std::thread flusher_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> nextRequest_{1};
};

}  // namespace tarvik::platform::msg
