#pragma once
// The shared key: one current-user registry key through which TarvikApp and Zor_AddIn
// exchange values, and the two local-machine values an installation leaves. Every value
// name is here with its registry type; records.h reads and writes them.
//
// Conventions of the values:
// - texts REG_SZ (UTF-16); the application writes them with their terminating null, the
//   add-in without; readers accept both and take the text up to the end of the data or
//   the first null;
// - counts, codes and cutting data REG_DWORD; lengths, diameters, radii, angles and the
//   cutting speed REG_BINARY holding an 8-byte double; the window handles REG_QWORD;
// - readers ignore the stored type: 4 bytes for a 32-bit value, 8 for a double or handle;
// - nothing is ever cleared: a value holds what was written last by either side.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarvik/platform/registry.h"

namespace tarvik::protocol {

using platform::Hive;
using platform::RegKey;
using platform::RegStatus;
using platform::RegType;

// --- keys ---
inline constexpr Hive kSharedKeyHive = Hive::CurrentUser;
inline constexpr std::string_view kSharedKeyPath = "Software\\TarvikGroup\\Orbendat";
// Local machine, written by the installation only, opened read-only.
inline constexpr std::string_view kAppKeyPath = "Software\\TarvikGroup";            // TarvikMcApp
inline constexpr std::string_view kInstanceKeyPath = "Software\\TarvikGroup\\Orbendat";  // InstanceID

// --- value names with their types ---
struct ValueName {
  std::string_view name;
  RegType type;
};

namespace value {
// Window handles (add-in writes; never deleted).
inline constexpr ValueName McClient{"McClient", RegType::Qword};
inline constexpr ValueName McHost{"McHost", RegType::Qword};

// Part session (add-in writes).
inline constexpr ValueName CamFileName{"CamFileName", RegType::Sz};
inline constexpr ValueName GrpCount{"GrpCount", RegType::Dword};
// "Group%d" (REG_DWORD) and "GroupName%d" (REG_SZ): see groupValueName/groupNameValueName.
inline constexpr RegType GroupType = RegType::Dword;
inline constexpr RegType GroupNameType = RegType::Sz;
inline constexpr ValueName UsedTools{"UsedTools", RegType::Sz};
inline constexpr ValueName UsedGuids{"UsedGuids", RegType::Sz};
inline constexpr ValueName UsedGrps{"UsedGrps", RegType::Sz};
// The id of the host's part session, written with CamFileName: a new id whenever the host
// opens another part, starts a new one or closes it.
inline constexpr ValueName PartSession{"PartSession", RegType::Sz};
// Whether "PartTools.ToolDb" holds the part published last: 0 yes, else why the add-in
// could not write it (PartToolsFailure in records.h). Written with every publication and
// every rewrite of the file; absent counts as 0.
inline constexpr ValueName PartToolsFailure{"PartToolsFailure", RegType::Dword};

// Selection (application writes). ArticleNo, Description, FeedRate, SpindleSpeed,
// TechnoAe and TechnoAp are shared with the tool-data record.
inline constexpr ValueName TGuid{"TGuid", RegType::Sz};
inline constexpr ValueName AsmGuid{"AsmGuid", RegType::Sz};
inline constexpr ValueName ArticleNo{"ArticleNo", RegType::Sz};
inline constexpr ValueName Description{"Description", RegType::Sz};
inline constexpr ValueName LibraryFile{"LibraryFile", RegType::Sz};
inline constexpr ValueName GridType{"GridType", RegType::Dword};
inline constexpr ValueName FeedRate{"FeedRate", RegType::Dword};
inline constexpr ValueName SpindleSpeed{"SpindleSpeed", RegType::Dword};
inline constexpr ValueName TechnoAe{"TechnoAe", RegType::Dword};
inline constexpr ValueName TechnoAp{"TechnoAp", RegType::Dword};

// Tool-data record (application writes).
inline constexpr ValueName ToolMaterial{"ToolMaterial", RegType::Sz};
inline constexpr ValueName ZOR_Brand{"ZOR_Brand", RegType::Sz};
inline constexpr ValueName ZOR_DxfFile{"ZOR_DxfFile", RegType::Sz};
inline constexpr ValueName NormIdStr{"NormIdStr", RegType::Sz};
inline constexpr ValueName ToolGroup{"ToolGroup", RegType::Dword};
inline constexpr ValueName McMachGroup{"McMachGroup", RegType::Dword};
inline constexpr ValueName ZOR_MatId{"ZOR_MatId", RegType::Dword};
inline constexpr ValueName CoolantCode{"CoolantCode", RegType::Dword};
inline constexpr ValueName FeedRateZ{"FeedRateZ", RegType::Dword};
inline constexpr ValueName RetractZ{"RetractZ", RegType::Dword};
inline constexpr ValueName CountOfEdges{"CountOfEdges", RegType::Dword};
inline constexpr ValueName CutLength{"CutLength", RegType::Binary};
inline constexpr ValueName OV_Length{"OV_Length", RegType::Binary};
inline constexpr ValueName ProjLength{"ProjLength", RegType::Binary};
inline constexpr ValueName Diameter1{"Diameter1", RegType::Binary};
inline constexpr ValueName Diameter2{"Diameter2", RegType::Binary};
inline constexpr ValueName DiamShank{"DiamShank", RegType::Binary};
inline constexpr ValueName DiamShoulder{"DiamShoulder", RegType::Binary};
inline constexpr ValueName Radius1{"Radius1", RegType::Binary};
inline constexpr ValueName Radius2{"Radius2", RegType::Binary};
inline constexpr ValueName Width{"Width", RegType::Binary};
inline constexpr ValueName ThreadPitch{"ThreadPitch", RegType::Binary};
inline constexpr ValueName Angle1{"Angle1", RegType::Binary};
inline constexpr ValueName NeckLength{"NeckLength", RegType::Binary};
inline constexpr ValueName Recess{"Recess", RegType::Binary};
inline constexpr ValueName CutSpeedVc{"CutSpeedVc", RegType::Binary};

// Other values of the shared key.
inline constexpr ValueName NewToolGuid{"NewToolGuid", RegType::Sz};  // add-in writes
inline constexpr ValueName NewLibFile{"NewLibFile", RegType::Sz};    // application writes
inline constexpr ValueName TempFile{"TempFile", RegType::Sz};        // application writes
// Application writes, with every command made from its grids (1, 3, 4, 11, 12): the
// PartSession its part grid was loaded from; empty when it holds none.
inline constexpr ValueName CommandSession{"CommandSession", RegType::Sz};
inline constexpr ValueName Language{"Language", RegType::Sz};        // application only

// Local machine.
inline constexpr ValueName TarvikMcApp{"TarvikMcApp", RegType::Sz};  // under kAppKeyPath
inline constexpr ValueName InstanceID{"InstanceID", RegType::Sz};    // under kInstanceKeyPath
}  // namespace value

// "Group<n>" and "GroupName<n>", n from 1, in decimal.
std::string groupValueName(int n);
std::string groupNameValueName(int n);

// --- opening the shared key ---
// Creates the key when missing (with its parents); read-write. The add-in's writers and
// its tool-data reading, and every exchange of the application, open it this way.
std::optional<RegKey> openSharedKeyForWrite(RegStatus* status = nullptr);
// An existing key only, read-only: the add-in's command handlers (a missing key is -1).
std::optional<RegKey> openSharedKeyReadOnly(RegStatus* status = nullptr);
// An existing key only, read-write: the application's `Language`.
std::optional<RegKey> openSharedKeyExisting(RegStatus* status = nullptr);

// --- local-machine values (read-only; nullopt when the key or the value is absent) ---
std::optional<std::string> readTarvikMcApp();
std::optional<std::string> readInstanceId();

// A floating-point value bound for an integer value of the key (feed rate, speed, widths
// of cut x 1000): rounded to the nearest integer, halves to the even neighbour. nullopt
// when the value is not finite or the result does not fit 32 bits.
std::optional<std::int32_t> roundForKey(double value);

}  // namespace tarvik::protocol
