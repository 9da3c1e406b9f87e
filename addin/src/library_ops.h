#pragma once
// Small operations on host tool libraries and on the assemblies of the open part, shared
// by the command handlers and the tool creation. None shows a message: each answers with
// a bool, an object or an empty pointer.
//
// Lookups walk their list from the front in the host's order and take the first match.
// The empty id matches nothing (an id text that is missing or no braced GUID, an assembly
// without a main tool looked up by its main tool's id).
//
// Each library operation opens its own library (never creating a missing file), acts,
// and closes it again before it returns; a file that does not open fails it at once.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/TlID.h"
#include "mcsdk/TlObjects.h"
#include "mcsdk/ToolLibrarySystem.h"

namespace zor {

// How long one command may wait in all for libraries that another program holds locked.
inline constexpr std::chrono::milliseconds kCommandLockWait{10000};

// One bound for every wait of one command on locked libraries, however many items and
// library calls the command has: each call waits at most what is left, and once it has
// run out a call on a locked library fails at once (one on a free library still goes
// through).
class CommandDeadline {
 public:
  explicit CommandDeadline(std::chrono::milliseconds budget = kCommandLockWait)
      : end_(std::chrono::steady_clock::now() + budget) {}
  // Milliseconds left; 0 once the deadline has passed.
  int remainingMs() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// One library file, open (never created) for the lifetime of this object and closed with
// it. An empty path does not open. With a deadline, the open and every call made through
// `withRemainingWait()` wait for a lock at most what is left of it.
class OpenedLibrary {
 public:
  explicit OpenedLibrary(const std::string& path, const CommandDeadline* deadline = nullptr);
  ~OpenedLibrary();
  OpenedLibrary(const OpenedLibrary&) = delete;
  OpenedLibrary& operator=(const OpenedLibrary&) = delete;

  bool ok() const { return opened_; }
  // The open library for the next call: its lock wait is first set to what is left of
  // the deadline (kept as it is without one). Take it anew for every call.
  ToolLibrarySystem& withRemainingWait();

 private:
  void bindWait();
  ToolLibrarySystem system_;
  const CommandDeadline* deadline_;
  bool opened_;
};

using AssemblyList = std::vector<std::shared_ptr<TlAssembly>>;
using MillToolList = std::vector<std::shared_ptr<TlToolMill>>;

// How an assembly is matched: by its own id, or by the id of the tool it carries.
enum class MatchBy { OwnId, MainToolId };

// --- library operations ---
// Each waits for a locked library at most what is left of `deadline` when one is given
// (else the host's own wait).
// True when the library opened and the host added / updated the object in it.
bool AddToLibrary(const std::string& libraryPath, const std::shared_ptr<TlObject>& object,
                  const CommandDeadline* deadline = nullptr);
bool UpdateInLibrary(const std::string& libraryPath, const std::shared_ptr<TlObject>& object,
                     const CommandDeadline* deadline = nullptr);
// Deletes the first library assembly that matches; false when the file does not open, the
// list cannot be read, nothing matches or the host refuses.
bool DeleteAssemblyFromLibrary(const std::string& libraryPath, const TlID& id, MatchBy match,
                               const CommandDeadline* deadline = nullptr);
// The same over the library's mill tools, matched by their own id.
bool DeleteToolFromLibrary(const std::string& libraryPath, const TlID& id, const CommandDeadline* deadline = nullptr);
// The first matching library assembly / mill tool; empty when the file does not open,
// the list cannot be read or nothing matches.
std::shared_ptr<TlAssembly> FindAssemblyInLibrary(const std::string& libraryPath, const TlID& id, MatchBy match,
                                                  const CommandDeadline* deadline = nullptr);
std::shared_ptr<TlToolMill> FindToolInLibrary(const std::string& libraryPath, const TlID& id,
                                              const CommandDeadline* deadline = nullptr);

// --- list operations ---
std::shared_ptr<TlAssembly> FindAssemblyInList(const AssemblyList& list, const TlID& id, MatchBy match);
std::shared_ptr<TlToolMill> FindToolInList(const MillToolList& list, const TlID& id);

// --- operations on the open part (its assembly list is asked for afresh each call) ---
// The part's own assembly whose main tool has this id, not a copy.
std::shared_ptr<TlAssembly> FindAssemblyByMainToolId(const TlID& id);
// The part assembly a selection of the part's grid names: found by the assembly id
// through the part's tool manager when that id is given (longer than 10 characters),
// else by the main tool's id `toolId`.
std::shared_ptr<TlAssembly> FindSelectedPartAssembly(const std::string& asmGuid, const std::string& toolId);
// The part's single tool (a tool without an assembly) a selection of the part's grid
// names when it gives no assembly id: found by `toolId` as its own id. Empty when the
// selection names an assembly or no such tool is in the part.
std::shared_ptr<TlTool> FindSelectedPartTool(const std::string& asmGuid, const std::string& toolId);

// How a selection of the library grid names a library assembly: by the assembly's own id
// when `AsmGuid` is not empty (two assemblies may carry the same tool), else by the id of
// its main tool `TGuid`.
struct SelectedLibraryAssembly {
  SelectedLibraryAssembly(const std::string& asmGuid, const std::string& toolId);
  TlID id;
  MatchBy match;
};

// A copy of the part's first assembly with this own id.
std::shared_ptr<TlAssembly> CloneAssemblyById(const TlID& id);
// A copy of the part's first assembly whose main tool or own id is this id.
std::shared_ptr<TlAssembly> CloneAssemblyByAnyId(const TlID& id);

// Hands the item to a machine group of the part: its own group when that is a top-level
// group of the part, else (when it names none) the active group. The item gets new ids
// first. False, and nothing changed, for an empty item or when there is no such group;
// otherwise the host's answer.
bool AddAssemblyToMachineGroup(const std::shared_ptr<TlAssembly>& assembly);
bool AddToolToMachineGroup(const std::shared_ptr<TlTool>& tool);

// The machine group an item with machine group `itemGroup` goes to; 0 when none.
int TargetMachineGroup(int itemGroup);

}  // namespace zor
