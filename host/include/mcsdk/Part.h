#pragma once
// The process's one open part and its file.
//
// A part file is a SQLite file of the host stand-in's own format: the tool library
// tables (the part's tools, holders and assemblies) plus tables for the part's items and
// slots, machine groups, the active group and operations. It is told apart from other
// files by its application id; a file of another program is never changed.
//
// There is always a part: at start an empty, unnamed one. Everything runs on the host's
// user-interface thread.
#include <cstdint>
#include <optional>
#include <string>

#include "mcsdk/Operations.h"

namespace mcsdk {

// Empties the part (no file name, no tools, groups or operations).
void newPart();
// Loads a part file; on failure the open part stays as it was and false is returned.
// A missing file is never created.
bool openPart(const std::string& path);
// Saves the part to its file (false when it has none) or to `path` (which then becomes
// its file). An existing part file is replaced in one transaction; a file that is not a
// part file is left alone and gives false.
bool savePart();
bool savePart(const std::string& path);
// The open part's file path; empty for an unnamed part.
std::string partPath();
// True after a change to the open part that is not saved yet.
bool partModified();

// Machine groups. `parent` 0 makes a top-level group. False when the number is below 1
// or taken, or the parent does not exist.
bool addMachineGroup(int number, const std::string& name, int parent = 0);
// Makes a group of the part the active one (0: none). False for an unknown group.
bool setActiveMachineGroup(int number);
int activeMachineGroup();  // 0 when none

// Operations: adds one that uses the tool in `toolSlot`, in machine group `group`;
// gives its id (from 1). Operations may refer to any slot.
std::int32_t addOperation(int toolSlot, const std::string& name, int group = 0);
// Removes an operation; its entry stays as an empty entry of the list.
bool removeOperation(std::int32_t id);

}  // namespace mcsdk
