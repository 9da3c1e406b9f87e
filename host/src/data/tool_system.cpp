// The open part's tool system and tool manager.
#include <set>

#include "mcsdk/ToolSystem.h"
#include "mcsdk/ui/message_box.h"
#include "part_state.h"
#include "sqlite_db.h"
#include "tooldb_codec.h"

namespace mcsdk::detail {

namespace {

// Every id an object brings into the part: its own and those of what it owns.
void collectIds(const TlObject* object, std::set<TlID>& ids) {
  if (!object) return;
  ids.insert(object->GetID());
  if (auto tool = dynamic_cast<const TlToolMill*>(object)) {
    if (auto p = tool->GetOpParams()) {
      ids.insert(p->GetID());
      if (auto c = p->GetCoolant()) ids.insert(c->GetID());
    }
  }
  if (auto holder = dynamic_cast<const TlHolder*>(object))
    for (const auto& c : holder->GetComponents()) ids.insert(c.id);
  if (auto a = dynamic_cast<const TlAssembly*>(object)) {
    collectIds(a->GetMainTool().get(), ids);
    collectIds(a->GetMainHolder().get(), ids);
  }
}

// The user's answer to the machine-group step.
bool& cancelAnswer() {
  static bool cancel = false;
  return cancel;
}

// Whether additions are refused.
bool& addRefusal() {
  static bool refuse = false;
  return refuse;
}

class PartToolSystem final : public IToolSystem, public TlMgr {
 public:
  std::vector<std::shared_ptr<TlAssembly>> GetAssemblies() const override {
    std::vector<std::shared_ptr<TlAssembly>> out;
    for (const auto& e : part().entries)
      if (e.assembly) out.push_back(e.assembly);
    return out;
  }

  std::vector<std::shared_ptr<TlTool>> GetTools() const override {
    std::vector<std::shared_ptr<TlTool>> out;
    for (const auto& e : part().entries)
      if (e.tool) out.push_back(e.tool);
    return out;
  }

  std::shared_ptr<TlObject> FindByID(const TlID& id) const override {
    for (const auto& e : part().entries) {
      if (e.assembly) {
        if (e.assembly->GetID() == id) return e.assembly;
        if (auto t = e.assembly->GetMainTool(); t && t->GetID() == id) return t;
        if (auto h = e.assembly->GetMainHolder(); h && h->GetID() == id) return h;
      } else if (e.tool->GetID() == id) {
        return e.tool;
      }
    }
    return nullptr;
  }

  bool Find(const TlID& id, std::shared_ptr<TlAssembly>& out) const override {
    out = std::dynamic_pointer_cast<TlAssembly>(FindByID(id));
    return out != nullptr;
  }

  bool AddAssembly(const std::shared_ptr<TlAssembly>& assembly, bool, int, bool,
                   const std::shared_ptr<TlObject>&) override {
    return add(assembly, nullptr);
  }

  bool AddTool(const std::shared_ptr<TlTool>& tool, bool, int,
               const std::shared_ptr<TlObject>&) override {
    return add(nullptr, tool);
  }

  bool AddAssemblyToMachineGroup(const std::shared_ptr<TlAssembly>& assembly, int group,
                                 bool& cancelled, bool, bool, bool, bool) override {
    cancelled = cancelAnswer();
    if (cancelled) return false;
    if (!assembly || !part().group(group) || !add(assembly, nullptr)) return false;
    assembly->SetMachineGroup(group);
    if (auto t = assembly->GetMainTool()) t->SetMachineGroup(group);
    part().modified = true;
    return true;
  }

  bool AddToolToMachineGroup(const std::shared_ptr<TlTool>& tool, int group, bool& cancelled,
                             bool, bool, bool, bool) override {
    cancelled = cancelAnswer();
    if (cancelled) return false;
    if (!tool || !part().group(group) || !add(nullptr, tool)) return false;
    tool->SetMachineGroup(group);
    part().modified = true;
    return true;
  }

  // A tool that operations use goes only when the user agrees (the box's default is
  // "no"); its operations are then left without a tool.
  bool Delete(const TlID& id, bool, int, const std::shared_ptr<TlObject>&) override {
    auto& entries = part().entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->object().GetID() != id) continue;
      const int slot = it->slot;
      int users = 0;
      for (const auto& op : part().ops) users += op && op->tool_slot == slot;
      if (users > 0) {
        const std::string text = "The tool in slot " + std::to_string(slot) + " is used by " +
                                 std::to_string(users) + " operation(s). Delete it anyway?";
        if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return false;
        for (auto& op : part().ops)
          if (op && op->tool_slot == slot) op->tool_slot = 0;
      }
      entries.erase(it);
      part().modified = true;
      return true;
    }
    return false;
  }

