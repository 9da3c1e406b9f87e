// Part files: the tool library tables for the part's tools, plus the part's own tables.
#include <filesystem>
#include <system_error>

#include "mcsdk/Part.h"
#include "part_state.h"
#include "sqlite_db.h"
#include "tooldb_codec.h"

namespace mcsdk::detail {

namespace {

// Written as the Version info value; readPartFile reads only ActiveGroup and NextOperation and
// does not check this value.
constexpr const char* kPartFormatVersion = "1";

// Position is an INTEGER PRIMARY KEY, so inserts into the new tables get increasing positions, and
// the ORDER BY Position reads restore each list's order.
constexpr const char* kPartSchema = R"sql(
CREATE TABLE McPartInfo (Key NVARCHAR(64) NOT NULL PRIMARY KEY, Value NVARCHAR(256));
CREATE TABLE McPartItem (Position INTEGER PRIMARY KEY, ID GUID NOT NULL, Slot INTEGER NOT NULL);
CREATE TABLE McMachineGroup (Position INTEGER PRIMARY KEY, Number INTEGER NOT NULL UNIQUE,
  Name NVARCHAR(256) NOT NULL, Parent INTEGER NOT NULL);
-- OpId NULL: an empty entry of the operation list.
CREATE TABLE McOperation (Position INTEGER PRIMARY KEY, OpId INTEGER, ToolSlot INTEGER NOT NULL,
  Flag1 INTEGER NOT NULL, Flag2 INTEGER NOT NULL, MachineGroup INTEGER NOT NULL,
  Name NVARCHAR(256) NOT NULL);
)sql";

// A file counts as a part only with the part application id, the info table and the tool library
// tables. A missing application_id reads as 0 and fails.
bool isPartFile(Database& db) {
  return db.pragmaInt("application_id").value_or(0) == kPartApplicationId &&
         db.tableExists("McPartInfo") && isToolLibrary(db);
}

// INSERT OR REPLACE keeps one row for each key, and the last write wins.
bool writeInfo(Database& db, const char* key, const std::string& value) {
  Statement st(db, "INSERT OR REPLACE INTO McPartInfo (Key, Value) VALUES (?, ?)");
  st.bind(1, std::string_view(key));
  st.bind(2, std::string_view(value));
  return st.run();
}

}  // namespace

const op_group* PartState::group(int number) const {
  for (const auto& g : groups)
    if (g.grp_idn == number) return &g;
  return nullptr;
}

// Counts up from 1 until a slot is held by no entry and no live operation. For example, entries on
// slots 1 and 3 and an operation on slot 2 give 4.
int PartState::freeSlot() const {
  // A slot that an operation still names is not free: a new tool never takes over
  // operations of another tool.
  for (int slot = 1;; ++slot) {
    bool taken = false;
    for (const auto& e : entries) taken = taken || e.slot == slot;
    for (const auto& op : ops) taken = taken || (op && op->tool_slot == slot);
    if (!taken) return slot;
  }
}

// A function-local static: there is one part per process, made on first use.
PartState& openPartState() {
  static PartState state;
  return state;
}

