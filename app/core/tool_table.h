#pragma once
// The tool table: the in-memory table of 30 fields behind each tool grid (the part's
// tools and the library's tools). Fields are addressed by position; their order, names,
// types and sizes are fixed (ToolField, toolFieldDefs()). Values keep their nulls (an
// invalid QVariant); every stored value is converted to its field's type on the way in:
// GUIDs as their 38-character braced text, narrow texts cut to their byte size in the
// system code page (UTF-8) and wide texts to their size in UTF-16 units, never inside a
// character; integers range-checked (a value that does not fit is stored as null).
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
  int size;  // characters for texts (bytes for narrow ones), 0 otherwise
  Qt::Alignment alignment;
};

// The 30 field definitions in their order.
const std::array<ToolFieldDef, kToolFieldCount>& toolFieldDefs();
// Position of a field by name; -1 when there is none.
int toolFieldIndex(const QString& name);

// A value converted to the field's type (see the file comment); null stays null.
QVariant toFieldValue(int field, const QVariant& value);

struct ToolRow {
  std::array<QVariant, kToolFieldCount> values;

  const QVariant& operator[](int field) const { return values[static_cast<std::size_t>(field)]; }
  bool isNull(int field) const { return !values[static_cast<std::size_t>(field)].isValid(); }
  QString text(int field) const { return (*this)[field].toString(); }
  // 0 for null.
  double toDouble(int field) const { return (*this)[field].toDouble(); }
  int toInt(int field) const { return (*this)[field].toInt(); }
  // Stores the value converted to the field's type.
  void set(int field, const QVariant& value) {
    values[static_cast<std::size_t>(field)] = toFieldValue(field, value);
  }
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
  // current, the grids are told once.
  void replaceRows(std::vector<ToolRow> rows);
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
