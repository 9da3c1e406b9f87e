#pragma once
// What finishes a tool that the tool factory builds: its operation defaults (feeds,
// speeds, stepovers, canned cycle, tool material) with their coolant switches, its
// manufacturer from the host's catalogue, and its stored profile from the downloaded
// profile drawing. Also the emptying of a level of the host's geometry database.
//
// The cutting data (`SpindleSpeed`, `FeedRate`, `FeedRateZ`, `RetractZ`, `TechnoAe`,
// `TechnoAp`) are read through the shared key that the factory holds open, each time a
// rule needs one; without an open key, or when a value is absent, it counts as 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mcsdk/TlObjects.h"

namespace zor {

inline constexpr int kToolMaterialCode = 5;
inline constexpr int kProfileDisplayType = 3;
inline constexpr const char* kCatalogueLibrary = "common/ToolData/DatabaseCatalog.tooldb";
inline constexpr const char* kProblemProfileCaption = "Problem Profile";
// The entity mask of the level scan: every kind of geometry entity.
inline constexpr int kLevelScanMask = 0x1F1FFF;

// New hole-making parameters with the record's rates (a tapping feed from `ThreadPitch`
// above 0.1), its spindle speed, canned cycle `cannedCycle` and coolant; they replace
// whatever the tool had. The tool material is set as well.
void ApplyHoleMakingParams(const std::shared_ptr<TlToolMill>& tool, int cannedCycle);
// The tool material, then the tool's own parameters completed: milling parameters by
// `ApplyMillingParams` (without coolant), any other kind with the rates and the coolant.
// A tool without parameters gets none.
void ApplyOpParams(const std::shared_ptr<TlToolMill>& tool);
// Completes milling parameters (rates, spindle speed, rough stepovers in percent of the
// overall diameter); false and nothing changed when the tool's parameters are of another
// kind or missing. A diameter of 0 or less leaves the stepovers as they are.
bool ApplyMillingParams(const std::shared_ptr<TlToolMill>& tool);
// A rough stepover in percent of the diameter, from a width or depth of cut in
// micrometres and a diameter in millimetres; none (the host's value stays) for a cut of
// 0, a diameter of 0 or less, or a result that is no finite number (a tiny diameter).
std::optional<double> StepoverPercent(std::uint32_t micrometres, double diameter);
// The coolant switches of `params` from `CoolantCode` of the working copy (a set bit
// gives state 0, a clear one 1). Parameters without a coolant object get a new one.
void ApplyCoolant(const std::shared_ptr<TlOpParams>& params);
// 1 when bit `bit` (0..31) of `code` is clear, 0 when it is set.
int CoolantStateFromBit(std::int32_t code, int bit);
// The first manufacturer of the host's catalogue whose name contains `brand`, compared
// in Unicode's composed form without regard to case (case-folded, or both in upper
// case); empty for an empty brand, when the catalogue cannot be read or when nothing
// matches. The catalogue is opened anew for every lookup.
std::shared_ptr<TlManufacturer> FindManufacturer(const std::string& brand);
// Imports the drawing named by `ZOR_DxfFile` (when longer than 5 characters) as the
// tool's stored profile; a drawing the host rejects shows "Problem Profile" with the
// host's text and leaves the tool without a profile.
void ImportProfileDrawing(const std::shared_ptr<TlTool>& tool);

// Deletes every entity on level `level` of the host's geometry database and leaves the
// level visible; the number of entities deleted.
int DeleteLevelEntities(int level);

}  // namespace zor
