// Every per-user and per-machine place (design.md §4, table "Locations").
#include "tarvik/platform/locations.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace tarvik::platform {
namespace {

// A Unix socket path holds at most 107 bytes (sun_path is 108 with its null). The runtime
// folder must leave room for "/" and a socket name of this many bytes.
constexpr std::size_t kSocketPathMax = 107;
constexpr std::size_t kSocketNameRoom = 41;  // "/" + 40 bytes of name

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path homeDir() {
  std::string home = envText("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir)
    return pw->pw_dir;
  return "/";
}

// XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
fs::path xdgDir(const char* variable, const char* homeRelative) {
  std::string v = envText(variable);
  if (!v.empty() && v.front() == '/') return v;
  return homeDir() / homeRelative;
}

// Creates a base folder (as the operating system would have it); failures are left to
// whoever uses the folder, which reports them with its own context.
fs::path ensured(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

bool isDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The XDG user documents folder from user-dirs.dirs ("$HOME/..." or an absolute path).
fs::path xdgDocuments() {
  std::string direct = envText("XDG_DOCUMENTS_DIR");
  if (!direct.empty() && direct.front() == '/') return direct;
  std::ifstream in(xdgDir("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = homeDir().string() + value.substr(5);
    // The XDG rule: a folder equal to HOME means "not set" too; that is our fallback.
    if (!value.empty() && value.front() == '/') return value;
  }
  fs::path docs = homeDir() / "Documents";
  if (isDir(docs)) return docs;
  return homeDir();
}

std::uint64_t fnv1a64(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hex16(std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
  return out;
}

// Creates `dir` (mode 0700) when missing and checks that it is a real folder of this user
// that nobody else can enter. Throws std::runtime_error with the reason otherwise.
void ensurePrivateDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    int err = errno;
    throw std::runtime_error("runtime folder " + dir.string() + " cannot be created: " +
                             std::strerror(err));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    int err = errno;
    throw std::runtime_error("runtime folder " + dir.string() + " cannot be examined: " +
                             std::strerror(err));
  }
  if (!S_ISDIR(st.st_mode))
    throw std::runtime_error("runtime folder " + dir.string() +
                             " is not a folder (a file or a symbolic link is in its place)");
  if (st.st_uid != ::geteuid())
    throw std::runtime_error("runtime folder " + dir.string() + " belongs to another user (uid " +
                             std::to_string(st.st_uid) + ", this process runs as uid " +
                             std::to_string(::geteuid()) + ")");
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    int err = errno;
    throw std::runtime_error("runtime folder " + dir.string() + " cannot be made private: " +
                             std::strerror(err));
  }
}

void checkSocketRoom(const fs::path& dir) {
  if (dir.string().size() + kSocketNameRoom > kSocketPathMax)
    throw std::runtime_error("runtime folder " + dir.string() + " is too long (" +
                             std::to_string(dir.string().size()) +
                             " bytes): a socket path inside it would exceed " +
                             std::to_string(kSocketPathMax) + " bytes");
}

}  // namespace

fs::path overrideRoot() {
  std::string root = envText("TARVIK_ROOT");
  if (root.empty()) return {};
  return fs::path(root);
}

fs::path userDocumentsDir() {
  if (fs::path r = overrideRoot(); !r.empty()) return ensured(r / "home" / "Documents");
  return xdgDocuments();
}

fs::path publicDocumentsDir() {
  if (fs::path r = overrideRoot(); !r.empty()) return ensured(r / "public" / "Documents");
  if (isDir("/var/lib/tarvik/public")) return "/var/lib/tarvik/public";
  return ensured(xdgDir("XDG_DATA_HOME", ".local/share") / "tarvik" / "public");
}

fs::path programDataDir() {
  if (fs::path r = overrideRoot(); !r.empty()) return ensured(r / "programdata");
  if (isDir("/var/lib/tarvik/programdata")) return "/var/lib/tarvik/programdata";
  return ensured(xdgDir("XDG_DATA_HOME", ".local/share") / "tarvik" / "programdata");
}

// Not created here: the registry store creates it and reports a failure with its reason.
fs::path registryDir(Hive hive) {
  if (fs::path r = overrideRoot(); !r.empty()) return r / "registry";
  if (hive == Hive::LocalMachine && isDir("/var/lib/tarvik/registry"))
    return "/var/lib/tarvik/registry";
  return xdgDir("XDG_CONFIG_HOME", ".config") / "tarvik" / "registry";
}

fs::path runtimeDirOfRoot(const fs::path& root) {
  // Test roots are long: a short folder keyed by the root instead.
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec).lexically_normal();
  std::string key = absolute.string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return fs::path("/tmp") / ("tarvik-" + std::to_string(::geteuid())) / ("r-" + hex16(fnv1a64(key)));
}

fs::path runtimeDir() {
  const std::string uid = std::to_string(::geteuid());
  if (fs::path r = overrideRoot(); !r.empty()) {
    fs::path dir = runtimeDirOfRoot(r);
    checkSocketRoom(dir);
    ensurePrivateDir(dir.parent_path());
    ensurePrivateDir(dir);
    return dir;
  }
  std::string xdg = envText("XDG_RUNTIME_DIR");
  if (!xdg.empty() && xdg.front() == '/' && isDir(xdg)) {
    fs::path dir = fs::path(xdg) / "tarvik";
    checkSocketRoom(dir);
    ensurePrivateDir(dir);
    return dir;
  }
  fs::path dir = fs::path("/tmp") / ("tarvik-" + uid);
  checkSocketRoom(dir);
  ensurePrivateDir(dir);
  return dir;
}

fs::path tempDir() {
  if (fs::path r = overrideRoot(); !r.empty()) return ensured(r / "tmp");
  std::string t = envText("TMPDIR");
  if (!t.empty() && t.front() == '/' && isDir(t)) return t;
  return "/tmp";
}

fs::path executablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
}

fs::path executableDir() { return executablePath().parent_path(); }

fs::path moduleDir(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address ||
      ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return executableDir();
  // The main program's link map has an empty name; dli_fname then holds whatever name it
  // was started by, so ask the kernel instead.
  if (!map || !map->l_name || !*map->l_name || !info.dli_fname || !*info.dli_fname)
    return executableDir();
  std::error_code ec;
  fs::path file = fs::weakly_canonical(fs::absolute(fs::path(map->l_name), ec), ec);
  if (ec) return fs::path(map->l_name).parent_path();
  return file.parent_path();
}

std::string withTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace tarvik::platform
