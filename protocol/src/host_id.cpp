/*
 * Converts brace-wrapped GUID text to and from 16 raw bytes. parseTextOrder checks the shape and
 * the hex digits and yields the bytes in text order, and formatTextOrder writes them back as
 * uppercase text. swapLeadingFields converts between text order and the Windows byte layout. The
 * public functions chain these steps: isHostIdText accepts only the uppercase form,
 * normalizeHostId rewrites any accepted text in uppercase, and hostIdToBytes and hostIdFromBytes
 * add the swap.
 */
#include "tarvik/protocol/host_id.h"

#include <algorithm>
#include <utility>

namespace tarvik::protocol {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Gives 0–15 for a hex digit in either case and -1 for anything else, so callers test for a
// negative value to reject a character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Indexes into the braced text: '{' sits at 0 and the hyphens split the digits 8-4-4-4-12, so they
// fall at 9, 14, 19 and 24.
bool isHyphenPosition(std::size_t i) { return i == 9 || i == 14 || i == 19 || i == 24; }

// Parses a braced GUID in either case into the 16 bytes in text order (big-endian fields).
std::optional<GuidBytes> parseTextOrder(std::string_view text) {
  if (text.size() != kHostIdLength || text.front() != '{' || text.back() != '}') {
    return std::nullopt;
  }
  GuidBytes bytes{};
  std::size_t n = 0;
  // Stops before the closing brace. Steps of two from index 1 land exactly on each hyphen, so
  // every digit pair is read whole: bytes 0–3 come from 1–8, and so on up to byte 15 at 35–36.
  for (std::size_t i = 1; i + 1 < text.size();) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0 || isHyphenPosition(i + 1)) return std::nullopt;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (n != bytes.size()) return std::nullopt;
  return bytes;
}

std::string formatTextOrder(const GuidBytes& bytes) {
  std::string text;
  text.reserve(kHostIdLength);
  text += '{';
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // Puts a hyphen before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping that
    // parseTextOrder expects.
    if (n == 4 || n == 6 || n == 8 || n == 10) text += '-';
    text += kUpperHex[bytes[n] >> 4];
    text += kUpperHex[bytes[n] & 0x0F];
  }
  text += '}';
  return text;
}

// Text order <-> Windows layout: Data1 (4 bytes), Data2 and Data3 (2 bytes each) are
// little-endian; the same swap goes both ways.
GuidBytes swapLeadingFields(GuidBytes b) {
  // Example: text-order bytes 00 11 22 33 44 55 66 77 become 33 22 11 00 55 44 77 66, and the last
  // eight bytes stay as they are. Applying the swap twice restores the input.
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  std::swap(b[4], b[5]);
  std::swap(b[6], b[7]);
  return b;
}

}  // namespace

// Parsing accepts either case, so this loop adds the uppercase rule. "{abcdef01-...}" parses but
// is refused here, while normalizeHostId would accept it.
bool isHostIdText(std::string_view text) {
  if (!parseTextOrder(text)) return false;
  for (char c : text) {
    if (c >= 'a' && c <= 'f') return false;
  }
  return true;
}

std::optional<std::string> normalizeHostId(std::string_view text) {
  const auto bytes = parseTextOrder(text);
  if (!bytes) return std::nullopt;
  return formatTextOrder(*bytes);
}

std::optional<GuidBytes> hostIdToBytes(std::string_view text) {
  const auto bytes = parseTextOrder(text);
  if (!bytes) return std::nullopt;
  return swapLeadingFields(*bytes);
}

// Any span whose length is not 16 gives nullopt. The bytes are taken in Windows layout and swapped
// back to text order before they are formatted.
std::optional<std::string> hostIdFromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 16) return std::nullopt;
  GuidBytes b{};
  std::copy(bytes.begin(), bytes.end(), b.begin());
  return formatTextOrder(swapLeadingFields(b));
}

}  // namespace tarvik::protocol
