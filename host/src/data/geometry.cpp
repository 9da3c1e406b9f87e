// The open part's geometry database: entities on levels, level visibility, drawings put
// on a level.
#include "mcsdk/Geometry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "drawing.h"
#include "part_state.h"

namespace {

using mcsdk::detail::openPartState;

// Entries count up for the whole process, so an entry is never given twice, also not
// after the part was replaced.
DB_LIST_ENT_PTR g_lastEntry = 0;

std::vector<ent>& entities() { return openPartState().geometry; }

// The first entity whose entry is above `position` (entities are kept in entry order).
std::vector<ent>::iterator after(DB_LIST_ENT_PTR position) {
  auto& list = entities();
  return std::upper_bound(list.begin(), list.end(), position,
                          [](DB_LIST_ENT_PTR p, const ent& e) { return p < e.eptr; });
}

}  // namespace

DB_LIST_ENT_PTR db_start() { return 0; }

bool get_ent(DB_LIST_ENT_PTR* position, ent* out, int /*mode*/, int mask) {
  if (!position) return false;
  auto& list = entities();
  for (auto it = after(*position); it != list.end(); ++it) {
    if ((it->id & mask) == 0) continue;
    *position = it->eptr;
    if (out) *out = *it;
    return true;
  }
  return false;
}

DB_LIST_ENT_PTR store_ent(ent& e) {
  e.eptr = ++g_lastEntry;
  entities().push_back(e);
  return e.eptr;
}

bool delete_ent(DB_LIST_ENT_PTR entry, bool, bool, bool, bool* deleted, bool) {
  auto& list = entities();
  auto it = after(entry - 1);
  const bool found = entry != 0 && it != list.end() && it->eptr == entry;
  if (found) list.erase(it);
  if (deleted) *deleted = found;
  return found;
}

void set_level_visible(int level, bool visible) {
  auto& hidden = openPartState().hiddenLevels;
  auto it = std::find(hidden.begin(), hidden.end(), level);
  if (visible && it != hidden.end()) hidden.erase(it);
  if (!visible && it == hidden.end()) hidden.push_back(level);
}

bool level_visible(int level) {
  const auto& hidden = openPartState().hiddenLevels;
  return std::find(hidden.begin(), hidden.end(), level) == hidden.end();
}

namespace mcsdk {

int drawDxfOnLevel(const std::string& path, int level, std::string* error) {
  std::error_code ec;
  std::vector<ent> drawn;
  if (!std::filesystem::is_regular_file(path, ec) || !detail::readDxfEntities(path, drawn)) {
    if (error) *error = "cannot read the drawing " + path;
    return -1;
  }
  for (ent& e : drawn) {
    e.level = level;
    store_ent(e);
  }
  return static_cast<int>(drawn.size());
}

int levelEntityCount(int level) {
  const auto& list = entities();
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [level](const ent& e) { return e.level == level; }));
}

}  // namespace mcsdk
