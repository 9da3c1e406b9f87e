/*
 * Keeps a shared directory of window entries, one small text file per window, named by the 16 hex
 * digits of its hwnd and holding one key=value line per field. Entries are written to a temporary
 * file and renamed into place, so readers see either the old file or the whole new one. An owning
 * process keeps a per-prefix lock file locked with takeLock; readers probe that lock to judge
 * whether the owner lives. When a read finds the owner gone, every file of that prefix is removed.
 * prepare creates the directory before any entry or lock is written.
 */
#include "window_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

namespace tarvik::platform::msg {
namespace fs = std::filesystem;

namespace {

// Fills from the last digit backwards, one nibble at a time, zero-padded; bits beyond `digits` are
// dropped. Example: v = 0x2a, digits = 8 gives "0000002a".
std::string hexDigits(std::uint64_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kHex[v & 0xf];
  return out;
}

// Keeps every entry on one line: "\" and line breaks are escaped.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Reverses escape: a backslash followed by 'n' or 'r' becomes a line break, and followed by any
// other character yields that character. A lone trailing backslash is kept as it is.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Succeeds only when the whole text is consumed, so "12x" and an empty string both fail.
template <typename T>
bool parseNumber(std::string_view text, T& value, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads to end of file, retrying reads interrupted by a signal.
bool readFile(const fs::path& path, std::string& out) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  out.clear();
  char buf[4096];
  for (;;) {
    long n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Loops over partial writes; a write of zero bytes counts as failure so the loop cannot spin.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    long n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Requires exactly 16 hex digits, so "<hwnd>.tmp" files and other names in the directory are
// skipped.
bool isEntryName(const std::string& name, std::uint64_t& hwnd) {
  return name.size() == 16 && parseNumber(std::string_view(name), hwnd, 16);
}

}  // namespace

std::string hex16(std::uint64_t v) { return hexDigits(v, 16); }
std::string hex8(std::uint32_t v) { return hexDigits(v, 8); }

// Folds only ASCII A-Z; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string encodeEntry(const WindowEntry& e) {
  return "hwnd=" + hex16(e.hwnd) + "\npid=" + std::to_string(e.pid) +
         "\norder=" + std::to_string(e.order) + "\nvisible=" + (e.visible ? "1" : "0") +
         "\nclass=" + escape(e.className) + "\ntitle=" + escape(e.title) + "\n";
}

// Each known key sets one bit in `seen`, and all six bits (63) must be set. Unknown keys set no
// bit and are ignored, a repeated key keeps its last value, and any visible value other than "1"
// means false. A final line without a newline is treated as a torn file.
std::optional<WindowEntry> decodeEntry(std::string_view text) {
  WindowEntry e;
  int seen = 0;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;  // cut short
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    bool ok = true;
    int bit = 0;
    if (key == "hwnd") {
      ok = parseNumber(value, e.hwnd, 16);
      bit = 1;
    } else if (key == "pid") {
      ok = parseNumber(value, e.pid);
      bit = 2;
    } else if (key == "order") {
      ok = parseNumber(value, e.order);
      bit = 4;
    } else if (key == "visible") {
      e.visible = value == "1";
      bit = 8;
    } else if (key == "class") {
      e.className = unescape(value);
      bit = 16;
    } else if (key == "title") {
      e.title = unescape(value);
      bit = 32;
    }
    seen |= bit;
    if (!ok) return std::nullopt;
  }
  if (seen != 63 || e.hwnd == 0) return std::nullopt;
  return e;
}

// An already existing path is accepted.
bool WindowDirectory::prepare(std::string& error) const {
  fs::path dir = windowsDir();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir.native() + ": " + errnoText(errno);
    return false;
  }
  return true;
}

