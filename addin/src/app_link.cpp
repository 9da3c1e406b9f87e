#include "app_link.h"

#include "addin_log.h"
#include "tarvik/platform/process.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/shared_key.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

pf::Hwnd findApplicationWindow(std::string_view windowClass) {
  if (windowClass.empty()) return 0;
  return pf::findWindow(windowClass);
}

bool postToApplication(std::string_view windowClass, std::uint32_t message, std::int32_t code) {
  const pf::Hwnd app = findApplicationWindow(windowClass);
  if (app == 0) return false;
  if (message != 0) pf::postMessage(app, message, proto::toWParam(code), 0);
  pf::setForegroundWindow(app);
  return true;
}

std::filesystem::path applicationPath(const std::filesystem::path& addinDir) {
  // An empty value names no program; it counts as absent.
  if (auto path = proto::readTarvikMcApp(); path && !path->empty()) return std::filesystem::path(*path);
  return addinDir / std::string(proto::kDefaultAppExecutable);
}

void launchProcess(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  // Like a process started without inherited handles: not even the host's standard
  // streams go along.
  std::string error;
  std::string command;
  for (const auto& arg : argv) command += " " + arg;
  if (pf::startDetached(program, argv, &error, /*keepStdio=*/false, {std::string(proto::kStartedByAddInEntry)}) == 0)
    // The platform's reason names the program already.
    logLine(error.find(program.string()) != std::string::npos ? error
                                                               : "cannot start " + program.string() + ": " + error);
  else
    logLine("started " + program.string() + " as" + command);
}

}  // namespace zor
