// A part session at several part sizes against its floor, in the same run.
//
// Ours: what the add-in does for a session on the host's user-interface thread: the part
// file's name and session id into the shared key, the part's tools saved as
// "PartTools.ToolDb", the machine groups and the used-tool lists into the shared key.
// Floor: the host's own save of the same part to its file, which walks the same tools
// (written by the same library code) and every operation.
//
// Prints per size the best of R rounds of each (the two alternate), their ratio, and how
// our time grows from the smallest size (linear: 4x from 1,500 to 6,000 tools).
//
//   build/bin/part_session_bench [--tools N[,N...]] [--rounds R]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "mcsdk/mcsdk.h"
#include "part_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double bestSeconds(const std::function<bool()>& step, double& best) {
  const auto start = Clock::now();
  const bool ok = step();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok) return -1;
  if (best == 0 || s < best) best = s;
  return s;
}

// A private TARVIK_ROOT (registry, documents) for the run, removed at the end.
class ScratchRoot {
 public:
  ScratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "tarvik_session_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    if (!path_.empty()) ::setenv("TARVIK_ROOT", path_.c_str(), 1);
  }
  ~ScratchRoot() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (const int n = std::atoi(item.c_str()); n > 0) sizes.push_back(n);
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{1500, 6000, 20000};
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--tools") sizes = parseSizes(argv[i + 1]);
    else if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (sizes.empty() || argc % 2 == 0) {
    std::fprintf(stderr, "usage: part_session_bench [--tools N[,N...]] [--rounds R]\n");
    return 2;
  }
  // The heap as mchost sets it up.
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
  ScratchRoot root;
  if (root.path().empty()) {
    std::fprintf(stderr, "cannot create a scratch folder\n");
    return 1;
  }

  std::printf("%8s %12s %12s %8s %14s\n", "tools", "session ms", "floor ms", "ratio", "session / first");
  double firstSession = 0;
  int firstTools = 0;
  for (const int tools : sizes) {
    const std::string part = (root.path() / ("part_" + std::to_string(tools) + ".mcam")).string();
    if (!mcsdk::writeSamplePart(part, tools) || !mcsdk::openPart(part)) {
      std::fprintf(stderr, "cannot write or open a sample part of %d tools\n", tools);
      return 1;
    }
    double session = 0, floor = 0;
    for (int r = 0; r < rounds; ++r) {
      const double s = bestSeconds(
          [] { return zor::WriteCamFileName("bench") && zor::SavePartTools(zor::GetPartToolsPath()) > 0; },
          session);
      const double f = bestSeconds([] { return mcsdk::savePart(); }, floor);
      if (s < 0 || f < 0) {
        std::fprintf(stderr, "a %s failed at %d tools\n", s < 0 ? "session" : "part save", tools);
        return 1;
      }
    }
    if (firstTools == 0) {
      firstTools = tools;
      firstSession = session;
    }
    std::printf("%8d %12.1f %12.1f %7.2fx %14.2f\n", tools, session * 1e3, floor * 1e3, session / floor,
                session / firstSession);
    std::fflush(stdout);
  }
  std::printf("tools / first: linear growth gives the same factor as the tools (%d tools first)\n", firstTools);
  mcsdk::newPart();
  return 0;
}
