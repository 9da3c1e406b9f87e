/*
 * Holds the tool grid's static column set and the tool-type gallery items, and turns raw field
 * values into cell text. gridColumnForField and gridColumnIndex find a field's column through a
 * table built once. displayText picks the rendering by the column's display kind: a used mark, a
 * tool-type caption, an edge type, or a number shaped by the column's pattern. displayNumberChars
 * writes the same number text into a caller buffer without a QString. Number formatting reproduces
 * QString::number's output and falls back to it wherever the faster to_chars path could differ.
 */
#include "tool_grid_columns.h"

#include <QStringView>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tarvik::app {
namespace {

namespace F = ToolField;
using S = ColumnShow;
using D = ColumnDisplay;

// One entry per grid column, in grid order; a column's index here is the one gridColumnIndex
// returns and columnPattern indexes.
const std::vector<GridColumnDef> kColumns{
    {F::TlTool_ID, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::IsUsed, S::Shown, "in MasterCam verwendet ", "in MasterCam verwendet ", D::UsedMark, "", false, false, false, 40},
    {F::MfgToolCode, S::Shown, "Artikelnummer", "Bestell Nummer vom Hersteller", D::Text, "", false, true, false, 130},
    {F::Chuck, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::MCToolType, S::Shown, "Wkzg.Typ", "Werkzeugtyp", D::ToolType, "", false, true, false, 90},
    {F::ToolNumber, S::Shown, "Wkzg.-Nr.", "Werkzeug Nummer", D::Text, "", false, true, true, 70},
    {F::ToolStation, S::Hidden, "Wkzg.Magazin-Nr.", "Werkzeugmagazin-Nr.", D::Text, "", false, true, false, 80},
    {F::AsmName, S::Shown, "Komplett Werkzeug", "Komplett Werkzeugname", D::Label, "", false, true, false, 180},
    {F::ToolName, S::Shown, "Werkzeugbezeichnung", "Name der Komponenten", D::Label, "", false, true, false, 180},
    {F::HolderName, S::Shown, "Wkzg.Halter", "Halterbezeichnung", D::Label, "", false, true, false, 140},
    {F::OverallDiameter, S::Shown, "D(Ø)", "Durchmesser", D::Text, "#.###", false, true, false, 60},
    {F::CornerRadius, S::Shown, "R", "Eckenradius", D::Text, "0.####", false, true, false, 60},
    {F::CuttingDepth, S::Shown, "Schneidenlänge", "Schneidenlänge", D::Text, "#.##", true, true, false, 70},
    {F::FluteCount, S::Shown, "Zähne", "Anzahl Schneiden", D::Text, "", false, true, false, 50},
    {F::RadiusType, S::Shown, "Schneide", "Typ der Schneidkante", D::EdgeType, "", true, true, false, 80},
    {F::ToolProj, S::Shown, "Auskraglänge", "Länge Auskragung", D::Text, "", true, true, false, 70},
    {F::AsmID, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::HolderID, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::OpParamsID, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::TlManufacturerID, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::TlCoolantID, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::MaterialSFMAdjust, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::MaterialFPTAdjust, S::Never, "", "", D::Text, "", false, true, false, 0},
    {F::aeRough, S::Shown, "ae", "Schnittbreite in mm", D::Text, "0.###", true, true, false, 60},
    {F::apRough, S::Shown, "ap", "Schnitttiefe in mm", D::Text, "0.###", true, true, false, 60},
    {F::FeedRate, S::Shown, "Vorschub in mm/min", "Vorschub in mm/min", D::Text, "#", true, true, false, 70},
    {F::RetractRate, S::Shown, "Rückzug Vorschub in mm/min", "Rückzug Vorschub in mm/min", D::Text, "#", true, true, false, 70},
    {F::PlungeRate, S::Shown, "Eintauch Vorschub in mm/min", "Eintauch Vorschub in mm/min", D::Text, "#", true, true, false, 70},
    {F::SpindleSpeed, S::Shown, "Spindel Drehzahl in U/min", "Spindel Drehzahl in U/min", D::Text, "#", true, true, false, 70},
};

// toolTypeItem searches this array by code, and toolTypeCaption searches it by column image.
const std::array<ToolTypeItem, 27> kToolTypes{{
    {"Grp1", "Schaftfräser", 10, 0, 0},
    {"Grp2", "Kugelfräser", 11, 1, 1},
    {"Grp3", "Radienfräser", 19, 2, 2},
    {"Grp4", "Stirnfräser", 13, 3, 3},
    {"Grp5", "Formfräser", 15, 4, 4},
    {"Grp6", "Fasenfräser", 12, 5, 5},
    {"Grp7", "Nutenfräser", 14, 6, 6},
    {"Grp8", "Konikfräser", 17, 7, 7},
    {"Grp9", "Schwalbenschwanz", 16, 8, 8},
    {"Grp10", "Ballfräser", 18, 9, 9},
    {"Grp11", "Bohrer", 3, 10, 10},
    {"Grp12", "Reibahle", 6, 11, 11},
    {"Grp13", "Bohrstange", 7, 12, 12},
    {"Grp14", "Gewindebohrer Rechts", 4, 14, 13},
    {"Grp15", "Gewindebohrer Links", 5, 13, 14},
    {"Grp16", "Zentrierbohrer", 1, 15, 15},
    {"Grp17", "Senkbohrer", 2, 16, 16},
    {"Grp18", "Flachsenker", 8, 17, 17},
    {"Grp19", "Fasensenker", 9, 18, 18},
    {"Grp20", "Benutzerdef. Werkzeug", 0, 19, 19},
    {"Grp21", "Gravierwerkzeug/Stichel", 21, 20, 20},
    {"Grp22", "Holzspiralbohrer", 22, 21, 21},
    {"Grp23", "Hochvorschubfräser", 23, 22, 22},
    {"Grp24", "Gewindefräser", 24, 23, 23},
    {"Grp25", "Tonnenform", 25, 24, 24},
    {"Grp26", "Kegelform", 26, 25, 25},
    {"Grp27", "Linsenform", 27, 26, 26},
}};

// The host tool type 28 has no gallery item; its column shows the picture of 27.
constexpr int kCodeWithoutItem = 28;
constexpr int kImageOfCodeWithoutItem = 26;

// Invalid, null and non-integer values all give no number, so every caller treats them as an empty
// cell.
std::optional<int> intOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const int n = value.toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// A linear search; the first item with the code wins, and an unknown code gives null.
const ToolTypeItem* toolTypeItem(int code) {
  for (const ToolTypeItem& item : kToolTypes)
    if (item.code == code) return &item;
  return nullptr;
}

}  // namespace

