#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace tarvik::platform {

namespace {
thread_local std::string lastError;
}

std::string lastRegistryError() { return lastError; }

std::filesystem::path registryFile(Hive hive) {
  return registryDir(hive) /
         (hive == Hive::CurrentUser ? "HKEY_CURRENT_USER.db" : "HKEY_LOCAL_MACHINE.db");
}

namespace detail {
namespace {

// "TVKR": marks a file as one of our hive stores.
constexpr int kApplicationId = 0x54564B52;
constexpr int kSchemaVersion = 1;
// Generous: two processes on a loaded machine must wait for each other, never fail.
constexpr int kBusyTimeoutMs = 30000;

RegStatus statusOf(int code) {
  switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return RegStatus::Ok;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return RegStatus::Corrupt;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return RegStatus::AccessDenied;
    default:
      return RegStatus::Failed;
  }
}

// One prepared statement; finalized on every way out.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
  int code() const { return rc_; }

  Statement& text(int index, std::string_view value) {
    if (ok()) rc_ = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& blob(int index, std::span<const std::uint8_t> value) {
    // A zero-length blob is still a blob (never NULL).
    if (ok()) rc_ = sqlite3_bind_blob(stmt_, index, value.empty() ? "" : static_cast<const void*>(value.data()),
                                      static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& integer(int index, std::int64_t value) {
    if (ok()) rc_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // True while a row is there; afterwards ok() tells whether the end was reached cleanly.
  bool step() {
    if (!ok()) return false;
    rc_ = sqlite3_step(stmt_);
    return rc_ == SQLITE_ROW;
  }
  std::string columnText(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }
  std::int64_t columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
  // Ready for the next bindings and step (after a step that ended cleanly).
  void reset() {
    if (!ok()) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    rc_ = SQLITE_OK;
  }
  std::vector<std::uint8_t> columnBlob(int i) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
    const int n = sqlite3_column_bytes(stmt_, i);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// Rolls back unless committed (every way out of a write).
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    rc_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  ~Transaction() {
    if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool begun() const { return rc_ == SQLITE_OK; }
  int commit() {
    done_ = true;
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
  }

 private:
  sqlite3* db_;
  int rc_;
  bool done_ = false;
};

// The range of folded paths below a key: [F\, F]) — "]" follows "\" in byte order.
std::string belowFrom(const std::string& fold) { return fold.empty() ? std::string() : fold + "\\"; }
std::string belowTo(const std::string& fold) { return fold.empty() ? std::string("\xff") : fold + "]"; }

bool directoryWritable(const fs::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

// Keys are opened and closed per command. In WAL mode the last connection to a store that
// closes copies the log into the store and flushes it, and the next one to open reads the
// whole log again to rebuild its index: a flush and a read per command on top of the
// write's own flush. So each process keeps one connection to each user hive it used,
// reading nothing, until it ends; keys still have connections of their own.
class OpenStores {
 public:
  ~OpenStores() {
    for (auto& [file, db] : held_) sqlite3_close_v2(db);
  }
  void keep(const fs::path& file) {
    std::lock_guard lock(mutex_);
    if (held_.count(file.string())) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      // One read opens the log and its index, which the connection then holds.
      if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        held_.emplace(file.string(), db);
        return;
      }
    }
    sqlite3_close_v2(db);  // best effort: without it the stores work as well, only slower
  }

 private:
  std::mutex mutex_;
  std::map<std::string, sqlite3*> held_;
};

void keepOpenWhileRunning(const fs::path& file) {
  static OpenStores stores;
  stores.keep(file);
}

// What tells a store file apart from another one in its place, and from itself changed
// by a writer that is not SQLite: the file, its size and its modification time.
struct FileState {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileState&) const = default;
};

std::optional<FileState> fileState(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileState{st.st_dev, st.st_ino, st.st_size,
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Connections of closed keys, kept for the next key that opens the same store: an open
// with its checks of the file costs about four times the statements a command's key
// runs. A connection is given back only outside a transaction, and taken again only by
// the process that opened it, while the file is the one it opened, unchanged in size and
// time (SQLite's own writes in WAL mode go to the log; a checkpoint or a file replaced or
// written by anything else makes the next key open anew), and while its header still
// reads as a registry store. A few per file; the rest are closed.
class IdleStores {
 public:
  ~IdleStores() {
    for (const Idle& i : idle_) sqlite3_close_v2(i.db);
  }
  void give(const fs::path& file, sqlite3* db) {
    const auto state = fileState(file);
    if (state && sqlite3_get_autocommit(db) != 0 && sqlite3_db_readonly(db, "main") == 0) {
      std::lock_guard lock(mutex_);
      const auto same = std::count_if(idle_.begin(), idle_.end(), [&](const Idle& i) { return i.file == file; });
      if (same < kPerFile) {
        idle_.push_back({file, *state, ::getpid(), db});
        return;
      }
    }
    sqlite3_close_v2(db);
  }
  sqlite3* take(const fs::path& file) {
    const auto state = fileState(file);
    sqlite3* db = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->file != file) continue;
        if (state && it->state == *state && it->pid == ::getpid()) {
          db = it->db;
          idle_.erase(it);
          break;
        }
      }
      // Connections to a file that is no longer the same are of no more use.
      for (auto it = idle_.begin(); it != idle_.end();) {
        if (it->file == file && (!state || !(it->state == *state)) && it->pid == ::getpid()) {
          sqlite3_close_v2(it->db);
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (!db) return nullptr;
    std::int64_t id = 0, version = 0;
    {
      Statement a(db, "PRAGMA application_id");
      if (a.step()) id = a.columnInt(0);
      Statement v(db, "PRAGMA user_version");
      if (v.step()) version = v.columnInt(0);
    }
    if (id != kApplicationId || version != kSchemaVersion) {
      sqlite3_close_v2(db);
      return nullptr;
    }
    return db;
  }

 private:
  static constexpr long kPerFile = 4;
  struct Idle {
    fs::path file;
    FileState state;
    pid_t pid;
    sqlite3* db;
  };
  std::mutex mutex_;
  std::vector<Idle> idle_;
};

IdleStores& idleStores() {
  static IdleStores stores;
  return stores;
}

}  // namespace

RegStatus registryFailure(RegStatus status, std::string text) {
  lastError = std::move(text);
  return status;
}

RegistryStore::RegistryStore(sqlite3* db, fs::path file, bool writable)
    : db_(db), file_(std::move(file)), writable_(writable) {}

RegistryStore::~RegistryStore() {
  if (checked_ && writable_)
    idleStores().give(file_, db_);
  else
    sqlite3_close_v2(db_);
}

sqlite3* RegistryStore::reuse(const fs::path& file) { return idleStores().take(file); }

RegStatus RegistryStore::fail(const std::string& what) {
  const int code = sqlite3_extended_errcode(db_);
  RegStatus status = statusOf(code);
  return registryFailure(status, "registry store " + file_.string() + ": " + what + ": " +
                                     sqlite3_errmsg(db_) +
                                     (status == RegStatus::Corrupt
                                          ? " (the file is left as it is; move it away to start anew)"
                                          : ""));
}

RegStatus RegistryStore::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sql);
  return RegStatus::Ok;
}

RegStatus RegistryStore::open(Hive hive, bool create, std::unique_ptr<RegistryStore>& out) {
  out.reset();
  const fs::path dir = registryDir(hive);
  const fs::path file = registryFile(hive);
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (!exists) {
    if (!create)
      return registryFailure(RegStatus::NotFound,
                             std::string(hiveName(hive)) + " has no store yet (" + file.string() + ")");
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
      const bool denied = ec == std::errc::permission_denied ||
                          ec == std::errc::operation_not_permitted ||
                          ec == std::errc::read_only_file_system;
      return registryFailure(denied ? RegStatus::AccessDenied : RegStatus::Failed,
                             "the registry folder " + dir.string() + " cannot be created: " +
                                 (ec ? ec.message() : std::string("a file is in its place")));
    }
    if (!directoryWritable(dir))
      return registryFailure(RegStatus::AccessDenied,
                             "the registry folder " + dir.string() + " is not writable");
    // The user's hive is private; the machine hive is readable by every user. SQLite gives
    // its journal files the mode of the database file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                          hive == Hive::CurrentUser ? 0600 : 0644);
    if (fd >= 0) ::close(fd);
  }

  if (exists) {
    if (sqlite3* db = reuse(file)) {
      const bool writable = ::access(file.c_str(), W_OK) == 0 && directoryWritable(dir);
      out.reset(new RegistryStore(db, file, writable));
      out->checked_ = true;
      return RegStatus::Ok;
    }
  }

  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK && exists) {
    // Readers without write access open the machine hive read-only.
    sqlite3_close_v2(db);
    db = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  }
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return registryFailure(exists ? RegStatus::AccessDenied : RegStatus::Failed,
                           "registry store " + file.string() + " cannot be opened: " + why);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  const bool writable = sqlite3_db_readonly(db, "main") == 0 && ::access(file.c_str(), W_OK) == 0 &&
                        directoryWritable(dir);
  std::unique_ptr<RegistryStore> store(new RegistryStore(db, file, writable));
  if (RegStatus s = store->prepareSchema(hive, create); s != RegStatus::Ok) return s;
  if (hive == Hive::CurrentUser && writable) keepOpenWhileRunning(file);
  store->checked_ = true;
  out = std::move(store);
  return RegStatus::Ok;
}

