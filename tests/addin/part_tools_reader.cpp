/*
 * Reads a library database file directly through SQLite. read opens it read-write, sets a 10 s
 * busy timeout and WAL journaling, runs the shared library SELECT and makes each row into a
 * PartToolRow from columns 0, 3, 15 and 6. The connection stays open after a successful read until
 * the next read, close or the destructor.
 */
#include "part_tools_reader.h"

#include <sqlite3.h>

#include <optional>

#include "tarvik/test/library_select.h"
#include "tarvik/platform/locations.h"
#include "tarvik/protocol/host_id.h"

namespace zor_test {
namespace {

// Ids are stored as blobs: a non-blob column gives an empty string, and a blob that
// hostIdFromBytes rejects gives "<bad id>", so the row is still kept.
std::string idText(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) != SQLITE_BLOB) return {};
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
  auto text = tarvik::protocol::hostIdFromBytes({data, size});
  return text ? *text : std::string("<bad id>");
}

// A NULL column becomes an empty string.
std::string text(sqlite3_stmt* stmt, int column) {
  const unsigned char* p = sqlite3_column_text(stmt, column);
  return p ? reinterpret_cast<const char*>(p) : "";
}

// Finalizes on scope exit, so every return in read releases the statement; sqlite3_finalize
// accepts a null pointer.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

PartToolsReader::~PartToolsReader() { close(); }

void PartToolsReader::close() {
  if (db_) sqlite3_close_v2(db_);
  // Resetting db_ lets close run again, from read and then from the destructor, without closing
  // twice.
  db_ = nullptr;
}

bool PartToolsReader::read(const std::filesystem::path& file, std::vector<PartToolRow>& rows,
                           std::string& error) {
  close();
  // An open failure leaves rows empty; a step failure later keeps the rows read so far.
  rows.clear();
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even on failure, and that handle carries the message;
    // only a null handle means none could be allocated.
    error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    close();
    return false;
  }
  // A locked database is retried for up to 10000 ms instead of failing at once.
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  Statement q;
  if (sqlite3_prepare_v2(db_, tarvik::test::kLibrarySelect, -1, &q.stmt, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW)
    rows.push_back({idText(q.stmt, 0), sqlite3_column_int64(q.stmt, 3), idText(q.stmt, 15), text(q.stmt, 6)});
  // SQLITE_DONE is the only normal end of the rows; any other code is reported as an error.
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

std::filesystem::path partToolsFile() {
  return tarvik::platform::userDocumentsDir() / "Tarvik Group Orbendat" / "PartTools.ToolDb";
}

}  // namespace zor_test
