#pragma once
// Small RAII wrappers over the sqlite3 C API: one connection, one prepared statement.
// Failures are reported as false / empty results; nothing throws.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mcsdk/TlID.h"

namespace mcsdk::detail {

class Statement;

class Database {
 public:
  enum class Mode { ReadOnly, ReadWrite, Create };
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens `path` (never creating it unless Mode::Create), sets a busy timeout and
  // checks that the file is a readable SQLite database.
  bool open(const std::string& path, Mode mode);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  bool exec(const char* sql);  // one or more statements without results
  bool tableExists(std::string_view name);
  int tableCount();            // user tables; -1 when the schema cannot be read
  std::optional<std::int64_t> pragmaInt(const char* pragma);
  std::string lastError() const;

 private:
  sqlite3* db_ = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db, bool immediate = true);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return active_; }
  bool commit();

 private:
  Database& db_;
  bool active_ = false;
};

class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Binding by 1-based index. Ids are bound as 16-byte blobs in the Windows layout; an
  // empty id binds NULL when `emptyIsNull`.
  void bind(int index, std::int64_t value);
  void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
  void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  void bind(int index, double value);
  void bind(int index, std::string_view text);
  void bind(int index, const TlID& id, bool emptyIsNull = false);
  void bindNull(int index);

  // Steps once: true when a row is ready. `done()` tells a clean end from an error.
  bool step();
  bool done() const { return lastRc_ == SQLITE_DONE; }
  // Runs a statement without results; true on success.
  bool run();
  void reset();

  bool isNull(int column) const;
  std::int64_t getInt(int column) const;
  double getDouble(int column) const;
  std::string getText(int column) const;
  TlID getID(int column) const;  // empty for NULL or a value that is not a 16-byte blob

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int lastRc_ = SQLITE_OK;
};

}  // namespace mcsdk::detail
