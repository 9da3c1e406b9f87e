// Stand-in for TarvikApp in the add-in's tests: owns a window of class "TZorMainForm",
// records its arguments and every message it receives, and on a part-changed result reads
// the session from the shared key and "PartTools.ToolDb" as the application would (and
// keeps that file open, as the application does). Every record is one line appended to
// $TARVIK_ROOT/fake_app.log; after reading the n-th session it also creates a window of
// class "ZorTestSessionRead<n>", for scripts that wait for it. Ends on the close result
// (334) unless started with "--keep", on WM_CLOSE, or after two minutes at the latest.
// With "--pdm" it also owns a window of class "TMcPdmForm".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "part_tools_reader.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

void record(const std::string& line) {
  const auto file = pf::overrideRoot() / "fake_app.log";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string sessionLine() {
  auto key = proto::openSharedKeyReadOnly();
  if (!key) return "session none";
  proto::PartRecord part;
  proto::readPartRecord(*key, part);
  std::string line = "session CamFileName=" + part.camFileName.value_or("<absent>");
  if (part.groups) {
    line += " GrpCount=" + std::to_string(part.groups->size()) + " groups=";
    for (const auto& g : *part.groups) line += std::to_string(g.id) + ":" + g.name + ",";
  } else {
    line += " GrpCount=<absent>";
  }
  line += " UsedTools=" + part.usedTools.value_or("<absent>");
  line += " UsedGuids=" + part.usedGuids.value_or("<absent>");
  line += " UsedGrps=" + part.usedGrps.value_or("<absent>");
  return line;
}

void recordPartTools(zor_test::PartToolsReader& reader) {
  std::vector<zor_test::PartToolRow> rows;
  std::string error;
  if (!reader.read(zor_test::partToolsFile(), rows, error)) {
    record("parttools error " + error);
    return;
  }
  for (const auto& r : rows)
    record("row tool=" + r.toolId + " number=" + std::to_string(r.toolNumber) + " asm=" + r.asmId +
           " name=" + r.toolName);
  record("parttools rows=" + std::to_string(rows.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string args;
  for (int i = 0; i < argc; ++i) args += (i ? " " : "") + std::string(argv[i]);
  record("start pid=" + std::to_string(::getpid()) + " exe=" + pf::executablePath().string() + " argv=" + args);

  bool keep = false;
  bool wantPdm = false;
  for (int i = 1; i < argc; ++i) {
    keep = keep || std::string(argv[i]) == "--keep";
    wantPdm = wantPdm || std::string(argv[i]) == "--pdm";
  }

  zor_test::PartToolsReader reader;
  int sessions = 0;
  std::vector<pf::Hwnd> marks;
  bool quit = false;
  const pf::Hwnd hwnd = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [&](const pf::Message& m) -> pf::LResult {
    const std::int32_t code = proto::fromWParam(m.wParam);
    if (m.message == proto::MSG_ADDIN_RESULT) {
      record("result " + std::to_string(code));
      if (code == proto::RESULT_PART_CHANGED || code == proto::RESULT_PART_CHANGED_NO_GROUPS) {
        record(sessionLine());
        recordPartTools(reader);
        const auto mark = "ZorTestSessionRead" + std::to_string(++sessions);
        marks.push_back(pf::createWindow(mark, mark, [](const pf::Message&) { return pf::LResult{0}; }));
      }
      if (code == proto::RESULT_CLOSE_APPLICATION && !keep) quit = true;
    } else if (m.message == pf::kMsgSetForeground) {
      record("foreground");
    } else if (m.message == pf::WM_CLOSE) {
      quit = true;
    } else {
      record("message " + std::to_string(m.message) + " " + std::to_string(code));
    }
    return 0;
  });
  if (hwnd == 0) {
    record("error cannot create the window: " + pf::lastError());
    return 1;
  }
  // With "--pdm" it also stands in for the program that wants to hear of the add-in's unload.
  if (wantPdm && pf::createWindow(proto::kPdmWindowClass, "Pdm", [](const pf::Message& m) -> pf::LResult {
        record("pdm message " + std::to_string(m.message) + " " + std::to_string(proto::fromWParam(m.wParam)));
        return 0;
      }) == 0) {
    record("error cannot create the pdm window: " + pf::lastError());
    return 1;
  }
  record("ready hwnd=" + std::to_string(hwnd));
  pf::pumpUntil([&] { return quit; }, 120000);
  record("end");
  return 0;
}
