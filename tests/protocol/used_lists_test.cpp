// The part session's used-tool lists: building them and looking assemblies up in them.
#include <gtest/gtest.h>

#include "tarvik/protocol/used_lists.h"

namespace tarvik::protocol {
namespace {

// kC never goes into any list here, so it serves as the id that misses.
const std::string kA = "{AAAAAAAA-0000-0000-0000-000000000001}";
const std::string kB = "{BBBBBBBB-0000-0000-0000-000000000002}";
const std::string kC = "{CCCCCCCC-0000-0000-0000-000000000003}";

// Rows give id, tool number, used flag and machine group. The first case traces it: only used A
// puts tool 3 into ";3;" and its id into the guid list. Only B, in group 2, enters the group list,
// since A is in group 1. Each tool number is followed by ";", and empty input still yields ";"
// three times.
TEST(protocol_used_lists, Build) {
  const struct {
    const char* name;
    std::vector<AssemblyUse> assemblies;
    UsedToolLists lists;
  } cases[] = {
      {"A tool 3 group 1 used, B tool 7 group 2 unused",
       {{kA, 3, true, 1}, {kB, 7, false, 2}},
       {";3;", ";" + kA, ";" + kB + "=2"}},
      {"no assemblies", {}, {";", ";", ";"}},
      {"none used, all in group 1 or below", {{kA, 1, false, 1}, {kB, 2, false, 0}}, {";", ";", ";"}},
      {"host order kept", {{kB, 12, true, 3}, {kA, 0, true, 2}},
       {";12;0;", ";" + kB + kA, ";" + kB + "=3" + kA + "=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildUsedToolLists(c.assemblies), c.lists);
  }
}

// A is in both lists, so it is Used in group 3. B appears only in the group list, so it is Unused
// in group 2. An unknown, empty or differently cased id is Unused in group 1.
TEST(protocol_used_lists, LookupAsTheApplicationReads) {
  const UsedListLookup lookup(";" + kA, ";" + kA + "=3" + kB + "=2");
  const struct {
    std::string id;
    std::optional<UseMark> mark;
    std::int32_t group;
  } cases[] = {
      {kA, UseMark::Used, 3},
      {kB, UseMark::Unused, 2},  // last entry: ended by the appended "{}"
      {kC, UseMark::Unused, 1},
      {"", UseMark::Unused, 1},  // a tool without assembly
      {"{aaaaaaaa-0000-0000-0000-000000000001}", UseMark::Unused, 1},  // case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(lookup.useMark(c.id), c.mark);
    // Both queries run per id, since mark and group come from different lists.
    EXPECT_EQ(lookup.machineGroup(c.id), c.group);
  }
}

// Text that is not a number, an empty value, a missing "=", zero, a negative value or a value past
// int32 all fall back to 1. The value stops at the next entry, so "=7" followed by kB reads as 7.
TEST(protocol_used_lists, GroupNumbersThatAreNoNumberOrBelowOneGiveOne) {
  const struct {
    std::string usedGrps;
    std::int32_t group;
  } cases[] = {
      {";" + kA + "=x", 1},   {";" + kA + "=", 1},     {";" + kA + "=0", 1},
      {";" + kA + "=-4", 1},  {";" + kA, 1},           {";" + kA + "=99999999999", 1},
      {";" + kA + "=7" + kB + "=2", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsedListLookup(";" + kA, c.usedGrps).machineGroup(kA), c.group) << c.usedGrps;
  }
}

// The three ways of giving no guid list: default, nullopt and an empty string. Each makes useMark
// nullopt even when a group list is present.
TEST(protocol_used_lists, WithoutUsedGuidsNothingIsMarkedAndAllAreInGroupOne) {
  for (const UsedListLookup& lookup :
       {UsedListLookup(), UsedListLookup(std::nullopt, ";" + kA + "=3"),
        UsedListLookup(std::string(), ";" + kA + "=3")}) {
    EXPECT_EQ(lookup.useMark(kA), std::nullopt);
    EXPECT_EQ(lookup.machineGroup(kA), 1);
  }
}

// Builds and then looks up: kC in group 12 checks a two-digit group, and B checks that an unused
// assembly keeps its group.
TEST(protocol_used_lists, BuiltListsReadBack) {
  const std::vector<AssemblyUse> assemblies = {
      {kA, 3, true, 1}, {kB, 7, false, 2}, {kC, 9, true, 12}};
  const UsedToolLists lists = buildUsedToolLists(assemblies);
  const UsedListLookup lookup(lists.usedGuids, lists.usedGrps);
  for (const AssemblyUse& a : assemblies) {
    SCOPED_TRACE(a.id);
    EXPECT_EQ(lookup.useMark(a.id), a.used ? UseMark::Used : UseMark::Unused);
    EXPECT_EQ(lookup.machineGroup(a.id), a.machineGroup);
  }
}

}  // namespace
}  // namespace tarvik::protocol
