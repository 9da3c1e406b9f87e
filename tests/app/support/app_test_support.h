#pragma once
// Helpers for the tests of TarvikApp's core: the Qt application object, sample tool
// libraries from mchost, a small sqlite3 handle, message boxes that record, and a
// snapshot of a folder tree to prove that nothing was written.
#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/base/message_boxes.h"
#include "tarvik/test/support.h"

class QModelIndex;
class QTableView;

namespace tarvik::apptest {

// The text a table view draws in a cell: the toolkit's item drawing cuts it with an
// ellipsis when it is wider than the cell's text rectangle less the text margin on each
// side (the grid line takes the cell's last pixel).
QString shownCellText(const QTableView& view, const QModelIndex& index);

// The process's QApplication (offscreen under CTest), created on first use.
void ensureQtApp();

// Writes a sample library of `tools` tools with `mchost sample-library`; fails the test
// (ADD_FAILURE) and returns false when mchost fails.
bool writeSampleLibrary(const std::filesystem::path& path, int tools);

// A sample library of `tools` tools (in the rollback journal) with one leaf page of
// TlToolMill, in the middle of the table, overwritten: the SELECT reads the rows before
// it and then fails. False (and ADD_FAILURE) when it cannot be made.
bool writeDamagedLibrary(const std::filesystem::path& path, int tools);

// Overwrites one leaf page (the middle one) of the b-tree `btree` (a table or an index,
// as dbstat names it) with `byte`, after a checkpoint has moved every page into the file.
// False (and ADD_FAILURE) when the b-tree has fewer than `minLeaves` leaf pages or the
// file cannot be written.
bool overwriteLeafPage(const std::filesystem::path& path, const std::string& btree, char byte,
                       std::size_t minLeaves = 1);

// What the host leaves below `root` for a session: its default library
// "shared/mill/Tools/mill_mm.tooldb" (4 rows), the work folder's "PartTools.ToolDb"
// (7 rows) and a published part session with one machine group. Fails the test
// (ADD_FAILURE) and returns false when a step fails.
bool writeSampleSession(const std::filesystem::path& root);

// A bare sqlite3 connection for looking at files from the test.
class SqliteFile {
 public:
  explicit SqliteFile(const std::filesystem::path& path, bool create = false);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;
  sqlite3* handle() const { return db_; }
  // Runs statements; false (and ADD_FAILURE) on an error unless `mayFail`.
  bool exec(const std::string& sql, bool mayFail = false);
  // The rows of a query, each column as text ("NULL" for null, hex for blobs).
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  std::string scalar(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

// Message boxes that record what would have been shown.
class RecordingMessageBoxes : public app::MessageBoxes {
 public:
  struct Box {
    QString kind, caption, text;
  };
  void error(QWidget*, const QString& caption, const QString& text) override {
    boxes.push_back({QStringLiteral("error"), caption, text});
  }
  void info(QWidget*, const QString& caption, const QString& text) override {
    boxes.push_back({QStringLiteral("info"), caption, text});
  }
  bool question(QWidget*, const QString& caption, const QString& text) override {
    boxes.push_back({QStringLiteral("question"), caption, text});
    return answer;
  }
  std::vector<Box> boxes;
  bool answer = true;
};

// Every file below `root` with its size and content hash; two equal snapshots mean
// nothing was created, removed or changed.
std::map<std::string, std::string> snapshotTree(const std::filesystem::path& root);

// A file size limit for short writes (tarvik/test/support.h).
using FileSizeLimit = test::FileSizeLimit;

// The bytes of a file.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace tarvik::apptest
