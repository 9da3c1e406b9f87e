// The range boxes of the tool filters: how their texts are read (forms "n", "-b", "a-",
// "a-b", bad texts, texts a locale would read differently) and which range they set.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "tarvik/test/support.h"
#include "windows/tool_filters.h"

namespace tarvik::app {
namespace {

constexpr double kTol = kRangeTolerance;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RangeCase {
  const char* text;
  double min;
  double max;
  bool on;
};

// Each case is listed (in CTest too) by its input text, control characters escaped.
void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << "text \"";
  for (const char* p = c.text; *p; ++p) {
    switch (*p) {
      case '\t': *out << "\\t"; break;
      case '\r': *out << "\\r"; break;
      case '\n': *out << "\\n"; break;
      default: *out << *p;
    }
  }
  *out << "\"";
}

class RangeTexts : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTexts, GiveTheirBoundsInEachRange) {
  const RangeCase& c = GetParam();
  for (int which : {RangeDiameter, RangeCuttingDepth, RangeCornerRadius}) {
    TToolFilterRec f;
    EXPECT_EQ(ParseRangeFilter(f, which, QString::fromUtf8(c.text)), c.on) << which;
    const double min = which == RangeDiameter ? f.DiamMin : which == RangeCuttingDepth ? f.CutMin : f.RadMin;
    const double max = which == RangeDiameter ? f.DiamMax : which == RangeCuttingDepth ? f.CutMax : f.RadMax;
    const bool on = which == RangeDiameter ? f.DiamOn : which == RangeCuttingDepth ? f.CutOn : f.RadOn;
    EXPECT_DOUBLE_EQ(min, c.min) << which;
    EXPECT_DOUBLE_EQ(max, c.max) << which;
    EXPECT_EQ(on, c.on) << which;
    // The other ranges are untouched.
    const int on_count = int(f.DiamOn) + int(f.CutOn) + int(f.RadOn);
    EXPECT_EQ(on_count, c.on ? 1 : 0) << which;
    EXPECT_FALSE(f.TypesOn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ToolFilters, RangeTexts,
    ::testing::Values(
        // empty and blank texts switch the range off
        RangeCase{"", 0, 0, false}, RangeCase{"   ", 0, 0, false}, RangeCase{"\t\r\n", 0, 0, false},
        // a single number, with tolerance on both sides
        RangeCase{"5", 5 - kTol, 5 + kTol, true}, RangeCase{"0", -kTol, kTol, true},
        RangeCase{"12.5", 12.5 - kTol, 12.5 + kTol, true}, RangeCase{"+5", 5 - kTol, 5 + kTol, true},
        RangeCase{".5", 0.5 - kTol, 0.5 + kTol, true}, RangeCase{"5.", 5 - kTol, 5 + kTol, true},
        RangeCase{"1.5e1", 15 - kTol, 15 + kTol, true}, RangeCase{"5e", 5 - kTol, 5 + kTol, true},
        // the comma and other characters end the number; nothing readable is 0
        RangeCase{"5,5", 5 - kTol, 5 + kTol, true}, RangeCase{"abc", -kTol, kTol, true},
        RangeCase{"Ø6", -kTol, kTol, true}, RangeCase{"inf", -kTol, kTol, true},
        RangeCase{"nan", -kTol, kTol, true}, RangeCase{"0x10", -kTol, kTol, true},
        RangeCase{"1e999", kInf, kInf, true},
        // a minus in an exponent is the range's minus
        RangeCase{"1e-400", 1 - kTol, 400, true},
        // a-: from a, open upwards
        RangeCase{"5-", 5 - kTol, 99999, true}, RangeCase{"2.5-", 2.5 - kTol, 99999, true},
        // -b: from 0 to b, no tolerance
        RangeCase{"-5", 0, 5, true}, RangeCase{"-2.5", 0, 2.5, true}, RangeCase{"-", 0, 0, true},
        RangeCase{"--5", 0, 0, true}, RangeCase{"-abc", 0, 0, true}, RangeCase{"-1e999", 0, kInf, true},
        // a-b: the lower bound with tolerance, the upper bound as typed
        RangeCase{"5-10", 5 - kTol, 10, true}, RangeCase{" 5-10 ", 5 - kTol, 10, true},
        RangeCase{"\t5-10\r\n", 5 - kTol, 10, true}, RangeCase{"5 - 10", 5 - kTol, 10, true},
        RangeCase{"1e1-2E1", 10 - kTol, 20, true}, RangeCase{"5-10-20", 5 - kTol, 10, true},
        RangeCase{"5--3", 5 - kTol, -3, true}, RangeCase{"10-5", 10 - kTol, 5, true},
        RangeCase{"a-b", -kTol, 0, true}));

TEST(ToolFilters, AnUnknownRangeChangesNothing) {
  TToolFilterRec f;
  f.DiamMin = 1;
  f.DiamMax = 2;
  f.DiamOn = true;
  EXPECT_FALSE(ParseRangeFilter(f, 3, QStringLiteral("5")));
  EXPECT_FALSE(ParseRangeFilter(f, -1, QStringLiteral("5")));
  EXPECT_EQ(f.DiamMin, 1);
  EXPECT_EQ(f.DiamMax, 2);
  EXPECT_TRUE(f.DiamOn);
  EXPECT_FALSE(f.CutOn || f.RadOn);
}

TEST(ToolFilters, AnEmptyTextSwitchesOnlyItsRangeOff) {
  TToolFilterRec f;
  ASSERT_TRUE(ParseRangeFilter(f, RangeDiameter, QStringLiteral("5-10")));
  ASSERT_TRUE(ParseRangeFilter(f, RangeCornerRadius, QStringLiteral("0")));
  EXPECT_FALSE(ParseRangeFilter(f, RangeDiameter, QString()));
  EXPECT_FALSE(f.DiamOn);
  EXPECT_EQ(f.DiamMin, 0);
  EXPECT_EQ(f.DiamMax, 0);
  EXPECT_TRUE(f.RadOn);
  EXPECT_DOUBLE_EQ(f.RadMax, kTol);
}

TEST(ToolFilters, NumbersAreReadFromTheStartOfATextUpToTheFirstCharacterThatDoesNotFit) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"  12.5abc", 12.5}, {"-0.25", -0.25}, {"1E+3", 1000}, {"1e-2x", 0.01}, {"+.5e-1", 0.05},
      {"e5", 0},           {".", 0},         {"+", 0},       {"- 5", 0},      {"7e+", 7},
      {"3.25.1", 3.25},    {"0012", 12},     {"12,75", 12},  {"-1e999", -kInf}, {"1e-400", 0},
      {"0.000e999", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReadFilterNumber(c.text), c.value) << c.text;
}

