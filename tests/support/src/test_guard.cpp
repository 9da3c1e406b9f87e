// tarvik_test_guard: runs one test program (CTest starts every test through it) and
// fails the test when it leaves a process of its own behind.
//
//   tarvik_test_guard [--display] [--] PROGRAM [ARGS...]
//
// - Every run gets a fresh scratch folder: TMPDIR points into it (so every TempRoot of
//   the test lies inside) and TARVIK_ROOT defaults to a folder in it. A process whose
//   environment (read from /proc) carries a TARVIK_ROOT inside that folder belongs to
//   this test and to no other, whoever runs tests on the machine at the same time.
// - When the program has ended, such processes get a few seconds to end on their own;
//   those still running are named on stderr and ended by their PID (SIGKILL through a
//   pidfd, so a recycled PID is never hit), and the test fails. Nothing is ever ended by
//   its name: a user's own TarvikApp or another test's processes are never touched.
// - At the end the scratch folder goes, and with it the runtime folder of its root (the
//   sockets and window entries of the test's processes); TARVIK_KEEP_TEST_ROOT keeps both.
// - With --display the test runs on its own Xvfb server: the server picks a free display
//   (-displayfd) and the test starts only once the display accepts connections. Its
//   screen is 1920x1080x24, or what TARVIK_TEST_SCREEN names (e.g. 1366x768x24).
//
// Exit status: the program's (128 + signal when a signal ended it); 1 when the program
// passed but left a process behind; 2 when the guard itself could not run the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarvik/platform/locations.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kGrace = std::chrono::seconds(5);
constexpr auto kDisplayStart = std::chrono::seconds(60);

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool belongsTo(pid_t pid, const std::string& folder) { return tarvik::test::runsUnderRoot(pid, folder); }

std::vector<pid_t> processesOf(const std::string& folder, pid_t except) {
  std::vector<pid_t> found;
  for (int pid : tarvik::test::processesUnderRoot(folder))
    if (pid != except) found.push_back(pid);
  return found;
}

// The program (its executable) and the command line it was given.
std::string commandLineOf(pid_t pid) {
  const fs::path exe = tarvik::test::executableOf(pid);
  std::string cmd = readWhole(fs::path("/proc") / std::to_string(pid) / "cmdline");
  for (char& c : cmd)
    if (c == '\0') c = ' ';
  while (!cmd.empty() && cmd.back() == ' ') cmd.pop_back();
  return exe.string() + " (" + cmd + ")";
}

// Ends `pid` when it still belongs to the test: the pidfd pins the process, so the check
// and the signal reach the same one even if the number were reused in between.
void endLeftOver(pid_t pid, const std::string& folder) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;  // already gone
  if (belongsTo(pid, folder)) syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
  close(fd);
}