RegStatus RegistryStore::prepareSchema(Hive hive, bool create) {
  auto readId = [&](std::int64_t& id, std::int64_t& version, std::int64_t& tables) {
    Statement a(db_, "PRAGMA application_id");
    if (!a.step()) return fail("reading the file header");
    id = a.columnInt(0);
    Statement v(db_, "PRAGMA user_version");
    if (!v.step()) return fail("reading the file header");
    version = v.columnInt(0);
    Statement t(db_, "SELECT count(*) FROM sqlite_master");
    if (!t.step()) return fail("reading the schema");
    tables = t.columnInt(0);
    return RegStatus::Ok;
  };
  std::int64_t id = 0, version = 0, tables = 0;
  if (RegStatus s = readId(id, version, tables); s != RegStatus::Ok) return s;

  if (id == 0 && tables == 0) {
    // A new (empty) file: only a writer makes it a store.
    if (!writable_)
      return registryFailure(create ? RegStatus::AccessDenied : RegStatus::NotFound,
                             "registry store " + file_.string() + " is empty" +
                                 (create ? " and not writable" : ""));
    Transaction tx(db_);
    if (!tx.begun()) return fail("starting the first write");
    if (RegStatus s = readId(id, version, tables); s != RegStatus::Ok) return s;
    if (id == 0 && tables == 0) {
      static const char* const schema[] = {
          "CREATE TABLE keys(fold TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL,"
          " path TEXT NOT NULL) WITHOUT ROWID",
          "CREATE INDEX keys_parent ON keys(parent)",
          "CREATE TABLE vals(id INTEGER PRIMARY KEY, key TEXT NOT NULL, fold TEXT NOT NULL,"
          " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold))",
          "PRAGMA application_id = 1414941522",  // kApplicationId
          "PRAGMA user_version = 1",             // kSchemaVersion
      };
      static_assert(kApplicationId == 1414941522 && kSchemaVersion == 1);
      for (const char* sql : schema)
        if (RegStatus s = exec(sql); s != RegStatus::Ok) return s;
    }
    if (tx.commit() != SQLITE_OK) return fail("creating the store");
    id = kApplicationId;
    version = kSchemaVersion;
  }
  if (id != kApplicationId)
    return registryFailure(RegStatus::Corrupt, "registry store " + file_.string() +
                                                   " is an SQLite file of another kind; it is left as it is");
  if (version > kSchemaVersion)
    return registryFailure(RegStatus::Failed, "registry store " + file_.string() +
                                                  " was written by a newer version (format " +
                                                  std::to_string(version) + ")");

  if (writable_) {
    // The user's hive in WAL mode (readers never wait for a writer); the machine hive in
    // rollback-journal mode, so that users without write access can still open it.
    const char* wanted = hive == Hive::CurrentUser ? "wal" : "delete";
    std::string current;
    {
      Statement mode(db_, "PRAGMA journal_mode");
      if (mode.step()) current = mode.columnText(0);
    }  // finished before the mode changes: a pending statement would keep it from changing
    if (!current.empty() && current != wanted) {
      // Best effort: another connection in the middle of a transaction can refuse the
      // change for now; a later opening makes it.
      sqlite3_exec(db_, hive == Hive::CurrentUser ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE",
                   nullptr, nullptr, nullptr);
    }
  }
  return RegStatus::Ok;
}

