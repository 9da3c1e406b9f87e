#pragma once
// The open part's geometry database: lines and arcs, each on a numbered level, and which
// levels are visible. It belongs to the open part and is emptied with it (new, open,
// close); part files do not hold it. Drawings are put on a level with
// `mcsdk::drawDxfOnLevel` (mchost: `draw FILE LEVEL`); `ToolProfileImporter::
// ImportFromLayer` reads a level back as a stored profile.
//
// Entities are reached through their database entries: handles that count up from 1 and
// are never reused in the process, so a deleted entity's entry finds nothing. Everything
// runs on the host's user-interface thread.
#include <cstdint>
#include <string>

// A database entry; 0 is none (and the position before the first entity).
using DB_LIST_ENT_PTR = std::uint64_t;

// Entity kinds, each one bit of a selection mask.
inline constexpr int kLineEntity = 0x1;
inline constexpr int kArcEntity = 0x2;

struct McPoint3 {
  double x = 0, y = 0, z = 0;
};

// One entity. A line runs from `p1` to `p2`; an arc has its centre in `p1`, its radius and
// runs counter-clockwise from `startAngle` to `endAngle` (degrees, as a drawing gives them).
struct ent {
  int id = 0;                 // kLineEntity or kArcEntity
  int level = 0;
  DB_LIST_ENT_PTR eptr = 0;   // its database entry; 0 for an entity not in the database
  McPoint3 p1, p2;
  double radius = 0;
  double startAngle = 0;
  double endAngle = 0;
};

// The head of the database: the position before its first entity.
DB_LIST_ENT_PTR db_start();
// The next entity after `*position` whose kind is in `mask`, in the order entities were
// stored; `*position` moves to it. False (and `*position` unchanged) when there is none.
// `mode` is accepted for the host's signature.
bool get_ent(DB_LIST_ENT_PTR* position, ent* out, int mode, int mask);
// Stores `e` on its level (visible or not); sets and returns its new entry.
DB_LIST_ENT_PTR store_ent(ent& e);
// Deletes the entity of `entry`; `*deleted` (when given) tells whether one was deleted.
// The switches (redraw, undo, children, prompt) are accepted for the host's signature.
bool delete_ent(DB_LIST_ENT_PTR entry, bool redraw, bool undo, bool children, bool* deleted,
                bool prompt);
// Level visibility; every level is visible until hidden.
void set_level_visible(int level, bool visible);
bool level_visible(int level);

namespace mcsdk {

// Puts the LINE, ARC, POLYLINE and LWPOLYLINE entities of a DXF drawing on `level`
// (polylines as lines). The number of entities stored, or -1 with `error` when the file
// cannot be read (nothing is stored then).
int drawDxfOnLevel(const std::string& path, int level, std::string* error);
// The number of entities on `level`.
int levelEntityCount(int level);

}  // namespace mcsdk