// Checks for left-over processes; names and ends them. True when there were any.
bool checkLeftOvers(const std::string& folder, pid_t except) {
  const auto deadline = Clock::now() + kGrace;
  // A process in the middle of an exec shows no environment for a moment: look a few
  // times before deciding that none is left.
  std::vector<pid_t> left = processesOf(folder, except);
  for (int look = 0; look < 3 && left.empty(); ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    left = processesOf(folder, except);
  }
  while (!left.empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = processesOf(folder, except);
  }
  if (left.empty()) return false;
  for (int round = 0; round < 20 && !left.empty(); ++round) {
    for (pid_t pid : left) {
      std::cerr << "tarvik_test_guard: the test left a process behind: " << pid << " "
                << commandLineOf(pid) << " (ended now)\n";
      endLeftOver(pid, folder);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = processesOf(folder, except);
  }
  return true;
}

class Xvfb {
 public:
  // Starts the server; empty error when its display accepts connections.
  std::string start(const fs::path& logFile) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    const char* screenSize = std::getenv("TARVIK_TEST_SCREEN");
    const std::string screen = screenSize && *screenSize ? screenSize : "1920x1080x24";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, 0);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      const int w = dup(fds[1]);  // without O_CLOEXEC: the server writes its display here
      const std::string fdText = std::to_string(w);
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string text;
    const auto deadline = Clock::now() + kDisplayStart;
    while (text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the server ended without naming a display
      text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    char* end = nullptr;
    const long display = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || display < 0)
      return "Xvfb named no display: " + readWhole(logFile);
    display_ = ":" + std::to_string(display);
    // The display is named once the server listens; still, wait until a connection is
    // accepted before the test starts.
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(display);
    while (!accepts(socketPath)) {
      if (Clock::now() > deadline) return "display " + display_ + " accepts no connection";
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return "Xvfb ended: " + readWhole(logFile);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  // Tries the server's abstract socket first (what Xlib tries first too; nobody can
  // remove it), then its socket file.
  static bool accepts(const std::string& path) {
    for (bool abstract : {true, false}) {
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s < 0) return false;
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::size_t offset = abstract ? 1 : 0;
      std::memcpy(addr.sun_path + offset, path.data(), std::min(path.size(), sizeof addr.sun_path - 1 - offset));
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
      const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), abstract ? length : sizeof addr) == 0;
      close(s);
      if (ok) return true;
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string display_;
};

int usage() {
  std::cerr << "usage: tarvik_test_guard [--display] [--] PROGRAM [ARGS...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool display = false;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string a = argv[first];
    if (a == "--display") {
      display = true;
    } else if (a == "--") {
      ++first;
      break;
    } else {
      break;
    }
  }
  if (first >= argc) return usage();

  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvt-XXXXXX";
  if (!mkdtemp(templ.data())) {
    std::cerr << "tarvik_test_guard: cannot create a scratch folder: " << std::strerror(errno)
              << "\n";
    return 2;
  }
  const std::string scratch = templ;
  const std::string root = scratch + "/root";
  int status = 2;
  bool leftOvers = false;
  {
    Xvfb xvfb;
    if (display) {
      const std::string error = xvfb.start(fs::path(scratch) / "xvfb.log");
      if (!error.empty()) {
        std::cerr << "tarvik_test_guard: " << error << "\n";
        std::error_code ec;
        fs::remove_all(scratch, ec);
        return 2;
      }
      setenv("DISPLAY", xvfb.display().c_str(), 1);
    }
    const std::string tmpDir = scratch + "/tmp";
    fs::create_directory(tmpDir);
    fs::create_directory(root);
    setenv("TMPDIR", tmpDir.c_str(), 1);
    setenv("TARVIK_ROOT", root.c_str(), 1);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
      std::cerr << "tarvik_test_guard: fork: " << std::strerror(errno) << "\n";
    } else if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      execvp(argv[first], argv + first);
      std::cerr << "tarvik_test_guard: cannot run " << argv[first] << ": "
                << std::strerror(errno) << "\n";
      _exit(127);
    } else {
      // Interrupts reach the test itself (same process group); the guard stays to clean up.
      signal(SIGINT, SIG_IGN);
      signal(SIGTERM, SIG_IGN);
      int st = 0;
      while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
      }
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      if (WIFSIGNALED(st))
        std::cerr << "tarvik_test_guard: the test ended by signal " << WTERMSIG(st) << " ("
                  << strsignal(WTERMSIG(st)) << ")\n";
      leftOvers = checkLeftOvers(scratch, xvfb.pid());
    }
  }  // the X server ends here
  if (!std::getenv("TARVIK_KEEP_TEST_ROOT")) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    // No process of the root runs any more: its sockets and window entries go too.
    fs::remove_all(tarvik::platform::runtimeDirOfRoot(root), ec);
  }
  if (leftOvers && status == 0) {
    std::cerr << "tarvik_test_guard: FAILED: the test left processes of its own running\n";
    return 1;
  }
  return status;
}
