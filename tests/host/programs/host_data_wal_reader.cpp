// Holds a tool library open in WAL mode with a read transaction, as the application's
// connection does, while a test rewrites the file; then reads it again.
// Usage: host_data_wal_reader PATH. Prints "before N", waits for a line on standard
// input, ends the read transaction, prints "after N" (N: rows of TlToolMill) and exits.
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
long long countTools(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM TlToolMill", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 3;
  sqlite3_busy_timeout(db, 10000);
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) return 4;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return 5;
  std::printf("before %lld\n", countTools(db));
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  // Still in the old snapshot: the writer must not have disturbed it.
  std::printf("snapshot %lld\n", countTools(db));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  std::printf("after %lld\n", countTools(db));
  std::fflush(stdout);
  sqlite3_close(db);
  return 0;
}
