/*
 * Converts incoming values to the types of the 30 tool fields, and keeps one tool table's rows,
 * current row, optional machine-group filter and listener. Values pass through toFieldValue, which
 * picks narrowText, wideText or intValue from the field's entry in kFields. Each ToolTable mutator
 * changes rows_ or current_ and then reports through tell, which stays quiet while disableControls
 * calls outnumber enableControls calls. The filter never removes rows from rows_; first, locate,
 * removeRow and recordCount skip the rows that inRange rejects.
 */
#include "tool_table.h"

#include <cmath>
#include <limits>

#include "tarvik/platform/codepage.h"

namespace tarvik::app {
namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Entries follow the order of the ToolField enum, since fields are looked up by position. For
// NarrowText the size is a byte count that includes a terminator, so narrowText keeps size-1
// bytes; for WideText it is a count of UTF-16 units.
const std::array<ToolFieldDef, kToolFieldCount> kFields{{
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

// The length of the text in UTF-8, without converting it.
qsizetype utf8Length(const QString& text) {
  qsizetype n = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Example: U+00E9 counts 2, U+20AC counts 3, and a surrogate pair counts 2+2, which matches
    // its four UTF-8 bytes.
    n += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;  // a pair counts 4
  }
  return n;
}

QString narrowText(const QString& text, int bytes) {
  // One UTF-16 unit needs at most three bytes: most texts need no conversion.
  if (text.size() * 3 < bytes || utf8Length(text) < bytes) return text;
  const QByteArray utf8 = text.toUtf8();
  const std::string_view cut = platform::truncateUtf8(
      std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
      static_cast<std::size_t>(bytes - 1));  // the size counts the terminator
  return QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
}

QString wideText(const QString& text, int units) {
  if (text.size() <= units) return text;
  qsizetype n = units;
  // When the last kept unit starts a surrogate pair, it is dropped as well: with units 64, a pair
  // starting at the 64th unit leaves 63 units.
  if (text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

QVariant intValue(const QVariant& value, qlonglong min, qlonglong max) {
  bool ok = false;
  qlonglong n = 0;
  if (value.typeId() == QMetaType::Double) {
    // Doubles are rounded in the current rounding mode (by default 2.5 becomes 2) and
    // range-checked as doubles before the cast. NaN, infinities and out-of-range values therefore
    // become null rather than reaching an undefined conversion.
    const double d = std::nearbyint(value.toDouble());
    if (!std::isfinite(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
      return {};
    n = static_cast<qlonglong>(d);
    ok = true;
  } else {
    n = value.toLongLong(&ok);
  }
  if (!ok || n < min || n > max) return {};
  return n;
}

}  // namespace

const std::array<ToolFieldDef, kToolFieldCount>& toolFieldDefs() { return kFields; }

int toolFieldIndex(const QString& name) {
  for (int i = 0; i < kToolFieldCount; ++i)
    if (name == QLatin1String(kFields[static_cast<std::size_t>(i)].name)) return i;
  return -1;
}

QVariant toFieldValue(int field, const QVariant& value) {
  // Invalid and null inputs stay null for every field type; a field index outside 0..29 throws
  // from at().
  if (!value.isValid() || value.isNull()) return {};
  const ToolFieldDef& def = kFields.at(static_cast<std::size_t>(field));
  switch (def.type) {
    case ToolFieldType::Guid: return value.toString();
    case ToolFieldType::NarrowText: return narrowText(value.toString(), def.size);
    case ToolFieldType::WideText: return wideText(value.toString(), def.size);
    case ToolFieldType::Int32: {
      QVariant n = intValue(value, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max());
      // Example: 3000000000 exceeds the int32 maximum, so intValue returns null and the field is
      // stored as null.
      return n.isValid() ? QVariant(static_cast<int>(n.toLongLong())) : QVariant();
    }
    case ToolFieldType::Byte: {
      QVariant n = intValue(value, 0, 255);
      return n.isValid() ? QVariant::fromValue(static_cast<std::uint8_t>(n.toLongLong()))
                         : QVariant();
    }
    case ToolFieldType::Double: {
      bool ok = false;
      const double d = value.toDouble(&ok);
      return ok ? QVariant(d) : QVariant();
    }
  }
  return {};
}

void ToolTable::open() {
  // Closing first drops the rows and the filter and tells the listener a reset, so an opened table
  // starts empty.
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
  rows_.clear();
  current_ = -1;
  tell(Change::Reset, -1);
}

void ToolTable::append(ToolRow row) {
  rows_.push_back(std::move(row));
  current_ = rowCount() - 1;
  tell(Change::Reset, -1);
}

void ToolTable::replaceRows(std::vector<ToolRow> rows) {
  rows_ = std::move(rows);
  range_.reset();
  current_ = rows_.empty() ? -1 : 0;
  tell(Change::Reset, -1);
}

void ToolTable::setRow(int index, ToolRow row) {
  rows_.at(static_cast<std::size_t>(index)) = std::move(row);
  tell(Change::Row, index);
}

bool ToolTable::removeRow(int index) {
  if (index < 0 || index >= rowCount()) return false;
  rows_.erase(rows_.begin() + index);
  // A current row after the deleted one shifts down by one so that it keeps pointing at the same
  // row.
  if (current_ > index) {
    --current_;
  } else if (current_ == index) {
    current_ = -1;
    // Example: with rows 0-4 and row 2 current and deleted, the former rows 3 and 4 (now 2 and 3)
    // are tried first, then rows 1 and 0. Current stays -1 when none of them is in range.
    for (int i = index; i < rowCount() && current_ < 0; ++i)
      if (inRange(i)) current_ = i;
    for (int i = index - 1; i >= 0 && current_ < 0; --i)
      if (inRange(i)) current_ = i;
  }
  tell(Change::Reset, -1);
  return true;
}

bool ToolTable::setCurrent(int index) {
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
  for (int i = 0; i < rowCount(); ++i)
    if (inRange(i) && row(i)[field] == value) return setCurrent(i);
  return false;
}

void ToolTable::setMachineGroupRange(int group) {
  range_ = group;
  // The reset goes out before current moves. When the current row lies outside the new group,
  // first then reports the group's first row, or -1.
  tell(Change::Reset, -1);
  if (current_ >= 0 && !inRange(current_)) first();
}

void ToolTable::cancelRange() {
  if (!range_) return;
  range_.reset();
  tell(Change::Reset, -1);
  // A range that held no row left no row current: the first row is current again.
  if (current_ < 0) first();
}

bool ToolTable::inRange(int index) const {
  if (!range_) return true;
  const ToolRow& r = row(index);
  // A row whose MachineGroup is null never matches any group.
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
  // Only the call that brings the count back to zero sends the reset; a call made while not
  // disabled does nothing.
  if (disabled_ > 0 && --disabled_ == 0) tell(Change::Reset, -1);
}

void ToolTable::tell(Change change, int row) {
  if (disabled_ == 0 && listener_) listener_(change, row);
}

}  // namespace tarvik::app
