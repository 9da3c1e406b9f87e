/*
 * Gives tests a private TARVIK_ROOT and a way to run programs of the build. TempRoot makes a fresh
 * folder, points the variable at it, and restores the old value on destruction. Child forks a
 * program with a pipe for stdin and one pipe shared by stdout and stderr; output gathers only
 * while drain is called, from wait, output or waitForOutput. run wraps a Child: it writes stdin,
 * closes it, waits, and reports. The /proc helpers find processes by the TARVIK_ROOT in their
 * environment. FileSizeLimit lowers RLIMIT_FSIZE and restores it with the SIGXFSZ handler.
 */
#include "tarvik/test/support.h"

#include "tarvik/platform/locations.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace tarvik::test {
namespace fs = std::filesystem;

namespace {

// A variable set to an empty string counts as unset and gets the fallback.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The returned pointers point into storage, so storage must outlive argv and stay unchanged.
// argv[0] is the program path, and a trailing null ends the list as execv needs.
std::vector<char*> argvOf(const fs::path& program, const std::vector<std::string>& args,
                          std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// Forks a child with stdout+stderr into a pipe and stdin from a pipe.
int spawn(const fs::path& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, int& outFd, int& inFd) {
  int out[2];
  int in[2];
  // O_CLOEXEC keeps these ends out of other programs; dup2 below clears it on descriptors 0, 1 and
  // 2, so the child keeps those across execv.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  std::vector<std::string> storage;
  auto argv = argvOf(program, args, storage);
  pid_t pid = fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    // These entries override inherited ones in the child only; the parent's environment stays as
    // it was.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execv(argv[0], argv.data());
    // stderr is the pipe by now, so run sees "exec failed" with exit code 127. _exit skips the
    // atexit handlers and stdio buffers copied from the parent.
    const char msg[] = "exec failed\n";
    (void)!::write(2, msg, sizeof msg - 1);
    _exit(127);
  }
  // The parent must drop its write end, or read never sees end-of-file and the loop in wait would
  // never end.
  close(out[1]);
  close(in[0]);
  outFd = out[0];
  inFd = in[1];
  // Non-blocking, so drain's read loop stops on an empty pipe instead of hanging.
  fcntl(outFd, F_SETFL, O_NONBLOCK);
  return pid;
}

// A file that cannot be opened, such as the environ of a process that has gone, gives an empty
// string.
std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of `name` in a NUL-separated environment block, if present.
std::optional<std::string> envEntry(const std::string& block, const std::string& name) {
  // Example: in "A=1\0TARVIK_ROOT=/t/x\0" the key "TARVIK_ROOT=" matches at position 4 and "/t/x"
  // is returned. The "=" keeps TARVIK_ROOTS from matching.
  const std::string key = name + "=";
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('\0', pos);
    if (end == std::string::npos) end = block.size();
    if (block.compare(pos, key.size(), key) == 0)
      return block.substr(pos + key.size(), end - pos - key.size());
    pos = end + 1;
  }
  return std::nullopt;
}

// Plain string comparison: "/t/r/sub" and "/t/r" are inside "/t/r", while "/t/rx" is not.
bool inside(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

}  // namespace

bool runsUnderRoot(int pid, const fs::path& folder) {
  // An unreadable environ gives an empty block and so false.
  const std::string env = readWhole(fs::path("/proc") / std::to_string(pid) / "environ");
  const auto root = envEntry(env, "TARVIK_ROOT");
  return root && inside(*root, folder.string());
}

std::vector<int> processesUnderRoot(const fs::path& folder) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // The end check drops names that are not wholly digits, such as "self"; this process is
    // skipped.
    if (!end || *end || pid <= 0 || pid == getpid()) continue;
    if (runsUnderRoot(static_cast<int>(pid), folder)) found.push_back(static_cast<int>(pid));
  }
  closedir(proc);
  return found;
}

fs::path executableOf(int pid) {
  std::error_code ec;
  // The error_code overload yields an empty path instead of throwing.
  return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
}

