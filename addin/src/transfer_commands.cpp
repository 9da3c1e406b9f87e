#include "transfer_commands.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "addin_log.h"
#include "library_ops.h"
#include "mcsdk/ToolSystem.h"
#include "part_session.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"

namespace zor {

namespace proto = tarvik::protocol;

namespace {

// --- commands 1 and 11 ---

// A part assembly found by its own id through the tool system.
std::shared_ptr<TlAssembly> partAssemblyById(const TlID& id) {
  std::shared_ptr<TlAssembly> assembly;
  if (id.IsEmpty() || !GetToolSystem().Find(id, assembly)) return nullptr;
  return assembly;
}

bool addCopyToPart(const std::shared_ptr<TlAssembly>& assembly) {
  return GetToolSystem().AddAssembly(assembly->Clone(), true, 0, false, nullptr);
}

std::int32_t deleteFromPart(const std::shared_ptr<TlAssembly>& assembly) {
  return GetToolSystem().Delete(assembly->GetID(), true, 0, nullptr) ? proto::RESULT_PART_CHANGED
                                                                      : proto::FAIL_HOST_REFUSED;
}

// After a library item went to the part, the item is written back to its library. When
// the host gave the item new ids on the way (the part held them already), writing it
// would add a second copy to the library instead: the library then stays as it is.
bool updateLibraryItem(const std::string& library, const std::shared_ptr<TlToolMill>& tool, const TlID& libraryId,
                       const CommandDeadline& deadline) {
  if (tool && tool->GetID() != libraryId) {
    logLine("the part gave the tool " + libraryId.ToString() + " new ids; " + library + " is left as it is");
    return true;
  }
  return UpdateInLibrary(library, tool, &deadline);
}

std::int32_t transferPartAssembly(const proto::SelectionRecord& selection, bool remove) {
  const auto assembly = FindSelectedPartAssembly(selection.asmGuid, selection.tGuid);
  if (!assembly) {
    // A tool of the part without an assembly (a library tool handed over) is removed by
    // its own id when the selection names no assembly.
    const auto tool = remove ? FindSelectedPartTool(selection.asmGuid, selection.tGuid) : nullptr;
    if (!tool) return proto::FAIL_NOT_FOUND;
    return GetToolSystem().Delete(tool->GetID(), true, 0, nullptr) ? proto::RESULT_PART_CHANGED
                                                                   : proto::FAIL_HOST_REFUSED;
  }
  if (remove) return deleteFromPart(assembly);
  const auto copy = assembly->Clone();
  if (!GetToolSystem().AddAssembly(copy, true, 0, false, nullptr)) return proto::FAIL_HOST_REFUSED;
  // The part-tools file follows the part; its outcome does not change the result.
  const auto partTools = GetPartToolsPath().string();
  if (!IsOwnPartToolsFile(partTools) || !UpdateInLibrary(partTools, copy))
    logLine("the new assembly was not written into " + partTools);
  return proto::RESULT_PART_CHANGED;
}

std::int32_t transferLibraryAssembly(const proto::SelectionRecord& selection, bool remove,
                                     const CommandDeadline& deadline) {
  const SelectedLibraryAssembly named(selection.asmGuid, selection.tGuid);
  if (remove)
    return DeleteAssemblyFromLibrary(selection.libraryFile, named.id, named.match, &deadline)
               ? proto::RESULT_LIBRARY_CHANGED
               : proto::FAIL_LIBRARY_UPDATE;
  const auto assembly = FindAssemblyInLibrary(selection.libraryFile, named.id, named.match, &deadline);
  if (!assembly) return proto::FAIL_NOT_FOUND;
  const TlID libraryToolId = assembly->GetMainToolID();
  if (!GetToolSystem().AddAssembly(assembly, true, 0, false, nullptr)) return proto::FAIL_HOST_REFUSED;
  return updateLibraryItem(selection.libraryFile, assembly->GetMillTool(), libraryToolId, deadline)
             ? proto::RESULT_LIBRARY_CHANGED
             : proto::FAIL_LIBRARY_UPDATE;
}

std::int32_t transferLibraryTool(const proto::SelectionRecord& selection, bool remove, const CommandDeadline& deadline) {
  const TlID toolId(selection.tGuid);
  if (remove)
    return DeleteToolFromLibrary(selection.libraryFile, toolId, &deadline) ? proto::RESULT_LIBRARY_CHANGED
                                                                           : proto::FAIL_LIBRARY_UPDATE;
  const auto tool = FindToolInLibrary(selection.libraryFile, toolId, &deadline);
  if (!tool) return proto::FAIL_NOT_FOUND;
  if (!GetToolSystem().AddTool(tool, false, 0, nullptr)) return proto::FAIL_HOST_REFUSED;
  return updateLibraryItem(selection.libraryFile, tool, toolId, deadline) ? proto::RESULT_LIBRARY_TOOL_CHANGED
                                                                          : proto::FAIL_LIBRARY_UPDATE;
}

// Kind 10: adding puts a copy of the part assembly into the part; removing deletes the
// assembly found by its own id, as kind 1 does.
std::int32_t transferPartAssemblyById(const proto::SelectionRecord& selection, bool remove) {
  const auto assembly = partAssemblyById(TlID(selection.tGuid));
  if (!assembly) return proto::FAIL_NOT_FOUND;
  if (remove) return deleteFromPart(assembly);
  return addCopyToPart(assembly) ? proto::RESULT_PART_COPY_ADDED : proto::FAIL_HOST_REFUSED;
}

// --- commands 3 and 4 ---

// One pass of a list command: the listed items and the library, which stays open for the
// whole pass.
struct ListPass {
  std::vector<proto::ListItem> items;
  std::filesystem::path listFile;
  std::unique_ptr<OpenedLibrary> library;
};

// Reads `TempFile` and `LibraryFile`, then the list file, and opens the library; nullopt
// when the key, the list file or the library does not open. The pass waits for a locked
// library at most what is left of `deadline`, whatever the number of items.
std::optional<ListPass> openListPass(const CommandDeadline& deadline) {
  auto key = proto::openSharedKeyReadOnly();
  if (!key) return std::nullopt;
  ListPass pass;
  pass.listFile = proto::readText(*key, proto::value::TempFile).value_or("");
  const std::string library = proto::readText(*key, proto::value::LibraryFile).value_or("");
  key.reset();
  auto items = pass.listFile.empty() ? std::nullopt : proto::readItemListFile(pass.listFile);
  if (!items) {
    logLine("cannot read the item list " + pass.listFile.string());
    return std::nullopt;
  }
  pass.items = std::move(*items);
  pass.library = std::make_unique<OpenedLibrary>(library, &deadline);
  if (!pass.library->ok()) {
    logLine("cannot open the library " + library);
    return std::nullopt;
  }
  return pass;
}

// A list file goes once a pass over it is complete; a failed deletion is only logged.
void deleteListFile(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec) logLine("cannot delete the item list " + file.string() + ": " + ec.message());
}

}  // namespace

