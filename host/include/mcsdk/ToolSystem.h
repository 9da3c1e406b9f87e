#pragma once
// The part's tool system (`GetToolSystem`) and tool manager (`GetTlMgr`). Both work on
// the process's one open part (see mcsdk/Part.h) on the host's user-interface thread.
//
// Rules of the part:
// - The part holds assemblies and single tools, each under a slot (a number from 1,
//   the lowest one that no item holds and no operation names, when added). The main tool of an assembly has its assembly's
//   slot. Tool numbers are kept as the object carries them (0 stays 0).
// - The part never holds two objects with the same id. Adding the very object that is
//   already in the part changes nothing and answers true; adding a different object
//   whose id (or the id of its tool or holder) is taken first gives it new ids.
// - Handing an item to a machine group adds it to the part when it is not there and sets
//   the item's machine group.
// - Lists come in the order in which the items were added.
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/Operations.h"
#include "mcsdk/TlObjects.h"

class IToolSystem {
 public:
  virtual ~IToolSystem() = default;

  // The part's assemblies, in the order they were added.
  virtual std::vector<std::shared_ptr<TlAssembly>> GetAssemblies() const = 0;
  // The part's single tools (tools that are not the main tool of an assembly).
  virtual std::vector<std::shared_ptr<TlTool>> GetTools() const = 0;

  // Finds the part's object with this id: an assembly, a single tool, or the tool or
  // holder of an assembly. The part's own object, not a copy.
  virtual std::shared_ptr<TlObject> FindByID(const TlID& id) const = 0;
  // Finds the part's assembly with this id; false when there is none.
  virtual bool Find(const TlID& id, std::shared_ptr<TlAssembly>& out) const = 0;

  // Adds an assembly (with its tool and holder) to the part: it gets a slot. The
  // switches (select, flags, refresh, extra) are accepted for the host's signature; they
  // do not change what is added.
  virtual bool AddAssembly(const std::shared_ptr<TlAssembly>& assembly, bool select = true,
                           int flags = 0, bool refresh = false,
                           const std::shared_ptr<TlObject>& extra = nullptr) = 0;
  // Adds a single tool to the part: it gets a slot.
  virtual bool AddTool(const std::shared_ptr<TlTool>& tool, bool select = false, int flags = 0,
                       const std::shared_ptr<TlObject>& extra = nullptr) = 0;

  // Hands an item to machine group `group`: the group must be a machine group of the
  // part (else false). The item is added to the part when not there (with the rules
  // above) and its machine group is set to `group`; `cancelled` is set to false. When the
  // user cancels the step (mcsdk::setMachineGroupCancel) nothing changes, `cancelled` is
  // set to true and the answer is false. The switches are accepted for the host's
  // signature.
  virtual bool AddAssemblyToMachineGroup(const std::shared_ptr<TlAssembly>& assembly, int group,
                                         bool& cancelled, bool prompt = false,
                                         bool addToPart = true, bool keepNumber = true,
                                         bool refresh = true) = 0;
  virtual bool AddToolToMachineGroup(const std::shared_ptr<TlTool>& tool, int group,
                                     bool& cancelled, bool prompt = false, bool addToPart = true,
                                     bool keepNumber = true, bool refresh = true) = 0;

  // Deletes the part's assembly or single tool with this id (false when there is none).
  // When operations use it, the host asks the user first (default "no"): "no" keeps it
  // (false), "yes" deletes it and leaves those operations without a tool (slot 0).
  virtual bool Delete(const TlID& id, bool refresh = true, int flags = 0,
                      const std::shared_ptr<TlObject>& extra = nullptr) = 0;

  // Replaces the part's assembly with the same id by `assembly` (which keeps that
  // assembly's slot). False when the part has no assembly with that id.
  virtual bool UpdateAssembly(const std::shared_ptr<TlAssembly>& assembly) = 0;

  // Makes operation `op` use `assembly`: the assembly must be in the part; the
  // operation's tool slot becomes the assembly's slot (in `op` and in the part).
  virtual bool BindOperation(const std::shared_ptr<TlAssembly>& assembly, operation& op,
                             int flags = 0, bool regen = false, bool prompt = false,
                             int mode = 1, bool refresh = false) = 0;
};

// The open part's tool system.
IToolSystem& GetToolSystem();

namespace mcsdk {
// How the user answers the machine-group step of the tool system from now on: true
// cancels it (default false).
void setMachineGroupCancel(bool cancel);
// Whether the tool system refuses additions from now on (default false): adding an
// assembly or a tool that is not in the part (AddAssembly, AddTool and the machine-group
// steps) then answers false and changes nothing. An item already in the part is no
// addition and still answers true.
void setAddRefusal(bool refuse);
}  // namespace mcsdk

class TlMgr {
 public:
  virtual ~TlMgr() = default;
  // Writes every tool of the part (the assemblies with their tools and holders, and the
  // single tools) as a tool library at `path`. An existing file's content is replaced in
  // place in one transaction (other processes may hold it open, also in WAL mode); a file
  // that is not a tool library, or any failure, leaves the previous content intact.
  virtual bool SaveAsTooldb(const std::string& path) = 0;
  // The part's assembly with this id.
  virtual bool GetAssembly(const TlID& id, std::shared_ptr<TlAssembly>& out) const = 0;
  // Any object of the part with this id (as IToolSystem::FindByID).
  virtual std::shared_ptr<TlObject> GetObject(const TlID& id) const = 0;
};

// The open part's tool manager.
TlMgr& GetTlMgr();