bool writePartFile(const PartState& part, const std::string& path) {
  Database db;
  // openForRewrite is given isPartFile as its test for a file already at the path.
  if (!openForRewrite(path, db, isPartFile)) return false;
  return replaceContent(db, [&](Database& target) {
    if (!target.exec(kPartSchema)) return false;
    // This application_id is what isPartFile checks when the file is read.
    if (!target.exec(("PRAGMA application_id=" + std::to_string(kPartApplicationId)).c_str()))
      return false;
    if (!writeInfo(target, "Format", "mchost part") ||
        !writeInfo(target, "Version", kPartFormatVersion) ||
        !writeInfo(target, "ActiveGroup", std::to_string(part.activeGroup)) ||
        !writeInfo(target, "NextOperation", std::to_string(part.nextOpId)))
      return false;
    ToolDbWriter writer(target);
    Statement item(target, "INSERT INTO McPartItem (ID, Slot) VALUES (?, ?)");
    // An entry writes its assembly if it has one, otherwise its single tool, into the library
    // tables; McPartItem keeps only the id and the slot.
    for (const auto& e : part.entries) {
      if (e.assembly) {
        if (!writer.writeAssembly(*e.assembly)) return false;
      } else if (!writer.write(*e.tool)) {
        return false;
      }
      item.bind(1, e.object().GetID());
      item.bind(2, e.slot);
      if (!item.run()) return false;
    }
    Statement group(target, "INSERT INTO McMachineGroup (Number, Name, Parent) VALUES (?, ?, ?)");
    for (const auto& g : part.groups) {
      group.bind(1, g.grp_idn);
      group.bind(2, std::string_view(g.name));
      group.bind(3, g.parent_idn);
      if (!group.run()) return false;
    }
    Statement op(target,
                 "INSERT INTO McOperation (OpId, ToolSlot, Flag1, Flag2, MachineGroup, Name) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
    // A removed operation is written as a row with a NULL OpId and zeros, so every later operation
    // keeps its position in the list.
    for (const auto& o : part.ops) {
      if (o) {
        op.bind(1, o->op_idn);
        op.bind(2, o->tool_slot);
        op.bind(3, static_cast<int>(o->flag1));
        op.bind(4, static_cast<int>(o->flag2));
        op.bind(5, o->machine_group);
        op.bind(6, std::string_view(o->name));
      } else {
        op.bindNull(1);
        op.bind(2, 0);
        op.bind(3, 0);
        op.bind(4, 0);
        op.bind(5, 0);
        op.bind(6, std::string_view());
      }
      if (!op.run()) return false;
    }
    return true;
  });
}

bool readPartFile(const std::string& path, PartState& out) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  Database db;
  if (!db.open(path, Database::Mode::ReadOnly) || !isPartFile(db)) return false;
  Transaction snapshot(db, false);  // one consistent read
  PartState part;
  part.path = path;
  {
    Statement st(db, "SELECT Key, Value FROM McPartInfo");
    while (st.step()) {
      std::string key = st.getText(0), value = st.getText(1);
      // stoi throws on text that is not a number or that is out of int range, and either case
      // fails the whole read. Other keys are ignored.
      try {
        if (key == "ActiveGroup") part.activeGroup = std::stoi(value);
        if (key == "NextOperation") part.nextOpId = std::stoi(value);
      } catch (...) {
        return false;
      }
    }
    if (!st.done()) return false;
  }
  ToolDbReader reader(db);
  {
    Statement st(db, "SELECT ID, Slot FROM McPartItem ORDER BY Position");
    while (st.step()) {
      TlID id = st.getID(0);
      PartEntry e;
      e.slot = static_cast<int>(st.getInt(1));
      // An item id is looked up first as an assembly, then as any library item that is a tool; an
      // id that is neither fails the read.
      e.assembly = reader.assembly(id);
      if (!e.assembly) e.tool = std::dynamic_pointer_cast<TlTool>(reader.item(id));
      if (!e.assembly && !e.tool) return false;
      if (e.assembly) {
        // The slot stored in the part overrides the slot the stored object carries, for the
        // assembly and its main tool alike.
        e.assembly->SetSlot(e.slot);
        if (auto t = e.assembly->GetMainTool()) t->SetSlot(e.slot);
      } else {
        e.tool->SetSlot(e.slot);
      }
      part.entries.push_back(std::move(e));
    }
    // reader.failed catches lookup errors that only showed up as null results.
    if (!st.done() || reader.failed()) return false;
  }
  {
    Statement st(db, "SELECT Number, Name, Parent FROM McMachineGroup ORDER BY Position");
    while (st.step())
      part.groups.push_back(op_group{static_cast<std::int32_t>(st.getInt(0)), st.getText(1),
                                     static_cast<std::int32_t>(st.getInt(2))});
    if (!st.done()) return false;
  }
  {
    Statement st(db,
                 "SELECT OpId, ToolSlot, Flag1, Flag2, MachineGroup, Name FROM McOperation "
                 "ORDER BY Position");
    while (st.step()) {
      // A NULL OpId becomes an empty entry, which keeps the indexes of the later operations.
      if (st.isNull(0)) {
        part.ops.emplace_back();
        continue;
      }
      operation o;
      o.op_idn = static_cast<std::int32_t>(st.getInt(0));
      o.tool_slot = static_cast<std::int32_t>(st.getInt(1));
      // The flags keep only their low 8 bits.
      o.flag1 = static_cast<std::uint8_t>(st.getInt(2));
      o.flag2 = static_cast<std::uint8_t>(st.getInt(3));
      o.machine_group = static_cast<std::int32_t>(st.getInt(4));
      o.name = st.getText(5);
      part.ops.push_back(o);
    }
    if (!st.done()) return false;
  }
  // out changes only when the whole read succeeded.
  out = std::move(part);
  return true;
}

}  // namespace mcsdk::detail

namespace mcsdk {

using detail::openPartState;

// Clears everything, including geometry and hidden levels, and sets nextOpId back to 1.
void newPart() { openPartState() = detail::PartState(); }

bool openPart(const std::string& path) {
  detail::PartState part;
  if (!detail::readPartFile(path, part)) return false;
  // The open part is replaced only after a complete read; a failed read leaves it as it was.
  openPartState() = std::move(part);
  return true;
}

// Saves to the path the part was opened from or last saved to.
bool savePart() { return savePart(openPartState().path); }

bool savePart(const std::string& path) {
  auto& part = openPartState();
  if (!detail::writePartFile(part, path)) return false;
  // The path and the modified flag change only after a successful write.
  part.path = path;
  part.modified = false;
  return true;
}

std::string partPath() { return openPartState().path; }
bool partModified() { return openPartState().modified; }

bool addMachineGroup(int number, const std::string& name, int parent) {
  auto& part = openPartState();
  // The number must be at least 1 and not already used, and the parent must be 0 or an existing
  // group. For example, addMachineGroup(2, "x", 1) fails unless group 1 exists.
  if (number < 1 || part.group(number) || (parent != 0 && !part.group(parent))) return false;
  part.groups.push_back(op_group{number, name, parent});
  part.modified = true;
  return true;
}

bool setActiveMachineGroup(int number) {
  auto& part = openPartState();
  // 0 clears the active group.
  if (number != 0 && !part.group(number)) return false;
  part.activeGroup = number;
  part.modified = true;
  return true;
}

int activeMachineGroup() { return openPartState().activeGroup; }

std::int32_t addOperation(int toolSlot, const std::string& name, int group) {
  auto& part = openPartState();
  operation op;
  // Ids come from nextOpId, which only grows and is saved as NextOperation, so a removed id is not
  // given out again. Neither the slot nor the group is checked against the part.
  op.op_idn = part.nextOpId++;
  op.tool_slot = toolSlot;
  op.machine_group = group;
  op.name = name;
  part.ops.push_back(op);
  part.modified = true;
  return op.op_idn;
}

bool removeOperation(std::int32_t id) {
  auto& part = openPartState();
  for (auto& o : part.ops) {
    if (o && o->op_idn == id) {
      // The entry is reset rather than erased, so the indexes of later operations stay the same.
      o.reset();
      part.modified = true;
      return true;
    }
  }
  return false;
}

}  // namespace mcsdk
