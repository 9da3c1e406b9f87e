#pragma once
// Test support: a private TARVIK_ROOT per test, and running programs of the build.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvik::test {

// Creates an empty temporary folder and points TARVIK_ROOT at it for its lifetime
// (restoring the previous value afterwards); removes the folder unless the environment
// variable TARVIK_KEEP_TEST_ROOT is set.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// build/bin (from TARVIK_BIN, set by CTest) and the source tree (TARVIK_SOURCE).
std::filesystem::path binDir();
std::filesystem::path sourceDir();
// A file next to the test executable's folder tree: build/tests.
std::filesystem::path testBinDir();

struct RunResult {
  int exitCode = -1;       // -1 when it did not end normally (signal or timeout)
  bool timedOut = false;
  std::string output;      // stdout and stderr together
};

// Runs a program to its end (killed after `timeout`), with extra environment variables
// (the current environment, TARVIK_ROOT included, is inherited), and optional stdin text.
RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
              std::chrono::milliseconds timeout = std::chrono::seconds(30),
              const std::map<std::string, std::string>& env = {},
              const std::string& stdinText = {});

// A program running in the background; killed (SIGKILL) and reaped on destruction.
class Child {
 public:
  Child(const std::filesystem::path& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  bool running();
  // Waits for the end; the exit code, or -1 on a signal or a timeout.
  int wait(std::chrono::milliseconds timeout);
  void kill();
  // Output so far (stdout and stderr together).
  std::string output();
  // Waits until the output contains `text`; false after `timeout`.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Writes to the child's standard input.
  void write(const std::string& text);
  void closeInput();

 private:
  void drain(int waitMs);
  int pid_ = -1;
  int outFd_ = -1;
  int inFd_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string output_;
};

// Processes (other than this one) whose environment, read from /proc, carries a
// TARVIK_ROOT that is `folder` or lies inside it: the processes a test started under its
// root, however deep they are in the process tree.
std::vector<int> processesUnderRoot(const std::filesystem::path& folder);
// The executable of process `pid`; empty when it is gone.
std::filesystem::path executableOf(int pid);
// Whether process `pid` carries a TARVIK_ROOT that is `folder` or lies inside it.
bool runsUnderRoot(int pid, const std::filesystem::path& folder);

// While it lives, no file of this process grows past `bytes`: a write that would comes up
// short, as the write that fills a full disk does (RLIMIT_FSIZE; the signal the kernel
// sends with it is ignored meanwhile). set() is false when the limit could not be set.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  std::uint64_t oldSoft_ = 0;
  std::uint64_t oldHard_ = 0;
  void (*oldSignal_)(int) = nullptr;
  bool set_ = false;
};

}  // namespace tarvik::test