std::int32_t transferSelection(bool remove) {
  auto key = proto::openSharedKeyReadOnly();
  if (!key) return proto::FAIL_NOT_OPENED;
  proto::SelectionRecord selection;
  proto::readSelection(*key, selection, false);
  key.reset();

  const CommandDeadline deadline;
  switch (selection.gridType) {
    case proto::GRID_PART_ASSEMBLY:
      return transferPartAssembly(selection, remove);
    case proto::GRID_LIBRARY_ASSEMBLY:
      return transferLibraryAssembly(selection, remove, deadline);
    case proto::GRID_LIBRARY_TOOL:
      return transferLibraryTool(selection, remove, deadline);
    case proto::GRID_PART_ASSEMBLY_BY_ID:
      return transferPartAssemblyById(selection, remove);
    default:
      return 0;
  }
}

std::int32_t createLibraryFromRegistry() {
  auto key = proto::openSharedKeyReadOnly();
  if (!key) return proto::FAIL_NOT_OPENED;
  const std::string path = proto::readText(*key, proto::value::NewLibFile).value_or("");
  key.reset();
  if (!path.empty() && ToolLibrarySystem().CreateNewLibrary(path)) return 1;
  logLine("cannot create the library " + path);
  return 0;
}

std::int32_t importTempFileToPart() {
  const CommandDeadline deadline;
  auto pass = openListPass(deadline);
  if (!pass) return proto::FAIL_NOT_OPENED;
  OpenedLibrary& library = *pass->library;
  AssemblyList assemblies;
  if (!library.withRemainingWait().GetAllTlAssemblies(assemblies, false)) return proto::FAIL_NOT_FOUND;
  MillToolList tools;
  if (!library.withRemainingWait().GetAllTlToolMills(tools)) return proto::FAIL_HOST_REFUSED;

  std::int32_t count = 0;
  for (const auto& item : pass->items) {
    const TlID id(item.id);
    const bool added = item.kind == proto::ItemKind::Assembly
                           ? AddAssemblyToMachineGroup(FindAssemblyInList(assemblies, id, MatchBy::OwnId))
                           : AddToolToMachineGroup(FindToolInList(tools, id));
    if (added) ++count;
  }
  deleteListFile(pass->listFile);
  return count;
}

std::int32_t exportTempFileToLibrary(std::int32_t* notWritten) {
  const CommandDeadline deadline;
  auto pass = openListPass(deadline);
  if (!pass) return proto::FAIL_NOT_OPENED;
  OpenedLibrary& library = *pass->library;

  std::int32_t count = 0;
  std::int32_t refused = 0;
  for (const auto& item : pass->items) {
    const TlID id(item.id);
    // A tool line copies the whole part assembly that carries the tool.
    const auto copy = item.kind == proto::ItemKind::Assembly ? CloneAssemblyById(id) : CloneAssemblyByAnyId(id);
    if (!copy) continue;
    copy->ResetIDs();
    if (library.withRemainingWait().Add(copy))
      ++count;
    else
      ++refused;  // a locked or read-only library
  }
  if (refused > 0) logLine(std::to_string(refused) + " items were not written into the library");
  if (notWritten) *notWritten = refused;
  deleteListFile(pass->listFile);
  return count;
}

}  // namespace zor
