#pragma once
// Machine groups and operations of the open part.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A machine group record: its number first, then its name. `parent_idn` is 0 for a
// top-level group, else the number of the group it belongs to.
struct op_group {
  std::int32_t grp_idn = 0;
  std::string name;
  std::int32_t parent_idn = 0;
  bool operator==(const op_group&) const = default;
};

// A copy of the part's machine-group list, in the part's order.
class TpGrpList {
 public:
  TpGrpList() = default;
  explicit TpGrpList(std::vector<op_group> groups) : groups_(std::move(groups)) {}
  // Number of groups. kind 0: all groups; 1: top-level groups only.
  int GetCount(int kind = 0) const;
  // The record at `index` (0-based, all groups) or nullptr.
  const op_group* GroupByIndex(int index) const;
  // The record with this number or nullptr.
  const op_group* GroupByID(int number) const;
  // True when a group with this number exists and is a top-level group.
  bool IsParentGroup(int number) const;

 private:
  std::vector<op_group> groups_;
};

class TpMainGrpMgr {
 public:
  // A copy of the open part's machine-group list.
  static TpGrpList GetMainGrpList();
};

// The active machine group of the open part, or none. `any`: accepted for the host's
// signature.
std::optional<op_group> OMgetActiveMachineGroup(bool any = false);

// An operation record: its id, the slot of the tool (assembly) it uses, and two
// one-byte flags whose meaning is the host's (the add-in sets 1 and 0 after rebinding).
struct operation {
  std::int32_t op_idn = 0;
  std::int32_t tool_slot = 0;
  std::uint8_t flag1 = 0;
  std::uint8_t flag2 = 0;
  std::int32_t machine_group = 0;
  std::string name;
  bool operator==(const operation&) const = default;
};

// A copy of the part's operation list. Entries may be empty (a deleted operation).
class TpPartOpList {
 public:
  TpPartOpList() = default;
  explicit TpPartOpList(std::vector<std::optional<operation>> ops) : ops_(std::move(ops)) {}
  int GetSize() const { return static_cast<int>(ops_.size()); }
  // The record at `index` or nullptr (out of range or an empty entry).
  operation* GetAt(int index);
  const operation* GetAt(int index) const;
  // Reads the part's current record with this id into `out`; false when there is none.
  bool DatabaseRetrieve(std::int32_t id, operation& out, bool lock = false, bool load = true) const;
  // Writes `op` into this list and into the part (matched by id); false when the part
  // has no operation with that id.
  bool UpdateListAndDB(const operation& op, bool list = true, bool db = true);

 private:
  std::vector<std::optional<operation>> ops_;
};

class TpMainOpMgr {
 public:
  // A copy of the open part's operation list.
  static TpPartOpList GetMainOpList();
};
