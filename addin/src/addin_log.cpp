/*
 * Prints the text, bounded by its length, as one flushed stderr line.
 */
#include "addin_log.h"

#include <cstdio>

namespace zor {

void logLine(std::string_view text) noexcept {
  std::fprintf(stderr, "Zor_AddIn: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace zor
