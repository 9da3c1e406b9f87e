#pragma once
// The part session: what the add-in tells the application about the part open in the
// host. The path of the part file, the part's tools as the library "PartTools.ToolDb" in
// the work folder, the part's top-level machine groups and which assemblies operations
// use or lie in a machine group above 1, all in the shared key.
#include <filesystem>

#include "tarvik/protocol/used_lists.h"

namespace zor {

// The work folder in the user's documents and the part-tools file in it.
inline constexpr const char* kWorkFolderName = "Tarvik Group Orbendat";
inline constexpr const char* kPartToolsFileName = "PartTools.ToolDb";

// The part-tools file's full path; creates the work folder (one level) on the way. A
// folder that cannot be created is logged; the path is returned all the same.
std::filesystem::path GetPartToolsPath();

// True when the part-tools file at `path` is the session's own to write: missing, or a
// regular file that is no symbolic link. A link there (to a library, say) is never
// written through; that is logged.
bool IsOwnPartToolsFile(const std::filesystem::path& path);

// Writes `CamFileName` := the host's current part file, creating the shared key when it
// is missing. False (and logged) when the key cannot be opened or written.
bool WriteCamFileName();

// Saves the part's tools as a library at `path` (replacing the previous content in
// place; the file is never deleted, the application may hold it open), then publishes the
// top-level machine groups, `GrpCount` and the used-tool lists. Returns the number of
// groups, or 0 when the save failed or was refused (a link at `path`; then nothing is
// written) or the shared key could not be opened or written.
int SavePartTools(const std::filesystem::path& path);

// The used-tool lists over the part's assemblies, in the tool system's order.
tarvik::protocol::UsedToolLists BuildUsedToolLists();

// True when an operation of the part uses the tool in `slot`; empty entries are skipped.
bool IsSlotUsedByOperation(int slot);

}  // namespace zor
