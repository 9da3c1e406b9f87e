#pragma once
// The tool SELECT's rows, read table by table and joined in memory.
//
// The SELECT drives from TlToolMill and looks every joined row up through an index on its
// id. The ids are random, so each lookup reads index and table pages at random, and the
// cost of a row grows with the file (a 100,000-tool library reads 8 times slower than a
// 20,000-tool one, not 5 times). Here each joined table is read once, in its own order,
// and its rows are found by their id's bytes in memory: the cost per row stays the same
// at any size, and the rows are those the SELECT gives, in the order it gives them.
//
// That holds as long as SQLite would run the SELECT the way it does on the host's files:
// driving from a scan of TlToolMill, each other table searched through an index whose
// first column is the join column, in the nesting order the join code follows; and as
// long as every id the join compares is a 16-byte blob or null (ids of other types follow
// SQLite's comparison rules, which this code does not repeat). Anything else, and the
// caller steps the SELECT itself.
#include <sqlite3.h>

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace tarvik::app {

inline constexpr int kJoinedColumns = 42;

// The columns of one joined row, as sqlite3_column_* would give them for the SELECT.
// Only the columns the loader reads are carried (0 to 25, 38 and 39); the others read as
// null.
class JoinedRow {
 public:
  struct Cell {
    const char* bytes = nullptr;  // text (not terminated) or blob
    union {
      sqlite3_int64 integer = 0;
      double real;
    };
    int size = 0;
    int type = SQLITE_NULL;
  };
  // Converts a value between types exactly as SQLite does (a text read as a number, a
  // number read as text).
  class Converter;

  int type(int column) const { return cell(column).type; }
  double real(int column) const;
  sqlite3_int64 integer(int column) const;
  QString text(int column) const;
  const void* blob(int column) const { return cell(column).bytes; }
  int bytes(int column) const;

  const Cell& cell(int column) const { return *cells_[static_cast<std::size_t>(column)]; }

 private:
  friend class ToolLibraryJoin;
  static const Cell kNull;
  std::array<const Cell*, kJoinedColumns> cells_{};
  Converter* converter_ = nullptr;
};

// An SQLite failure while the tables are read (a damaged page, a lock held elsewhere).
class JoinReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class JoinOutcome {
  Read,          // every row was given to the callback
  NotApplicable  // the caller drops the rows given so far, if any, and steps the SELECT
};

// Reads the SELECT `select` (whose columns are `columns`, "Table.Column") on `db` table by
// table, inside one read transaction, and gives each row to `row` in the SELECT's order.
// Throws JoinReadError on an SQLite failure; rows already given are the caller's to drop.
JoinOutcome readJoined(sqlite3* db, const QString& select,
                       const std::array<const char*, kJoinedColumns>& columns,
                       const std::function<void(const JoinedRow&)>& row);

}  // namespace tarvik::app
