#include "update_data.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "addin_log.h"
#include "library_ops.h"
#include "mcsdk/ToolSystem.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tool_params.h"

namespace zor {

namespace proto = tarvik::protocol;

namespace {

// A name is taken over only when it is longer than this many characters.
constexpr std::size_t kShortestName = 4;

// The text's length in characters as the registry counts them (UTF-16 units).
std::size_t textLength(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  return units;
}

// The article number, the name and the cutting data of the selection into `tool`.
void applySelection(const std::shared_ptr<TlToolMill>& tool, const proto::SelectionRecord& selection) {
  const proto::CuttingData& c = *selection.cutting;
  ApplyCuttingData(tool, static_cast<std::uint32_t>(c.feedRate), static_cast<std::uint32_t>(c.feedRateZ),
                   c.spindleSpeed, static_cast<std::uint32_t>(c.technoAe), static_cast<std::uint32_t>(c.technoAp));
  tool->SetMfgToolCode(selection.articleNo);
  if (textLength(selection.description) > kShortestName) tool->SetName(selection.description);
}

// A cutting value of the shared key; 2^31 or more is no value.
std::optional<std::uint32_t> cuttingValue(std::uint32_t value) {
  if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return value;
}

// Feed, plunge rate and spindle speed, each only when it has a value.
void setRates(TlOpParams& params, std::optional<std::uint32_t> feed, std::optional<std::uint32_t> plunge,
              std::int32_t spindle) {
  if (feed) params.SetFeedRate(*feed);
  if (plunge) params.SetPlungeRate(*plunge);
  if (spindle >= 0) params.SetSpindleSpeed(spindle);
}

}  // namespace

void ApplyCuttingData(const std::shared_ptr<TlToolMill>& tool, std::uint32_t feed, std::uint32_t plunge,
                      std::int32_t spindle, std::uint32_t ae, std::uint32_t ap) {
  if (!tool) return;
  const auto feedRate = cuttingValue(feed);
  const auto plungeRate = plunge != 0 ? cuttingValue(plunge) : feedRate;

  if (const auto endmill = std::dynamic_pointer_cast<TlToolEndmill>(tool)) {
    const double diameter = endmill->GetOverallDiameter();
    auto params = endmill->GetMillingOpParams();
    if (!params) params = std::dynamic_pointer_cast<TlMillingOpParams>(tool->GetOpParams());
    if (params) {
      setRates(*params, feedRate, plungeRate, spindle);
      // Without a usable diameter (or width) the stepovers stay as they are.
      if (const auto xy = StepoverPercent(cuttingValue(ae).value_or(0), diameter)) params->SetStepoverRoughXY(*xy);
      if (const auto z = StepoverPercent(cuttingValue(ap).value_or(0), diameter)) params->SetStepoverRoughZ(*z);
      tool->SetOpParams(params);
      return;
    }
  }
  auto params = tool->GetOpParams();
  if (!params) return;
  setRates(*params, feedRate, plungeRate, spindle);
  tool->SetOpParams(params);
}

std::int32_t updateSelectionData() {
  auto key = proto::openSharedKeyReadOnly();
  if (!key) return proto::FAIL_NOT_OPENED;
  proto::SelectionRecord selection;
  selection.gridType = proto::GRID_PART_ASSEMBLY;  // when GridType is absent
  proto::readSelection(*key, selection, true);
  key.reset();

  const TlID toolId(selection.tGuid);
  // One bound for every wait on a locked library, however many calls the command makes.
  const CommandDeadline deadline;
  switch (selection.gridType) {
    case proto::GRID_PART_ASSEMBLY: {
      const auto assembly = FindSelectedPartAssembly(selection.asmGuid, selection.tGuid);
      if (!assembly) {
        // A tool of the part without an assembly: the part's own object takes the values.
        const auto single =
            std::dynamic_pointer_cast<TlToolMill>(FindSelectedPartTool(selection.asmGuid, selection.tGuid));
        if (!single) return proto::FAIL_NOT_FOUND;
        applySelection(single, selection);
        return 0;
      }
      const auto tool = assembly->GetMillTool();
      if (!tool) return proto::FAIL_NOT_FOUND;
      applySelection(tool, selection);
      auto copy = assembly->Clone();
      copy->SetMainTool(tool);
      if (!GetToolSystem().UpdateAssembly(copy)) logLine("the host did not update the part's assembly " + assembly->GetID().ToString());
      return 0;
    }
    case proto::GRID_LIBRARY_ASSEMBLY: {
      const SelectedLibraryAssembly named(selection.asmGuid, selection.tGuid);
      const auto assembly = FindAssemblyInLibrary(selection.libraryFile, named.id, named.match, &deadline);
      const auto tool = assembly ? assembly->GetMillTool() : nullptr;
      if (!tool) return proto::FAIL_NOT_FOUND;
      applySelection(tool, selection);
      assembly->SetMainTool(tool);
      if (!UpdateInLibrary(selection.libraryFile, assembly->GetMillTool(), &deadline))
        logLine("the tool " + tool->GetID().ToString() + " was not updated in " + selection.libraryFile);
      return 0;
    }
    case proto::GRID_LIBRARY_TOOL: {
      const auto tool = FindToolInLibrary(selection.libraryFile, toolId, &deadline);
      if (!tool) return proto::FAIL_NOT_FOUND;
      applySelection(tool, selection);
      if (!UpdateInLibrary(selection.libraryFile, tool, &deadline))
        logLine("the tool " + tool->GetID().ToString() + " was not updated in " + selection.libraryFile);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace zor
