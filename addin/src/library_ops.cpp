/*
 * Wraps host tool-library calls and the open part's tool-system lookups. Each library operation
 * builds an OpenedLibrary on the stack. Its constructor opens the file and its destructor closes
 * it, so every return path closes the library. Every call into the library goes through
 * withRemainingWait, which resets the host's busy timeout to what is left of the shared
 * CommandDeadline just before that call. Lookups read the whole assembly or mill-tool list and
 * scan it with the list helpers. Part-side helpers ask the tool system for its assemblies or tools
 * afresh on each call.
 */
#include "library_ops.h"

#include <optional>

#include "mcsdk/Operations.h"
#include "mcsdk/ToolSystem.h"
#include "tarvik/protocol/messages.h"

namespace zor {

// Counts down on the steady clock from the end fixed at construction, so wall-clock changes do not
// stretch or cut the wait, and clamps a negative remainder to 0. Example: built with 10000 ms and
// asked 10400 ms later, left is -400, so 0 is returned.
int CommandDeadline::remainingMs() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// bindWait runs before the open, so the open itself waits at most what is left of the deadline. An
// empty path short-circuits before OpenLibrary and leaves opened_ false.
OpenedLibrary::OpenedLibrary(const std::string& path, const CommandDeadline* deadline) : deadline_(deadline) {
  bindWait();
  opened_ = !path.empty() && system_.OpenLibrary(path, false, false);
}

// Closes only what the constructor opened; a library that failed to open is never closed.
OpenedLibrary::~OpenedLibrary() {
  if (opened_) system_.CloseLibrary();
}

// The timeout is recomputed on each call, so a reference kept from an earlier call would still
// carry that earlier, longer wait.
ToolLibrarySystem& OpenedLibrary::withRemainingWait() {
  bindWait();
  return system_;
}

// Without a deadline the host's timeout is left as it is. After the deadline has passed this sets
// 0, so a locked library fails at once.
void OpenedLibrary::bindWait() {
  if (deadline_) system_.SetBusyTimeout(deadline_->remainingMs());
}

namespace {

// The empty id never matches, not even an assembly whose own or main-tool id is itself empty.
bool matches(const TlAssembly& assembly, const TlID& id, MatchBy match) {
  if (id.IsEmpty()) return false;
  return (match == MatchBy::OwnId ? assembly.GetID() : assembly.GetMainToolID()) == id;
}

// nullopt covers both a library that did not open and a list the host could not read. ok() is
// tested first, so an unopened library is never asked for its list.
std::optional<AssemblyList> libraryAssemblies(OpenedLibrary& library) {
  AssemblyList list;
  if (!library.ok() || !library.withRemainingWait().GetAllTlAssemblies(list, false)) return std::nullopt;
  return list;
}

// Same as libraryAssemblies, but over the library's mill tools.
std::optional<MillToolList> libraryMillTools(OpenedLibrary& library) {
  MillToolList list;
  if (!library.ok() || !library.withRemainingWait().GetAllTlToolMills(list)) return std::nullopt;
  return list;
}

// Returns the first assembly, in the tool system's order, that passes either enabled test; it is
// the part's own object. An assembly without a main tool can match only by its own id. Example:
// with both flags true, the first assembly whose main tool's id or own id equals id wins.
std::shared_ptr<TlAssembly> firstPartAssembly(const TlID& id, bool byMainTool, bool byOwnId) {
  if (id.IsEmpty()) return nullptr;
  for (const auto& assembly : GetToolSystem().GetAssemblies()) {
    if (!assembly) continue;
    const auto tool = assembly->GetMainTool();
    if ((byMainTool && tool && tool->GetID() == id) || (byOwnId && assembly->GetID() == id)) return assembly;
  }
  return nullptr;
}

}  // namespace

// A null object fails without any call into the library, although the constructor has already
// opened it.
bool AddToLibrary(const std::string& libraryPath, const std::shared_ptr<TlObject>& object,
                  const CommandDeadline* deadline) {
  OpenedLibrary library(libraryPath, deadline);
  return library.ok() && object && library.withRemainingWait().Add(object);
}

bool UpdateInLibrary(const std::string& libraryPath, const std::shared_ptr<TlObject>& object,
                     const CommandDeadline* deadline) {
  OpenedLibrary library(libraryPath, deadline);
  return library.ok() && object && library.withRemainingWait().Update(object);
}

// The list read and the Delete run on the same open library under one deadline. Only the first
// match is deleted; any later assembly with the same id stays.
bool DeleteAssemblyFromLibrary(const std::string& libraryPath, const TlID& id, MatchBy match,
                               const CommandDeadline* deadline) {
  OpenedLibrary library(libraryPath, deadline);
  const auto list = libraryAssemblies(library);
  if (!list) return false;
  const auto assembly = FindAssemblyInList(*list, id, match);
  return assembly && library.withRemainingWait().Delete(assembly);
}

// Mill tools are matched only by their own id, so there is no MatchBy here.
bool DeleteToolFromLibrary(const std::string& libraryPath, const TlID& id, const CommandDeadline* deadline) {
  OpenedLibrary library(libraryPath, deadline);
  const auto list = libraryMillTools(library);
  if (!list) return false;
  const auto tool = FindToolInList(*list, id);
  return tool && library.withRemainingWait().Delete(tool);
}

// The returned pointer keeps the object alive after the library is closed on return.
std::shared_ptr<TlAssembly> FindAssemblyInLibrary(const std::string& libraryPath, const TlID& id, MatchBy match,
                                                  const CommandDeadline* deadline) {
  OpenedLibrary library(libraryPath, deadline);
  const auto list = libraryAssemblies(library);
  return list ? FindAssemblyInList(*list, id, match) : nullptr;
}

std::shared_ptr<TlToolMill> FindToolInLibrary(const std::string& libraryPath, const TlID& id,
                                              const CommandDeadline* deadline) {
  OpenedLibrary library(libraryPath, deadline);
  const auto list = libraryMillTools(library);
  return list ? FindToolInList(*list, id) : nullptr;
}

// Null entries are skipped; the empty-id rule is applied inside matches.
std::shared_ptr<TlAssembly> FindAssemblyInList(const AssemblyList& list, const TlID& id, MatchBy match) {
  for (const auto& assembly : list)
    if (assembly && matches(*assembly, id, match)) return assembly;
  return nullptr;
}

// The empty id is rejected once, before the scan, rather than per entry.
std::shared_ptr<TlToolMill> FindToolInList(const MillToolList& list, const TlID& id) {
  if (id.IsEmpty()) return nullptr;
  for (const auto& tool : list)
    if (tool && tool->GetID() == id) return tool;
  return nullptr;
}

std::shared_ptr<TlAssembly> FindAssemblyByMainToolId(const TlID& id) { return firstPartAssembly(id, true, false); }

// When assemblyIdGiven says no assembly id was given, the lookup falls back to the main tool's id
// taken from toolId. Otherwise the GUID text goes to the tool manager, and a text that gives an
// empty id fails without a lookup.
std::shared_ptr<TlAssembly> FindSelectedPartAssembly(const std::string& asmGuid, const std::string& toolId) {
  if (!tarvik::protocol::assemblyIdGiven(asmGuid)) return FindAssemblyByMainToolId(TlID(toolId));
  const TlID id(asmGuid);
  std::shared_ptr<TlAssembly> assembly;
  if (id.IsEmpty() || !GetTlMgr().GetAssembly(id, assembly)) return nullptr;
  return assembly;
}

// This is the opposite test to FindSelectedPartAssembly: a selection that names an assembly never
// yields a single tool.
std::shared_ptr<TlTool> FindSelectedPartTool(const std::string& asmGuid, const std::string& toolId) {
  if (tarvik::protocol::assemblyIdGiven(asmGuid)) return nullptr;
  const TlID id(toolId);
  if (id.IsEmpty()) return nullptr;
  for (const auto& tool : GetToolSystem().GetTools())
    if (tool && tool->GetID() == id) return tool;
  return nullptr;
}

// The id and the match mode come from the same emptiness test on asmGuid. Example: asmGuid empty
// and toolId given gives the id from toolId with MatchBy::MainToolId.
SelectedLibraryAssembly::SelectedLibraryAssembly(const std::string& asmGuid, const std::string& toolId)
    : id(asmGuid.empty() ? toolId : asmGuid), match(asmGuid.empty() ? MatchBy::MainToolId : MatchBy::OwnId) {}

std::shared_ptr<TlAssembly> CloneAssemblyById(const TlID& id) {
  const auto assembly = firstPartAssembly(id, false, true);
  return assembly ? assembly->Clone() : nullptr;
}

// Per assembly the main tool's id is tested first, then the own id; the earliest assembly in list
// order meeting either wins.
std::shared_ptr<TlAssembly> CloneAssemblyByAnyId(const TlID& id) {
  const auto assembly = firstPartAssembly(id, true, true);
  return assembly ? assembly->Clone() : nullptr;
}

// Item group 0 means the item names no group, so the active machine group is used, or 0 when there
// is none. Any other group is kept only when the part's main group list has it as a parent group.
// Example: an item in child group 5 gets 0, not the parent of group 5.
int TargetMachineGroup(int itemGroup) {
  if (itemGroup == 0) {
    const auto active = OMgetActiveMachineGroup(false);
    return active ? active->grp_idn : 0;
  }
  const TpGrpList groups = TpMainGrpMgr::GetMainGrpList();
  const op_group* group = groups.GroupByID(itemGroup);
  return group && groups.IsParentGroup(group->grp_idn) ? group->grp_idn : 0;
}

// The group is resolved before ResetIDs, so an item with no target group returns false with its
// ids untouched. The cancelled out-flag is not read; only the host's bool is returned.
bool AddAssemblyToMachineGroup(const std::shared_ptr<TlAssembly>& assembly) {
  if (!assembly) return false;
  const int group = TargetMachineGroup(assembly->GetMachineGroup());
  if (group <= 0) return false;
  assembly->ResetIDs();
  bool cancelled = false;
  return GetToolSystem().AddAssemblyToMachineGroup(assembly, group, cancelled, false, true, true, true);
}

// Same order as for assemblies: group first, new ids only once a group is found.
bool AddToolToMachineGroup(const std::shared_ptr<TlTool>& tool) {
  if (!tool) return false;
  const int group = TargetMachineGroup(tool->GetMachineGroup());
  if (group <= 0) return false;
  tool->ResetIDs();
  bool cancelled = false;
  return GetToolSystem().AddToolToMachineGroup(tool, group, cancelled, false, true, true, true);
}

}  // namespace zor
