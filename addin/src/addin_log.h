#pragma once
// The add-in's log: one line on the host's standard error, marked as ours. Failures that
// the add-in does not show to the user end up here.
#include <string_view>

namespace zor {

void logLine(std::string_view text) noexcept;

}  // namespace zor
