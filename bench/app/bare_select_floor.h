#pragma once
// The data floor of the library benchmarks: the application's fixed SELECT over a library
// file, stepped with the bare sqlite3 API, every column of every row read.
#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace tarvik::bench {

struct BareSelectResult {
  long long rows = 0;
  double sum = 0;          // of the numbers read
  std::size_t bytes = 0;   // of the texts and blobs read
};

inline BareSelectResult stepBareSelect(const std::string& file, const std::string& select, int columns) {
  BareSelectResult result;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: result.sum += static_cast<double>(sqlite3_column_int64(st, c)); break;
        case SQLITE_FLOAT: result.sum += sqlite3_column_double(st, c); break;
        case SQLITE_TEXT:
          if (sqlite3_column_text(st, c)) result.bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
          break;
        case SQLITE_BLOB:
          if (sqlite3_column_blob(st, c)) result.bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
          break;
        default: break;
      }
    }
    ++result.rows;
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return result;
}

}  // namespace tarvik::bench
