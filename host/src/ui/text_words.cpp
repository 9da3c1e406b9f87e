// Words and numbers of the host's line-based texts.
#include "mcsdk/ui/text_words.h"

#include <charconv>

namespace mcsdk::ui {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Splits on blanks; an unquoted # that starts a word ends the line, while # inside a word or in
// quotes is kept. Quoted text keeps blanks, turns \n and \t into control characters and any other
// escaped character into itself, e.g. \" gives a quote. After an unclosed quote, words already
// appended stay in the vector.
bool splitWords(std::string_view line, std::vector<Word>& words, std::string* error) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (isBlank(c)) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Word word{{}, true};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          d = line[i++];
          if (d == 'n') d = '\n';
          if (d == 't') d = '\t';
        }
        word.text += d;
      }
      if (!closed) {
        if (error) *error = "unterminated text in double quotes";
        return false;
      }
      words.push_back(std::move(word));
    } else {
      std::size_t start = i;
      while (i < line.size() && !isBlank(line[i])) ++i;
      words.push_back(Word{std::string(line.substr(start, i - start)), false});
    }
  }
  return true;
}

// Accepts one minus, then decimal or 0x hex digits, e.g. "-0x10" gives -16; "0x" alone is read as
// decimal and fails at the x.
std::optional<long long> parseInteger(std::string_view text, long long min, long long max) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // A second sign is refused here, since the digits alone go to from_chars.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  unsigned long long magnitude = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  constexpr unsigned long long kLimit = 1ull << 62;  // far beyond every use here
  // Capping the magnitude at 2^62 also keeps the negation within long long.
  if (magnitude > kLimit) return std::nullopt;
  long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace mcsdk::ui
