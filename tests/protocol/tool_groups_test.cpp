// The tool group table: host class, tool type, family and canned cycle per code.
#include <gtest/gtest.h>

#include "tarvik/protocol/tool_groups.h"

namespace tarvik::protocol {
namespace {

// Each row names a group code and a radius, and the host class, tool type, family and canned cycle
// that toolGroupInfo must report for them. Group 13 keeps type 13 up to radius 0.1 and reports
// type 19 at 0.11. Groups 27 and 28 report each other's type numbers, and group 29 reports type
// 19. Only groups 4, 5 and 6 have a nonzero cycle.
TEST(protocol_tool_groups, Table) {
  using F = ToolFamily;
  const struct {
    std::int32_t group;
    double radius1;
    const char* hostClass;
    std::int32_t toolType;
    F family;
    std::int32_t cycle;
  } cases[] = {
      {1, 0, "TlToolCenterDrill", 1, F::Drill, 0}, {2, 0, "TlToolDrill", 2, F::Drill, 0},
      {3, 0, "TlToolDrill", 3, F::Drill, 0},       {4, 0, "TlToolThreading", 4, F::Mill, 3},
      {5, 0, "TlToolThreading", 5, F::Mill, 3},    {6, 0, "TlToolReamer", 6, F::Mill, 4},
      {7, 0, "TlToolBoring", 7, F::Drill, 0},      {8, 0, "TlToolCounterBore", 8, F::Drill, 0},
      {9, 0, "TlToolDrill", 9, F::Drill, 0},       {10, 0, "TlToolEndmill", 10, F::Mill, 0},
      {11, 0, "TlToolEndmill", 11, F::Mill, 0},    {12, 0, "TlToolEndmill", 12, F::Mill, 0},
      {13, 0, "TlToolEndmill", 13, F::Mill, 0},    {13, 0.1, "TlToolEndmill", 13, F::Mill, 0},
      {13, 0.11, "TlToolEndmill", 19, F::Mill, 0}, {14, 0, "TlToolSlotMill", 14, F::Mill, 0},
      {15, 0, "TlToolEndmill", 15, F::Mill, 0},    {16, 0, "TlToolEndmill", 16, F::Mill, 0},
      {17, 0, "TlToolEndmill", 17, F::Mill, 0},    {18, 0, "TlToolEndmill", 18, F::Mill, 0},
      {19, 0, "TlToolEndmill", 19, F::Mill, 0},    {21, 0, "TlToolEndmill", 21, F::Mill, 0},
      {22, 0, "TlToolDrill", 22, F::Drill, 0},     {23, 0, "TlToolFeedMill", 23, F::Mill, 0},
      {24, 0, "TlToolThreading", 24, F::Mill, 0},  {25, 0, "TlToolBarrelMill", 25, F::Mill, 0},
      {26, 0, "TlToolBarrelMill", 26, F::Mill, 0}, {27, 0, "TlToolBarrelMill", 28, F::Mill, 0},
      {28, 0, "TlToolBarrelMill", 27, F::Mill, 0}, {29, 0, "TlToolEndmill", 19, F::Mill, 0},
  };
  for (const auto& c : cases) {
    // The trace names the row, so a failing expectation shows which group and radius it came from.
    SCOPED_TRACE(testing::Message() << "group " << c.group << " radius " << c.radius1);
    const auto info = toolGroupInfo(c.group, c.radius1);
    // ASSERT rather than EXPECT, because the lines below dereference info, which must not happen
    // on nullopt.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->group, c.group);
    EXPECT_EQ(info->hostClass, c.hostClass);
    EXPECT_EQ(info->mcToolType, c.toolType);
    EXPECT_EQ(info->family, c.family);
    EXPECT_EQ(info->cannedCycle, c.cycle);
  }
}

// The creator follows more than the code: the radius splits group 13, and groups 4 and 5 share the
// Tap creator but differ in leftHand.
TEST(protocol_tool_groups, CreatorsThatDependOnMoreThanTheCode) {
  EXPECT_EQ(toolGroupInfo(13, 0.1)->creator, ToolCreator::FaceMill);
  EXPECT_EQ(toolGroupInfo(13, 0.11)->creator, ToolCreator::RadiusMill);
  EXPECT_EQ(toolGroupInfo(29, 0)->creator, ToolCreator::RadiusMill);
  EXPECT_EQ(toolGroupInfo(28, 0)->creator, ToolCreator::BarrelMillGroup28);
  EXPECT_EQ(toolGroupInfo(4, 0)->creator, ToolCreator::Tap);
  EXPECT_FALSE(toolGroupInfo(4, 0)->leftHand);
  EXPECT_EQ(toolGroupInfo(5, 0)->creator, ToolCreator::Tap);
  EXPECT_TRUE(toolGroupInfo(5, 0)->leftHand);
}

TEST(protocol_tool_groups, CodesWithoutCreatorBuildNothing) {
  // 20 is the gap between 19 and 21 in the table; the rest are below 1, past 29, or at the int32
  // extreme.
  for (std::int32_t group : {0, 20, 30, -1, 1000, std::numeric_limits<std::int32_t>::min()}) {
    // Streaming the group names the failing code.
    EXPECT_EQ(toolGroupInfo(group, 0), std::nullopt) << group;
  }
}

}  // namespace
}  // namespace tarvik::protocol