const std::vector<GridColumnDef>& gridColumns() { return kColumns; }

const GridColumnDef* gridColumnForField(int field) {
  const int i = gridColumnIndex(field);
  return i < 0 ? nullptr : &kColumns[static_cast<std::size_t>(i)];
}

int gridColumnIndex(int field) {
  // Looked up for every cell drawn and searched: a table by field, made once.
  static const std::array<int, kToolFieldCount> byField = [] {
    std::array<int, kToolFieldCount> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      if (kColumns[i].field >= 0 && kColumns[i].field < kToolFieldCount && table[static_cast<std::size_t>(kColumns[i].field)] < 0)
        table[static_cast<std::size_t>(kColumns[i].field)] = static_cast<int>(i);
    return table;
  }();
  // Fields outside 0..kToolFieldCount-1 give -1, the same as a field with no column.
  return field >= 0 && field < kToolFieldCount ? byField[static_cast<std::size_t>(field)] : -1;
}

const std::array<ToolTypeItem, 27>& toolTypeItems() { return kToolTypes; }

// Code 28 is mapped before the item search, since no item carries that code.
std::optional<int> toolTypeColumnImage(const QVariant& mcToolType) {
  const std::optional<int> code = intOf(mcToolType);
  if (!code) return std::nullopt;
  if (*code == kCodeWithoutItem) return kImageOfCodeWithoutItem;
  const ToolTypeItem* item = toolTypeItem(*code);
  return item ? std::optional<int>(item->columnImage) : std::nullopt;
}

