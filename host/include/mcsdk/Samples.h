#pragma once
// Sample data for demos and tests.
#include <cstdint>
#include <string>

namespace mcsdk {

// The host class and tool type (MCToolType) that the tool factory uses for a tool group
// (1 to 29 but 20; group 13 as a face mill). Empty class name for any other group.
struct ToolGroupClass {
  const char* className = "";
  int mcToolType = 0;
};
ToolGroupClass toolClassForGroup(int group);

// Writes a tool library of `toolCount` tools at `path` (replacing the content of an
// existing tool library; another existing file gives false). Tools cycle through every
// tool group 1 to 29 but 20 with the class and tool type the tool factory uses for the
// group, and carry operation parameters, coolant, manufacturers of a small list, and
// realistic sizes. Values that sit side by side in a tool's rows differ, so that a reader
// that mixes them up is caught: the station is 200 + the tool number, the retract rate
// changes from tool to tool, and the two material factors (SFM 95 to 105, FPT 80 to 92)
// never match. Most tools sit in an assembly with a holder; for every 10 tools
// (when there are at least 3) one tool has no assembly and one is the main tool of two
// assemblies. The same seed gives the same file content (ids included).
bool writeSampleLibrary(const std::string& path, int toolCount, std::uint64_t seed = 1);

// Writes a part file at `path`: machine groups 1 "Machine Group-1" and
// 3 "Machine Group-3" (top level) and 2 "Machine Group-2" (a child of 1), group 1
// active; `toolCount` assemblies spread over groups 1 and 3 (tool numbers 1..n), and
// one operation for every second assembly. The open part is not changed.
bool writeSamplePart(const std::string& path, int toolCount = 6, std::uint64_t seed = 1);

}  // namespace mcsdk
