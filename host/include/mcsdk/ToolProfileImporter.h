#pragma once
// Imports a tool or holder outline as a stored profile.
#include <optional>
#include <string>

#include "mcsdk/TlObjects.h"

// The result of an import: status 0 means success; otherwise `errorText` says why and
// `profile` is empty.
struct TlProfileResult {
  int status = 0;
  TlProfile profile;
  std::string errorText;
};

class ToolProfileImporter {
 public:
  // Reads the LINE, ARC (as chords), POLYLINE and LWPOLYLINE entities of a DXF drawing,
  // each coordinate multiplied by `scale`. A missing or unreadable file, or a drawing
  // without such entities, gives a status other than 0. `closeOpen`: accepted for the
  // host's signature.
  static TlProfileResult ImportFromFile(const std::string& path, double scale = 1.0,
                                        bool closeOpen = true);
  // The lines and arcs (as chords) on `level` of the open part's geometry database
  // (mcsdk/Geometry.h), visible or hidden, in the order they were stored, each coordinate
  // multiplied by `scale`. Status 0, unless the host was told to reject levels
  // (mcsdk::setLayerImportFailure); a level without entities gives an empty profile.
  static TlProfileResult ImportFromLayer(int level, double scale = 1.0);
};

namespace mcsdk {
// Whether the importer rejects levels from now on: with a text, ImportFromLayer gives
// status 1, that text as its error and no profile, whatever the level holds; nullopt
// (the default) reads levels again.
void setLayerImportFailure(std::optional<std::string> errorText);
}  // namespace mcsdk