QString toolTypeCaption(const QVariant& mcToolType) {
  const std::optional<int> image = toolTypeColumnImage(mcToolType);
  // An integer code with no image shows as its number, for example "99"; a non-integer value shows
  // empty.
  if (!image) return intOf(mcToolType) ? QString::number(*intOf(mcToolType)) : QString();
  // The captions by column image, made once (a cell's text is asked for often).
  static const std::vector<std::pair<int, QString>> captions = [] {
    std::vector<std::pair<int, QString>> list;
    for (const ToolTypeItem& item : kToolTypes) list.emplace_back(item.columnImage, QString::fromUtf8(item.caption));
    return list;
  }();
  // Code 28 maps to image 26 and so shows the caption of the item whose column image is 26.
  for (const auto& [columnImage, caption] : captions)
    if (columnImage == *image) return caption;
  return {};
}

std::optional<int> usedMarkImage(GridKind grid, const QVariant& isUsed) {
  const std::optional<int> used = intOf(isUsed);
  // Only 1 and 2 have a mark; the grid kind picks which image index each of them gets.
  if (!used || (*used != 1 && *used != 2)) return std::nullopt;
  if (grid == GridKind::Part) return *used == 1 ? 51 : 52;
  return *used == 1 ? 49 : 62;
}

QString edgeTypeText(const QVariant& radiusType) {
  const std::optional<int> type = intOf(radiusType);
  // A non-integer value gives empty text; integers outside 0..3 show as their number.
  if (!type) return {};
  switch (*type) {
    case 0: return QStringLiteral("Eckig");
    case 1: return QStringLiteral("Fase");
    case 2: return QStringLiteral("Radius");
    case 3: return QStringLiteral("Vollradius");
    default: return QString::number(*type);
  }
}

namespace {

// What a number pattern asks for.
struct NumberPattern {
  // True for an empty pattern, which selects the 15-significant-digit format instead of fixed
  // decimals.
  bool empty = true;
  // The count of characters after the '.', which is the most decimals shown.
  int maxDecimals = 0;
  // The count of '0' characters after the '.', which is the least decimals kept when trailing
  // zeros are cut.
  int minDecimals = 0;
  // Set when the integer part contains '0': keeps the "0" before the point and a lone zero.
  bool keepZero = false;
};

// Examples: "#.###" gives at most 3 decimals, none required, and the leading zero dropped;
// "0.####" keeps the zero; "#" gives no decimals.
NumberPattern readPattern(QStringView pattern) {
  NumberPattern p;
  p.empty = pattern.isEmpty();
  const qsizetype point = pattern.indexOf(QLatin1Char('.'));
  const QStringView integerPart = point < 0 ? pattern : pattern.left(point);
  const QStringView fraction = point < 0 ? QStringView() : pattern.mid(point + 1);
  p.maxDecimals = static_cast<int>(fraction.size());
  p.minDecimals = static_cast<int>(fraction.count(QLatin1Char('0')));
  p.keepZero = integerPart.contains(QLatin1Char('0'));
  return p;
}

// The digits of a value with a fixed number of decimals, as QString::number(value, 'f',
// decimals) writes them (the exact value rounded, a tie away from zero), without its
// cost: std::to_chars rounds the exact value as well, but a tie to even, so a tie (a value
// whose scaled binary fraction is exactly one half) is left to QString::number.
bool fixedDigits(double value, int decimals, std::array<char, 64>& out, int& length) {
  // More than 4 decimals could push mantissa times 5^decimals past 64 bits; 1e15 and above, and
  // NaN, go to Qt.
  if (decimals < 0 || decimals > 4 || !(std::fabs(value) < 1e15)) return false;
  if (value == 0) value = 0.0;  // no sign, as Qt writes it
  if (value != 0) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    // mantissa is below 2^53 and 5^4 is 625, below 2^10, so scaled stays below 2^63.
    std::uint64_t scaled = mantissa;  // value * 10^decimals = scaled * 2^(exponent - 53 + decimals)
    for (int i = 0; i < decimals; ++i) scaled *= 5;  // below 2^63
    const int shift = 53 - exponent - decimals;      // bits after the binary point
    // A tie is when the bits after the binary point are exactly one half. Example: 0.125 with 2
    // decimals scales to exactly 12.5; to_chars would give "0.12", so Qt is left to write it.
    if (shift > 0 && shift < 64 && (scaled & ((std::uint64_t{1} << shift) - 1)) == (std::uint64_t{1} << (shift - 1)))
      return false;
  }
  const std::to_chars_result r =
      std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return false;
  length = static_cast<int>(r.ptr - out.data());
  return true;
}

