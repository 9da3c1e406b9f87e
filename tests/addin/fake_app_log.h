#pragma once
// What the TarvikApp stand-in (programs/fake_tarvik_app) recorded: one line per event in
// $TARVIK_ROOT/fake_app.log.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zor_test {

class FakeAppLog {
 public:
  // The log of the stand-ins that run under the current TARVIK_ROOT.
  FakeAppLog();
  // Every line so far.
  std::vector<std::string> lines() const;
  // Waits until `count` lines contain `text`; false after `timeout`.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30),
               std::size_t count = 1) const;
  // Lines that contain `text`.
  std::vector<std::string> matching(const std::string& text) const;
  // Asks every stand-in of the current TARVIK_ROOT that is still running to end (WM_CLOSE
  // to its window of class "TZorMainForm") and waits until none runs, also those started
  // so recently that they have no window yet.
  void closeAll() const;

 private:
  std::filesystem::path file_;
};

// The stand-in program in the build.
std::filesystem::path fakeAppProgram();

// For a test that runs the real add-in in mchost: while it lives, the installation's
// `TarvikMcApp` names the stand-in, so the add-in never starts the real application; at
// its end it closes the stand-ins of the current TARVIK_ROOT.
class InstalledFakeApp {
 public:
  InstalledFakeApp();
  ~InstalledFakeApp() { log_.closeAll(); }
  InstalledFakeApp(const InstalledFakeApp&) = delete;
  InstalledFakeApp& operator=(const InstalledFakeApp&) = delete;
  const FakeAppLog& log() const { return log_; }

 private:
  FakeAppLog log_;
};

}  // namespace zor_test
