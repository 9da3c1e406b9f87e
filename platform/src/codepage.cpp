// UTF-8 <-> UTF-16 conversion. Written by hand: std::codecvt is deprecated, iconv has no
// replacement-character mode and would add state; the rules below are the Unicode
// standard's "maximal subpart" replacement (one U+FFFD per ill-formed subsequence).
#include "tarvik/platform/codepage.h"

#include "codepage_utf8.h"

namespace tarvik::platform {
namespace detail {

// The lead byte sets how many continuation bytes follow and, for E0, ED, F0 and F4, a narrower
// range for the second one. On failure the length covers only the bytes accepted so far, so the
// byte that broke the sequence starts the next step. Example: E2 82 41 gives U+FFFD of length 2,
// then 'A'.
Utf8Step decodeUtf8(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // C0, C1, F5 to FF and stray continuation bytes 80 to BF never start a character: one
    // replacement per byte.
    return {0xFFFD, 1, false};
  }
  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k) {
    // The input ends inside a sequence: the bytes read so far count as one ill-formed subsequence.
    if (i + len >= s.size()) return {0xFFFD, len, false};
    const unsigned char b = byte(i + len);
    const unsigned char low = k == 0 ? lo : 0x80;
    const unsigned char high = k == 0 ? hi : 0xBF;
    if (b < low || b > high) return {0xFFFD, len, false};
    // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, len, true};
}

}  // namespace detail

// Each decoded character becomes one UTF-16 unit, or a surrogate pair above U+FFFF; U+FFFD from an
// ill-formed subsequence is one unit. Example: U+1F600 gives v = 0xF600, high unit 0xD800 + 0x3D =
// 0xD83D, low unit 0xDC00 + 0x200 = 0xDE00.
std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const detail::Utf8Step step = detail::decodeUtf8(utf8, i);
    i += step.length;
    const char32_t cp = step.codePoint;
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

namespace detail {
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
}  // namespace detail

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Only a first guess at the size; the string grows as needed.
  out.reserve(utf16.size() * 3 / 2 + 1);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    // An unpaired surrogate, high or low, becomes U+FFFD on its own, so appendUtf8 never receives
    // a surrogate.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    detail::appendUtf8(out, u);
  }
  return out;
}

// Walks whole characters and stops before the first one that would pass maxBytes, so no sequence
// is cut. An ill-formed subsequence counts with its own length. Example: "a" then C3 A9 with
// maxBytes 2 gives "a".
std::string_view truncateUtf8(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  std::size_t end = 0;
  while (end < utf8.size()) {
    const std::size_t next = end + detail::decodeUtf8(utf8, end).length;
    if (next > maxBytes) break;
    end = next;
  }
  return utf8.substr(0, end);
}

std::vector<std::uint8_t> utf8ToUtf16leBytes(std::string_view utf8, bool withTerminator) {
  std::u16string units = utf8ToUtf16(utf8);
  if (withTerminator) units.push_back(u'\0');
  std::vector<std::uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

std::string utf16leBytesToUtf8(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd last byte is ignored, and the first zero unit ends the text, so a stored terminator and
  // anything after it are dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16ToUtf8(units);
}

}  // namespace tarvik::platform
