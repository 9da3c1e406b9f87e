// A process that owns one window for the message tests.
//
//   msg_owner [--title T] [--visible] [--qt] [--daemon] [--max-life SEC] CLASS
//
// Prints "ready 0x<handle>" once the window exists, then a line for every message it
// handles. Its loop is a plain poll loop, or with --qt a Qt event loop driven by
// QtMessagePump. --daemon detaches: the first process prints "ready 0x<handle> <pid>" and
// ends; the window lives on in the background, silent, until WM_CLOSE or --max-life
// (default 120 s) ends it, so a failed test leaves nothing behind for long.
//
// Messages (every other message is printed and answered with wParam * 1000 + lParam):
//   WM_CLOSE        destroys the window and ends
//   WM_USER+20      posts WM_USER+21 (42, 0) to the window wParam, asks to bring it to front
//   WM_USER+30      prints "busy" and never returns (the test kills the process)
//   WM_USER+40      destroys the window, prints "destroyed" and stops serving its loop
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"

using namespace tarvik::platform;

namespace {

constexpr std::uint32_t kPostBack = WM_USER + 20;
constexpr std::uint32_t kPostedBack = WM_USER + 21;
constexpr std::uint32_t kBlock = WM_USER + 30;
constexpr std::uint32_t kDestroyAndStall = WM_USER + 40;

struct Options {
  std::string className;
  std::string title;
  bool visible = false;
  bool qt = false;
  bool daemon = false;
  int maxLifeSec = 120;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string hex(Hwnd h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(h));
  return buf;
}

[[noreturn]] void stallForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--title" && i + 1 < argc)
      o.title = argv[++i];
    else if (a == "--visible")
      o.visible = true;
    else if (a == "--qt")
      o.qt = true;
    else if (a == "--daemon")
      o.daemon = true;
    else if (a == "--max-life" && i + 1 < argc)
      o.maxLifeSec = std::stoi(argv[++i]);
    else if (o.className.empty() && a.rfind("--", 0) != 0)
      o.className = a;
    else
      return false;
  }
  return !o.className.empty();
}

// In --daemon mode the parent waits for the child's ready line on a pipe and prints it.
int daemonize(int& readyFd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid > 0) {
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    if (line.empty()) return 1;
    say(line + " " + std::to_string(pid));
    return 0;
  }
  ::close(fds[0]);
  ::setsid();
  readyFd = fds[1];
  return 2;  // the child goes on
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: msg_owner [--title T] [--visible] [--qt] [--daemon] [--max-life SEC] CLASS\n");
    return 2;
  }
  int readyFd = -1;
  if (o.daemon) {
    int rc = daemonize(readyFd);
    if (rc != 2) return rc;
  }
  int qtArgc = 1;
  std::unique_ptr<QCoreApplication> app;
  if (o.qt) app = std::make_unique<QCoreApplication>(qtArgc, argv);

  bool quit = false;
  Hwnd self = 0;
  self = createWindow(o.className, o.title, [&](const Message& m) -> LResult {
    switch (m.message) {
      case WM_CLOSE:
        say("close");
        destroyWindow(self);
        quit = true;
        if (app) app->quit();
        return 0;
      case kPostBack:
        postMessage(m.wParam, kPostedBack, 42, 0);
        bringWindowToFront(m.wParam);
        say("posted back");
        return 1;
      case kBlock:
        say("busy");
        stallForever();
      case kDestroyAndStall:
        destroyWindow(self);
        say("destroyed");
        stallForever();
      default:
        say("msg " + std::to_string(m.message) + " " + std::to_string(m.wParam) + " " +
            std::to_string(m.lParam));
        return static_cast<LResult>(m.wParam) * 1000 + m.lParam;
    }
  });
  if (!self) {
    std::fprintf(stderr, "msg_owner: %s\n", lastError().c_str());
    return 1;
  }
  if (o.visible) setWindowVisible(self, true);

  const std::string ready = "ready " + hex(self);
  if (readyFd >= 0) {
    std::string line = ready + "\n";
    (void)!::write(readyFd, line.data(), line.size());
    ::close(readyFd);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
  } else {
    say(ready);
  }

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.maxLifeSec);
  if (app) {
    QtMessagePump pump;
    QTimer::singleShot(o.maxLifeSec * 1000, app.get(), [&] { app->quit(); });
    app->exec();
    return 0;
  }
  while (!quit && std::chrono::steady_clock::now() < end) pumpFor(200);
  return 0;
}
