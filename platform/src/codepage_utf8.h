#pragma once
// Private: one UTF-8 decoding step, shared by the code page functions.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::platform::detail {

struct Utf8Step {
  char32_t codePoint;   // U+FFFD for an ill-formed subsequence
  std::size_t length;   // bytes consumed (at least 1)
  bool valid;
};

// Decodes the character that starts at s[i] (i < s.size()).
Utf8Step decodeUtf8(std::string_view s, std::size_t i);

// Appends the UTF-8 form of a code point (no surrogates, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace tarvik::platform::detail