  bool UpdateAssembly(const std::shared_ptr<TlAssembly>& assembly) override {
    if (!assembly) return false;
    for (auto& e : part().entries) {
      if (e.assembly && e.assembly->GetID() == assembly->GetID()) {
        e.assembly = assembly;
        giveSlot(e);
        part().modified = true;
        return true;
      }
    }
    return false;
  }

  bool BindOperation(const std::shared_ptr<TlAssembly>& assembly, operation& op, int, bool, bool,
                     int, bool) override {
    std::shared_ptr<TlAssembly> inPart;
    if (!assembly || !Find(assembly->GetID(), inPart)) return false;
    for (auto& o : part().ops) {
      if (o && o->op_idn == op.op_idn) {
        o->tool_slot = inPart->GetSlot();
        op.tool_slot = inPart->GetSlot();
        part().modified = true;
        return true;
      }
    }
    return false;
  }

  // ---- TlMgr ----

  bool SaveAsTooldb(const std::string& path) override {
    // Only a file of its own is replaced: never the target of a link at the path.
    Database db;
    if (!openForRewrite(path, db, isLibraryFile, Database::Links::Refuse)) return false;
    return replaceContent(db, [this](Database& target) {
      ToolDbWriter writer(target);
      for (const auto& e : part().entries) {
        if (e.assembly ? !writer.writeAssembly(*e.assembly) : !writer.write(*e.tool)) return false;
      }
      return true;
    });
  }

  bool GetAssembly(const TlID& id, std::shared_ptr<TlAssembly>& out) const override {
    return Find(id, out);
  }

  std::shared_ptr<TlObject> GetObject(const TlID& id) const override { return FindByID(id); }

 private:
  static PartState& part() { return openPartState(); }

  static void giveSlot(PartEntry& e) {
    if (e.assembly) {
      e.assembly->SetSlot(e.slot);
      if (auto t = e.assembly->GetMainTool()) t->SetSlot(e.slot);
    } else {
      e.tool->SetSlot(e.slot);
    }
  }

  bool contains(const TlObject* object) const {
    for (const auto& e : part().entries) {
      if (e.assembly.get() == object || e.tool.get() == object) return true;
      if (e.assembly && e.assembly->GetMainTool().get() == object) return true;
    }
    return false;
  }

  // True when an entry of the part holds this tool or holder object.
  bool holdsPart(const TlObject* object) const {
    for (const auto& e : part().entries) {
      if (e.tool.get() == object) return true;
      if (e.assembly && (e.assembly->GetMainTool().get() == object ||
                         e.assembly->GetMainHolder().get() == object))
        return true;
    }
    return false;
  }

  // Adds an assembly or a single tool by the part's rules.
  bool add(const std::shared_ptr<TlAssembly>& assembly, const std::shared_ptr<TlTool>& tool) {
    const TlObject* object = assembly ? static_cast<const TlObject*>(assembly.get()) : tool.get();
    if (!object) return false;
    if (contains(object)) return true;
    if (addRefusal()) return false;
    // Every entry owns its tool and holder. An assembly that shares one with an entry of
    // the part (a library's assemblies share the object of a common tool) takes a copy of
    // it, which gets new ids below; the entry that holds the object keeps its ids, slot
    // and machine group.
    if (assembly) {
      if (auto t = assembly->GetMainTool(); t && holdsPart(t.get()))
        assembly->SetMainTool(std::static_pointer_cast<TlTool>(t->Clone()));
      if (auto h = assembly->GetMainHolder(); h && holdsPart(h.get()))
        assembly->SetMainHolder(h->Clone());
    }
    std::set<TlID> taken, incoming;
    for (const auto& e : part().entries) collectIds(&e.object(), taken);
    collectIds(object, incoming);
    bool clash = false;
    for (const auto& id : incoming) clash = clash || taken.count(id) > 0;
    // An object that shares an id with itself (a tool that is also its holder, say)
    // would collide in the file: treat like a clash.
    if (clash) {
      if (assembly) assembly->ResetIDs();
      else tool->ResetIDs();
    }
    PartEntry e;
    e.assembly = assembly;
    e.tool = assembly ? nullptr : tool;
    e.slot = part().freeSlot();
    giveSlot(e);
    part().entries.push_back(std::move(e));
    part().modified = true;
    return true;
  }
};

PartToolSystem& toolSystem() {
  static PartToolSystem system;
  return system;
}

}  // namespace

}  // namespace mcsdk::detail

IToolSystem& GetToolSystem() { return mcsdk::detail::toolSystem(); }
TlMgr& GetTlMgr() { return mcsdk::detail::toolSystem(); }

void mcsdk::setMachineGroupCancel(bool cancel) { mcsdk::detail::cancelAnswer() = cancel; }
void mcsdk::setAddRefusal(bool refuse) { mcsdk::detail::addRefusal() = refuse; }