RegStatus RegistryStore::keyExists(const KeyPath& key, bool& exists, std::string* storedPath) {
  exists = false;
  if (key.isRoot()) {
    exists = true;
    if (storedPath) storedPath->clear();
    return RegStatus::Ok;
  }
  Statement q(db_, "SELECT path FROM keys WHERE fold = ?");
  q.text(1, key.folded());
  if (q.step()) {
    exists = true;
    if (storedPath) *storedPath = q.columnText(0);
    return RegStatus::Ok;
  }
  return q.ok() ? RegStatus::Ok : fail("looking up key " + key.text());
}

RegStatus RegistryStore::createKey(const KeyPath& key) {
  bool exists = false;
  if (RegStatus s = keyExists(key, exists); s != RegStatus::Ok || exists) return s;
  if (!writable_) return registryFailure(RegStatus::AccessDenied, "registry store " + file_.string() + " is read-only");
  Transaction tx(db_);
  if (!tx.begun()) return fail("creating key " + key.text());
  KeyPath prefix;
  std::string parentPath;
  for (const std::string& part : key.parts) {
    const std::string parentFold = prefix.folded();
    prefix.parts.push_back(part);
    const std::string path = parentPath.empty() ? part : parentPath + "\\" + part;
    Statement ins(db_, "INSERT OR IGNORE INTO keys(fold, parent, name, path) VALUES(?, ?, ?, ?)");
    ins.text(1, prefix.folded()).text(2, parentFold).text(3, part).text(4, path);
    ins.step();
    if (!ins.ok()) return fail("creating key " + prefix.text());
    Statement q(db_, "SELECT path FROM keys WHERE fold = ?");
    q.text(1, prefix.folded());
    if (!q.step()) return fail("creating key " + prefix.text());
    parentPath = q.columnText(0);
  }
  if (tx.commit() != SQLITE_OK) return fail("creating key " + key.text());
  return RegStatus::Ok;
}

