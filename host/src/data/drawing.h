#pragma once
// Drawings and outlines: DXF entities read as lines and arcs (dxflib), and entities
// turned into the segments of a stored profile.
#include <string>
#include <vector>

#include "mcsdk/Geometry.h"
#include "mcsdk/TlObjects.h"

namespace mcsdk::detail {

// The LINE, ARC, POLYLINE and LWPOLYLINE entities of a DXF file, unscaled, polylines as
// lines (a closed one with its closing line). Arcs with a value that is no finite number
// are passed over. False when dxflib cannot read the file.
bool readDxfEntities(const std::string& path, std::vector<ent>& out);

// Appends the outline of `e` to `profile`, each coordinate multiplied by `scale`: a line
// as one segment, an arc as chords of at most 10 degrees over at most one turn.
void appendOutline(const ent& e, double scale, TlProfile& profile);

}  // namespace mcsdk::detail
