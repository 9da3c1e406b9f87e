/*
 * Describes each tool group in a fixed table, one row per group starting at 1, giving its creator,
 * tool class name, family and two further fields. toolGroupInfo returns a copy of the matching row
 * and refuses groups that are out of range or refused outright. Group 13 switches to a radius-mill
 * row when its first radius is above the limit.
 */
#include "tarvik/protocol/tool_groups.h"

#include <array>

namespace tarvik::protocol {
namespace {

using C = ToolCreator;
using F = ToolFamily;

// Class names shared by several rows; kDrill, for example, serves groups 2, 3, 9 and 22.
constexpr std::string_view kCenterDrill = "TlToolCenterDrill";
constexpr std::string_view kDrill = "TlToolDrill";
constexpr std::string_view kThreading = "TlToolThreading";
constexpr std::string_view kReamer = "TlToolReamer";
constexpr std::string_view kBoring = "TlToolBoring";
constexpr std::string_view kCounterBore = "TlToolCounterBore";
constexpr std::string_view kEndmill = "TlToolEndmill";
constexpr std::string_view kSlotMill = "TlToolSlotMill";
constexpr std::string_view kFeedMill = "TlToolFeedMill";
constexpr std::string_view kBarrelMill = "TlToolBarrelMill";

// Index = group - 1; group 20 is refused and group 13 above the radius limit is the
// radius mill row below.
constexpr std::array<ToolGroupInfo, kLastToolGroup> kGroups{{
    {1, C::CenterDrill, false, kCenterDrill, 1, F::Drill, 0},
    {2, C::CountersinkDrill, false, kDrill, 2, F::Drill, 0},
    {3, C::Drill, false, kDrill, 3, F::Drill, 0},
    {4, C::Tap, false, kThreading, 4, F::Mill, 3},
    {5, C::Tap, true, kThreading, 5, F::Mill, 3},
    {6, C::Reamer, false, kReamer, 6, F::Mill, 4},
    {7, C::BoringBar, false, kBoring, 7, F::Drill, 0},
    {8, C::CounterBore, false, kCounterBore, 8, F::Drill, 0},
    {9, C::ChamferCountersink, false, kDrill, 9, F::Drill, 0},
    {10, C::FlatEndmill, false, kEndmill, 10, F::Mill, 0},
    {11, C::BallNoseEndmill, false, kEndmill, 11, F::Mill, 0},
    {12, C::ChamferMill, false, kEndmill, 12, F::Mill, 0},
    {13, C::FaceMill, false, kEndmill, 13, F::Mill, 0},
    {14, C::SlotMill, false, kSlotMill, 14, F::Mill, 0},
    {15, C::FormMill, false, kEndmill, 15, F::Mill, 0},
    {16, C::DovetailMill, false, kEndmill, 16, F::Mill, 0},
    {17, C::TaperMill, false, kEndmill, 17, F::Mill, 0},
    {18, C::BallMill, false, kEndmill, 18, F::Mill, 0},
    {19, C::RadiusMill, false, kEndmill, 19, F::Mill, 0},
    {20, C::Drill, false, {}, 0, F::Mill, 0},  // refused
    {21, C::EngravingTool, false, kEndmill, 21, F::Mill, 0},
    {22, C::WoodDrill, false, kDrill, 22, F::Drill, 0},
    {23, C::HighFeedMill, false, kFeedMill, 23, F::Mill, 0},
    {24, C::ThreadMill, false, kThreading, 24, F::Mill, 0},
    {25, C::BarrelMill, false, kBarrelMill, 25, F::Mill, 0},
    {26, C::ConeBarrelMill, false, kBarrelMill, 26, F::Mill, 0},
    {27, C::LensBarrelMill, false, kBarrelMill, 28, F::Mill, 0},
    {28, C::BarrelMillGroup28, false, kBarrelMill, 27, F::Mill, 0},
    {29, C::RadiusMill, false, kEndmill, 19, F::Mill, 0},
}};

// Keeps group number 13 but takes the creator and fifth field of the radius-mill rows 19 and 29.
constexpr ToolGroupInfo kFaceMillWithRadius{13, C::RadiusMill, false, kEndmill, 19, F::Mill, 0};

}  // namespace

std::optional<ToolGroupInfo> toolGroupInfo(std::int32_t group, double radius1) {
  // Group 20 is refused here even though its table row exists, so that row is never returned.
  if (group < kFirstToolGroup || group > kLastToolGroup || group == kRefusedToolGroup) {
    return std::nullopt;
  }
  // The comparison is strict, so a radius exactly at the limit still gives the face-mill row.
  if (group == 13 && radius1 > kFaceMillRadiusLimit) return kFaceMillWithRadius;
  // The table starts at group 1, so group 10 reads index 9.
  return kGroups[static_cast<std::size_t>(group - 1)];
}

}  // namespace tarvik::protocol
