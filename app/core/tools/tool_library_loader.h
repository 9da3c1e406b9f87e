#pragma once
// Loading a host tool library (or the part-tools file "PartTools.ToolDb") into a tool
// table: one fixed SELECT over the host's tables, copied row by row with the holder name,
// the projection length and the rough widths and depths of cut worked out, and for the
// part's tools the used and machine-group marks of the part session.
//
// Files are opened without ever creating a missing one, with a busy timeout, and the
// result is read completely before the statement ends, so no read transaction stays open
// on a file the add-in rewrites. The file is read on a read-only connection, so a load
// that fails never changes it. A load is all or nothing; a file that loaded is put into
// WAL mode, where it can be written.
#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/tools/assembly_item_names.h"
#include "core/tools/sql_connection.h"
#include "core/tools/tool_table.h"

namespace tarvik::app {

// The SELECT, as the host's tables answer it: 42 columns, no WHERE, no ORDER BY.
const QString& toolLibrarySelect();
inline constexpr int kToolSelectColumns = 42;

// One row of the SELECT: columns 0 to 25 (converted to the types of the tool table's
// fields at the same positions, column 7 the overall length and column 14 the holder
// component's CScalar as doubles), and the rough stepovers, columns 38 and 39.
struct ToolQueryRow {
  ToolRow fields;  // columns 0-6, 8-13 and 15-25 at their fields' positions
  std::optional<double> overallLength;    // column 7
  std::optional<double> cScalar;          // column 14
  std::optional<double> stepoverRoughXY;  // column 38
  std::optional<double> stepoverRoughZ;   // column 39
  // Column 0 to 25 as a QVariant; an invalid one for null.
  QVariant operator[](int column) const;
};

// The query the loader fills (MainQuery). A load without a table keeps the rows of the
// SELECT here with a current row (the first), so that a caller can find a row by its tool
// id; a load into a table reads the SELECT to its end into the table and keeps no rows.
class ToolQuery {
 public:
  bool isActive() const { return active_; }
  void close();
  int size() const { return static_cast<int>(rows_.size()); }
  const ToolQueryRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  // Current row: 0 after a load; size() when past the end.
  int at() const { return at_; }
  bool eof() const { return at_ >= size(); }
  const ToolQueryRow& current() const { return row(at_); }
  void first() { at_ = 0; }
  bool next();
  // Moves to the first row whose column 0 (the tool id) equals id; false leaves it.
  bool locate(const QString& toolId);
  // Moves to the first row of that tool in that assembly (column 15; empty for a tool
  // without one): a tool that is the main tool of two assemblies has a row for each.
  bool locate(const QString& toolId, const QString& asmId);

 private:
  friend class ToolLibrary;
  std::vector<ToolQueryRow> rows_;
  int at_ = 0;
  bool active_ = false;
};

// A failure to connect to or read a tool library; the text names the file and carries
// the driver's message.
class ToolLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection to the tool library or part-tools file loaded last (SqlLiIteConnect)
// and its ID-indexed TlAssemblyItem names (AsmItems).
// The reason a file whose assembly items lack the holder's column is refused with.
inline constexpr const char* kNoNinthColumnReason = "TlAssemblyItem has no ninth column";

class ToolLibrary {
 public:
  ToolLibrary();
  ~ToolLibrary();

  // LoadToolLibrary: re-points the connection to `file` and runs the SELECT into `query`.
  // With a table, refills it (fields created when it is not open, machine-group range
  // cancelled, left on its first row). usedGroups and usedGuids are the part session's
  // values ("{}" appended to usedGroups by the caller); empty for library tables.
  // All or nothing: the rows are read into fresh storage and replace the query's or the
  // table's only when the whole SELECT was read. Throws ToolLibraryError when the file
  // cannot be opened, is no tool library or cannot be read to its end (a damaged page, a
  // lock held elsewhere); the query and the table then keep what they held, no library
  // stays connected, and the file is as it was (no journal taken into it, its journal
  // mode unchanged). Only a file that loaded is switched to the write-ahead journal (a
  // read-only one stays as it is and still loads; a file in WAL mode on a read-only
  // medium is read without its shared-memory file).
  void load(const QString& file, const QString& usedGroups, const QString& usedGuids,
            ToolQuery& query, ToolTable* table);
  // CloseToolLibrary: no library or part-tools file stays open.
  void close();
  bool isConnected() const;
  QString file() const { return file_; }
  // The name of the holder whose TlAssemblyItem ID is `holderId`; empty when none.
  QString holderName(const QString& holderId) const;

 private:
  // A read-only connection to the file; `immutable` for a file nothing can write.
  void connect(const QString& file, bool immutable);
  // After a load: the connection to the file for reading and writing, in WAL mode (as far
  // as the file can be written).
  void reconnectWritable(const QString& file);
  AssemblyItemNames readAssemblyItems() const;

  SqlConnection connection_;
  QString file_;
  AssemblyItemNames asmItems_;  // TlAssemblyItem names by id
  // The storage of the rows a load replaced (emptied), for the next load: its memory is
  // in use already, where fresh memory is faulted in page by page (about 10 us a page on
  // the build machine, 0.15 s for the rows of 100,000 tools). The larger one is kept.
  std::vector<ToolRow> spareTableRows_;
  std::vector<ToolQueryRow> spareQueryRows_;
};

// UpdateToolRow: copies the query's current row into the table's current row (fields 0-6,
// 8-13, 15-25 and ToolProj; HolderName, aeRough, apRough, IsUsed and MachineGroup keep
// their values) and moves the query to its next row. Nothing happens without a current
// row on either side.
void UpdateToolRow(ToolQuery& query, ToolTable& table);

}  // namespace tarvik::app
