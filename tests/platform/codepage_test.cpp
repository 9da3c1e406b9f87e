/*
 * Checks UTF-8 to UTF-16 conversion, the reverse, and truncateUtf8 against tables of named cases.
 * Invalid input in either direction becomes U+FFFD instead of an error. Overlong,
 * encoded-surrogate and out-of-range sequences give one U+FFFD per byte, while a sequence cut
 * short gives a single one. A lone surrogate in UTF-16 becomes the bytes EF BF BD.
 */
#include "tarvik/platform/codepage.h"

#include <gtest/gtest.h>

using namespace tarvik::platform;

namespace {

// The embedded-null case builds both strings with explicit lengths, since a plain literal would
// stop at the null.
TEST(CodePage, Utf8ToUtf16) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"empty", "", u""},
      {"ascii", "Tool 12", u"Tool 12"},
      {"two-byte", "Fräse", u"Fräse"},
      {"three-byte", "€", u"€"},
      {"four-byte becomes a surrogate pair", "\xF0\x9F\x94\xA7", u"\xD83D\xDD27"},
      {"embedded null stays", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"stray continuation byte", "a\x80z", u"a\xFFFDz"},
      {"truncated sequence at the end", "a\xE2\x82", u"a\xFFFD"},
      {"truncated sequence inside", "\xE2\x82z", u"\xFFFDz"},
      {"overlong form", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"invalid lead byte", "\xFF", u"\xFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.what;
}

TEST(CodePage, Utf16ToUtf8) {
  struct Case {
    const char* what;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"text", u"Grüße €", "Grüße €"},
      {"pair", u"\xD83D\xDD27", "\xF0\x9F\x94\xA7"},
      {"lone high surrogate", u"a\xD83Dz", "a\xEF\xBF\xBDz"},
      {"lone low surrogate", u"\xDD27", "\xEF\xBF\xBD"},
      {"high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.what;
  const std::string sample = "Werkzeug Ø 12 mm – Fräser 🔧";
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(sample)), sample);
}

TEST(CodePage, TruncationEndsOnACharacterBoundary) {
  const std::string text = "aü€🔧";  // 1 + 2 + 3 + 4 bytes
  struct Case {
    std::size_t max;
    std::string expected;
  } cases[] = {
      {100, text}, {10, text}, {9, "aü€"}, {6, "aü€"}, {5, "aü"}, {3, "aü"},
      {2, "a"},    {1, "a"},   {0, ""},
  };
  // The limit counts bytes and never splits a character: with 5, a (1) and ü (2) fit in 3, but €
  // would reach 6, so the result is aü.
  for (const Case& c : cases) EXPECT_EQ(truncateUtf8(text, c.max), c.expected) << c.max;
  // Invalid bytes count one each and are never joined with what follows.
  EXPECT_EQ(truncateUtf8("a\xFF\xFFü", 3), "a\xFF\xFF");
  // With 4, a and the two invalid bytes take 3, and ü would need 5.
  EXPECT_EQ(truncateUtf8("a\xFF\xFFü", 4), "a\xFF\xFF");
}

}  // namespace
