#pragma once
// The system code page is UTF-8 here. Registry texts are stored as UTF-16LE, as Windows
// holds them; these functions convert between the two.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::platform {

std::u16string utf8ToUtf16(std::string_view utf8);   // invalid bytes become U+FFFD
std::string utf16ToUtf8(std::u16string_view utf16);  // lone surrogates become U+FFFD

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a character
// boundary.
std::string_view truncateUtf8(std::string_view utf8, std::size_t maxBytes);

}  // namespace tarvik::platform
