/*
 * Implements the tool table: the field definitions, how a value is converted into each field's
 * type, how a row stores its values by type, and how the table moves its current row and filters
 * by machine group. One fixed array of 30 field definitions drives all of it. At compile time each
 * field gets a slot among the texts, doubles or integers, and each GUID field also gets a slot
 * among the 16-byte ids. The row setters convert or cut a value and set the field's presence bit;
 * the getters read the slot back, and a GUID kept as bytes is made into braced text only when
 * asked. The table keeps its rows in a vector with a current index and an optional machine-group
 * filter, and tells its listener after each change unless the links are suspended.
 */
#include "core/tools/tool_table.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace tarvik::app {
namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The order must match the ToolField enumerators, and the counts per kind must match ToolRow's
// arrays. There are 6 GUID, 3 narrow and 2 wide texts (11 texts), 11 doubles, and 7 Int32 plus 1
// Byte (8 integers).
constexpr std::array<ToolFieldDef, kToolFieldCount> kFields{{
    {"TlTool_ID", ToolFieldType::Guid, 0, kLeft},
    {"MfgToolCode", ToolFieldType::NarrowText, 48, kLeft},
    {"Chuck", ToolFieldType::NarrowText, 128, kLeft},
    {"ToolNumber", ToolFieldType::Int32, 0, kRight},
    {"ToolStation", ToolFieldType::Int32, 0, kRight},
    {"AsmName", ToolFieldType::WideText, 64, kLeft},
    {"ToolName", ToolFieldType::WideText, 64, kLeft},
    {"HolderName", ToolFieldType::NarrowText, 64, kLeft},
    {"MCToolType", ToolFieldType::Int32, 0, Qt::AlignCenter},
    {"OverallDiameter", ToolFieldType::Double, 0, kRight},
    {"CornerRadius", ToolFieldType::Double, 0, kRight},
    {"CuttingDepth", ToolFieldType::Double, 0, kRight},
    {"FluteCount", ToolFieldType::Int32, 0, kRight},
    {"RadiusType", ToolFieldType::Int32, 0, kRight},
    {"ToolProj", ToolFieldType::Double, 0, kRight},
    {"AsmID", ToolFieldType::Guid, 0, kLeft},
    {"HolderID", ToolFieldType::Guid, 0, kLeft},
    {"OpParamsID", ToolFieldType::Guid, 0, kLeft},
    {"TlManufacturerID", ToolFieldType::Guid, 0, kLeft},
    {"TlCoolantID", ToolFieldType::Guid, 0, kLeft},
    {"MaterialSFMAdjust", ToolFieldType::Double, 0, kRight},
    {"MaterialFPTAdjust", ToolFieldType::Double, 0, kRight},
    {"FeedRate", ToolFieldType::Double, 0, kRight},
    {"RetractRate", ToolFieldType::Double, 0, kRight},
    {"SpindleSpeed", ToolFieldType::Int32, 0, kRight},
    {"PlungeRate", ToolFieldType::Double, 0, kRight},
    {"aeRough", ToolFieldType::Double, 0, kRight},
    {"apRough", ToolFieldType::Double, 0, kRight},
    {"IsUsed", ToolFieldType::Byte, 0, kRight},
    {"MachineGroup", ToolFieldType::Int32, 0, kRight},
}};

// A narrow text of n characters keeps n characters: in the system code page (UTF-8 here)
// a character may take several bytes, so the size counts characters (code points), not
// bytes, and a surrogate pair is one character that is never cut in half.
QString narrowText(const QString& text, int characters) {
  // If the text has no more UTF-16 units than the limit, it cannot have more code points either.
  if (text.size() <= characters) return text;
  qsizetype units = 0;
  // Walks code points, counting a surrogate pair as two units. For "a😀b" with a limit of 2, units
  // becomes 1 and then 3, so left(3) keeps "a😀". A high surrogate with no low one after it counts
  // as one.
  for (int n = 0; n < characters && units < text.size(); ++n)
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate() ? 2 : 1;
  return text.left(units);
}

