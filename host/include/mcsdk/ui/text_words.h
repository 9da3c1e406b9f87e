#pragma once
// Reading the host's line-based texts (scripts, dialog templates): words and numbers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcsdk::ui {

struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a line into words separated by blanks. A word in double quotes may hold blanks
// and "#", with \" and \\ (and \n, \t) escapes. A "#" that begins a word outside quotes
// starts a comment to the end of the line. False with a message for an unterminated text.
bool splitWords(std::string_view line, std::vector<Word>& words, std::string* error);

// A whole decimal or 0x-hexadecimal integer with an optional "-" (nothing else around
// it); nullopt when the text is not one or lies outside [min, max].
std::optional<long long> parseInteger(std::string_view text, long long min, long long max);

}  // namespace mcsdk::ui
