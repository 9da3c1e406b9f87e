#pragma once
// Host ids (tools, assemblies) cross between the deliverables as text: a GUID in braces,
// 38 characters, "{" 8-4-4-4-12 hexadecimal digits "}", digits in upper case. The
// application matches ids case-sensitively, so every writer must use exactly that form.
// Library files store the same ids as 16 bytes in the Windows GUID layout: the first
// three fields little-endian, the last eight bytes in order.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::protocol {

inline constexpr std::size_t kHostIdLength = 38;
inline constexpr std::string_view kNullHostId = "{00000000-0000-0000-0000-000000000000}";

using GuidBytes = std::array<std::uint8_t, 16>;

// Exactly the crossing form: braced, hyphens in place, upper-case hexadecimal digits.
bool isHostIdText(std::string_view text);
// The crossing form of a braced GUID whose digits may be in either case; nullopt when
// `text` is no braced GUID.
std::optional<std::string> normalizeHostId(std::string_view text);
// Text -> library bytes; accepts either case; nullopt when `text` is no braced GUID.
std::optional<GuidBytes> hostIdToBytes(std::string_view text);
// Library bytes -> crossing form; nullopt unless exactly 16 bytes are given.
std::optional<std::string> hostIdFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace tarvik::protocol
