#include "sqlite_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace mcsdk::detail {

namespace {

bool isSymlink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Creates a missing file at `path` without following a link there (O_EXCL refuses any
// link, a dangling one too). An existing file is left as it is.
bool createWithoutFollowing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) return ::close(fd) == 0;
  return errno == EEXIST && !isSymlink(path);
}

// The name SQLite gives the file it opened when the path's last name is no link: SQLite
// resolves every link of a path before it opens the file (with O_NOFOLLOW), so a link at
// the last name shows as another name here.
std::string unlinkedName(const std::string& path) {
  const std::filesystem::path p(path);
  std::error_code ec;
  const auto folder = std::filesystem::canonical(std::filesystem::absolute(p, ec).parent_path(), ec);
  if (ec) return {};
  return (folder / p.filename()).string();
}

}  // namespace

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), busyTimeoutMs_(other.busyTimeoutMs_) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    busyTimeoutMs_ = other.busyTimeoutMs_;
  }
  return *this;
}

bool Database::open(const std::string& path, Mode mode, Links links) {
  close();
  const bool refuseLinks = links == Links::Refuse;
  if (refuseLinks && isSymlink(path)) return false;
  int flags = SQLITE_OPEN_FULLMUTEX;
  switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::Create:
      // SQLite would create the target of a dangling link: the file is made here first.
      if (refuseLinks && !createWithoutFollowing(path)) return false;
      flags |= SQLITE_OPEN_READWRITE | (refuseLinks ? 0 : SQLITE_OPEN_CREATE);
      break;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (db) sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  // A link that took the last name's place before SQLite resolved the path: nothing of
  // the file it names has been read yet.
  if (refuseLinks) {
    const char* opened = sqlite3_db_filename(db_, "main");
    if (!opened || unlinkedName(path) != opened) {
      close();
      return false;
    }
  }
  setBusyTimeout(busyTimeoutMs_);
  sqlite3_extended_result_codes(db_, 1);
  // Reading the schema fails for a file that is not a database (or a damaged one).
  if (tableCount() < 0) {
    close();
    return false;
  }
  return true;
}

void Database::close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool Database::exec(const char* sql) {
  if (!db_) return false;
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Database::tableExists(std::string_view name) {
  Statement st(*this, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
  if (!st.ok()) return false;
  st.bind(1, name);
  return st.step();
}

int Database::tableCount() {
  Statement st(*this, "SELECT count(*) FROM sqlite_master WHERE type='table'");
  if (!st.ok() || !st.step()) return -1;
  return static_cast<int>(st.getInt(0));
}

std::optional<std::int64_t> Database::pragmaInt(const char* pragma) {
  Statement st(*this, std::string("PRAGMA ") + pragma);
  if (!st.ok() || !st.step()) return std::nullopt;
  return st.getInt(0);
}

std::string Database::lastError() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }

void Database::setBusyTimeout(int ms) {
  busyTimeoutMs_ = ms;
  if (db_) sqlite3_busy_timeout(db_, ms > 0 ? ms : 0);
}

Transaction::Transaction(Database& db, bool immediate) : db_(db) {
  active_ = db_.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (active_) db_.exec("ROLLBACK");
}

bool Transaction::commit() {
  if (!active_) return false;
  if (!db_.exec("COMMIT")) return false;  // the destructor rolls back
  active_ = false;
  return true;
}

Statement::Statement(Database& db, std::string_view sql) {
  if (!db.handle()) return;
  if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
}
void Statement::bind(int index, double value) {
  if (stmt_) sqlite3_bind_double(stmt_, index, value);
}
void Statement::bind(int index, std::string_view text) {
  if (stmt_)
    // A default-constructed view has no data pointer, which SQLite would bind as NULL.
    sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}
void Statement::bind(int index, const TlID& id, bool emptyIsNull) {
  if (!stmt_) return;
  if (emptyIsNull && id.IsEmpty()) {
    sqlite3_bind_null(stmt_, index);
    return;
  }
  auto bytes = id.ToWindowsBytes();
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}
void Statement::bindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
}

bool Statement::step() {
  if (!stmt_) {
    lastRc_ = SQLITE_MISUSE;
    return false;
  }
  lastRc_ = sqlite3_step(stmt_);
  return lastRc_ == SQLITE_ROW;
}

bool Statement::run() {
  step();
  bool good = done();
  reset();
  return good;
}

void Statement::reset() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

bool Statement::isNull(int column) const {
  return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
std::int64_t Statement::getInt(int column) const {
  return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}
double Statement::getDouble(int column) const {
  return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0;
}
std::string Statement::getText(int column) const {
  if (!stmt_) return {};
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
              : std::string();
}
TlID Statement::getID(int column) const {
  if (!stmt_ || sqlite3_column_type(stmt_, column) != SQLITE_BLOB) return {};
  if (sqlite3_column_bytes(stmt_, column) != 16) return {};
  return TlID::FromWindowsBytes(static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column)));
}

}  // namespace mcsdk::detail