RegStatus RegistryStore::deleteKey(const KeyPath& key) {
  if (key.isRoot())
    return registryFailure(RegStatus::AccessDenied, "the root of a hive cannot be deleted");
  if (!writable_) return registryFailure(RegStatus::AccessDenied, "registry store " + file_.string() + " is read-only");
  const std::string fold = key.folded();
  Transaction tx(db_);
  if (!tx.begun()) return fail("deleting key " + key.text());
  Statement del(db_, "DELETE FROM keys WHERE fold = ?1 OR (fold >= ?2 AND fold < ?3)");
  del.text(1, fold).text(2, belowFrom(fold)).text(3, belowTo(fold));
  del.step();
  if (!del.ok()) return fail("deleting key " + key.text());
  if (sqlite3_changes(db_) == 0)
    return registryFailure(RegStatus::NotFound, "key " + key.text() + " does not exist");
  Statement vals(db_, "DELETE FROM vals WHERE key = ?1 OR (key >= ?2 AND key < ?3)");
  vals.text(1, fold).text(2, belowFrom(fold)).text(3, belowTo(fold));
  vals.step();
  if (!vals.ok()) return fail("deleting the values of key " + key.text());
  if (tx.commit() != SQLITE_OK) return fail("deleting key " + key.text());
  return RegStatus::Ok;
}

