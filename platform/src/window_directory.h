#pragma once
// The directory of live windows that every process of this user can read.
//
// Layout inside the runtime folder:
//   windows/<handle, 16 hex digits>   one small text file per window (handle, pid, order,
//                                     visibility, class, title), replaced atomically
//   <prefix, 8 hex digits>.sock       the owning process's listening socket
//   <prefix, 8 hex digits>.lock       locked (flock) by the owning process while it lives
// The prefix is the high half of the process's handles. A process that ended leaves its
// lock unheld: readers then ignore its windows and remove its files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages_socket.h"

namespace tarvik::platform::msg {

struct WindowEntry {
  std::uint64_t hwnd = 0;
  int pid = 0;
  std::int64_t order = 0;  // creation order across processes (monotonic clock, ns)
  bool visible = false;
  std::string className;
  std::string title;
};

std::string hex16(std::uint64_t v);
std::string hex8(std::uint32_t v);
inline std::uint32_t prefixOf(std::uint64_t hwnd) { return static_cast<std::uint32_t>(hwnd >> 32); }

std::string encodeEntry(const WindowEntry& e);
std::optional<WindowEntry> decodeEntry(std::string_view text);

// ASCII case-insensitive comparison (class names are compared without regard to case).
bool equalsNoCase(std::string_view a, std::string_view b);

class WindowDirectory {
 public:
  explicit WindowDirectory(std::filesystem::path runtime) : runtime_(std::move(runtime)) {}

  const std::filesystem::path& runtime() const { return runtime_; }
  std::filesystem::path windowsDir() const { return runtime_ / "windows"; }
  std::filesystem::path entryPath(std::uint64_t hwnd) const { return windowsDir() / hex16(hwnd); }
  std::filesystem::path socketPath(std::uint32_t prefix) const { return runtime_ / (hex8(prefix) + ".sock"); }
  std::filesystem::path lockPath(std::uint32_t prefix) const { return runtime_ / (hex8(prefix) + ".lock"); }

  // Creates the windows folder (private to the user).
  bool prepare(std::string& error) const;
  // Writes (or replaces) an entry atomically.
  bool write(const WindowEntry& e, std::string& error) const;
  void remove(std::uint64_t hwnd) const;
  bool exists(std::uint64_t hwnd) const;
  // The entry when it exists and its process still lives.
  std::optional<WindowEntry> readLive(std::uint64_t hwnd) const;
  // Every live entry in creation order; entries of ended processes are removed.
  std::vector<WindowEntry> listLive() const;

  // Whether the process that owns `prefix` still holds its lock.
  bool ownerAlive(std::uint32_t prefix) const;
  // Removes the socket, the lock and the entries of a process that ended.
  void removeProcess(std::uint32_t prefix) const;
  // removeProcess() when the owner of `prefix` no longer lives.
  void cleanIfEnded(std::uint32_t prefix) const;

  // Takes the lock of `prefix` for this process (created aside, locked, then renamed into
  // place, so a reader never sees it unheld). Empty on failure.
  UniqueFd takeLock(std::uint32_t prefix, std::string& error) const;

 private:
  std::filesystem::path runtime_;
};

}  // namespace tarvik::platform::msg
