// Message numbers, codes, the sign extension of results and the start command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::protocol {
namespace {

// The expected numbers are written as literals instead of being taken from other constants. A
// changed constant in messages.h then fails here and cannot pass unnoticed.
TEST(protocol_codes, MessageNumbersAreTheAgreedOnes) {
  // Both deliverables are compiled from these; a slip here breaks the exchange silently.
  const struct {
    // Both columns are uint32_t, so each constant is converted before comparing. A constant
    // declared with another integer type is still compared by value.
    std::uint32_t actual, expected;
  } cases[] = {
      {MSG_ADDIN_RESULT, 0x401},       {MSG_ADDIN_COMMAND, 0x402},  {MSG_CREATE_TOOL, 0x403},
      {MSG_ADDIN_UNLOADED, 0x434},     {MSG_HOST_DIALOG_BUTTON, 0x8028},
      {MSG_CHECK_MATERIAL, 0x400 + 11}, {MSG_MQTT_NOTIFY, 0x400 + 101},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Codes travel as 64-bit WParam and LResult words. A negative code must fill the upper half with
// ones: -1 becomes 0xFFFFFFFFFFFFFFFF, while 5 becomes 0x0000000000000005.
TEST(protocol_codes, SignedResultsAreSignExtendedAndReadFromTheLowHalf) {
  // The list mixes small positive codes, the named failure codes and both int32 limits, so the
  // sign boundary is crossed from each side.
  const std::int32_t codes[] = {0,  1,  2,  30, 334, FAIL_NOT_OPENED, FAIL_NOT_FOUND, FAIL_HOST_REFUSED,
                                FAIL_LIBRARY_UPDATE, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
  for (std::int32_t code : codes) {
    SCOPED_TRACE(code);
    const WParam w = toWParam(code);
    // Shifting the unsigned word right by 32 leaves only the upper half, which must be 0xFFFFFFFF
    // for a negative code and 0 otherwise.
    const std::uint64_t upper = w >> 32;
    EXPECT_EQ(upper, code < 0 ? 0xFFFFFFFFu : 0u) << "upper half must repeat the sign";
    // Reading the word as int64 gives back the code only if the extension repeated the sign bit.
    EXPECT_EQ(static_cast<std::int64_t>(w), static_cast<std::int64_t>(code));
    EXPECT_EQ(fromWParam(w), code);
    EXPECT_EQ(fromLResult(toLResult(code)), code);
  }
}

// Both readers use only the low 32 bits. A zeroed or garbage upper half still gives the intended
// code: 0x1234567800000005 reads as 5, and 0x80000000 with a zero upper half reads as INT32_MIN.
TEST(protocol_codes, ReaderIgnoresTheUpperHalf) {
  const struct {
    std::uint64_t raw;
    std::int32_t expected;
  } cases[] = {
      {0x00000000FFFFFFFFull, -1},  // a -1 that lost its sign extension on the way
      {0xFFFFFFFFFFFFFFFEull, -2},
      {0x1234567800000005ull, 5},
      {0xFFFFFFFF00000001ull, 1},
      {0x0000000080000000ull, std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromWParam(c.raw), c.expected) << std::hex << c.raw;
    // The same raw words are cast to LResult, so both readers are held to the same rule.
    EXPECT_EQ(fromLResult(static_cast<LResult>(c.raw)), c.expected) << std::hex << c.raw;
  }
}

// Of the listed codes, only 1 to 4 and 11 to 12 are expected to be known, and only 2 and 11 to be
// sent. Each sent code here is also known.
TEST(protocol_codes, KnownAndSentCommands) {
  const struct {
    std::int32_t code;
    bool known, sent;
  } cases[] = {{0, false, false},  {1, true, false},   {2, true, true},    {3, true, false},
               {4, true, false},   {5, false, false},  {10, false, false}, {11, true, true},
               {12, true, false},  {13, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(isKnownCommand(c.code), c.known) << c.code;
    EXPECT_EQ(isSentCommand(c.code), c.sent) << c.code;
  }
}

// The part flag is decided first: when set, the part-assembly kind is chosen whatever the id.
// Without it, a non-empty id gives the library-assembly kind and an empty id the library-tool
// kind.
TEST(protocol_codes, SelectionKindOfTheFocusedRow) {
  const std::string id = "{0A1B2C3D-0000-1111-2222-333344445555}";
  EXPECT_EQ(selectionKindFor(true, ""), GRID_PART_ASSEMBLY);
  EXPECT_EQ(selectionKindFor(true, id), GRID_PART_ASSEMBLY);
  EXPECT_EQ(selectionKindFor(false, id), GRID_LIBRARY_ASSEMBLY);
  EXPECT_EQ(selectionKindFor(false, ""), GRID_LIBRARY_TOOL);
  // Only 1, 2, 10 and 20 are accepted as kinds; the neighbours on each side of them are refused.
  for (std::int32_t kind : {1, 2, 10, 20}) EXPECT_TRUE(isKnownSelectionKind(kind)) << kind;
  for (std::int32_t kind : {0, 3, 11, 12, 21, -1}) EXPECT_FALSE(isKnownSelectionKind(kind)) << kind;
}

// The threshold counts bytes, not characters. Ten bytes are refused and eleven accepted, so five
// two-byte characters (ten bytes) are refused as well.
TEST(protocol_codes, AssemblyIdCountsOnlyAboveTenCharacters) {
  const struct {
    const char* text;
    bool given;
  } cases[] = {
      {"", false},
      {"0123456789", false},
      {"0123456789A", true},
      {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", false},  // 5 characters in 10 bytes
      {"{0A1B2C3D-0000-1111-2222-333344445555}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(assemblyIdGiven(c.text), c.given) << c.text;
}

// Arguments are matched exactly. A case change, a trailing space, an empty argument or the leading
// "A" all give Manual.
TEST(protocol_codes, StartCommandLine) {
  EXPECT_EQ(startArguments(true), (std::vector<std::string>{"A", "StartAppSilent"}));
  EXPECT_EQ(startArguments(false), (std::vector<std::string>{"A", "StartApp"}));
  const struct {
    const char* arg;
    StartMode mode;
  } cases[] = {{"StartApp", StartMode::Shown},       {"StartAppSilent", StartMode::Silent},
               {"startapp", StartMode::Manual},      {"StartApp ", StartMode::Manual},
               {"STARTAPPSILENT", StartMode::Manual}, {"", StartMode::Manual},
               {"A", StartMode::Manual}};
  for (const auto& c : cases) EXPECT_EQ(startModeFromArgument(c.arg), c.mode) << c.arg;
}

// Ties go to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -1.5 gives -2. 1234.5678 * 1000
// is 1234567.8 and gives 1234568. 2147483648.0 is one past INT32_MAX and gives nullopt, while
// -2147483648.0 is exactly INT32_MIN and is kept. Infinity and NaN give nullopt.
TEST(protocol_codes, RoundingForIntegerValuesIsHalfToEvenAndRangeChecked) {
  const struct {
    double in;
    std::optional<std::int32_t> out;
  } cases[] = {
      {12.5, 12},
      {13.5, 14},
      {-0.5, 0},
      {-1.5, -2},
      {2.4999, 2},
      {1234.5678 * 1000, 1234568},
      {2147483647.0, 2147483647},
      {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
      {2147483648.0, std::nullopt},
      {-3e9, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(roundForKey(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tarvik::protocol
