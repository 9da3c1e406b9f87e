#include "fake_app_log.h"

#include <fstream>
#include <thread>

#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"

namespace zor_test {

FakeAppLog::FakeAppLog() : file_(tarvik::platform::overrideRoot() / "fake_app.log") {}

std::vector<std::string> FakeAppLog::lines() const {
  std::vector<std::string> out;
  std::ifstream in(file_);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> FakeAppLog::matching(const std::string& text) const {
  std::vector<std::string> out;
  for (auto& line : lines())
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

bool FakeAppLog::waitFor(const std::string& text, std::chrono::milliseconds timeout, std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (matching(text).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void FakeAppLog::closeAll() const {
  namespace pf = tarvik::platform;
  const std::size_t started = matching("ready hwnd=").size();
  for (int i = 0; i < 50; ++i) {
    const pf::Hwnd app = pf::findWindow("TZorMainForm");
    if (app == 0) break;
    pf::postMessage(app, pf::WM_CLOSE, 0, 0);
    // Its window is gone once it ends; wait for that before looking for the next one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pf::isWindow(app) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  waitFor("end", std::chrono::seconds(10), started);
}

std::filesystem::path fakeAppProgram() { return tarvik::test::testBinDir() / "fake_tarvik_app"; }

}  // namespace zor_test