QString wideText(const QString& text, int units) {
  if (text.size() <= units) return text;
  qsizetype n = units;
  // If the last kept unit is a high surrogate, it is dropped so that a pair is never split. A
  // 64-unit limit can then keep 63 units.
  if (text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

// A double rounded to the nearest integer when that lies in min..max.
std::optional<qlonglong> roundedInRange(double value, qlonglong min, qlonglong max) {
  // With the default rounding mode, nearbyint rounds halves to even, so 2.5 becomes 2. The
  // isfinite test turns NaN and infinities into nullopt.
  const double d = std::nearbyint(value);
  if (!std::isfinite(d) || d < static_cast<double>(min) || d > static_cast<double>(max)) return std::nullopt;
  return static_cast<qlonglong>(d);
}

QVariant intValue(const QVariant& value, qlonglong min, qlonglong max) {
  bool ok = false;
  qlonglong n = 0;
  // A double is rounded. Any other type goes through toLongLong, so the string "3.7" fails and
  // gives null instead of being truncated.
  if (value.typeId() == QMetaType::Double) {
    const auto d = roundedInRange(value.toDouble(), min, max);
    if (!d) return {};
    n = *d;
    ok = true;
  } else {
    n = value.toLongLong(&ok);
  }
  if (!ok || n < min || n > max) return {};
  return n;
}

// Where a row keeps each field: its position among the fields of the same kind (texts,
// doubles, integers).
enum class Kind : std::uint8_t { Text, Real, Int };

constexpr Kind kindOf(ToolFieldType type) {
  switch (type) {
    case ToolFieldType::Double: return Kind::Real;
    case ToolFieldType::Int32:
    case ToolFieldType::Byte: return Kind::Int;
    default: return Kind::Text;
  }
}

struct Slots {
  std::array<std::uint8_t, kToolFieldCount> slot{};
  std::array<std::uint8_t, kToolFieldCount> idSlot{};  // GUID fields: their place in ids_
  int texts = 0, reals = 0, ints = 0, ids = 0;
};

// A GUID field counts as Text, so it takes both a text slot and an id slot. AsmID (field 15)
// follows six text fields, so it gets text slot 6 and id slot 1.
constexpr Slots makeSlots() {
  Slots s;
  for (int f = 0; f < kToolFieldCount; ++f) {
    if (kFields[static_cast<std::size_t>(f)].type == ToolFieldType::Guid)
      s.idSlot[static_cast<std::size_t>(f)] = static_cast<std::uint8_t>(s.ids++);
    int& next = kindOf(kFields[static_cast<std::size_t>(f)].type) == Kind::Text   ? s.texts
                : kindOf(kFields[static_cast<std::size_t>(f)].type) == Kind::Real ? s.reals
                                                                                  : s.ints;
    s.slot[static_cast<std::size_t>(f)] = static_cast<std::uint8_t>(next++);
  }
  return s;
}

constexpr Slots kSlots = makeSlots();
// If a field is added without resizing ToolRow's arrays, this fails at compile time instead of
// indexing past an array.
static_assert(kSlots.texts == ToolRow::kTexts && kSlots.reals == ToolRow::kReals &&
              kSlots.ints == ToolRow::kInts && kSlots.ids == ToolRow::kIds);

ToolFieldType typeOf(int field) { return kFields.at(static_cast<std::size_t>(field)).type; }
std::size_t slotOf(int field) { return kSlots.slot[static_cast<std::size_t>(field)]; }
std::size_t idSlotOf(int field) { return kSlots.idSlot[static_cast<std::size_t>(field)]; }

// The braced upper-case text of a GUID in the Windows layout (the first three fields
// little-endian, the rest as stored): 38 characters into out.
void writeIdText(const std::array<unsigned char, 16>& b, char16_t* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  *out++ = u'{';
  // Writes 32 hex digits, with dashes before bytes 4, 6, 8 and 10 (groups of 8-4-4-4-12), between
  // the braces: 38 units in all. The caller's buffer must hold 38 char16_t, and no terminator is
  // written.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = u'-';
    const unsigned char v = b[static_cast<std::size_t>(kOrder[i])];
    *out++ = static_cast<char16_t>(kHex[v >> 4]);
    *out++ = static_cast<char16_t>(kHex[v & 15]);
  }
  *out = u'}';
}

constexpr qsizetype kIdTextLength = 38;

// The values an integer field holds (Int32 or Byte).
std::pair<qint64, qint64> intRange(ToolFieldType type) {
  if (type == ToolFieldType::Byte) return {0, 255};
  return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

}  // namespace

const std::array<ToolFieldDef, kToolFieldCount>& toolFieldDefs() { return kFields; }

// A linear, case-sensitive search over the Latin-1 names.
int toolFieldIndex(const QString& name) {
  for (int i = 0; i < kToolFieldCount; ++i)
    if (name == QLatin1String(kFields[static_cast<std::size_t>(i)].name)) return i;
  return -1;
}

QVariant toFieldValue(int field, const QVariant& value) {
  // Both an invalid and a null input give an invalid QVariant, which the setters store as null.
  if (!value.isValid() || value.isNull()) return {};
  const ToolFieldDef& def = kFields.at(static_cast<std::size_t>(field));
  switch (def.type) {
    // The text of a GUID is taken as given; it is neither checked nor cut.
    case ToolFieldType::Guid: return value.toString();
    case ToolFieldType::NarrowText: return narrowText(value.toString(), def.size);
    case ToolFieldType::WideText: return wideText(value.toString(), def.size);
    case ToolFieldType::Int32: {
      QVariant n = intValue(value, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max());
      return n.isValid() ? QVariant(static_cast<int>(n.toLongLong())) : QVariant();
    }
    case ToolFieldType::Byte: {
      QVariant n = intValue(value, 0, 255);
      return n.isValid() ? QVariant::fromValue(static_cast<std::uint8_t>(n.toLongLong()))
                         : QVariant();
    }
    case ToolFieldType::Double: {
      bool ok = false;
      // A text that does not parse, such as "abc", gives null rather than 0.
      const double d = value.toDouble(&ok);
      return ok ? QVariant(d) : QVariant();
    }
  }
  return {};
}

QVariant ToolRow::operator[](int field) const {
  // Checks the presence bit first, so a slot left over from an earlier value is never handed out.
  if (isNull(field)) return {};
  const std::size_t i = slotOf(field);
  switch (typeOf(field)) {
    // Goes through text() so that an id kept as bytes comes back as its braced text.
    case ToolFieldType::Guid: return text(field);
    case ToolFieldType::NarrowText:
    case ToolFieldType::WideText: return texts_[i];
    case ToolFieldType::Double: return reals_[i];
    case ToolFieldType::Int32: return ints_[i];
    case ToolFieldType::Byte: return QVariant::fromValue(static_cast<std::uint8_t>(ints_[i]));
  }
  return {};
}

QString ToolRow::text(int field) const {
  switch (kindOf(typeOf(field))) {
    case Kind::Text: break;
    case Kind::Int:
      // An Int32 is formatted straight from its slot without a QVariant. A Byte falls through to
      // the QVariant route.
      if (typeOf(field) == ToolFieldType::Int32) return isNull(field) ? QString() : QString::number(ints_[slotOf(field)]);
      [[fallthrough]];
    case Kind::Real: return (*this)[field].toString();
  }
  if (isNull(field)) return {};
  // If the bytes bit is set, the text slot is empty and the text is built from ids_.
  if (asBytes_ >> field & 1u) {
    QString out(kIdTextLength, Qt::Uninitialized);
    writeIdText(ids_[idSlotOf(field)], reinterpret_cast<char16_t*>(out.data()));
    return out;
  }
  return texts_[slotOf(field)];
}

bool ToolRow::textIs(int field, QStringView text) const {
  // Only a non-null GUID held as bytes takes the buffer route; every other case compares the
  // normal text.
  if (kindOf(typeOf(field)) != Kind::Text || isNull(field) || !(asBytes_ >> field & 1u))
    return this->text(field) == text;
  // A string that is not 38 units long can never equal a braced GUID, so no text is built.
  if (text.size() != kIdTextLength) return false;
  char16_t buffer[kIdTextLength];
  writeIdText(ids_[idSlotOf(field)], buffer);
  return QStringView(buffer, kIdTextLength) == text;
}

double ToolRow::toDouble(int field) const {
  if (isNull(field)) return 0;
  switch (kindOf(typeOf(field))) {
    case Kind::Real: return reals_[slotOf(field)];
    case Kind::Int: return ints_[slotOf(field)];
    case Kind::Text: break;
  }
  // A text field is converted through QVariant: "12.5" gives 12.5, and a non-numeric text gives 0.
  return (*this)[field].toDouble();
}

int ToolRow::toInt(int field) const {
  if (isNull(field)) return 0;
  if (kindOf(typeOf(field)) == Kind::Int) return ints_[slotOf(field)];
  return (*this)[field].toInt();
}

void ToolRow::setNull(int field) {
  // Clearing the bytes bit means any id bytes left behind are ignored. Emptying the text slot
  // frees its string.
  present_ &= ~(1u << field);
  asBytes_ &= ~(1u << field);
  if (kindOf(typeOf(field)) == Kind::Text) texts_[slotOf(field)] = QString();
}

void ToolRow::set(int field, const QVariant& value) {
  const QVariant v = toFieldValue(field, value);
  // A value that cannot be converted or is out of range is stored as null, not kept as it was.
  if (!v.isValid()) return setNull(field);
  const std::size_t i = slotOf(field);
  // Clears the bytes bit so that a GUID given as text is read from texts_.
  asBytes_ &= ~(1u << field);
  switch (kindOf(typeOf(field))) {
    case Kind::Text: texts_[i] = v.toString(); break;
    case Kind::Real: reals_[i] = v.toDouble(); break;
    case Kind::Int: ints_[i] = v.toInt(); break;
  }
  present_ |= 1u << field;
}

// A GUID given as text is moved in uncut. Narrow and wide texts are cut to their size. Numeric
// fields parse the text through set().
void ToolRow::setText(int field, QString text) {
  const std::size_t i = slotOf(field);
  asBytes_ &= ~(1u << field);
  switch (typeOf(field)) {
    case ToolFieldType::Guid: texts_[i] = std::move(text); break;
    case ToolFieldType::NarrowText: texts_[i] = narrowText(text, kFields[static_cast<std::size_t>(field)].size); break;
    case ToolFieldType::WideText: texts_[i] = wideText(text, kFields[static_cast<std::size_t>(field)].size); break;
    default: return set(field, text);
  }
  present_ |= 1u << field;
}

void ToolRow::setInteger(int field, qint64 value) {
  const ToolFieldType type = typeOf(field);
  // A field that is not an integer, such as a double or a text, takes the general conversion.
  if (type != ToolFieldType::Int32 && type != ToolFieldType::Byte) return set(field, static_cast<qlonglong>(value));
  const auto [min, max] = intRange(type);
  // A value that does not fit is stored as null, not clamped: 256 in IsUsed becomes null.
  if (value < min || value > max) return setNull(field);
  ints_[slotOf(field)] = static_cast<std::int32_t>(value);
  present_ |= 1u << field;
}

void ToolRow::setReal(int field, double value) {
  switch (typeOf(field)) {
    // A double is stored as given, including NaN or infinity.
    case ToolFieldType::Double: reals_[slotOf(field)] = value; break;
    case ToolFieldType::Int32:
    case ToolFieldType::Byte: {
      const auto [min, max] = intRange(typeOf(field));
      // 3.6 in ToolNumber is stored as 4. 300.0 in IsUsed is out of range and becomes null.
      const auto n = roundedInRange(value, min, max);
      if (!n) return setNull(field);
      ints_[slotOf(field)] = static_cast<std::int32_t>(*n);
      break;
    }
    default: return set(field, value);
  }
  present_ |= 1u << field;
}

void ToolRow::setId(int field, const unsigned char* bytes) {
  // A field that is not a GUID gets the braced text through setText, which cuts it to that field's
  // size.
  if (typeOf(field) != ToolFieldType::Guid) {
    std::array<unsigned char, 16> id;
    std::memcpy(id.data(), bytes, id.size());
    QString text(kIdTextLength, Qt::Uninitialized);
    writeIdText(id, reinterpret_cast<char16_t*>(text.data()));
    return setText(field, std::move(text));
  }
  std::memcpy(ids_[idSlotOf(field)].data(), bytes, 16);
  // For a GUID field the bytes are authoritative; the empty text slot is never read while the bits
  // are set.
  texts_[slotOf(field)] = QString();
  asBytes_ |= 1u << field;
  present_ |= 1u << field;
}

bool operator==(const ToolRow& a, const ToolRow& b) {
  // Two rows with different null fields are unequal without comparing any values.
  if (a.present_ != b.present_) return false;
  for (int f = 0; f < kToolFieldCount; ++f) {
    if (a.isNull(f)) continue;
    const std::size_t i = slotOf(f);
    switch (kindOf(typeOf(f))) {
      case Kind::Text:
        // Bytes are compared only when both rows hold bytes. Otherwise the texts are compared, so
        // a row with bytes equals a row holding the same braced text.
        if ((a.asBytes_ & b.asBytes_) >> f & 1u) {
          if (a.ids_[idSlotOf(f)] != b.ids_[idSlotOf(f)]) return false;
        } else if (a.text(f) != b.text(f)) {
          return false;
        }
        break;
      case Kind::Real:
        // Written as a negated ==, so two NaN values compare unequal.
        if (!(a.reals_[i] == b.reals_[i])) return false;
        break;
      case Kind::Int:
        if (a.ints_[i] != b.ints_[i]) return false;
        break;
    }
  }
  return true;
}

void ToolTable::open() {
  // Closing first drops the rows, the range and the current row and tells a reset; only then is
  // the table marked open.
  close();
  open_ = true;
}

void ToolTable::close() {
  rows_.clear();
  current_ = -1;
  range_.reset();
  open_ = false;
  tell(Change::Reset, -1);
}

void ToolTable::clear() {
  // Unlike close(), this keeps the table open and keeps any machine-group range.
  rows_.clear();
  current_ = -1;
  tell(Change::Reset, -1);
}

void ToolTable::append(ToolRow row) {
  rows_.push_back(std::move(row));
  // The appended row becomes current, even if it lies outside the range.
  current_ = rowCount() - 1;
  tell(Change::Reset, -1);
}

std::vector<ToolRow> ToolTable::replaceRows(std::vector<ToolRow> rows) {
  // Swapping hands the old rows back to the caller with their allocation, so a later load can
  // refill them.
  std::swap(rows_, rows);
  range_.reset();
  // The range was just reset, so row 0 is always in range.
  current_ = rows_.empty() ? -1 : 0;
  tell(Change::Reset, -1);
  return rows;
}

void ToolTable::setRow(int index, ToolRow row) {
  rows_.at(static_cast<std::size_t>(index)) = std::move(row);
  tell(Change::Row, index);
}

bool ToolTable::removeRow(int index) {
  if (index < 0 || index >= rowCount()) return false;
  rows_.erase(rows_.begin() + index);
  // Rows after the removed one shift down by one, so the index follows the same row.
  if (current_ > index) {
    --current_;
  } else if (current_ == index) {
    current_ = -1;
    // Searches forward first, where index now holds the next row, then backward. If no row is in
    // range, the current row stays -1.
    for (int i = index; i < rowCount() && current_ < 0; ++i)
      if (inRange(i)) current_ = i;
    for (int i = index - 1; i >= 0 && current_ < 0; --i)
      if (inRange(i)) current_ = i;
  }
  tell(Change::Reset, -1);
  return true;
}

bool ToolTable::setCurrent(int index) {
  // Does not check the range; a caller may make a filtered-out row current.
  if (index < 0 || index >= rowCount()) return false;
  current_ = index;
  tell(Change::Current, index);
  return true;
}

void ToolTable::clearCurrent() {
  current_ = -1;
  tell(Change::Current, -1);
}

void ToolTable::first() {
  current_ = -1;
  for (int i = 0; i < rowCount(); ++i)
    if (inRange(i)) {
      current_ = i;
      break;
    }
  tell(Change::Current, current_);
}

bool ToolTable::locate(int field, const QVariant& value) {
  // A string searched in a text field is compared with textIs, so a GUID kept as bytes never has
  // its text built for the comparison.
  if (value.typeId() == QMetaType::QString && kindOf(typeOf(field)) == Kind::Text) {
    // A text compared as text, ids kept as bytes without making their text.
    const QString text = value.toString();
    for (int i = 0; i < rowCount(); ++i)
      if (inRange(i) && !row(i).isNull(field) && row(i).textIs(field, text)) return setCurrent(i);
    return false;
  }
  // Other cases compare QVariants as they are, so the value should have the field's type, such as
  // int for an Int32 field.
  for (int i = 0; i < rowCount(); ++i)
    if (inRange(i) && row(i)[field] == value) return setCurrent(i);
  return false;
}

void ToolTable::setMachineGroupRange(int group) {
  // The listener is told of the reset before the current row moves. If the current row falls
  // outside the group, first() picks the first row in range, or -1 if there is none.
  range_ = group;
  tell(Change::Reset, -1);
  if (current_ >= 0 && !inRange(current_)) first();
}

void ToolTable::cancelRange() {
  // Without a range this returns at once and tells nothing.
  if (!range_) return;
  range_.reset();
  tell(Change::Reset, -1);
  // A range that held no row left no row current: the first row is current again.
  if (current_ < 0) first();
}

bool ToolTable::inRange(int index) const {
  if (!range_) return true;
  const ToolRow& r = row(index);
  // A row with a null MachineGroup is outside every range.
  return !r.isNull(ToolField::MachineGroup) && r.toInt(ToolField::MachineGroup) == *range_;
}

int ToolTable::recordCount() const {
  if (!range_) return rowCount();
  int n = 0;
  for (int i = 0; i < rowCount(); ++i)
    if (inRange(i)) ++n;
  return n;
}

void ToolTable::enableControls() {
  // Disabling nests: only the enable that brings the count back to zero tells a reset. An extra
  // enable at zero is ignored.
  if (disabled_ > 0 && --disabled_ == 0) tell(Change::Reset, -1);
}

void ToolTable::tell(Change change, int row) {
  // While the links are disabled, every change is dropped rather than queued; enableControls makes
  // up for this with a single reset.
  if (disabled_ == 0 && listener_) listener_(change, row);
}

}  // namespace tarvik::app