// QString::number(value, 'g', 15) for a value Qt writes without an exponent (0 and
// 1e-4 <= |value| < 1e15), written into `out`: the shortest text that reads back as the
// value is what 15 significant digits round to when it has no more than 15 of them. Its
// length; -1 where only Qt's own gives it.
int significantDigitsChars(double value, std::array<char, 64>& out) {
  const double magnitude = std::fabs(value);
  if (value != 0 && !(magnitude >= 1e-4 && magnitude < 1e15)) return -1;
  const std::to_chars_result r =
      std::to_chars(out.data(), out.data() + out.size(), value == 0 ? 0.0 : value, std::chars_format::fixed);
  if (r.ec != std::errc()) return -1;
  int significant = 0;
  bool leading = true;
  for (const char* p = out.data(); p != r.ptr; ++p) {
    if (*p < '0' || *p > '9') continue;
    // Leading zeros do not count: 0.0012 has 2 significant digits.
    if (leading && *p == '0') continue;
    leading = false;
    ++significant;
  }
  // More than 15 significant digits would round differently under 'g' with 15, so Qt is asked
  // instead.
  if (significant > 15) return -1;
  return static_cast<int>(r.ptr - out.data());
}

// QString::number(value, 'g', 15), without its cost where it can.
QString significantDigits(double value) {
  std::array<char, 64> digits{};
  const int length = significantDigitsChars(value, digits);
  if (length < 0) return QString::number(value, 'g', 15);
  return QString::fromLatin1(digits.data(), length);
}

// formatNumber's text written into `out` (ASCII): its length; -1 where only Qt's own
// formatting gives it.
int formatNumberChars(const NumberPattern& pattern, double value, std::array<char, 64>& out) {
  if (pattern.empty) return significantDigitsChars(value, out);
  if (!std::isfinite(value)) return -1;
  std::array<char, 64> digits{};
  int length = 0;
  // A tie, a value outside the fast range, or too many decimals is written by Qt, then
  // post-processed the same way as the to_chars result.
  if (!fixedDigits(value, pattern.maxDecimals, digits, length)) {
    const QByteArray text = QString::number(value, 'f', pattern.maxDecimals).toLatin1();
    if (text.size() > static_cast<qsizetype>(digits.size())) return -1;
    length = static_cast<int>(text.size());
    std::copy(text.begin(), text.end(), digits.begin());
  }
  int begin = 0;
  int end = length;
  if (pattern.maxDecimals > 0) {
    int dot = begin;
    while (dot < end && digits[static_cast<std::size_t>(dot)] != '.') ++dot;
    while (end > dot + 1 + pattern.minDecimals && digits[static_cast<std::size_t>(end - 1)] == '0') --end;
    if (end == dot + 1) end = dot;  // no decimals left: no point
  }
  bool negative = begin < end && digits[static_cast<std::size_t>(begin)] == '-';
  if (negative) ++begin;
  // A value that rounds to zero has no sign.
  bool allZero = true;
  for (int i = begin; i < end; ++i)
    if (digits[static_cast<std::size_t>(i)] >= '1' && digits[static_cast<std::size_t>(i)] <= '9') allZero = false;
  // Example: -0.001 with "#.##" gives "-0.00", then "-0", so the sign is dropped.
  if (allZero) negative = false;
  // Without keepZero, "0.25" becomes ".25", and a lone "0" becomes empty text: a zero in a "#.###"
  // column shows blank.
  if (!pattern.keepZero && begin < end && digits[static_cast<std::size_t>(begin)] == '0' &&
      (end - begin == 1 || digits[static_cast<std::size_t>(begin + 1)] == '.'))
    ++begin;
  int written = 0;
  if (negative) out[static_cast<std::size_t>(written++)] = '-';
  for (int i = begin; i < end; ++i) out[static_cast<std::size_t>(written++)] = digits[static_cast<std::size_t>(i)];
  return written;
}