TempRoot::TempRoot() {
  // mkdtemp replaces the XXXXXX in place and creates the folder.
  std::string templ = (fs::temp_directory_path() / "tarvik-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = templ;
  // getenv is non-null for an empty value, so an empty previous value is restored as empty, not
  // unset.
  if (const char* prev = std::getenv("TARVIK_ROOT")) {
    hadPrevious_ = true;
    previous_ = prev;
  }
  setenv("TARVIK_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadPrevious_)
    setenv("TARVIK_ROOT", previous_.c_str(), 1);
  else
    unsetenv("TARVIK_ROOT");
  // Any value keeps the folder, even an empty one.
  if (!std::getenv("TARVIK_KEEP_TEST_ROOT")) {
    std::error_code ec;
    // Errors land in ec and are ignored, so the destructor never throws.
    fs::remove_all(path_, ec);
    // The sockets and window entries of the root's processes (ended by now, or left for
    // the test guard to end) go with it.
    fs::remove_all(platform::runtimeDirOfRoot(path_), ec);
  }
}

fs::path binDir() { return envOr("TARVIK_BIN", TARVIK_DEFAULT_BIN); }
fs::path sourceDir() { return envOr("TARVIK_SOURCE", TARVIK_DEFAULT_SOURCE); }
// Unlike binDir, this ignores TARVIK_BIN.
fs::path testBinDir() { return fs::path(TARVIK_DEFAULT_BIN).parent_path() / "tests"; }

RunResult run(const fs::path& program, const std::vector<std::string>& args,
              std::chrono::milliseconds timeout, const std::map<std::string, std::string>& env,
              const std::string& stdinText) {
  Child child(program, args, env);
  if (!stdinText.empty()) child.write(stdinText);
  // Closing stdin gives the child end-of-file, so a program reading input ends instead of waiting
  // out the timeout.
  child.closeInput();
  RunResult r;
  r.exitCode = child.wait(timeout);
  // A timeout leaves the child running, so timedOut is true and ~Child kills it. A signal gives -1
  // with timedOut false.
  r.timedOut = child.running();
  r.output = child.output();
  return r;
}

Child::Child(const fs::path& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env) {
  // The setting is process-wide and stays after the Child is gone.
  signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the test on write
  pid_ = spawn(program, args, env, outFd_, inFd_);
}

Child::~Child() {
  kill();
  if (outFd_ >= 0) close(outFd_);
  if (inFd_ >= 0) close(inFd_);
}

bool Child::running() {
  // Once reaped, the pid must not be waited for again; status_ holds the result.
  if (reaped_) return false;
  int st = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = st;
    return false;
  }
  return true;
}

void Child::drain(int waitMs) {
  if (outFd_ < 0) return;
  pollfd p{outFd_, POLLIN, 0};
  // Waits up to waitMs for data, then reads until the pipe is empty (-1) or closed (0). Closing
  // marks outFd_ -1, so later calls return at once.
  if (poll(&p, 1, waitMs) <= 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      close(outFd_);
      outFd_ = -1;
    }
    break;
  }
}

int Child::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    // A zero timeout returns -1 at once if the child still runs.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    drain(10);
  }
  drain(0);
  while (outFd_ >= 0) drain(50);  // the rest of the output after the end
  // Only a normal exit has an exit code; death by a signal gives -1.
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return -1;
}

void Child::kill() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    // A blocking wait after SIGKILL reaps the child, so no zombie is left.
    waitpid(pid_, &st, 0);
    reaped_ = true;
    status_ = st;
  }
}

std::string Child::output() {
  drain(0);
  return output_;
}

bool Child::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    drain(10);
    if (output_.find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Once the child is reaped and the pipe closed, no more output can come, so the wait ends
    // before the timeout.
    if (!running() && outFd_ < 0) return output_.find(text) != std::string::npos;
  }
}

void Child::write(const std::string& text) {
  if (inFd_ < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    // A short write resumes where it stopped. n <= 0, such as EPIPE now that SIGPIPE is ignored,
    // ends the loop silently.
    ssize_t n = ::write(inFd_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// A second call does nothing.
void Child::closeInput() {
  if (inFd_ >= 0) {
    close(inFd_);
    inFd_ = -1;
  }
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // Left alone, SIGXFSZ would end the process at the limit; ignored, the write comes up short or
  // fails with EFBIG instead.
  oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  oldSoft_ = old.rlim_cur;
  oldHard_ = old.rlim_max;
  // Only the soft limit drops and the hard limit is kept, so the destructor can raise the soft
  // limit back without privilege.
  const rlimit limited{static_cast<rlim_t>(bytes), old.rlim_max};
  set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit old{static_cast<rlim_t>(oldSoft_), static_cast<rlim_t>(oldHard_)};
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The old handler goes back only after the limit is restored.
  std::signal(SIGXFSZ, oldSignal_);
}

}  // namespace tarvik::test
