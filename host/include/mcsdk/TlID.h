#pragma once
// Host ids: a GUID, spelt as braced upper-case text ("{0A1B2C3D-....}") and kept in
// tool library files as 16 bytes in the Windows byte order (the first three fields
// little-endian, the last eight bytes as written).
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

class TlID {
 public:
  // The empty id (all zero); `EmptyID()` gives the same.
  TlID() = default;
  // From braced GUID text, either letter case. Text that is not a braced GUID gives the
  // empty id (and `FromString` gives false).
  explicit TlID(std::string_view text);

  static TlID EmptyID() { return TlID(); }
  static TlID NewID();                          // a random (version 4) GUID
  static TlID NewID(std::mt19937_64& random);   // the same from a given generator
  static bool FromString(std::string_view text, TlID& out);

  // The 16 bytes in the Windows GUID layout, as a library file stores them, and back.
  std::array<std::uint8_t, 16> ToWindowsBytes() const;
  static TlID FromWindowsBytes(const std::uint8_t* bytes);  // 16 bytes

  std::string ToString() const;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
  bool IsEmpty() const;

  bool operator==(const TlID& other) const = default;
  bool operator<(const TlID& other) const { return bytes_ < other.bytes_; }

  // Bytes in text order (the GUID's fields big-endian).
  const std::array<std::uint8_t, 16>& Bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

template <>
struct std::hash<TlID> {
  std::size_t operator()(const TlID& id) const noexcept {
    std::size_t h = 0;
    for (auto b : id.Bytes()) h = h * 131 + b;
    return h;
  }
};