// The process's C locale set to German for a scope: the installed one, or one compiled
// into a folder of the test with localedef. Restores the previous locale.
class GermanLocale {
 public:
  explicit GermanLocale(const std::filesystem::path& folder) {
    previous_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return;
    const auto built = test::run("/usr/bin/localedef", {"-c", "-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()},
                                 std::chrono::seconds(120));
    if (!std::filesystem::exists(folder / "de_DE.UTF-8")) {
      why_ = "no German locale and localedef failed: " + built.output;
      return;
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) why_ = "the compiled German locale does not load";
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
    ::unsetenv("LOCPATH");
  }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;
  // Empty when the German locale is in force.
  const std::string& why() const { return why_; }

 private:
  std::string previous_;
  std::string why_;
};

TEST(ToolFilters, RangesReadThePointAsDecimalMarkUnderAGermanLocale) {
  test::TempRoot root;
  GermanLocale german(root.path());
  if (!german.why().empty()) GTEST_SKIP() << german.why();
  // The locale is in force: the C library now reads "12.5" as 12.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ASSERT_EQ(std::strtod("12.5", nullptr), 12);

  TToolFilterRec f;
  ASSERT_TRUE(ParseRangeFilter(f, RangeDiameter, QStringLiteral("12.5-20.25")));
  EXPECT_DOUBLE_EQ(f.DiamMin, 12.5 - kTol);
  EXPECT_DOUBLE_EQ(f.DiamMax, 20.25);
  ASSERT_TRUE(ParseRangeFilter(f, RangeCornerRadius, QStringLiteral("0,5")));
  EXPECT_DOUBLE_EQ(f.RadMin, -kTol);
  EXPECT_DOUBLE_EQ(f.RadMax, kTol);
  EXPECT_DOUBLE_EQ(ReadFilterNumber("1.5e1"), 15);
}

}  // namespace
}  // namespace tarvik::app
