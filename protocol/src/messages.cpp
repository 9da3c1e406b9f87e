/*
 * Answers small protocol questions from fixed constants: which command codes are known and which
 * the application sends, which selection kinds are valid, which kind follows from the active grid,
 * how long an assembly id is counted in UTF-16 units, and how the start argument maps to a start
 * mode.
 */
#include "tarvik/protocol/messages.h"

namespace tarvik::protocol {

bool isKnownCommand(std::int32_t code) {
  switch (code) {
    case CMD_ADD_TO_PART:
    case CMD_NEW_LIBRARY:
    case CMD_IMPORT_TO_PART:
    case CMD_EXPORT_TO_LIBRARY:
    case CMD_REMOVE:
    case CMD_UPDATE_DATA:
      return true;
    default:
      return false;
  }
}

// Only two of the six known commands count here; the other four are known but give false.
bool isSentCommand(std::int32_t code) { return code == CMD_NEW_LIBRARY || code == CMD_REMOVE; }

bool isKnownSelectionKind(std::int32_t kind) {
  return kind == GRID_PART_ASSEMBLY || kind == GRID_LIBRARY_ASSEMBLY ||
         kind == GRID_PART_ASSEMBLY_BY_ID || kind == GRID_LIBRARY_TOOL;
}

// An active part grid gives GRID_PART_ASSEMBLY whatever asmGuid holds. Otherwise an empty asmGuid
// means a library tool row.
std::int32_t selectionKindFor(bool partGridActive, std::string_view asmGuid) {
  if (partGridActive) return GRID_PART_ASSEMBLY;
  return asmGuid.empty() ? GRID_LIBRARY_TOOL : GRID_LIBRARY_ASSEMBLY;
}

bool assemblyIdGiven(std::string_view asmGuid) {
  // A text's length counts characters as the registry holds them: UTF-16 units. Every
  // byte that starts a UTF-8 sequence is one unit, a four-byte sequence two.
  std::size_t units = 0;
  for (unsigned char c : asmGuid) {
    // UTF-8 continuation bytes (10xxxxxx) add nothing. A lead byte of 0xF0 or above counts twice
    // because the character needs a surrogate pair, so "€" (E2 82 AC) counts 1 and a four-byte
    // emoji counts 2.
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  // An id counts as given only above 10 units: an 11-character text qualifies, and a 10-character
  // or empty one does not.
  return units > 10;
}

std::vector<std::string> startArguments(bool silent) {
  return {std::string(kProgramPlaceholder), std::string(silent ? kStartAppSilent : kStartApp)};
}

// An empty argument or any argument that matches neither constant is Manual.
StartMode startModeFromArgument(std::string_view firstArgument) {
  if (firstArgument == kStartApp) return StartMode::Shown;
  if (firstArgument == kStartAppSilent) return StartMode::Silent;
  return StartMode::Manual;
}

}  // namespace tarvik::protocol
