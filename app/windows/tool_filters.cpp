/*
 * Reads the tool filter panel's texts into a TToolFilterRec and tests table rows against it. Range
 * texts go through ParseRangeFilter, which uses ReadFilterNumber for each number and storeRange to
 * write the bounds and flag. ToolFilterActive derives the on-flags, and ToolFilterAccepts checks
 * one row with them. ToolFilterState owns one record and the filtered state; each handler updates
 * the record first and then recomputes filtered_ from the flags.
 */
#include "tool_filters.h"

#include <QByteArray>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace tarvik::app {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the index of the first non-digit at or after i, or s.size() when digits run to the end.
std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// For a number from_chars finds out of range: its decimal magnitude tells an overflow
// (above 1) from an underflow. `digits` is the mantissa without sign, `exponentText` the
// exponent's optional sign and digits (empty when there is none).
bool overflows(std::string_view digits, std::string_view exponentText) {
  // Only called after from_chars reported out of range, so the sign of the decimal magnitude is
  // enough to decide. Example: "123" with exponent "308" gives magnitude 3 plus 308, which is
  // above 0, so it overflows. "0.001" with "-400" gives -2 minus 400, so it underflows.
  long long exponent = 0;
  bool negative = false;
  std::size_t i = 0;
  if (i < exponentText.size() && (exponentText[i] == '+' || exponentText[i] == '-')) {
    negative = exponentText[i] == '-';
    ++i;
  }
  for (; i < exponentText.size(); ++i) {
    exponent = exponent * 10 + (exponentText[i] - '0');
    // The break caps the exponent so that the multiplication cannot overflow long long, whatever
    // the number of digits.
    if (exponent > 1'000'000'000) break;  // far beyond any double; the sign decides
  }
  if (negative) exponent = -exponent;
  // Position of the first significant digit relative to the decimal mark.
  long long magnitude = 0;
  // Zeros before the first significant digit count only after the point, each lowering magnitude
  // by one; every significant digit before the point raises it by one.
  bool seenPoint = false;
  bool seenSignificant = false;
  for (char c : digits) {
    if (c == '.') {
      seenPoint = true;
    } else if (!seenSignificant && c == '0') {
      if (seenPoint) --magnitude;
    } else {
      seenSignificant = true;
      if (!seenPoint) ++magnitude;
    }
  }
  return magnitude + exponent > 0;
}

// The text without leading and trailing blanks and control characters.
std::string_view trimmed(std::string_view s) {
  // Bytes of UTF-8 sequences are 0x80 or above, so only ASCII blanks and controls are cut.
  auto blankOrControl = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  };
  while (!s.empty() && blankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && blankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

// An unknown `which` leaves the record untouched.
void storeRange(TToolFilterRec& f, int which, double min, double max, bool on) {
  switch (which) {
    case RangeDiameter: f.DiamMin = min, f.DiamMax = max, f.DiamOn = on; break;
    case RangeCuttingDepth: f.CutMin = min, f.CutMax = max, f.CutOn = on; break;
    case RangeCornerRadius: f.RadMin = min, f.RadMax = max, f.RadOn = on; break;
    default: break;
  }
}

// The bounds are inclusive: a value equal to min or max passes.
bool outside(const ToolRow& row, int field, double min, double max) {
  const double value = row.toDouble(field);  // null reads as 0
  return value < min || value > max;
}

}  // namespace

// Traced: "+.5e" reads sign '+', no integer digits, then ".5". The 'e' has no digits after it, so
// it is left unread and the value is 0.5. A lone "." reads no digit and gives 0.
double ReadFilterNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  i = skipDigits(s, i);
  bool anyDigit = i > start;
  if (i < s.size() && s[i] == '.') {
    const std::size_t afterFraction = skipDigits(s, i + 1);
    if (anyDigit || afterFraction > i + 1) {
      anyDigit = true;
      i = afterFraction;
    }
  }
  if (!anyDigit) return 0;
  // When no exponent is read, exponentStart stays equal to mantissaEnd, which is how the
  // out-of-range branch below knows there is none.
  const std::size_t mantissaEnd = i;
  std::size_t exponentStart = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t digitsEnd = skipDigits(s, j);
    if (digitsEnd > j) {
      exponentStart = i + 1;
      i = digitsEnd;
    }
  }
  // Only what the scan accepted reaches from_chars: no sign (it would refuse "+"), no
  // "inf" or "nan", no hexadecimal.
  const std::string_view number = s.substr(start, i - start);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                         std::chars_format::general);
  // from_chars reports both too-large and too-small values as result_out_of_range; overflows()
  // tells them apart from the text alone.
  if (ec == std::errc::result_out_of_range) {
    const std::string_view exponent =
        exponentStart > mantissaEnd ? s.substr(exponentStart, i - exponentStart) : std::string_view();
    value = overflows(s.substr(start, mantissaEnd - start), exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    value = 0;
  }
  // The sign is applied after the conversion, so an overflow gives an infinity of the typed sign.
  return negative ? -value : value;
}

