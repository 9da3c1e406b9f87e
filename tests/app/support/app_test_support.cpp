/*
 * Shared helpers for the app tests. ensureQtApp creates one QApplication that lasts for the whole
 * process, and shownCellText repeats the style's item drawing to find the text a table cell really
 * shows. Sample tool libraries come from the mchost helper. writeDamagedLibrary builds such a
 * library, switches it to the rollback journal and then has overwriteLeafPage fill a middle leaf
 * page of TlToolMill. SqliteFile is a thin connection that reports errors as gtest failures.
 * snapshotTree and readFileBytes hash a folder tree, so two equal snapshots show that nothing
 * changed in it.
 */
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QCryptographicHash>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"

namespace tarvik::apptest {

// Fills a style option the way the view's item drawing does and asks the style for the text
// rectangle. It then takes off the focus-frame margin plus one pixel on each side. For example, a
// 100-pixel text rectangle with a margin of 2 leaves 100 - 2 * 3 = 94 pixels.
QString shownCellText(const QTableView& view, const QModelIndex& index) {
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.widget = &view;
  option.font = view.font();
  option.text = index.data(Qt::DisplayRole).toString();
  option.features = QStyleOptionViewItem::HasDisplay;
  option.rect = view.visualRect(index);
  // When the grid is shown, its line takes the cell's last pixel, so the room is one pixel
  // narrower.
  if (view.showGrid()) option.rect.setWidth(option.rect.width() - 1);
  const QRect text = view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
  const int width = text.width() - 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
  // Cut where the text's exact width (not its rounded one) is wider than the room.
  if (QFontMetricsF(view.font()).horizontalAdvance(option.text) <= width) return option.text;
  return QFontMetrics(view.font()).elidedText(option.text, Qt::ElideRight, width);
}

void ensureQtApp() {
  // QApplication keeps references to argc and argv, so they must outlive it, which static storage
  // ensures.
  static int argc = 1;
  static char name[] = "tarvik_app_test";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: destroying it among the static destructors at exit
  // would run after parts of Qt are gone.
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

bool writeSampleLibrary(const std::filesystem::path& path, int tools) {
  // Runs mchost from the test binaries' folder with a two-minute limit, and puts its output into
  // the failure message.
  const auto r = test::run(test::binDir() / "mchost",
                           {"sample-library", path.string(), "--tools", std::to_string(tools)},
                           std::chrono::seconds(120));
  if (r.exitCode != 0) {
    ADD_FAILURE() << "mchost sample-library failed: " << r.output;
    return false;
  }
  return true;
}

bool overwriteLeafPage(const std::filesystem::path& path, const std::string& btree, char byte,
                       std::size_t minLeaves) {
  // page is 1-based, as sqlite numbers pages, and pageSize is in bytes. Both are read before the
  // raw write.
  long long page = 0, pageSize = 0;
  {
    // The connection closes at the end of this scope, before the file is written behind sqlite's
    // back.
    SqliteFile db(path);
    // Every page in the file itself, none left in a write-ahead log.
    if (!db.exec("PRAGMA wal_checkpoint(TRUNCATE)")) return false;
    // dbstat lists every page with the b-tree it belongs to. Only the leaf pages of the named
    // b-tree are kept, in file order.
    const auto leaves = db.rows("SELECT pageno FROM dbstat WHERE name = '" + btree +
                                "' AND pagetype = 'leaf' ORDER BY pageno");
    // At least one leaf is required even when minLeaves is 0, so the middle index below always
    // exists.
    if (leaves.size() < std::max<std::size_t>(minLeaves, 1)) {
      ADD_FAILURE() << btree << " has " << leaves.size() << " leaf pages; more tools are needed";
      return false;
    }
    // Picks the middle leaf, e.g. index 2 of 5 leaves, so the rows on the earlier leaves stay
    // readable.
    page = std::stoll(leaves[leaves.size() / 2][0]);
    pageSize = std::stoll(db.scalar("PRAGMA page_size"));
  }
  // Opening with in|out keeps the existing file without truncating it, so only the one page
  // changes.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Page n starts at byte (n - 1) * pageSize. With 4096-byte pages, page 3 starts at 8192.
  f.seekp((page - 1) * pageSize);
  const std::string bytes(static_cast<std::size_t>(pageSize), byte);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.flush();
  // The stream is checked after the flush, so a failed seek, write or flush all count as failures.
  if (!f) {
    ADD_FAILURE() << "cannot overwrite page " << page << " of " << path;
    return false;
  }
  return true;
}

bool writeDamagedLibrary(const std::filesystem::path& path, int tools) {
  if (!writeSampleLibrary(path, tools)) return false;
  {
    SqliteFile db(path);
    // Switches to the rollback journal, so the file alone holds the database when the page is
    // overwritten.
    if (!db.exec("PRAGMA journal_mode=DELETE")) return false;
  }
  // Requires at least 3 leaf pages, so the middle one (index 1) has a leaf of rows before it.
  return overwriteLeafPage(path, "TlToolMill", '\xA5', 3);
}

SqliteFile::SqliteFile(const std::filesystem::path& path, bool create) {
  // SQLITE_OPEN_CREATE is added only on request, so a missing file fails the open instead of
  // becoming an empty database.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
  // Waits up to five seconds for locks held elsewhere before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile() { sqlite3_close_v2(db_); }

bool SqliteFile::exec(const std::string& sql, bool mayFail) {
  char* err = nullptr;
  // sqlite3_exec runs every statement in sql. On an error, err holds the message, and sqlite3_free
  // releases it (a null err is harmless).
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK && !mayFail) ADD_FAILURE() << sql << ": " << (err ? err : "?");
  sqlite3_free(err);
  return rc == SQLITE_OK;
}

std::vector<std::vector<std::string>> SqliteFile::rows(const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* st = nullptr;
  // A length of -1 reads sql up to its terminating zero.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return out;
  }
  // Steps until a step gives no row. A step ending in an error ends the loop just like the last
  // row, and the rows read so far are returned.
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: row.emplace_back("NULL"); break;
        case SQLITE_BLOB: {
          const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
          std::string hex;
          static const char* digits = "0123456789ABCDEF";
          // Each byte becomes two uppercase hex digits, high nibble first: byte 0x3C becomes "3C".
          for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) {
            hex += digits[p[k] >> 4];
            hex += digits[p[k] & 15];
          }
          row.push_back(hex);
          break;
        }
        default:
          // Integers and reals come back in sqlite's text form.
          row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      }
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return out;
}