// The file is closed before the rename so the complete text is in place when the new name appears.
// On any failure the temporary file is unlinked and the old entry, if any, stays.
bool WindowDirectory::write(const WindowEntry& e, std::string& error) const {
  fs::path target = entryPath(e.hwnd);
  fs::path temp = target;
  temp += ".tmp";
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd || !writeAll(fd.get(), encodeEntry(e))) {
    error = "cannot write " + temp.native() + ": " + errnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  fd.reset();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = "cannot write " + target.native() + ": " + errnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void WindowDirectory::remove(std::uint64_t hwnd) const { ::unlink(entryPath(hwnd).c_str()); }

bool WindowDirectory::exists(std::uint64_t hwnd) const {
  struct stat st {};
  return ::stat(entryPath(hwnd).c_str(), &st) == 0;
}

// An entry whose hwnd field does not match its file name is ignored. A dead owner causes all of
// that owner's files to be removed, not just this one.
std::optional<WindowEntry> WindowDirectory::readLive(std::uint64_t hwnd) const {
  std::string text;
  if (!readFile(entryPath(hwnd), text)) return std::nullopt;
  auto e = decodeEntry(text);
  if (!e || e->hwnd != hwnd) return std::nullopt;
  if (!ownerAlive(prefixOf(hwnd))) {
    removeProcess(prefixOf(hwnd));
    return std::nullopt;
  }
  return e;
}

// Each prefix's lock is probed once per call and cached in `alive`. Dead owners are cleaned up
// only after the directory walk ends. The result is sorted by order, with ties broken by hwnd.
std::vector<WindowEntry> WindowDirectory::listLive() const {
  std::vector<WindowEntry> out;
  std::map<std::uint32_t, bool> alive;
  std::error_code ec;
  for (fs::directory_iterator it(windowsDir(), ec), end; !ec && it != end; it.increment(ec)) {
    std::uint64_t hwnd = 0;
    if (!isEntryName(it->path().filename().native(), hwnd)) continue;
    std::string text;
    if (!readFile(it->path(), text)) continue;  // removed meanwhile
    auto e = decodeEntry(text);
    if (!e || e->hwnd != hwnd) continue;
    std::uint32_t prefix = prefixOf(hwnd);
    auto found = alive.find(prefix);
    if (found == alive.end()) found = alive.emplace(prefix, ownerAlive(prefix)).first;
    if (found->second) out.push_back(std::move(*e));
  }
  for (const auto& [prefix, live] : alive)
    if (!live) removeProcess(prefix);
  std::sort(out.begin(), out.end(), [](const WindowEntry& a, const WindowEntry& b) {
    return a.order != b.order ? a.order < b.order : a.hwnd < b.hwnd;
  });
  return out;
}

// A missing lock file counts as a dead owner, as does any probe failure other than EWOULDBLOCK.
bool WindowDirectory::ownerAlive(std::uint32_t prefix) const {
  UniqueFd fd(::open(lockPath(prefix).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  // The owner holds an exclusive lock for as long as it lives; a shared probe (several
  // readers may probe at once) succeeds only when nobody holds it.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

// Removes every name starting with the 8-digit prefix, including leftover temporary entry files,
// then the socket and the lock.
void WindowDirectory::removeProcess(std::uint32_t prefix) const {
  std::error_code ec;
  const std::string head = hex8(prefix);
  for (fs::directory_iterator it(windowsDir(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name.compare(0, head.size(), head) == 0) ::unlink(it->path().c_str());
  }
  ::unlink(socketPath(prefix).c_str());
  ::unlink(lockPath(prefix).c_str());
}

void WindowDirectory::cleanIfEnded(std::uint32_t prefix) const {
  if (!ownerAlive(prefix)) removeProcess(prefix);
}

// The pid-specific temporary file is locked before it is renamed onto the lock path, so a prober
// that opens the new lock file finds it already held. The rename replaces any existing file at
// that path. The caller must keep the returned descriptor open, since closing it releases the
// lock.
UniqueFd WindowDirectory::takeLock(std::uint32_t prefix, std::string& error) const {
  fs::path target = lockPath(prefix);
  fs::path temp = target;
  temp += "." + std::to_string(::getpid()) + ".tmp";
  UniqueFd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) {
    error = "cannot create " + temp.native() + ": " + errnoText(errno);
    return {};
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    error = "cannot take " + target.native() + ": " + errnoText(errno);
    ::unlink(temp.c_str());
    return {};
  }
  return fd;
}

}  // namespace tarvik::platform::msg
