/*
 * Runs one SQL statement against a tool library with the plain sqlite3 API and returns every row
 * as typed cells. runQuery opens the file read-only, prepares the statement and steps through all
 * rows, turning each column into a Cell by its stored type, then finalizes and closes. A failing
 * open, prepare or step sets error and leaves ok false. The accessors read a cell without throwing
 * and give 0 or an empty value when it holds another type.
 */
#pragma once
// Shared by the host data tests: the application's fixed SELECT over a tool library, run
// with the bare sqlite3 API as the application's loader runs it.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarvik/test/library_select.h"

namespace host_data_test {

using tarvik::test::kLibrarySelect;

// One cell: NULL, integer, real, text, or blob bytes.
using Cell = std::variant<std::monostate, long long, double, std::string, std::vector<unsigned char>>;
using Row = std::vector<Cell>;

struct QueryResult {
  bool ok = false;
  std::string error;
  std::vector<Row> rows;
};

inline QueryResult runQuery(const std::string& path, const std::string& sql) {
  QueryResult result;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite may return a handle even when the open fails, so its message is read before the
    // close; a null handle gets a fixed text.
    result.error = db ? sqlite3_errmsg(db) : "open failed";
    sqlite3_close(db);
    return result;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    result.error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return result;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    Row row;
    // Cells are appended in column order, so row[i] is the statement's column i.
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
        case SQLITE_INTEGER: row.emplace_back(static_cast<long long>(sqlite3_column_int64(st, i))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, i)); break;
        case SQLITE_TEXT:
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
          break;
        // Only blobs reach this branch; a zero-length blob gives an empty vector.
        default: {
          auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
          row.emplace_back(std::vector<unsigned char>(p, p + sqlite3_column_bytes(st, i)));
        }
      }
    }
    result.rows.push_back(std::move(row));
  }
  // A step error ends the loop early: rows read before it stay in rows, but ok is false.
  result.ok = rc == SQLITE_DONE;
  if (!result.ok) result.error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

// A number stored as text, such as the tool code "007", reads as 0 here; text() must be used for
// it.
inline double number(const Cell& c) {
  if (auto i = std::get_if<long long>(&c)) return static_cast<double>(*i);
  if (auto d = std::get_if<double>(&c)) return *d;
  return 0;
}
inline bool isNull(const Cell& c) { return std::holds_alternative<std::monostate>(c); }
// Both text and blob give an empty value for a cell of any other type, NULL included.
inline std::string text(const Cell& c) {
  auto s = std::get_if<std::string>(&c);
  return s ? *s : std::string();
}
inline std::vector<unsigned char> blob(const Cell& c) {
  auto b = std::get_if<std::vector<unsigned char>>(&c);
  return b ? *b : std::vector<unsigned char>();
}

}  // namespace host_data_test
