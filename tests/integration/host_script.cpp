/*
 * Runs mchost and tarvik-reg as child processes to set up the end-to-end tests, and reads mchost's
 * output back. Each helper reports a failed run with ADD_FAILURE and still returns, with "" or
 * false, so the caller chooses whether to stop. parseListing turns the host's "tool:", "group:"
 * and "op:" lines into a PartListing, which used() and topLevelGroups() then query. countOf counts
 * occurrences of a text in captured output.
 */
#include "host_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>

#include "tarvik/test/support.h"

namespace integration {

using tarvik::test::binDir;
using tarvik::test::run;
using namespace std::chrono_literals;

std::string installHost() {
  const auto r = run(binDir() / "mchost", {"install"}, 120s);
  if (r.exitCode != 0) {
    ADD_FAILURE() << "mchost install failed: " << r.output;
    return {};
  }
  // "install: shared folder PATH/"
  static const std::regex line(R"(install: shared folder (.*/)\s*$)");
  std::smatch m;
  std::istringstream in(r.output);
  for (std::string l; std::getline(in, l);)
    if (std::regex_match(l, m, line)) return m[1];
  ADD_FAILURE() << "mchost install did not name its shared folder: " << r.output;
  return {};
}

bool writeSamplePart(const std::filesystem::path& path, int tools, int seed) {
  const auto r = run(binDir() / "mchost",
                     {"sample-part", path.string(), "--tools", std::to_string(tools), "--seed", std::to_string(seed)},
                     120s);
  // Both the failure report and the return value come from the same exit code.
  if (r.exitCode != 0) ADD_FAILURE() << "mchost sample-part failed: " << r.output;
  return r.exitCode == 0;
}

bool setInstalledApp(const std::string& path) {
  // The registry value names the application that the add-in would start, and tests point it at a
  // real or an absent binary.
  const auto r = run(binDir() / "tarvik-reg",
                     {"add", "HKLM\\Software\\TarvikGroup", "TarvikMcApp", "REG_SZ", path}, 60s);
  if (r.exitCode != 0) ADD_FAILURE() << "tarvik-reg failed: " << r.output;
  return r.exitCode == 0;
}

bool PartListing::used(const HostAssembly& a) const {
  // A linear search: an assembly counts as used when any parsed op line names its slot.
  return std::find(operationSlots.begin(), operationSlots.end(), a.slot) != operationSlots.end();
}

std::vector<HostGroup> PartListing::topLevelGroups() const {
  std::vector<HostGroup> top;
  for (const HostGroup& g : groups)
    if (g.parent == 0) top.push_back(g);
  return top;
}

PartListing parseListing(const std::string& output) {
  // The group may be negative, and the id must be braced upper-case hex with dashes; a line that
  // matches none of the three patterns is skipped.
  static const std::regex tool(R"(^tool: assembly slot=(\d+) number=(\d+) group=(-?\d+) id=(\{[0-9A-F-]+\}) .*)");
  // A group name cannot contain a double quote, so the name ends at the first one.
  static const std::regex group(R"re(^group: (\d+) "([^"]*)" parent=(\d+).*)re");
  // Only the slot is kept; the op's "#N" index and id are matched but dropped.
  static const std::regex op(R"(^op: #\d+ id=\d+ slot=(\d+) .*)");
  PartListing p;
  std::istringstream in(output);
  std::smatch m;
  for (std::string l; std::getline(in, l);) {
    if (std::regex_match(l, m, tool))
      p.assemblies.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), m[4]});
    else if (std::regex_match(l, m, group))
      p.groups.push_back({std::stoi(m[1]), m[2], std::stoi(m[3])});
    else if (std::regex_match(l, m, op))
      p.operationSlots.push_back(std::stoi(m[1]));
  }
  return p;
}

int countOf(const std::string& output, const std::string& text) {
  int n = 0;
  // The search resumes after the whole match, so overlapping hits are not counted: "aa" in "aaa"
  // gives 1.
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
  return n;
}

}  // namespace integration
