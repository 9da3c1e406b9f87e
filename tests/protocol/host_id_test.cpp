// Host id text: the crossing form, normalisation, and the library files' byte layout.
#include <gtest/gtest.h>

#include <vector>

#include "tarvik/protocol/host_id.h"

namespace tarvik::protocol {
namespace {

// Only the braced, 38-character, upper-case form with hyphens at fixed places counts as the
// crossing form. Normalisation also accepts lower or mixed case and returns it upper-cased. Wrong
// brackets, length, hyphen positions or a non-hex digit give nullopt from both.
TEST(protocol_host_id, TextForms) {
  const struct {
    const char* text;
    bool crossing;                  // exactly the form that crosses
    std::optional<std::string> normalized;
  } cases[] = {
      {"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", true, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
      {"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", false, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
      {"{0a1B2c3D-4E5F-6071-8293-A4B5C6D7E8F9}", false, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
      {"{00000000-0000-0000-0000-000000000000}", true, "{00000000-0000-0000-0000-000000000000}"},
      {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", false, std::nullopt},    // no braces
      {"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}", false, std::nullopt},   // 37 characters
      {"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F90}", false, std::nullopt}, // 39 characters
      {"{0A1B2C3D04E5F-6071-8293-A4B5C6D7E8F9}", false, std::nullopt},  // hyphen missing
      {"{0A1B2C3-D4E5F-6071-8293-A4B5C6D7E8F9}", false, std::nullopt},  // hyphen misplaced
      {"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}", false, std::nullopt},  // not hexadecimal
      {"(0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9)", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isHostIdText(c.text), c.crossing);
    EXPECT_EQ(normalizeHostId(c.text), c.normalized);
  }
}

// The first three groups are stored byte-reversed and the last two in text order: 00112233 becomes
// 33 22 11 00, 4455 becomes 55 44 and 6677 becomes 77 66, while 8899 and AABBCCDDEEFF keep their
// order.
TEST(protocol_host_id, BytesUseTheWindowsLayout) {
  const std::string text = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
  const GuidBytes expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(hostIdToBytes(text), expected);
  // Lower-case digits convert to the same bytes, and converting bytes back yields the upper-case
  // form.
  EXPECT_EQ(hostIdToBytes("{00112233-4455-6677-8899-aabbccddeeff}"), expected);
  EXPECT_EQ(hostIdFromBytes(expected), text);
  // The last group is one digit short, so no bytes are produced.
  EXPECT_EQ(hostIdToBytes("{00112233-4455-6677-8899-AABBCCDDEEF}"), std::nullopt);
}

// Any byte count other than 16 gives nullopt, with both fewer and more bytes tried.
TEST(protocol_host_id, BytesOfOtherSizesAreRefused) {
  for (std::size_t size : {0u, 15u, 17u}) {
    const std::vector<std::uint8_t> bytes(size, 0xAB);
    EXPECT_EQ(hostIdFromBytes(bytes), std::nullopt) << size;
  }
}

// Sixteen blocks of sixteen consecutive values cover each byte value 0 to 255 once. Each block
// must give crossing-form text that converts back to the same bytes.
TEST(protocol_host_id, EveryByteValueRoundTrips) {
  GuidBytes bytes{};
  for (int start = 0; start < 256; start += 16) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(start + i);
    const auto text = hostIdFromBytes(bytes);
    ASSERT_TRUE(text);
    EXPECT_TRUE(isHostIdText(*text)) << *text;
    EXPECT_EQ(hostIdToBytes(*text), bytes) << *text;
  }
}

}  // namespace
}  // namespace tarvik::protocol
