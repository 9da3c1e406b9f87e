#pragma once
// Typed reading and writing of the shared key's records.
//
// Writers take the side whose text convention they follow: the application writes texts
// with their terminating null, the add-in without. They stop at the first value that
// cannot be written and return its status (Ok when all were written).
//
// Readers fill a record in place: a value that is absent (or too short for its type)
// leaves the field as it was, so the caller's defaults stand. Texts are read whole in
// UTF-16 (either text form, any stored type); 32-bit values as 4 raw bytes, doubles as 8
// raw bytes, handles as 8 raw bytes, whatever type the value was stored with.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/platform/messages.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/protocol/used_lists.h"

namespace tarvik::protocol {

enum class Side {
  Application,  // texts with their terminating null
  AddIn,        // texts without it (data size = 2 x characters)
};

// --- single values ---
RegStatus writeText(RegKey& key, ValueName value, std::string_view text, Side side);
std::optional<std::string> readText(const RegKey& key, ValueName value);
RegStatus writeInt32(RegKey& key, ValueName value, std::int32_t number);  // REG_DWORD
std::optional<std::int32_t> readInt32(const RegKey& key, ValueName value);

// --- window handles (REG_QWORD) ---
struct WindowHandles {
  platform::Hwnd mcClient = 0;  // the add-in's notification window
  platform::Hwnd mcHost = 0;    // the host's main window
  friend bool operator==(const WindowHandles&, const WindowHandles&) = default;
};
RegStatus writeWindowHandles(RegKey& key, const WindowHandles& handles);
void readWindowHandles(const RegKey& key, WindowHandles& handles);

// --- selection: the application's focused row, before commands 1, 11 and 12 ---
struct CuttingData {
  std::int32_t feedRate = 0;      // mm/min
  std::int32_t spindleSpeed = 0;  // 1/min
  std::int32_t technoAe = 0;      // width of cut, micrometres
  std::int32_t technoAp = 0;      // depth of cut, micrometres
  std::int32_t feedRateZ = 0;     // plunge rate, mm/min; 0: the feed rate
  friend bool operator==(const CuttingData&, const CuttingData&) = default;
};

// A cutting value the selection does not carry: the DWORD 2^31, which the add-in takes as
// no value (the host keeps its own).
inline constexpr std::int32_t kNoCuttingValue = std::numeric_limits<std::int32_t>::min();

// Which of CuttingData's values a selection carries; the others go as kNoCuttingValue.
struct CuttingCarried {
  bool feedRate = true;
  bool spindleSpeed = true;
  bool technoAe = true;
  bool technoAp = true;
  bool feedRateZ = true;
  bool any() const { return feedRate || spindleSpeed || technoAe || technoAp || feedRateZ; }
  friend bool operator==(const CuttingCarried&, const CuttingCarried&) = default;
};

struct SelectionRecord {
  std::string tGuid;
  std::string asmGuid;  // empty when the row has no assembly
  std::string articleNo;
  std::string description;
  std::string libraryFile;
  std::int32_t gridType = 0;
  // With cutting data (before CMD_UPDATE_DATA). Written with FeedRateZ as well, so that
  // the update never applies the plunge rate of an earlier tool-data record.
  std::optional<CuttingData> cutting;
  // CommandSession: the part session the application's part grid was loaded from (empty:
  // none). Written with every selection.
  std::string commandSession{};
  friend bool operator==(const SelectionRecord&, const SelectionRecord&) = default;
};

RegStatus writeSelection(RegKey& key, const SelectionRecord& record, Side side = Side::Application);
// With `withCuttingData` the cutting values and FeedRateZ are read too (into `cutting`,
// which is created with zeros when it was empty).
void readSelection(const RegKey& key, SelectionRecord& record, bool withCuttingData);

// --- tool-data record: the application's new tool, read by the add-in's tool factory ---
// Reading limits in bytes of the system code page, terminator included.
inline constexpr std::size_t kArticleNoLimit = 128;
inline constexpr std::size_t kNameLimit = 256;         // Description as the tool's name
inline constexpr std::size_t kDescriptionLimit = 80;   // Description as the description
inline constexpr std::size_t kToolMaterialLimit = 48;
inline constexpr std::size_t kBrandLimit = 128;
inline constexpr std::size_t kDxfFileLimit = 256;
inline constexpr std::size_t kNormIdStrLimit = 256;
// What the application always writes as RetractZ.
inline constexpr std::int32_t kDefaultRetractZ = 5000;

struct ToolRecord {
  // texts
  std::string articleNo;
  std::string description;       // the tool's name; read with kNameLimit
  std::string descriptionShort;  // reader only: Description read again with kDescriptionLimit
  std::string toolMaterial;
  std::string zorBrand;
  std::string zorDxfFile;
  std::string normIdStr;
  // 32-bit values
  std::int32_t toolGroup = 0;
  std::int32_t mcMachGroup = 1;
  std::int32_t zorMatId = 0;
  std::int32_t coolantCode = 0;
  std::int32_t feedRate = 0;
  std::int32_t feedRateZ = 0;
  std::int32_t retractZ = 0;
  std::int32_t spindleSpeed = 0;
  std::int32_t countOfEdges = 1;
  std::int32_t technoAe = 0;
  std::int32_t technoAp = 0;
  // doubles (8 raw bytes; not checked for being finite here)
  double cutLength = 0;
  double ovLength = 0;
  double projLength = 0;
  double diameter1 = 0;
  double diameter2 = 0;
  double diamShank = 0;
  double diamShoulder = 0;
  double radius1 = 0;
  double radius2 = 0;
  double width = 0;
  double threadPitch = 0;
  double angle1 = 0;
  double neckLength = 0;
  double recess = 0;
  double cutSpeedVc = 0;
  friend bool operator==(const ToolRecord&, const ToolRecord&) = default;
};

// Writes every value of the record (`descriptionShort` is not a value of its own).
RegStatus writeToolRecord(RegKey& key, const ToolRecord& record, Side side = Side::Application);
// The add-in's reading: texts through the narrow interface with their limits (a text that
// does not fit its limit is cut at its last whole character that fits), numbers raw. Pass a default-constructed record
// for the add-in's defaults (empty texts, CountOfEdges 1, McMachGroup 1, other numbers 0).
void readToolRecord(const RegKey& key, ToolRecord& record);

// --- part session: published by the add-in at each session start ---
struct MachineGroupEntry {
  std::int32_t id = 0;
  std::string name;
  friend bool operator==(const MachineGroupEntry&, const MachineGroupEntry&) = default;
};

// Why "PartTools.ToolDb" could not take the published part (`PartToolsFailure`). Codes the
// reader does not know count as Other.
enum class PartToolsFailure : std::int32_t {
  None = 0,         // the file holds the part published last
  Locked = 1,       // another program holds the file locked
  NotWritable = 2,  // a read-only or immutable file or folder, or no file of its own there
  DiskFull = 3,     // no room left on the disk
  Other = 4,        // the save failed for another reason
};
// The failure a stored code stands for: absent or 0 is None, an unknown code Other.
PartToolsFailure partToolsFailureFromCode(std::optional<std::int32_t> code);

struct PartRecord {
  std::optional<std::string> camFileName;
  // The top-level machine groups in host order. On reading: nullopt when GrpCount is
  // absent (no session published yet); the list ends at GrpCount or at the first missing
  // group value, and a GrpCount below 0 counts as 0.
  std::optional<std::vector<MachineGroupEntry>> groups;
  std::optional<std::string> usedTools;
  std::optional<std::string> usedGuids;
  std::optional<std::string> usedGrps;
  std::optional<std::string> partSession{};  // PartSession, written right after CamFileName
  std::optional<std::int32_t> partToolsFailure{};  // PartToolsFailure, written after PartSession
  friend bool operator==(const PartRecord&, const PartRecord&) = default;
};

// Writes the fields that hold a value, in the order CamFileName, PartSession,
// PartToolsFailure, the group values
// ("Group<n>", "GroupName<n>"), GrpCount, UsedTools, UsedGuids, UsedGrps. Group values
// above the new count stay in the key; readers never look at them.
RegStatus writePartRecord(RegKey& key, const PartRecord& record, Side side = Side::AddIn);
void readPartRecord(const RegKey& key, PartRecord& record);
// The record's used lists as the application looks assemblies up in them.
UsedListLookup usedListLookup(const PartRecord& record);

}  // namespace tarvik::protocol