// Examples with a tolerance of 0.00001: "5" gives 4.99999..5.00001, "3-8" gives 2.99999..8, "3-"
// gives 2.99999..99999, and "-5" becomes "05" and gives 0..5.
bool ParseRangeFilter(TToolFilterRec& filter, int which, const QString& text) {
  if (which < RangeDiameter || which > RangeCornerRadius) return false;
  const QByteArray bytes = text.toUtf8();
  const std::string_view t = trimmed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (t.empty()) {
    storeRange(filter, which, 0, 0, false);
    return false;
  }
  // Only the first '-' splits the text; everything after it is read as the upper bound.
  const std::size_t minus = t.find('-');
  double min = 0;
  double max = 0;
  if (minus == std::string_view::npos) {
    const double n = ReadFilterNumber(t);
    min = n - kRangeTolerance;
    max = n + kRangeTolerance;
  } else if (minus == 0) {
    // "-b": the minus read as a leading "0", so "-5" is 5 and "-" alone is 0.
    std::string upper(t);
    upper[0] = '0';
    max = ReadFilterNumber(upper);
  } else {
    min = ReadFilterNumber(t.substr(0, minus)) - kRangeTolerance;
    max = minus + 1 == t.size() ? kRangeOpenEnd : ReadFilterNumber(t.substr(minus + 1));
  }
  // The flag is set to true even when both bounds come out 0, as with "-" alone.
  storeRange(filter, which, min, max, true);
  return true;
}

bool ToolFilterActive(TToolFilterRec& f, bool recompute) {
  if (recompute) {
    // A NaN bound counts as not 0, as "!=" gives.
    f.DiamOn = f.DiamMin != 0 || f.DiamMax != 0;
    f.CutOn = f.CutMin != 0 || f.CutMax != 0;
    f.RadOn = f.RadMin != 0 || f.RadMax != 0;
    // Types holds " " when no code is checked and " n " with one code, so a length above 2 means
    // at least one code.
    f.TypesOn = f.Types.size() > 2;
  }
  return f.DiamOn || f.CutOn || f.RadOn || f.TypesOn;
}

void ClearToolFilter(TToolFilterRec& filter) { filter = TToolFilterRec{}; }

QString ToolTypesText(const std::vector<int>& codes) {
  QString types = QStringLiteral(" ");
  for (int code : codes) types += QString::number(code) + QLatin1Char(' ');
  return types;
}

bool ToolFilterAccepts(const TToolFilterRec& f, const ToolRow& row) {
  if (f.TypesOn) {
    // A row without a tool type looks for "  ", which no list of codes holds.
    const QString code = QLatin1Char(' ') + row.text(ToolField::MCToolType) + QLatin1Char(' ');
    if (!f.Types.contains(code)) return false;
  }
  if (f.DiamOn && outside(row, ToolField::OverallDiameter, f.DiamMin, f.DiamMax)) return false;
  if (f.CutOn && outside(row, ToolField::CuttingDepth, f.CutMin, f.CutMax)) return false;
  if (f.RadOn && outside(row, ToolField::CornerRadius, f.RadMin, f.RadMax)) return false;
  return true;
}

// Recomputing here also re-derives the range flags from their bounds.
bool ToolFilterState::typesChanged(const std::vector<int>& checkedCodes) {
  filter_.Types = ToolTypesText(checkedCodes);
  filtered_ = ToolFilterActive(filter_, true);
  return filtered_;
}

// No recompute, so the flag ParseRangeFilter just stored stands, including a range of 0..0 typed
// as "-".
bool ToolFilterState::rangeValidated(int which, const QString& text) {
  ParseRangeFilter(filter_, which, text);
  filtered_ = ToolFilterActive(filter_, false);
  return filtered_;
}

// Unchecking short-circuits to false and leaves filter_ as it is, so checking again restores the
// same criteria.
bool ToolFilterState::filterBoxChanged(bool checked) {
  filtered_ = checked && ToolFilterActive(filter_, true);
  return filtered_;
}

void ToolFilterState::reset() {
  ClearToolFilter(filter_);
  filtered_ = false;
}

}  // namespace tarvik::app
