#pragma once
// Tool group codes (`ToolGroup` of the tool-data record): which host tool class the add-in
// builds for a code, with which host tool type (`MCToolType`), in which family, and with
// which canned cycle. Codes 1..29 except 20; everything else builds nothing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik::protocol {

enum class ToolFamily { Drill, Mill };

// The builder the add-in runs for a code.
enum class ToolCreator {
  CenterDrill,
  CountersinkDrill,
  Drill,
  Tap,  // right- or left-hand: see ToolGroupInfo::leftHand
  Reamer,
  BoringBar,
  CounterBore,
  ChamferCountersink,
  FlatEndmill,
  BallNoseEndmill,
  ChamferMill,
  FaceMill,
  SlotMill,
  FormMill,
  DovetailMill,
  TaperMill,
  BallMill,
  RadiusMill,
  EngravingTool,
  WoodDrill,
  HighFeedMill,
  ThreadMill,
  BarrelMill,
  ConeBarrelMill,
  LensBarrelMill,
  BarrelMillGroup28,
};

struct ToolGroupInfo {
  std::int32_t group = 0;
  ToolCreator creator = ToolCreator::Drill;
  bool leftHand = false;           // taps only
  std::string_view hostClass;      // host SDK class name, e.g. "TlToolEndmill"
  std::int32_t mcToolType = 0;
  ToolFamily family = ToolFamily::Mill;
  std::int32_t cannedCycle = 0;    // 0: none
};

inline constexpr std::int32_t kFirstToolGroup = 1;
inline constexpr std::int32_t kLastToolGroup = 29;
inline constexpr std::int32_t kRefusedToolGroup = 20;
// Above this corner radius group 13 is built as a radius mill.
inline constexpr double kFaceMillRadiusLimit = 0.1;

// The row for `group`; `radius1` (the record's Radius1) decides group 13. nullopt for 0,
// 20, negative codes and codes above 29.
std::optional<ToolGroupInfo> toolGroupInfo(std::int32_t group, double radius1);

}  // namespace tarvik::protocol
