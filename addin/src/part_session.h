#pragma once
// The part session: what the add-in tells the application about the part open in the
// host. The path of the part file, the part's tools as the library "PartTools.ToolDb" in
// the work folder, the part's top-level machine groups and which assemblies operations
// use or lie in a machine group above 1, all in the shared key.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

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

// Which part session the add-in published last. Its id changes whenever the host's part
// changes: after the host's notifications that it closed its part or started a new one,
// and when a publication finds another part file than the one published last.
class PublishedPart {
 public:
  // The id to publish for the host's part at `partPath`: the last one while that part is
  // the one published last, else a new one.
  const std::string& idFor(const std::string& partPath);
  // The host replaced its part: the next publication gets a new id.
  void partReplaced() { replaced_ = true; }
  // True while the part at `partPath` is the one published last.
  bool isPublished(const std::string& partPath) const { return !replaced_ && path_ == partPath; }
  // True when a command made for the part session `commandSession` may act on the host's
  // part at `partPath`: it is the session published last and the part is still that one.
  bool matches(std::string_view commandSession, const std::string& partPath) const;

 private:
  std::string id_;
  std::optional<std::string> path_;
  bool replaced_ = true;
};

// Writes `CamFileName` := the host's current part file and `PartSession` := `partSession`,
// creating the shared key when it is missing. False (and logged) when the key cannot be
// opened or written.
bool WriteCamFileName(const std::string& partSession);

// The application's `CommandSession` of the command being carried out; empty when the key
// or the value is absent (a command that names no part session).
std::string ReadCommandSession();

// Saves the part's tools as a library at `path` (replacing the previous content in
// place; the file is never deleted, the application may hold it open), then publishes the
// top-level machine groups, `GrpCount` and the used-tool lists. Returns the number of
// groups, or 0 when the save failed or was refused (a link at `path`; then nothing is
// written) or the shared key could not be opened or written.
int SavePartTools(const std::filesystem::path& path);

// The used-tool lists over the part's assemblies, in the tool system's order.
tarvik::protocol::UsedToolLists BuildUsedToolLists();

// The tool slots the part's operations use, taken in one pass over the host's operation
// list (each call for that list copies it), so that a lookup per assembly is cheap.
class OperationSlots {
 public:
  OperationSlots();
  // True when an operation of the part uses the tool in `slot`; empty entries are skipped.
  bool IsSlotUsedByOperation(int slot) const { return slots_.contains(slot); }

 private:
  std::unordered_set<int> slots_;
};

}  // namespace zor