QString formatNumber(const NumberPattern& pattern, double value) {
  if (pattern.empty) return significantDigits(value);
  if (!std::isfinite(value)) return QString::number(value);
  std::array<char, 64> text{};
  const int length = formatNumberChars(pattern, value, text);
  // -1 means the text did not fit the buffer; Qt's fixed form is used as it is, without the
  // trimming.
  if (length < 0) return QString::number(value, 'f', pattern.maxDecimals);
  return QString::fromLatin1(text.data(), length);
}

// The patterns of the column set, read once.
const NumberPattern& columnPattern(std::size_t column) {
  // Built once, in kColumns order, so the position in kColumns selects a column's pattern.
  static const std::vector<NumberPattern> patterns = [] {
    std::vector<NumberPattern> list;
    for (const GridColumnDef& c : kColumns) list.push_back(readPattern(QString::fromUtf8(c.pattern)));
    return list;
  }();
  return patterns[column];
}

}  // namespace

QString formatNumber(const QString& pattern, double value) { return formatNumber(readPattern(pattern), value); }

QString displayText(GridKind grid, int field, const QVariant& value) {
  // Null or invalid values show empty in every column, before any display kind is considered.
  if (!value.isValid() || value.isNull()) return {};
  const GridColumnDef* column = gridColumnForField(field);
  if (!column) return value.toString();
  switch (column->display) {
    case ColumnDisplay::UsedMark:
      // Only a value mapping to the same image as 1 shows the check mark: 2, and anything without
      // an image, shows empty.
      return usedMarkImage(grid, value) == usedMarkImage(grid, 1) ? QStringLiteral("✔") : QString();
    case ColumnDisplay::ToolType: return toolTypeCaption(value);
    case ColumnDisplay::EdgeType: return edgeTypeText(value);
    case ColumnDisplay::Text:
    case ColumnDisplay::Label: break;
  }
  const NumberPattern& pattern = columnPattern(static_cast<std::size_t>(column - kColumns.data()));
  // A double is always formatted, even with an empty pattern, which then gives up to 15
  // significant digits.
  if (value.typeId() == QMetaType::Double) return formatNumber(pattern, value.toDouble());
  // Other numeric types are formatted only with a non-empty pattern; strings are never reparsed as
  // numbers.
  if (*column->pattern && value.canConvert<double>() && value.typeId() != QMetaType::QString)
    return formatNumber(pattern, value.toDouble());
  return value.toString();
}

int displayNumberChars(const ToolRow& row, int field, std::array<char, 64>& out) {
  const GridColumnDef* column = gridColumnForField(field);
  // -1 tells the caller to take the QString path: no column, or a column whose text is not
  // numeric.
  if (!column || (column->display != ColumnDisplay::Text && column->display != ColumnDisplay::Label)) return -1;
  // A null field gives length 0, matching displayText's empty text for null.
  if (row.isNull(field)) return 0;
  const NumberPattern& pattern = columnPattern(static_cast<std::size_t>(column - kColumns.data()));
  switch (toolFieldDefs()[static_cast<std::size_t>(field)].type) {
    case ToolFieldType::Double: return formatNumberChars(pattern, row.toDouble(field), out);
    case ToolFieldType::Int32: {
      // An integer column with a pattern goes through the double path; without one it is written
      // as a plain integer.
      if (*column->pattern) return formatNumberChars(pattern, static_cast<double>(row.toInt(field)), out);
      const std::to_chars_result r = std::to_chars(out.data(), out.data() + out.size(), row.toInt(field));
      return r.ec == std::errc() ? static_cast<int>(r.ptr - out.data()) : -1;
    }
    // Field types other than Double and Int32 are left to displayText.
    default: return -1;
  }
}

}  // namespace tarvik::app
