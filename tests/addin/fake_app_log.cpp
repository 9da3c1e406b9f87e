#include "fake_app_log.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/registry.h"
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
  // Until no stand-in of this root runs: one that was just started may not have its
  // window yet, so the windows are looked for again while any stand-in is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto standInsLeft = [] {
    // The stand-in, also where a test copied it as "TarvikApp".
    for (int pid : tarvik::test::processesUnderRoot(pf::overrideRoot())) {
      const auto name = tarvik::test::executableOf(pid).filename().string();
      if (name.rfind(fakeAppProgram().filename().string(), 0) == 0 || name.rfind("TarvikApp", 0) == 0)
        return true;
    }
    return false;
  };
  while (standInsLeft() && std::chrono::steady_clock::now() < deadline) {
    const pf::Hwnd app = pf::findWindow("TZorMainForm");
    const auto info = app ? pf::windowInfo(app) : std::nullopt;
    if (!info || info->pid == ::getpid()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pf::postMessage(app, pf::WM_CLOSE, 0, 0);
    // Its window is gone once it ends; wait for that before looking for the next one.
    const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pf::isWindow(app) && std::chrono::steady_clock::now() < closed)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::filesystem::path fakeAppProgram() { return tarvik::test::testBinDir() / "fake_tarvik_app"; }

InstalledFakeApp::InstalledFakeApp() {
  namespace pf = tarvik::platform;
  auto key = pf::RegKey::open(pf::Hive::LocalMachine, "Software\\TarvikGroup", pf::OpenMode::CreateOrOpen);
  if (!key || key->setText("TarvikMcApp", fakeAppProgram().string(), true) != pf::RegStatus::Ok)
    throw std::runtime_error("cannot write TarvikMcApp");
}

}  // namespace zor_test