std::string SqliteFile::scalar(const std::string& sql) {
  auto r = rows(sql);
  // Returns the first column of the first row, or an empty string when the query gives no row.
  return r.empty() || r[0].empty() ? std::string() : r[0][0];
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // Copies the whole stream. A file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> snapshotTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Errors go to ec instead of throwing. A missing root gives the end iterator and therefore an
  // empty map.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Keys are relative to root, so the same tree compares equal wherever it lies.
    const auto rel = std::filesystem::relative(it->path(), root).string();
    if (it->is_regular_file()) {
      const std::string bytes = readFileBytes(it->path());
      // A regular file maps to the hex SHA-1 of its bytes. Any other entry, folders included, maps
      // to "<dir>".
      out[rel] = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1)
                     .toHex()
                     .toStdString();
    } else {
      out[rel] = "<dir>";
    }
  }
  return out;
}

bool writeSampleSession(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "shared/mill/Tools");
  std::filesystem::create_directories(root / "work");
  // The default library gets 3 tools and the part's library gets 6.
  if (!writeSampleLibrary(root / "shared/mill/Tools/mill_mm.tooldb", 3) ||
      !writeSampleLibrary(root / "work/PartTools.ToolDb", 6))
    return false;
  protocol::PartRecord session;
  session.camFileName = "/parts/a.mcam";
  session.groups = std::vector<protocol::MachineGroupEntry>{{1, "Machine Group-1"}};
  session.usedGuids = ";";
  session.usedGrps = ";";
  // Publishes the session through the shared key. A key that cannot be opened, or a failed write,
  // fails the test.
  auto key = protocol::openSharedKeyForWrite();
  if (!key || protocol::writePartRecord(*key, session) != platform::RegStatus::Ok) {
    ADD_FAILURE() << "the part session could not be published";
    return false;
  }
  return true;
}

}  // namespace tarvik::apptest
