#pragma once
// The tool table: the in-memory table of 30 fields behind each tool grid (the part's
// tools and the library's tools). Fields are addressed by position; their order, names,
// types and sizes are fixed (ToolField, toolFieldDefs()). Values keep their nulls (an
// invalid QVariant); every stored value is converted to its field's type on the way in:
// GUIDs as their 38-character braced text, narrow texts cut to their size in characters
// (code points of the system code page, UTF-8 here) and wide texts to their size in UTF-16
// units, never inside a character; integers range-checked (a value that does not fit is stored as null).
// A row keeps each value by its field's type (ToolRow); it hands them out as QVariants.
//
// A grid shows the table through a model that listens (setListener): the table tells it
// when all rows change, when one row changes and when the current row moves. While the
// links are suspended (disableControls) nothing is told; enableControls tells a reset.
#include <QString>
#include <QVariant>
#include <Qt>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvik::app {

namespace ToolField {
enum : int {
  TlTool_ID = 0, MfgToolCode, Chuck, ToolNumber, ToolStation, AsmName, ToolName, HolderName,
  MCToolType, OverallDiameter, CornerRadius, CuttingDepth, FluteCount, RadiusType, ToolProj,
  AsmID, HolderID, OpParamsID, TlManufacturerID, TlCoolantID, MaterialSFMAdjust,
  MaterialFPTAdjust, FeedRate, RetractRate, SpindleSpeed, PlungeRate, aeRough, apRough,
  IsUsed, MachineGroup,
};
}  // namespace ToolField
inline constexpr int kToolFieldCount = 30;

enum class ToolFieldType { Guid, NarrowText, WideText, Int32, Double, Byte };

struct ToolFieldDef {
  const char* name;
  ToolFieldType type;
  int size;  // characters for texts (code points for narrow ones, UTF-16 units for wide), 0 otherwise
  Qt::Alignment alignment;
};

// The 30 field definitions in their order.
const std::array<ToolFieldDef, kToolFieldCount>& toolFieldDefs();
// Position of a field by name; -1 when there is none.
int toolFieldIndex(const QString& name);

// A value converted to the field's type (see the file comment); null stays null.
QVariant toFieldValue(int field, const QVariant& value);

// One row of the table. The values are kept by their field's type (texts, doubles and
// integers in their own arrays, a bit per field for null), not as 30 QVariants: a row
// takes 496 bytes instead of 960, and a load fills it without a QVariant per value. A
// GUID read from a library's 16 bytes is kept as those bytes and made text when asked.
class ToolRow {
 public:
  // The value as a QVariant of the field's type (QString, double, int, or std::uint8_t for
  // IsUsed); an invalid QVariant for null.
  QVariant operator[](int field) const;
  bool isNull(int field) const { return (present_ >> field & 1u) == 0; }
  QString text(int field) const;
  // text(field) == text, without making the text of an id kept as bytes.
  bool textIs(int field, QStringView text) const;
  // 0 for null.
  double toDouble(int field) const;
  int toInt(int field) const;
  // Stores the value converted to the field's type.
  void set(int field, const QVariant& value);

  // The same conversion for a value of a known type (a load's column values): what
  // set(field, QVariant(value)) stores, without the QVariant.
  void setNull(int field);
  void setText(int field, QString text);
  void setInteger(int field, qint64 value);
  void setReal(int field, double value);
  // A GUID field from a library's 16 bytes (Windows GUID layout); its text is the braced
  // upper-case form.
  void setId(int field, const unsigned char* bytes);

  friend bool operator==(const ToolRow& a, const ToolRow& b);

  // How many fields of each kind a row holds.
  static constexpr int kTexts = 11, kReals = 11, kInts = 8, kIds = 6;

 private:
  std::array<QString, kTexts> texts_;
  std::array<double, kReals> reals_{};
  std::array<std::int32_t, kInts> ints_{};  // Int32 and Byte fields
  std::array<std::array<unsigned char, 16>, kIds> ids_{};  // GUID fields given as bytes
  std::uint32_t present_ = 0;                                // bit f: field f is not null
  std::uint32_t asBytes_ = 0;  // bit f: GUID field f is in ids_ (its text slot is empty)
};

class ToolTable {
 public:
  enum class Change { Reset, Row, Current };
  using Listener = std::function<void(Change, int row)>;

  // Defines the fields and opens the table; closes it first when it is open. Rows are
  // dropped. (CreateToolFields)
  void open();
  void close();
  bool isOpen() const { return open_; }
  const std::array<ToolFieldDef, kToolFieldCount>& fields() const { return toolFieldDefs(); }

  // All rows, the range ignored.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const ToolRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  void clear();
  void reserve(int rows) { rows_.reserve(static_cast<std::size_t>(rows)); }
  void append(ToolRow row);
  // All rows at once (a load): the machine-group range is cancelled, the first row is
  // current, the grids are told once. Gives back the previous rows (a caller may reuse
  // their storage).
  std::vector<ToolRow> replaceRows(std::vector<ToolRow> rows);
  // Replaces the values of one row (an edit of the current row, for instance).
  void setRow(int index, ToolRow row);
  // Deletes one row; the current row moves to the next row in range (else the previous
  // one) when it was the deleted row. False for an index out of bounds.
  bool removeRow(int index);

  // The current row: -1 when the table is empty or closed, or when a filter shows none of
  // its rows (clearCurrent).
  int current() const { return current_; }
  bool setCurrent(int index);
  void clearCurrent();
  void first();
  // Moves to the first row (in range) whose field equals value; false leaves it.
  bool locate(int field, const QVariant& value);

  // Restriction to one machine group (indexed on MachineGroup, range from..to).
  void setMachineGroupRange(int group);
  // Removes the restriction; when no row was current (the range held none), the first
  // row becomes current.
  void cancelRange();
  std::optional<int> machineGroupRange() const { return range_; }
  bool inRange(int index) const;
  // Rows that pass the range.
  int recordCount() const;

  // Links to the grids.
  void disableControls() { ++disabled_; }
  void enableControls();
  bool controlsDisabled() const { return disabled_ > 0; }
  void setListener(Listener listener) { listener_ = std::move(listener); }

 private:
  void tell(Change change, int row);
  std::vector<ToolRow> rows_;
  bool open_ = false;
  int current_ = -1;
  std::optional<int> range_;
  int disabled_ = 0;
  Listener listener_;
};

// Suspends a table's links to its grids for a scope.
class ToolTableUpdate {
 public:
  explicit ToolTableUpdate(ToolTable& table) : table_(table) { table_.disableControls(); }
  ~ToolTableUpdate() { table_.enableControls(); }
  ToolTableUpdate(const ToolTableUpdate&) = delete;
  ToolTableUpdate& operator=(const ToolTableUpdate&) = delete;

 private:
  ToolTable& table_;
};

}  // namespace tarvik::app
