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

// How long a connection waits for a lock another one holds, unless told otherwise.
inline constexpr int kDefaultBusyTimeoutMs = 10000;

class Database {
 public:
  enum class Mode { ReadOnly, ReadWrite, Create };
  // Whether a symbolic link at the path's last name is followed. Refused: a link there
  // makes the open fail before anything is read or written, also when the link appears
  // between the check and the open (links in the folders above are followed).
  enum class Links { Follow, Refuse };
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens `path` (never creating it unless Mode::Create), sets the busy timeout and
  // checks that the file is a readable SQLite database.
  bool open(const std::string& path, Mode mode, Links links = Links::Follow);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  bool exec(const char* sql);  // one or more statements without results
  bool tableExists(std::string_view name);
  int tableCount();            // user tables; -1 when the schema cannot be read
  std::optional<std::int64_t> pragmaInt(const char* pragma);
  std::string lastError() const;
  // How long a statement waits for a lock another connection holds (default 10 s); for
  // this connection and the ones it opens later. 0 or less: no wait at all.
  void setBusyTimeout(int ms);

 private:
  sqlite3* db_ = nullptr;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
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
