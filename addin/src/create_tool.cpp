// New tools from the tool-data record in the open part: the application's MSG_CREATE_TOOL
// and the tool and assembly exports for callers inside the host.
#include "create_tool.h"

#include <exception>
#include <string>

#include "addin_log.h"
#include "library_ops.h"
#include "mcsdk/Geometry.h"
#include "mcsdk/ToolProfileImporter.h"
#include "mcsdk/ToolSystem.h"
#include "mcsdk/ui/message_box.h"
#include "part_session.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tool_factory.h"
#include "tool_params.h"
#include "zor_app_dlg.h"

namespace zor {

namespace proto = tarvik::protocol;

namespace {

// The switches the host's machine-group step gets from the application's new tool and
// from the single-tool export (prompt, add to part, keep number, refresh).
struct MachineGroupSwitches {
  bool prompt, addToPart, keepNumber, refresh;
};
// The application's tool goes in without the host's prompt; the single-tool export differs only by
// asking.
constexpr MachineGroupSwitches kForApplication{false, true, true, false};
constexpr MachineGroupSwitches kForComponent{true, true, true, false};

// Publishes the new tool's id for the application; a key that does not open is logged.
void publishNewToolId(const TlID& id) {
  auto key = proto::openSharedKeyForWrite();
  if (!key) {
    logLine("new tool: shared key not opened; NewToolGuid not written");
    return;
  }
  // The id is written as text with the add-in as writer; any status other than Ok is logged, never
  // returned.
  if (proto::writeText(*key, proto::value::NewToolGuid, id.ToString(), proto::Side::AddIn) != proto::RegStatus::Ok)
    logLine("new tool: NewToolGuid not written");
}

// A new holder named `name` (name and description), metric.
std::shared_ptr<TlHolder> newHolder(const std::string& name) {
  auto holder = std::make_shared<TlHolder>();
  holder->SetIsMetric(true);
  holder->SetName(name);
  holder->SetDescription(name);
  return holder;
}

// The holder's profile from level `level`: imported first, then the level is emptied and
// its visibility restored, so that the drawing is taken and does not stay in the part.
void importHolderProfile(const std::shared_ptr<TlHolder>& holder, int level) {
  // Read before the import, so the level's visibility returns to what it was even when the import
  // failed.
  const bool wasVisible = level_visible(level);
  const TlProfileResult imported = ToolProfileImporter::ImportFromLayer(level, 1.0);
  // On a failed import the holder keeps no profile, yet the level is emptied below all the same.
  if (imported.status != 0)
    MessageBox(GetFocus(), imported.errorText, kHolderProfileCaption, MB_OK);
  else
    holder->SetStoredProfile(imported.profile);
  DeleteLevelEntities(level);
  set_level_visible(level, wasVisible);
}

// The common end of the two assembly exports.
std::int32_t assembleAndAdd(const std::shared_ptr<TlTool>& tool, const std::shared_ptr<TlHolder>& holder,
                            const std::string& name, std::shared_ptr<TlAssembly>& assembly) {
  // A null holder answers 0 after a message, the same code the assembly exports use for no tool
  // built.
  if (!holder) {
    AfxMessageBox(kNoHolderMessage, MB_OK);
    return 0;
  }
  // -1 covers both a missing active machine group and the part refusing the assembly.
  if (!BuildAssembly(tool, holder, name, assembly)) return -1;
  return assembly->GetSlot();
}

}  // namespace

int GetTargetMachineGroup() { return WorkingToolRecord().record.mcMachGroup; }

std::string FormatLong(long value) { return std::to_string(value); }

std::int32_t createToolForApplication(const std::function<void()>& bringApplicationToFront) {
  const auto tool = CreateToolFromRecord();
  if (!tool) return proto::CREATE_TOOL_NOT_BUILT;
  IToolSystem& tools = GetToolSystem();
  // AddTool comes before the machine-group step; a refusal returns at once with nothing published.
  if (!tools.AddTool(tool, false, 0, nullptr)) return proto::CREATE_TOOL_REFUSED;
  const int group = GetTargetMachineGroup();
  tool->SetMachineGroup(group);
  bool cancelled = false;
  const auto s = kForApplication;
  // A machine group that does not take the tool is only logged; the flow still goes on to publish
  // it.
  if (!tools.AddToolToMachineGroup(tool, group, cancelled, s.prompt, s.addToPart, s.keepNumber, s.refresh))
    logLine("new tool: machine group " + std::to_string(group) + " did not take the tool");
  // Only a cancel stops here; nothing in this function removes the tool already added to the part
  // above.
  if (cancelled) return proto::CREATE_TOOL_CANCELLED;

  publishNewToolId(tool->GetID());
  const auto partTools = GetPartToolsPath();
  // The part-tools file is written only when it is the add-in's own; either failure is just logged
  // and the result stays CREATE_TOOL_CREATED.
  if (!IsOwnPartToolsFile(partTools) || !AddToLibrary(partTools.string(), tool))
    logLine("new tool: not added to the part-tools file");
  // Called last, after NewToolGuid and the part-tools file are written.
  if (bringApplicationToFront) bringApplicationToFront();
  return proto::CREATE_TOOL_CREATED;
}

std::int32_t createToolComponent() {
  const auto tool = CreateToolFromRecord();
  if (!tool) return -1;
  const int group = GetTargetMachineGroup();
  tool->SetMachineGroup(group);
  IToolSystem& tools = GetToolSystem();
  bool cancelled = false;
  const auto s = kForComponent;
  bool done = false;
  // Here the machine-group step comes first and AddTool's answer is ignored; success is judged by
  // the tool having a non-empty id afterwards.
  if (tools.AddToolToMachineGroup(tool, group, cancelled, s.prompt, s.addToPart, s.keepNumber, s.refresh)) {
    tools.AddTool(tool, false, 0, nullptr);
    done = tool->GetID() != TlID::EmptyID();
  }
  return done ? tool->GetSlot() : -3;
}

std::int32_t createToolAssembly(std::int32_t mode) {
  const auto tool = CreateToolFromRecord();
  if (!tool) return 0;
  // Without a machine group to put the assembly in, the holder's level is not touched.
  if (!OMgetActiveMachineGroup(true)) {
    AfxMessageBox(kNoMachineGroupMessage, MB_OK);
    return -1;
  }
  const int number = WorkingToolRecord().toolNumber;
  // For tool number 7: assembly "T7", holder "T7_Holder", profile read from level 100007.
  const std::string name = "T" + FormatLong(number);
  const auto holder = newHolder(name + "_Holder");
  importHolderProfile(holder, number + kHolderLevelBase);

  std::shared_ptr<TlAssembly> assembly;
  const std::int32_t result = assembleAndAdd(tool, holder, name, assembly);
  // Only a positive slot together with mode 12 replaces; any other mode leaves existing operations
  // alone.
  if (result > 0 && mode == kReplaceInOperationsMode) ReplaceToolInOperations(assembly);
  return result;
}

std::int32_t createMillToolAssembly() {
  const auto tool = CreateToolFromRecord();
  if (!tool) return 0;
  // No level is read here, so the holder stays without a profile.
  const std::string& article = WorkingToolRecord().record.articleNo;
  std::shared_ptr<TlAssembly> assembly;
  return assembleAndAdd(tool, newHolder(article + "_Holder"), article + "_Assembly", assembly);
}

std::int32_t existsToolNo(std::int32_t toolNumber) {
  // Null entries are skipped; the first match wins, in the order GetAssemblies returns them.
  for (const auto& assembly : GetToolSystem().GetAssemblies())
    if (assembly && assembly->GetToolNumber() == toolNumber) return assembly->GetSlot();
  return 0;
}

bool BuildAssembly(const std::shared_ptr<TlTool>& tool, const std::shared_ptr<TlHolder>& holder,
                   const std::string& name, std::shared_ptr<TlAssembly>& out) {
  auto assembly = std::make_shared<TlAssembly>();
  const auto group = OMgetActiveMachineGroup(true);
  if (!group) {
    AfxMessageBox(kNoMachineGroupMessage, MB_OK);
    return false;
  }
  assembly->SetMainTool(tool);
  assembly->SetMainHolder(holder);
  assembly->SetName(name);
  // The assembly takes the active group's id, not the working copy's McMachGroup.
  assembly->SetMachineGroup(group->grp_idn);
  assembly->SetAsDefaultAssembly(false);
  // out is set only on success; on failure it keeps whatever the caller passed in.
  if (!GetToolSystem().AddAssembly(assembly)) return false;
  out = assembly;
  return true;
}

std::shared_ptr<TlAssembly> FindOtherAssemblyByToolNumber(int toolNumber,
                                                          const std::shared_ptr<TlAssembly>& assembly) {
  // With a null assembly own is the empty id, so only an assembly with the empty id is skipped.
  const TlID own = assembly ? assembly->GetID() : TlID::EmptyID();
  for (const auto& candidate : GetToolSystem().GetAssemblies())
    if (candidate && candidate->GetToolNumber() == toolNumber && candidate->GetID() != own) return candidate;
  return nullptr;
}

bool RebindOperationTool(TpPartOpList& list, operation& record, const std::shared_ptr<TlAssembly>& assembly) {
  operation entity;
  // The entity is read from the database only to confirm the operation exists; its contents are
  // overwritten below.
  if (!list.DatabaseRetrieve(record.op_idn, entity, false, true)) return false;
  record.tool_slot = assembly->GetSlot();
  if (!GetToolSystem().BindOperation(assembly, record, 0, false, false, 1, false)) return false;
  record.flag1 = 1;
  record.flag2 = 0;
  // The record, now carrying the new slot and flags, replaces the entity before the list and
  // database are both updated.
  entity = record;
  return list.UpdateListAndDB(entity, true, true);
}

bool ReplaceToolInOperations(const std::shared_ptr<TlAssembly>& assembly) {
  if (!assembly) return false;
  // The old assembly is found by the working copy's tool number, skipping the new assembly itself.
  const auto old = FindOtherAssemblyByToolNumber(WorkingToolRecord().toolNumber, assembly);
  if (!old) return false;
  const int slot = old->GetSlot();
  TpPartOpList ops = TpMainOpMgr::GetMainOpList();
  if (ops.GetSize() < 1) return false;
  for (int i = 0; i < ops.GetSize(); ++i) {
    operation* record = ops.GetAt(i);
    // A failed rebind is logged and the loop goes on; the old assembly is still deleted and true
    // returned.
    if (record && record->tool_slot == slot && !RebindOperationTool(ops, *record, assembly))
      logLine("operation " + std::to_string(record->op_idn) + " not bound to the new assembly");
  }
  if (!GetToolSystem().Delete(old->GetID(), true, 0, nullptr))
    logLine("the replaced assembly was not deleted");
  return true;
}

LResult ZorAppDlg::OnCreateTool(WParam /*wParam*/, LParam /*lParam*/) {
  // Nothing may escape into the host's message loop.
  try {
    FlushPartToolsRepublish();  // the part's tools as the last command left them
    // The callback brings the application forward only when createToolForApplication reaches its
    // end.
    return proto::toLResult(createToolForApplication([this] { PostToApplication(0, 0); }));
  } catch (const std::exception& e) {
    logLine(std::string("new tool failed: ") + e.what());
  } catch (...) {
    logLine("new tool failed");
  }
  // Any exception answers as if no tool was built.
  return proto::toLResult(proto::CREATE_TOOL_NOT_BUILT);
}

}  // namespace zor
