// Commands on the open part: open, close, new, save, and the lists of tools, machine
// groups and operations, drawings on levels; the host's refusals (additions, level
// imports).
#include <cstdint>

#include "mcsdk/Geometry.h"
#include "mcsdk/Operations.h"
#include "mcsdk/Part.h"
#include "mcsdk/ToolProfileImporter.h"
#include "mcsdk/ToolSystem.h"
#include "mcsdk/ui/host_ui.h"
#include "session.h"

using mcsdk::ui::emitLine;
using mcsdk::ui::quoteText;

namespace mchost {

bool Session::cmdOpen(const Args& a, std::string* e) {
  // Every part but the untouched empty one of the start counts as open: a part file, a
  // new part, the empty part a close leaves, a part with changes.
  const bool replaces = !initialPart_ || !mcsdk::partPath().empty() || mcsdk::partModified();
  // The file is the first word as written. On failure initialPart_ stays as it was and no closing
  // notification is sent.
  if (!mcsdk::openPart(a[0].text)) {
    if (e) *e = "cannot open the part file " + a[0].text;
    return false;
  }
  // From here on every later open counts as replacing a part, even if this one is left untouched.
  initialPart_ = false;
  emitLine("part: opened " + mcsdk::partPath());
  // The part that was open before is closed now.
  return !replaces || notify(3, false, e);
}

// A close leaves a fresh empty part, not none, and notifies the add-in with code 3, the same code
// cmdOpen sends when it replaces a part.
bool Session::cmdClose(const Args&, std::string* e) {
  initialPart_ = false;
  mcsdk::newPart();
  emitLine("part: closed");
  return notify(3, false, e);
}

// New differs from close only in its output line and its notification code, 6.
bool Session::cmdNew(const Args&, std::string* e) {
  initialPart_ = false;
  mcsdk::newPart();
  emitLine("part: new");
  return notify(6, false, e);
}

bool Session::cmdSave(const Args& a, std::string* e) {
  // With no argument the part goes to its own file, with one to the given path.
  bool saved = a.empty() ? mcsdk::savePart() : mcsdk::savePart(a[0].text);
  if (!saved) {
    // Only a plain "save" on a part with no file gets the hint to give a path; every other
    // failure, including "save PATH", gets the general message.
    if (e) *e = a.empty() && mcsdk::partPath().empty() ? "the part has no file; give a path"
                                                      : "cannot save the part";
    return false;
  }
  emitLine("part: saved " + mcsdk::partPath());
  return true;
}

// Assemblies are listed first, then single tools, one line each. Names go through quoteText
// because they are the only free text in a line; slots, numbers and groups are bare integers.
bool Session::cmdTools(const Args&, std::string*) {
  auto& tools = GetToolSystem();
  for (const auto& assembly : tools.GetAssemblies()) {
    emitLine("tool: assembly slot=" + std::to_string(assembly->GetSlot()) +
             " number=" + std::to_string(assembly->GetToolNumber()) +
             " group=" + std::to_string(assembly->GetMachineGroup()) +
             " id=" + assembly->GetID().ToString() + " tool=" + assembly->GetMainToolID().ToString() +
             " name=" + quoteText(assembly->GetName()));
  }
  for (const auto& tool : tools.GetTools()) {
    emitLine("tool: single slot=" + std::to_string(tool->GetSlot()) +
             " number=" + std::to_string(tool->GetToolNumber()) +
             " group=" + std::to_string(tool->GetMachineGroup()) + " id=" + tool->GetID().ToString() +
             " class=" + tool->GetClassName() + " name=" + quoteText(tool->GetName()));
  }
  return true;
}

bool Session::cmdGroups(const Args&, std::string*) {
  TpGrpList groups = TpMainGrpMgr::GetMainGrpList();
  int active = mcsdk::activeMachineGroup();
  // Groups are read by index up to GetCount(0); an index that yields no group prints nothing.
  for (int i = 0; i < groups.GetCount(0); ++i) {
    const op_group* g = groups.GroupByIndex(i);
    if (g == nullptr) continue;
    // The active group gets " active" appended, for example: group: 2 "Mill" parent=0 active.
    emitLine("group: " + std::to_string(g->grp_idn) + " " + quoteText(g->name) +
             " parent=" + std::to_string(g->parent_idn) + (g->grp_idn == active ? " active" : ""));
  }
  return true;
}

bool Session::cmdOps(const Args&, std::string*) {
  TpPartOpList ops = TpMainOpMgr::GetMainOpList();
  for (int i = 0; i < ops.GetSize(); ++i) {
    const operation* op = ops.GetAt(i);
    // Unlike groups, an empty position still prints a line, so the #index numbers match the list
    // positions with no gaps.
    if (op == nullptr) {
      emitLine("op: #" + std::to_string(i) + " empty");
      continue;
    }
    // A tool slot of 0 or below prints as "none".
    emitLine("op: #" + std::to_string(i) + " id=" + std::to_string(op->op_idn) +
             " slot=" + (op->tool_slot > 0 ? std::to_string(op->tool_slot) : std::string("none")) + " group=" + std::to_string(op->machine_group) +
             " flags=" + std::to_string(op->flag1) + "," + std::to_string(op->flag2) +
             " name=" + quoteText(op->name));
  }
  return true;
}

bool Session::cmdAddGroup(const Args& a, std::string* e) {
  // Group numbers start at 1, while the parent may be 0, the default. The name is a[1], read with
  // no size check, so the command's argument count must guarantee at least two words.
  auto number = integerArg(a, 0, "the group number", 1, INT32_MAX, e);
  if (!number) return false;
  long long parent = 0;
  if (a.size() > 2) {
    auto p = integerArg(a, 2, "the parent group", 0, INT32_MAX, e);
    if (!p) return false;
    parent = *p;
  }
  if (!mcsdk::addMachineGroup(static_cast<int>(*number), a[1].text, static_cast<int>(parent))) {
    // The add call reports only success or failure, so the message names both possible causes.
    if (e) *e = "cannot add machine group " + a[0].text + " (number taken or parent missing)";
    return false;
  }
  emitLine("group: added " + std::to_string(*number));
  return true;
}

bool Session::cmdAddOp(const Args& a, std::string* e) {
  // Slot 0 is accepted. The name defaults to "Operation" and the group to 0.
  auto slot = integerArg(a, 0, "the tool slot", 0, INT32_MAX, e);
  if (!slot) return false;
  std::string name = a.size() > 1 ? a[1].text : "Operation";
  long long group = 0;
  if (a.size() > 2) {
    auto g = integerArg(a, 2, "the machine group", 0, INT32_MAX, e);
    if (!g) return false;
    group = *g;
  }
  std::int32_t id = mcsdk::addOperation(static_cast<int>(*slot), name, static_cast<int>(group));
  // addOperation signals failure with an id of 0 or below; a real id is positive.
  if (id <= 0) {
    if (e) *e = "cannot add the operation";
    return false;
  }
  emitLine("op: added " + std::to_string(id));
  return true;
}

bool Session::cmdRemoveOp(const Args& a, std::string* e) {
  // Operation ids start at 1.
  auto id = integerArg(a, 0, "the operation id", 1, INT32_MAX, e);
  if (!id) return false;
  if (!mcsdk::removeOperation(static_cast<std::int32_t>(*id))) {
    if (e) *e = "the part has no operation " + a[0].text;
    return false;
  }
  return true;
}

bool Session::cmdSetGroup(const Args& a, std::string* e) {
  // Unlike adding a group, activating one accepts number 0.
  auto number = integerArg(a, 0, "the group number", 0, INT32_MAX, e);
  if (!number) return false;
  if (!mcsdk::setActiveMachineGroup(static_cast<int>(*number))) {
    if (e) *e = "the part has no machine group " + a[0].text;
    return false;
  }
  return true;
}

bool Session::cmdDraw(const Args& a, std::string* e) {
  // The level is the second word and the DXF file the first; any int level is accepted, negatives
  // included.
  auto level = integerArg(a, 1, "the level", INT32_MIN, INT32_MAX, e);
  if (!level) return false;
  // A negative count means failure, and drawDxfOnLevel fills e itself, so no message is set here.
  const int count = mcsdk::drawDxfOnLevel(a[0].text, static_cast<int>(*level), e);
  if (count < 0) return false;
  emitLine("geometry: " + std::to_string(count) + " entities on level " + std::to_string(*level));
  return true;
}

bool Session::cmdLevel(const Args& a, std::string* e) {
  auto level = integerArg(a, 0, "the level", INT32_MIN, INT32_MAX, e);
  if (!level) return false;
  const int number = static_cast<int>(*level);
  // A second word, show or hide, changes the visibility before the report, so the line shows the
  // new state; with the level alone it only reports.
  if (a.size() > 1) {
    if (a[1].text != "show" && a[1].text != "hide") {
      if (e) *e = "show or hide, not \"" + a[1].text + "\"";
      return false;
    }
    set_level_visible(number, a[1].text == "show");
  }
  emitLine("level: " + std::to_string(number) + " entities=" +
           std::to_string(mcsdk::levelEntityCount(number)) +
           " visible=" + (level_visible(number) ? "1" : "0"));
  return true;
}

bool Session::cmdRefuseAdds(const Args& a, std::string* e) {
  // Only "on" and "off" are accepted; the result is handed to setAddRefusal as a bool.
  if (a[0].text != "on" && a[0].text != "off") {
    if (e) *e = "on or off, not \"" + a[0].text + "\"";
    return false;
  }
  mcsdk::setAddRefusal(a[0].text == "on");
  return true;
}

bool Session::cmdLayerImport(const Args& a, std::string* e) {
  // "ok" clears the simulated failure by passing nullopt, and "fail TEXT" sets it with TEXT as its
  // message. Any other word or word count is a usage error.
  if (a[0].text == "ok" && a.size() == 1) {
    mcsdk::setLayerImportFailure(std::nullopt);
    return true;
  }
  if (a[0].text == "fail" && a.size() == 2) {
    mcsdk::setLayerImportFailure(a[1].text);
    return true;
  }
  if (e) *e = "usage: layer-import ok | layer-import fail TEXT";
  return false;
}

}  // namespace mchost
