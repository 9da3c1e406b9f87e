#pragma once
// The tool factory: turns the tool-data record that TarvikApp leaves in the shared key
// into one new host tool, ready to be added to the part. The factory changes nothing in
// the part or in a library; its callers add the tool.
//
// One factory call at a time, on the host's user-interface thread: `ReadToolRecord`
// refills the working copy and opens the shared key, the creators and the common setters
// read the copy (and, through the open key, the cutting data), and `CreateToolFromRecord`
// closes the key again on every way out. The copy keeps its values until the next call.
#include <memory>
#include <string>

#include "mcsdk/TlObjects.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/records.h"

namespace zor {

// The add-in's working copy of the tool-data record: the values read from the shared key
// and the four fixed values every read sets again.
struct ToolRecordCopy {
  tarvik::protocol::ToolRecord record;
  std::string catalogId = "Krevant";
  int toolNumber = 0;
  int diameterOffsetNum = 1;
  int lengthOffsetNum = 1;
};

inline constexpr const char* kUnknownToolTypeMessage = "Create a Tool:  Tooltype is unknown!";

// The module's working copy (refilled by every `ReadToolRecord`).
ToolRecordCopy& WorkingToolRecord();
// The shared key while a factory call holds it open; nullptr otherwise.
const tarvik::platform::RegKey* OpenToolRecordKey();

// Opens the shared key (created when missing) and keeps it open, then refills the working
// copy: absent or unreadable values, and doubles that are not finite numbers, take their
// defaults; `CutLength` and `ProjLength` are rounded to 4 significant digits, and a
// `ProjLength` of 0 takes the rounded `CutLength`. Without a key every value is absent.
void ReadToolRecord();
// Closes the key that `ReadToolRecord` opened (nothing when none is open).
void CloseToolRecordKey();

// Reads the record and builds the tool of its `ToolGroup`; an empty pointer, after the
// message box "Create a Tool:  Tooltype is unknown!", for 0, 20, negative codes and codes
// above 29. The shared key is closed again on every way out.
std::shared_ptr<TlTool> CreateToolFromRecord();

// The common setters of the two families: name, texts, manufacturer, lengths, diameters,
// flutes, numbers, operation parameters (hole-making ones for a canned cycle of 1 or
// more) and the profile drawing.
void ApplyDrillProperties(const std::shared_ptr<TlToolDrill>& tool, int cannedCycle);
void ApplyMillProperties(const std::shared_ptr<TlToolMill>& tool, int cannedCycle);

// One creator per kind of tool; only valid after `ReadToolRecord`.
std::shared_ptr<TlTool> CreateCenterDrill();
std::shared_ptr<TlTool> CreateCountersinkDrill();
std::shared_ptr<TlTool> CreateDrill();
std::shared_ptr<TlTool> CreateTap(bool leftHand);
std::shared_ptr<TlTool> CreateReamer();
std::shared_ptr<TlTool> CreateBoringBar();
std::shared_ptr<TlTool> CreateCounterBore();
std::shared_ptr<TlTool> CreateChamferCountersink();
std::shared_ptr<TlTool> CreateFlatEndmill();
std::shared_ptr<TlTool> CreateBallNoseEndmill();
std::shared_ptr<TlTool> CreateChamferMill();
std::shared_ptr<TlTool> CreateFaceMill();
std::shared_ptr<TlTool> CreateSlotMill();
std::shared_ptr<TlTool> CreateFormMill();
std::shared_ptr<TlTool> CreateDovetailMill();
std::shared_ptr<TlTool> CreateTaperMill();
std::shared_ptr<TlTool> CreateBallMill();
std::shared_ptr<TlTool> CreateRadiusMill();
std::shared_ptr<TlTool> CreateEngravingTool();
std::shared_ptr<TlTool> CreateWoodDrill();
std::shared_ptr<TlTool> CreateHighFeedMill();
std::shared_ptr<TlTool> CreateThreadMill();
std::shared_ptr<TlTool> CreateBarrelMill();
std::shared_ptr<TlTool> CreateConeBarrelMill();
std::shared_ptr<TlTool> CreateLensBarrelMill();
std::shared_ptr<TlTool> CreateBarrelMillGroup28();

// `value` rounded to `digits` significant digits, halves up (floor(x / p + 0.5) x p).
// 0 gives 0; a value that is not finite comes back unchanged, and so does a finite value
// whose rounded result no double holds (near the largest double). `digits` below 1
// counts as 1.
double RoundSignificant(double value, int digits);

}  // namespace zor
