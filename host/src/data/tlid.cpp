/*
 * Implements the 16-byte id: parsing and printing its braced hex text, making random version-4
 * ids, and converting to and from the blob byte order where the first three fields are
 * little-endian. Bytes are kept in text order, so ToString and FromString read them straight and
 * only the blob conversions reorder them.
 */
#include "mcsdk/TlID.h"

#include <cstdio>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::random_device& entropy() {
  static std::random_device device;
  return device;
}

}  // namespace

TlID::TlID(std::string_view text) { FromString(text, *this); }

// `out` is cleared first, so every failed parse leaves it empty.
bool TlID::FromString(std::string_view text, TlID& out) {
  out = TlID();
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  TlID id;
  std::size_t byte = 0;
  for (std::size_t i = 1; i + 1 < text.size();) {
    // Dashes sit after 8, 4, 4 and 4 hex digits, matching where ToString inserts them before bytes
    // 4, 6, 8 and 10.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = hexValue(text[i]);
    int lo = hexValue(text[i + 1]);
    // Stops a malformed string from writing past the 16 bytes.
    if (hi < 0 || lo < 0 || byte >= 16) return false;
    id.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (byte != 16) return false;
  out = id;
  return true;
}

TlID TlID::NewID(std::mt19937_64& random) {
  TlID id;
  // Two 64-bit draws fill the bytes, each lowest byte first.
  for (int i = 0; i < 16; i += 8) {
    std::uint64_t r = random();
    for (int k = 0; k < 8; ++k) id.bytes_[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40);  // version 4
  id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return id;
}

TlID TlID::NewID() {
  // One generator per thread, seeded from the system's entropy source.
  thread_local std::mt19937_64 random([] {
    // Each thread's first call seeds its generator with four entropy values.
    std::seed_seq seq{entropy()(), entropy()(), entropy()(), entropy()()};
    return std::mt19937_64(seq);
  }());
  return NewID(random);
}

// The blob order reverses bytes 0..3, swaps 4/5 and 6/7, and leaves bytes 8..15 as they are;
// FromWindowsBytes applies the same swap back.
std::array<std::uint8_t, 16> TlID::ToWindowsBytes() const {
  std::array<std::uint8_t, 16> out = bytes_;
  // Data1 (4 bytes), Data2 and Data3 (2 bytes each) little-endian; Data4 as is.
  out[0] = bytes_[3];
  out[1] = bytes_[2];
  out[2] = bytes_[1];
  out[3] = bytes_[0];
  out[4] = bytes_[5];
  out[5] = bytes_[4];
  out[6] = bytes_[7];
  out[7] = bytes_[6];
  return out;
}

// Reads exactly 16 bytes from `b`; the caller must ensure they exist.
TlID TlID::FromWindowsBytes(const std::uint8_t* b) {
  TlID id;
  for (int i = 0; i < 16; ++i) id.bytes_[i] = b[i];
  id.bytes_[0] = b[3];
  id.bytes_[1] = b[2];
  id.bytes_[2] = b[1];
  id.bytes_[3] = b[0];
  id.bytes_[4] = b[5];
  id.bytes_[5] = b[4];
  id.bytes_[6] = b[7];
  id.bytes_[7] = b[6];
  return id;
}

std::string TlID::ToString() const {
  // Prints uppercase hex, which FromString also accepts.
  static const char* const kHex = "0123456789ABCDEF";
  std::string s;
  s.reserve(38);
  s.push_back('{');
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[bytes_[i] >> 4]);
    s.push_back(kHex[bytes_[i] & 0x0F]);
  }
  s.push_back('}');
  return s;
}

bool TlID::IsEmpty() const {
  for (auto b : bytes_)
    if (b != 0) return false;
  return true;
}
