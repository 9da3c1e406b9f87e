// Starting a program detached: double fork, so that the program is re-parented to init
// (or the nearest subreaper) and never stays a zombie of ours; every descriptor above 2
// closed; an exec failure reported back through a close-on-exec pipe.
#include "tarvik/platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

extern char** environ;

namespace tarvik::platform {
namespace {

// What the children report through the pipe. The intermediate child writes the
// grandchild's pid (or a fork failure); the grandchild writes only when exec fails.
struct Report {
  int stage;  // 1 pid of the program, 2 fork failed, 3 exec failed, 4 setup failed
  int value;  // pid or errno
};

void writeReport(int fd, int stage, int value) {
  Report r{stage, value};
  const char* p = reinterpret_cast<const char*>(&r);
  std::size_t left = sizeof r;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: closes every descriptor >= `from`.
void closeFrom(unsigned from) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, from, ~0U, 0) == 0) return;
#endif
  rlimit lim{};
  long max = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    max = static_cast<long>(lim.rlim_cur);
  for (long fd = from; fd < max; ++fd) ::close(static_cast<int>(fd));
}

// Runs in the grandchild, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(int reportFd, const char* program, char* const* argv, char* const* envp,
                            bool keepStdio) {
  // Back to default signal handling: ignored signals and the mask survive exec.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);  // fails harmlessly for KILL/STOP
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::setsid();  // its own session: a terminal's Ctrl-C to the starter does not reach it

  // A starter without standard streams got the pipe as one of 0-2: move it above them
  // before they are pointed at /dev/null, or an exec failure would go unreported.
  if (reportFd <= 2) {
    const int moved = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
      writeReport(reportFd, 4, errno);
      ::_exit(127);
    }
    reportFd = moved;
  }
  if (!keepStdio) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) {
      writeReport(reportFd, 4, errno);
      ::_exit(127);
    }
    for (int fd = 0; fd <= 2; ++fd)
      if (null != fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
  }
  // Keep only 0-2 and the report pipe, moved to 3 (close-on-exec).
  if (reportFd != 3) {
    if (::dup3(reportFd, 3, O_CLOEXEC) < 0) {
      writeReport(reportFd, 4, errno);
      ::_exit(127);
    }
    reportFd = 3;
  } else {
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
  }
  closeFrom(4);
  ::execve(program, argv, envp);
  writeReport(reportFd, 3, errno);
  ::_exit(127);
}

bool readFull(int fd, Report& r) {
  char* p = reinterpret_cast<char*>(&r);
  std::size_t got = 0;
  while (got < sizeof r) {
    ssize_t n = ::read(fd, p + got, sizeof r - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int startDetached(const std::filesystem::path& program, const std::vector<std::string>& argv,
                  std::string* error, bool keepStdio, const std::vector<std::string>& environment) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return 0;
  };
  if (program.empty()) return fail("no program given");

  // Everything the children need is prepared before fork (no allocation after it).
  const std::string programText = program.string();
  std::vector<std::string> args = argv;
  if (args.empty()) args.push_back(programText);
  std::vector<char*> cargv;
  cargv.reserve(args.size() + 1);
  for (std::string& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // This process's environment, a variable that `environment` names replaced.
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& extra : environment) replaced = replaced || nameOf(extra) == nameOf(entry);
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> cenv;
  cenv.reserve(env.size() + 1);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return fail(std::string("cannot create a pipe: ") + std::strerror(errno));

  pid_t middle = ::fork();
  if (middle < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return fail(std::string("cannot fork: ") + std::strerror(err));
  }
  if (middle == 0) {
    ::close(fds[0]);
    pid_t grandchild = ::fork();
    if (grandchild < 0) {
      writeReport(fds[1], 2, errno);
      ::_exit(1);
    }
    if (grandchild == 0) execChild(fds[1], programText.c_str(), cargv.data(), cenv.data(), keepStdio);
    writeReport(fds[1], 1, grandchild);
    ::_exit(0);
  }

  ::close(fds[1]);
  // Reap the intermediate child at once: it ends right after the second fork.
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }

  int pid = 0;
  std::string why;
  Report r{};
  // The pipe reaches end-of-file when the program's exec succeeded (close-on-exec) or
  // when both children are gone.
  while (readFull(fds[0], r)) {
    switch (r.stage) {
      case 1:
        pid = r.value;
        break;
      case 2:
        why = std::string("cannot fork: ") + std::strerror(r.value);
        break;
      case 3:
        why = "cannot start " + programText + ": " + std::strerror(r.value);
        pid = 0;
        break;
      default:
        why = "cannot prepare the start of " + programText + ": " + std::strerror(r.value);
        pid = 0;
        break;
    }
  }
  ::close(fds[0]);
  if (!why.empty()) return fail(why);
  if (pid <= 0) return fail("cannot start " + programText + ": the starting process ended early");
  if (error) error->clear();
  return pid;
}

}  // namespace tarvik::platform
