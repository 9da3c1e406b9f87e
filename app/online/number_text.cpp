/*
 * Reads decimal numbers and 32-bit integers from reply text by a fixed grammar, and rounds doubles
 * for the shared key. readNumber finds the longest prefix that fits, copies only its digits, point
 * and exponent into a string for std::from_chars, and applies the sign itself. readInteger adds up
 * digits in 64 bits and clamps the result. The QString overloads convert to UTF-8 and reuse the
 * string_view versions.
 */
#include "online/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "tarvik/protocol/shared_key.h"

namespace tarvik::online {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any non-hexadecimal character, which is what ends the hexadecimal digit loop in
// readInteger.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only space and tab count as blanks; a leading newline stops the skip, so "\n5" reads as no
// number.
std::size_t skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

}  // namespace

double readNumber(std::string_view text) {
  std::size_t i = skipBlanks(text);
  bool negative = false;
  // The sign is consumed before any digit is seen, so a lone "-" reaches the no-digit return and
  // gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t start = i;
  std::size_t intDigits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++intDigits;
  std::size_t end = i;
  std::size_t fracDigits = 0;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && isDigit(text[j])) ++j, ++fracDigits;
    // The point and its digits are kept only when a digit stands on either side: "5." and ".5"
    // keep it, while a lone "." leaves i at the point.
    if (intDigits + fracDigits > 0) end = i = j;
  }
  // No digit at all, as in "-", "." or "e5", gives 0.
  if (intDigits + fracDigits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < text.size() && isDigit(text[j])) ++j;
    // An exponent counts only with at least one digit: in "3e" or "3e+" reading stops before the
    // "e" and gives 3.
    if (j > expStart) end = j;
  }
  // The scanned text holds only digits, ".", "e" and a sign of the exponent: from_chars
  // cannot meet "inf", "nan" or a leading "+" here.
  std::string scanned(text.substr(start, end - start));
  // A leading point gets a 0 in front, so ".5" is parsed as "0.5".
  if (scanned.front() == '.') scanned.insert(scanned.begin(), '0');
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(scanned.data(), scanned.data() + scanned.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: tell the two apart by the exponent's sign
    // and the mantissa.
    const auto e = scanned.find_first_of("eE");
    // Only the exponent's sign decides: "1e400" becomes infinity and "1e-400" becomes 0.
    const bool tiny = e != std::string::npos && scanned.size() > e + 1 && scanned[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  (void)ptr;
  // The sign goes on last, so "-1e400" gives minus infinity and "-0" gives -0.0.
  return negative ? -value : value;
}

double readNumber(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return readNumber(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::int32_t readInteger(std::string_view text) {
  std::size_t i = skipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Stopping at 2^32 keeps the 64-bit sum from overflowing on long digit runs.
  constexpr std::int64_t kMax = std::int64_t{1} << 32;  // beyond this everything saturates
  if (hex) {
    // Up to 32 bits, taken as the pattern of a 32-bit value ("$FFFFFFFF" is -1).
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
      value = value * 16 + hexDigit(text[i]);
      // "$100000000" reaches 2^32 and gives INT32_MAX; with a leading "-" it gives INT32_MIN.
      if (value >= kMax) return negative ? std::numeric_limits<std::int32_t>::min()
                                         : std::numeric_limits<std::int32_t>::max();
    }
    // "$FFFFFFFF" adds up to 4294967295, which as a 32-bit pattern is -1.
    auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (!negative) return pattern;
    // Negating INT32_MIN would overflow, so "-$80000000" stays INT32_MIN; "-$FFFFFFFF" gives -(-1)
    // = 1.
    return pattern == std::numeric_limits<std::int32_t>::min() ? pattern : -pattern;
  }
  for (; i < text.size() && isDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Once the sum reaches 2^32 it is already out of range, so the remaining digits are skipped
    // and the clamps below decide: "-3000000000" gives INT32_MIN.
    if (value >= kMax) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t readInteger(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return readInteger(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::int32_t roundToInt32(double value) {
  if (const auto rounded = protocol::roundForKey(value)) return *rounded;
  // Reached only when protocol::roundForKey gives no value; NaN then maps to 0, positive values to
  // INT32_MAX and all others to INT32_MIN.
  if (std::isnan(value)) return 0;
  return value > 0 ? std::numeric_limits<std::int32_t>::max()
                   : std::numeric_limits<std::int32_t>::min();
}

}  // namespace tarvik::online
