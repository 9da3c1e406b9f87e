// Machine-group and operation lists of the open part.
#include "mcsdk/Operations.h"
#include "part_state.h"

using mcsdk::detail::openPartState;

// Kind 0 counts every group; any other kind counts only top-level groups, which are those whose
// parent number is 0.
int TpGrpList::GetCount(int kind) const {
  if (kind == 0) return static_cast<int>(groups_.size());
  int n = 0;
  for (const auto& g : groups_) n += g.parent_idn == 0;
  return n;
}

const op_group* TpGrpList::GroupByIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(groups_.size())) return nullptr;
  return &groups_[static_cast<std::size_t>(index)];
}

const op_group* TpGrpList::GroupByID(int number) const {
  for (const auto& g : groups_)
    if (g.grp_idn == number) return &g;
  return nullptr;
}

bool TpGrpList::IsParentGroup(int number) const {
  const op_group* g = GroupByID(number);
  return g && g->parent_idn == 0;
}

TpGrpList TpMainGrpMgr::GetMainGrpList() { return TpGrpList(openPartState().groups); }

// Gives a copy of the active group, or nothing when the active number is 0 or names no group of
// the part.
std::optional<op_group> OMgetActiveMachineGroup(bool) {
  const auto& part = openPartState();
  if (const op_group* g = part.group(part.activeGroup)) return *g;
  return std::nullopt;
}

operation* TpPartOpList::GetAt(int index) {
  if (index < 0 || index >= GetSize()) return nullptr;
  auto& entry = ops_[static_cast<std::size_t>(index)];
  // An empty optional marks a removed operation, so an index inside the list can still give null.
  return entry ? &*entry : nullptr;
}

const operation* TpPartOpList::GetAt(int index) const {
  return const_cast<TpPartOpList*>(this)->GetAt(index);
}

bool TpPartOpList::DatabaseRetrieve(std::int32_t id, operation& out, bool, bool) const {
  for (const auto& o : openPartState().ops) {
    if (o && o->op_idn == id) {
      out = *o;
      return true;
    }
  }
  return false;
}

// With db set, the part's operations are updated first; when no operation there has the id, false
// comes back and ops_ is left alone. With db false, the result says only whether ops_ held the id.
bool TpPartOpList::UpdateListAndDB(const operation& op, bool list, bool db) {
  bool found = false;
  if (db) {
    auto& part = openPartState();
    for (auto& o : part.ops) {
      if (o && o->op_idn == op.op_idn) {
        *o = op;
        // Only a change to the part's own list marks the part as modified, not a change to ops_.
        part.modified = true;
        found = true;
      }
    }
    if (!found) return false;
  }
  if (list) {
    for (auto& o : ops_)
      if (o && o->op_idn == op.op_idn) {
        *o = op;
        found = true;
      }
  }
  return found;
}

TpPartOpList TpMainOpMgr::GetMainOpList() { return TpPartOpList(openPartState().ops); }
