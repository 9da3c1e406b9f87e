#pragma once
// The system code page is UTF-8 here. Registry texts are stored as UTF-16LE, as Windows
// holds them; these functions convert between the two.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

std::u16string utf8ToUtf16(std::string_view utf8);   // invalid bytes become U+FFFD
std::string utf16ToUtf8(std::u16string_view utf16);  // lone surrogates become U+FFFD

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a character
// boundary.
std::string_view truncateUtf8(std::string_view utf8, std::size_t maxBytes);

// A text as the registry holds REG_SZ: UTF-16LE bytes, with or without the terminating
// null character.
std::vector<std::uint8_t> utf8ToUtf16leBytes(std::string_view utf8, bool withTerminator);
// The UTF-16LE text in `bytes` up to their end or the first null character, whichever
// comes first, as UTF-8 (an odd last byte is ignored).
std::string utf16leBytesToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace tarvik::platform
