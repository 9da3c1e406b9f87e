// sendMessage round trips between two processes against a bare ping-pong over a Unix
// socket between two processes. Prints the ratio of the two at the end; the goal is 2 or
// less.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "tarvik/platform/messages.h"

namespace tp = tarvik::platform;

namespace {

constexpr char kEchoClass[] = "BenchEcho";
constexpr double kGoal = 2.0;
constexpr int kRounds = 4;

// The same record size the messages use, so the floor moves the same bytes.
struct Record {
  char bytes[56];
};

[[noreturn]] void echoRecords(int fd) {
  Record r{};
  while (::recv(fd, &r, sizeof r, 0) == static_cast<long>(sizeof r))
    if (::send(fd, &r, sizeof r, MSG_NOSIGNAL) != static_cast<long>(sizeof r)) break;
  _exit(0);
}

[[noreturn]] void echoWindow() {
  bool done = false;
  tp::Hwnd self = tp::createWindow(kEchoClass, "", [&](const tp::Message& m) -> tp::LResult {
    if (m.message == tp::WM_CLOSE) done = true;
    return static_cast<tp::LResult>(m.wParam) + 1;
  });
  if (!self) {
    std::fprintf(stderr, "messages_bench: %s\n", tp::lastError().c_str());
    _exit(1);
  }
  pollfd p{tp::wakeFd(), POLLIN, 0};
  while (!done) {
    ::poll(&p, 1, -1);
    tp::dispatchPending();
  }
  tp::destroyWindow(self);
  _exit(0);
}

// Keeps the fastest time per iteration of each benchmark over its rounds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto [it, fresh] = best.emplace(r.run_name.function_name, r.GetAdjustedRealTime());
      if (!fresh) it->second = std::min(it->second, r.GetAdjustedRealTime());
    }
  }
  std::map<std::string, double> best;
};

}  // namespace

int main(int argc, char** argv) {
  // A private root: the benchmark's windows never meet anybody else's.
  char root[] = "/tmp/tarvik-bench-XXXXXX";
  if (!::mkdtemp(root)) return 1;
  ::setenv("TARVIK_ROOT", root, 1);

  // Both partners start before this process touches the platform.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  pid_t echo = ::fork();
  if (echo == 0) {
    ::close(pair[0]);
    echoRecords(pair[1]);
  }
  ::close(pair[1]);
  pid_t owner = ::fork();
  if (owner == 0) {
    ::close(pair[0]);
    echoWindow();
  }

  tp::Hwnd target = 0;
  tp::pumpUntil([&] { return (target = tp::findWindow(kEchoClass)) != 0; }, 30000);
  if (!target) {
    std::fprintf(stderr, "messages_bench: the echo window did not appear\n");
    ::kill(owner, SIGKILL);
    ::close(pair[0]);
    ::waitpid(echo, nullptr, 0);
    ::waitpid(owner, nullptr, 0);
    return 1;
  }

  auto pingPong = [fd = pair[0]](benchmark::State& state) {
    Record r{};
    for (auto _ : state) {
      ::send(fd, &r, sizeof r, MSG_NOSIGNAL);
      if (::recv(fd, &r, sizeof r, 0) != static_cast<long>(sizeof r)) state.SkipWithError("echo ended");
    }
  };
  auto sendMessage = [target](benchmark::State& state) {
    tp::WParam i = 0;
    for (auto _ : state) {
      if (tp::sendMessage(target, tp::WM_USER, i, 0) != static_cast<tp::LResult>(i) + 1)
        state.SkipWithError("wrong answer");
      ++i;
    }
  };
  // Alternating rounds, so that a busy moment of the machine does not fall on one side only;
  // the ratio compares the best round of each.
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("socket_ping_pong", pingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("send_message", sendMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  int rc = 0;
  auto floor = reporter.best.find("socket_ping_pong");
  auto ours = reporter.best.find("send_message");
  if (floor != reporter.best.end() && ours != reporter.best.end() && floor->second > 0) {
    double ratio = ours->second / floor->second;
    std::printf("sendMessage round trip / socket ping-pong: %.2f (%.2f us / %.2f us; goal <= %.1f)%s\n",
                ratio, ours->second, floor->second, kGoal, ratio <= kGoal ? "" : "  ABOVE GOAL");
  } else {
    std::printf("sendMessage round trip / socket ping-pong: not measured\n");
    rc = 1;
  }

  tp::postMessage(target, tp::WM_CLOSE, 0, 0);
  ::close(pair[0]);
  ::waitpid(echo, nullptr, 0);
  ::waitpid(owner, nullptr, 0);
  std::filesystem::remove_all(root);
  return rc;
}
