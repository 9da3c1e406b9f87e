#pragma once
// The open part: the host process's one part, shared by the tool system, the tool
// manager, the group and operation managers and the part file functions.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcsdk/Geometry.h"
#include "mcsdk/Operations.h"
#include "mcsdk/TlObjects.h"

namespace mcsdk::detail {

// One item of the part: an assembly or a single tool, under its slot.
struct PartEntry {
  std::shared_ptr<TlAssembly> assembly;
  std::shared_ptr<TlTool> tool;
  int slot = 0;
  const TlObject& object() const {
    return assembly ? static_cast<const TlObject&>(*assembly) : *tool;
  }
};

struct PartState {
  std::string path;
  bool modified = false;
  std::vector<PartEntry> entries;
  std::vector<op_group> groups;
  int activeGroup = 0;
  std::vector<std::optional<operation>> ops;
  std::int32_t nextOpId = 1;
  // The geometry database in the order entities were stored, and the hidden levels.
  std::vector<ent> geometry;
  std::vector<int> hiddenLevels;

  const op_group* group(int number) const;
  int freeSlot() const;
};

// The process's open part.
PartState& openPartState();

// Writes `part` as a part file at `path` (see mcsdk::savePart); loads one.
bool writePartFile(const PartState& part, const std::string& path);
bool readPartFile(const std::string& path, PartState& out);

}  // namespace mcsdk::detail
