// Loading a library of 20,000 tools into the tool table (ToolLibrary::load) against the
// floor: the same SELECT stepped with the bare sqlite3 API, reading all 42 columns.
// Prints the ratio of the two best times (7 repetitions each, interleaved); the goal is
// at most 1.5. Also prints the heap a loaded library holds (the table's rows and the
// holder names) and the process's peak memory.
//
//   build/bench/app/library_load_bench [--tools N] [benchmark options]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bare_select_floor.h"
#include "core/tools/heap_settings.h"
#include "core/tools/tool_library_loader.h"
#include "core/tools/tool_table.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvik::app;

fs::path gLibrary;
int gTools = 20000;

void BM_LoadToolTable(benchmark::State& state) {
  ToolLibrary library;
  ToolQuery query;
  ToolTable table;
  const QString file = QString::fromStdString(gLibrary.string());
  for (auto _ : state) {
    library.load(file, {}, {}, query, &table);
    benchmark::DoNotOptimize(table.rowCount());
  }
  state.counters["rows"] = table.rowCount();
}

void BM_Floor_BareSqliteSelect(benchmark::State& state) {
  const std::string select = toolLibrarySelect().toStdString();
  long long rows = 0;
  for (auto _ : state) {
    const auto read = tarvik::bench::stepBareSelect(gLibrary.string(), select, kToolSelectColumns);
    rows = read.rows;
    benchmark::DoNotOptimize(read.sum);
    benchmark::DoNotOptimize(read.bytes);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_LoadToolTable)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_Floor_BareSqliteSelect)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);

// Collects the best time per iteration of each benchmark over its repetitions (the least
// disturbed by other load on the machine) to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        const double t = r.GetAdjustedRealTime();
        double& best = r.benchmark_name().find("Floor") != std::string::npos ? floor : ours;
        if (best == 0 || t < best) best = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  double ours = 0, floor = 0;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--tools") gTools = std::atoi(argv[i + 1]);
  // The heap as TarvikApp sets it up (for ours and the floors alike).
  keepLargeBlocksInHeap();
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);

  const fs::path dir = fs::temp_directory_path() / ("tarvik_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  gLibrary = dir / "bench.tooldb";
  const std::string cmd = std::string(TARVIK_BENCH_BIN) + "/mchost sample-library '" +
                          gLibrary.string() + "' --tools " + std::to_string(gTools) + " > /dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot write the sample library: %s\n", cmd.c_str());
    return 1;
  }
  // Put the file into the journal mode the application leaves it in, so that both sides
  // read the same file state.
  {
    ToolLibrary l;
    ToolQuery q;
    l.load(QString::fromStdString(gLibrary.string()), {}, {}, q, nullptr);
  }

  // Repetitions of the two benchmarks alternate, so that a change in the machine's load
  // falls on both alike.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--tools") { ++i; continue; }
    args.push_back(argv[i]);
    if (i == 0) args.push_back(interleave);
  }
  int bArgc = static_cast<int>(args.size());
  benchmark::Initialize(&bArgc, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The heap one loaded library holds: its table's rows and its holder names.
  double heldMb = 0;
  int rows = 0;
  {
    const auto heap = [] {
      const struct mallinfo2 m = mallinfo2();
      return static_cast<double>(m.uordblks + m.hblkhd);
    };
    const double before = heap();
    ToolLibrary l;
    ToolQuery q;
    ToolTable t;
    l.load(QString::fromStdString(gLibrary.string()), {}, {}, q, &t);
    heldMb = (heap() - before) / (1024.0 * 1024.0);
    rows = t.rowCount();
  }
  fs::remove_all(dir);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\nheap held by a loaded library of %d rows: %.0f MB; peak memory of the process: %.0f MB\n",
              rows, heldMb, static_cast<double>(usage.ru_maxrss) / 1024.0);
  if (reporter.floor > 0 && reporter.ours > 0)
    std::printf("\nRATIO load into tool table / bare sqlite3 SELECT (%d tools): %.2fx (goal <= 1.50)\n",
                gTools, reporter.ours / reporter.floor);
  return 0;
}
