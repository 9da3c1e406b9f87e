#pragma once
// Helpers of the end-to-end tests: the host's installation and sample parts through
// mchost, the installed application path through tarvik-reg, and what mchost lists of an
// open part ("tool:", "group:", "op:" lines), from which the expected session follows.
#include <filesystem>
#include <string>
#include <vector>

namespace integration {

// `mchost install`: the host's keys, shared folder and default library. The shared
// folder (with a trailing "/"); fails the test (ADD_FAILURE) and gives "" on failure.
std::string installHost();
// `mchost sample-part PATH --tools N --seed S`; false (and ADD_FAILURE) on failure.
bool writeSamplePart(const std::filesystem::path& path, int tools, int seed);
// `tarvik-reg add 'HKLM\Software\TarvikGroup' TarvikMcApp REG_SZ PATH`.
bool setInstalledApp(const std::string& path);

struct HostAssembly {
  int slot = 0;
  int number = 0;
  int group = 0;
  std::string id;
};
struct HostGroup {
  int number = 0;
  std::string name;
  int parent = 0;
};

// The part as mchost lists it.
struct PartListing {
  std::vector<HostAssembly> assemblies;  // in list order
  std::vector<HostGroup> groups;
  std::vector<int> operationSlots;       // slots that an operation uses

  // What the published session says of an assembly: used by an operation, and the
  // machine group the application shows (1 unless the group is above 1).
  bool used(const HostAssembly& a) const;
  static int shownGroup(const HostAssembly& a) { return a.group > 1 ? a.group : 1; }
  // The top-level machine groups in list order.
  std::vector<HostGroup> topLevelGroups() const;
};

// Reads the "tool: assembly", "group:" and "op:" lines of mchost's output.
PartListing parseListing(const std::string& hostOutput);

// Number of times `text` occurs in `output`.
int countOf(const std::string& output, const std::string& text);

}  // namespace integration
