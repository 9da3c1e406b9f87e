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
  // Asks every stand-in that is still running to end (WM_CLOSE to each window of class
  // "TZorMainForm") and waits for their last lines.
  void closeAll() const;

 private:
  std::filesystem::path file_;
};

// The stand-in program in the build.
std::filesystem::path fakeAppProgram();

}  // namespace zor_test
