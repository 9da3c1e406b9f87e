#pragma once
// The part session's used-tool lists: which assemblies an operation uses and in which
// machine group each lies. The add-in builds them in the order of the host's assembly
// list; the application looks its assemblies up in them by id text.
//   UsedTools  ";" then "<tool number>;" per used assembly      (nobody reads it)
//   UsedGuids  ";" then the ids of the same assemblies, no separator
//   UsedGrps   ";" then "<id>=<group>" per assembly in a machine group above 1
// Every id begins with "{", which is what ends a group number on reading.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::protocol {

struct AssemblyUse {
  std::string id;  // braced upper-case id text
  std::int32_t toolNumber = 0;
  bool used = false;  // the assembly's tool slot is used by an operation
  std::int32_t machineGroup = 0;
};

struct UsedToolLists {
  std::string usedTools = ";";
  std::string usedGuids = ";";
  std::string usedGrps = ";";
  friend bool operator==(const UsedToolLists&, const UsedToolLists&) = default;
};

UsedToolLists buildUsedToolLists(std::span<const AssemblyUse> assemblies);

// Value of the tool table's `IsUsed` field.
enum class UseMark : std::uint8_t { Used = 1, Unused = 2 };

// The application's view of the two lists as read from the shared key.
class UsedListLookup {
 public:
  // Library tables: no lists; every assembly unmarked, in machine group 1.
  UsedListLookup() = default;
  // The values as read (nullopt when absent); "{}" is appended to a present UsedGrps so
  // that its last group number ends like every other.
  UsedListLookup(std::optional<std::string> usedGuids, std::optional<std::string> usedGrps);

  // Used / Unused when UsedGuids is not empty (case-sensitive search for the whole id; an
  // empty id never occurs); nullopt when it is empty.
  std::optional<UseMark> useMark(std::string_view asmId) const;
  // The group after the "=" that follows the id's first occurrence in UsedGrps, up to the
  // next "{"; 1 when UsedGuids is empty, the id is not listed, the number is not a number
  // or is below 1.
  std::int32_t machineGroup(std::string_view asmId) const;

 private:
  std::string usedGuids_;
  std::string usedGroups_;  // with "{}" appended when the value was present
};

}  // namespace tarvik::protocol