RegStatus RegistryStore::getValue(const std::string& keyFold, std::string_view name, RegValue& out) {
  Statement q(db_, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
  q.text(1, keyFold).text(2, foldName(name));
  if (q.step()) {
    out.type = static_cast<RegType>(static_cast<std::uint32_t>(q.columnInt(0)));
    out.data = q.columnBlob(1);
    return RegStatus::Ok;
  }
  if (!q.ok()) return fail("reading value " + std::string(name));
  return RegStatus::NotFound;
}

RegStatus RegistryStore::setValue(const KeyPath& key, std::string_view name, RegType type,
                                  std::span<const std::uint8_t> data) {
  const RegBatch::Entry entry{std::string(name), type, {data.begin(), data.end()}};
  return setValues(key, std::span(&entry, 1));
}

namespace {

// A hand-over's commit in WAL mode: the log is not flushed to the disk at the commit (it is
// at the next checkpoint); other connections see it at once all the same. The
// connection's own level comes back afterwards. In other journal modes nothing changes.
class HandOverCommit {
 public:
  HandOverCommit(sqlite3* db, bool handOver) : db_(db) {
    if (!handOver) return;
    std::string mode;
    {
      Statement m(db, "PRAGMA journal_mode");
      if (m.step()) mode = m.columnText(0);
    }
    if (mode != "wal") return;
    {
      Statement s(db, "PRAGMA synchronous");
      if (!s.step()) return;
      level_ = static_cast<int>(s.columnInt(0));
    }
    if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) level_ = -1;
  }
  ~HandOverCommit() {
    if (level_ < 0) return;
    const std::string restore = "PRAGMA synchronous=" + std::to_string(level_);
    sqlite3_exec(db_, restore.c_str(), nullptr, nullptr, nullptr);
  }
  HandOverCommit(const HandOverCommit&) = delete;
  HandOverCommit& operator=(const HandOverCommit&) = delete;

 private:
  sqlite3* db_;
  int level_ = -1;
};

}  // namespace

RegStatus RegistryStore::setValues(const KeyPath& key, std::span<const RegBatch::Entry> values, bool handOver) {
  if (values.empty()) return RegStatus::Ok;
  const std::string first = values.size() == 1 ? "value " + values.front().name
                                               : std::to_string(values.size()) + " values";
  if (!writable_) return registryFailure(RegStatus::AccessDenied, "registry store " + file_.string() + " is read-only");
  const HandOverCommit level(db_, handOver);
  Transaction tx(db_);
  if (!tx.begun()) return fail("writing " + first);
  bool exists = false;
  if (RegStatus s = keyExists(key, exists); s != RegStatus::Ok) return s;
  if (!exists)
    return registryFailure(RegStatus::NotFound, "key " + key.text() + " was deleted");
  const std::string keyFold = key.folded();
  Statement up(db_,
               "INSERT INTO vals(key, fold, name, type, data) VALUES(?, ?, ?, ?, ?)"
               " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  for (const RegBatch::Entry& v : values) {
    up.text(1, keyFold).text(2, foldName(v.name)).text(3, v.name)
        .integer(4, static_cast<std::uint32_t>(v.type)).blob(5, v.data);
    up.step();
    if (!up.ok()) return fail("writing value " + v.name);  // the transaction rolls back
    up.reset();
  }
  if (tx.commit() != SQLITE_OK) return fail("writing " + first);
  return RegStatus::Ok;
}

RegStatus RegistryStore::removeValue(const std::string& keyFold, std::string_view name) {
  if (!writable_) return registryFailure(RegStatus::AccessDenied, "registry store " + file_.string() + " is read-only");
  Statement del(db_, "DELETE FROM vals WHERE key = ? AND fold = ?");
  del.text(1, keyFold).text(2, foldName(name));
  del.step();
  if (!del.ok()) return fail("deleting value " + std::string(name));
  return sqlite3_changes(db_) > 0 ? RegStatus::Ok : RegStatus::NotFound;
}

RegStatus RegistryStore::valueNames(const std::string& keyFold, std::vector<std::string>& out) {
  out.clear();
  Statement q(db_, "SELECT name FROM vals WHERE key = ? ORDER BY id");
  q.text(1, keyFold);
  while (q.step()) out.push_back(q.columnText(0));
  return q.ok() ? RegStatus::Ok : fail("listing values");
}

RegStatus RegistryStore::subKeyNames(const std::string& keyFold, std::vector<std::string>& out) {
  out.clear();
  Statement q(db_, "SELECT name FROM keys WHERE parent = ? ORDER BY fold");
  q.text(1, keyFold);
  while (q.step()) out.push_back(q.columnText(0));
  return q.ok() ? RegStatus::Ok : fail("listing subkeys");
}

}  // namespace detail
}  // namespace tarvik::platform
