#pragma once
// Private: one UTF-8 decoding step, shared by the code page functions.
#include <cstddef>
#include <string_view>

namespace tarvik::platform::detail {

struct Utf8Step {
  char32_t codePoint;   // U+FFFD for an ill-formed subsequence
  std::size_t length;   // bytes consumed (at least 1)
  bool valid;
};

// Decodes the character that starts at s[i] (i < s.size()).
Utf8Step decodeUtf8(std::string_view s, std::size_t i);

}  // namespace tarvik::platform::detail
