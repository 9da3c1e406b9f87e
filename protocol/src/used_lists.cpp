/*
 * Builds the three used-lists texts from a part's assemblies and answers lookups in them. Used ids
 * are found by substring search in the concatenated id text, and an assembly's machine group is
 * read from the digits after its "id=" entry.
 */
#include "tarvik/protocol/used_lists.h"

#include <charconv>
#include <utility>

namespace tarvik::protocol {

UsedToolLists buildUsedToolLists(std::span<const AssemblyUse> assemblies) {
  UsedToolLists lists;
  for (const AssemblyUse& a : assemblies) {
    if (a.used) {
      // Each used assembly's tool number is followed by ';', giving for example "4;0;".
      lists.usedTools += std::to_string(a.toolNumber);
      lists.usedTools += ';';
      // Ids are joined with no separator, so lookups rely on substring search.
      lists.usedGuids += a.id;
    }
    // Groups of 1 or below are left out; machineGroup returns 1 for an id it does not find.
    if (a.machineGroup > 1) {
      lists.usedGrps += a.id;
      lists.usedGrps += '=';
      lists.usedGrps += std::to_string(a.machineGroup);
    }
  }
  return lists;
}

UsedListLookup::UsedListLookup(std::optional<std::string> usedGuids,
                               std::optional<std::string> usedGrps)
    : usedGuids_(usedGuids ? std::move(*usedGuids) : std::string()),
      usedGroups_(usedGrps ? std::move(*usedGrps) + "{}" : std::string()) {}

std::optional<UseMark> UsedListLookup::useMark(std::string_view asmId) const {
  // With no used ids the question is open, which gives nullopt rather than Unused.
  if (usedGuids_.empty()) return std::nullopt;
  // An empty id would match any text, so it counts as not found.
  const bool found = !asmId.empty() && usedGuids_.find(asmId) != std::string::npos;
  return found ? UseMark::Used : UseMark::Unused;
}

std::int32_t UsedListLookup::machineGroup(std::string_view asmId) const {
  constexpr std::int32_t kDefaultGroup = 1;
  // An empty usedGuids forces group 1 even when a group list is present.
  if (usedGuids_.empty() || asmId.empty()) return kDefaultGroup;
  const std::size_t p = usedGroups_.find(asmId);
  if (p == std::string::npos) return kDefaultGroup;
  const std::size_t eq = usedGroups_.find('=', p);
  if (eq == std::string::npos) return kDefaultGroup;
  const std::size_t i = eq + 1;
  // The digits run up to the next '{'. If there is none, they run to the end of the text.
  const std::size_t j = usedGroups_.find('{', i);
  const std::string_view digits =
      std::string_view(usedGroups_).substr(i, j == std::string::npos ? std::string::npos : j - i);
  std::int32_t group = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), group);
  // Trailing non-digits, an empty digit run or an overflow set group to 0, and that falls back to
  // 1 below.
  if (ec != std::errc() || end != digits.data() + digits.size()) group = 0;
  // Zero and negative groups also become 1.
  return group < 1 ? kDefaultGroup : group;
}

}  // namespace tarvik::protocol
