#pragma once
// The tool table window's commands against the real add-in in mchost, as the tests that
// check the host's state step by step share them: a part of four tools open in the host
// with a session published to this program (which stands in for the application's main
// window), a library of ten tools open in the tool table window, and after a step the
// part in the host, "PartTools.ToolDb" and the library file (read with the application's
// fixed SELECT through sqlite3) compared with what the grids show.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QTableView>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "app_test_support.h"
#include "commands_host_fixture.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/host_id.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/library_select.h"
#include "tarvik/test/support.h"
#include "windows/addin_channel.h"
#include "windows/job_log.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_table_form.h"

namespace tarvik::app::hoststate {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;
using namespace std::chrono_literals;
using test::binDir;

// An item as the grids, the files and the host name it: the tool id and the assembly id
// (empty for a tool without an assembly).
using Item = std::pair<std::string, std::string>;
using Items = std::set<Item>;

inline std::string idColumn(sqlite3_stmt* st, int column) {
  if (sqlite3_column_type(st, column) != SQLITE_BLOB) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, column));
  const auto id = proto::hostIdFromBytes({bytes, static_cast<std::size_t>(sqlite3_column_bytes(st, column))});
  return id.value_or("?");
}

// A file opened read-only with sqlite3 (waiting up to 10 s for a lock); closed with the
// object. False when it did not open.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, 10000);
  }
  ~ReadOnlyFile() { sqlite3_close(db_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  explicit operator bool() const { return db_ != nullptr; }
  // A prepared statement, finalized with its holder; empty when `sql` does not prepare.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepare(const char* sql) const {
    sqlite3_stmt* st = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) st = nullptr;
    return {st, &sqlite3_finalize};
  }

 private:
  sqlite3* db_ = nullptr;
};

// The file's items by the application's fixed SELECT; nullopt when it does not answer.
inline std::optional<Items> fileItems(const fs::path& file) {
  const ReadOnlyFile db(file);
  const auto st = db.prepare(test::kLibrarySelect);
  if (!st) return std::nullopt;
  Items items;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) items.insert({idColumn(st.get(), 0), idColumn(st.get(), 15)});
  if (rc != SQLITE_DONE) return std::nullopt;
  return items;
}

inline Items tableItems(const ToolTable& table) {
  Items items;
  for (int i = 0; i < table.rowCount(); ++i)
    items.insert({table.row(i).text(ToolField::TlTool_ID).toStdString(), table.row(i).text(ToolField::AsmID).toStdString()});
  return items;
}

// The items of the host's `tools` listing in `out`.
inline Items listedItems(const std::string& out) {
  Items items;
  static const std::regex assembly(R"(tool: assembly .* id=(\{[^}]+\}) tool=(\{[^}]+\}))");
  static const std::regex single(R"(tool: single .* id=(\{[^}]+\}) class=)");
  std::smatch m;
  for (auto it = out.cbegin(); std::regex_search(it, out.cend(), m, assembly); it = m.suffix().first)
    items.insert({m[2], m[1]});
  for (auto it = out.cbegin(); std::regex_search(it, out.cend(), m, single); it = m.suffix().first)
    items.insert({m[1], ""});
  return items;
}

// Makes the row of `view` that shows this item current (and the only selected one).
inline bool selectItem(QTableView& view, const ToolTable& table, const Item& item) {
  const int toolColumn = gridColumnIndex(ToolField::TlTool_ID);
  const int asmColumn = gridColumnIndex(ToolField::AsmID);
  for (int r = 0; r < view.model()->rowCount(); ++r) {
    const QModelIndex index = view.model()->index(r, toolColumn);
    if (index.data().toString().toStdString() != item.first) continue;
    if (view.model()->index(r, asmColumn).data().toString().toStdString() != item.second) continue;
    view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return table.current() >= 0;
  }
  return false;
}

// The first row of the table that `match` accepts, as an item.
inline std::optional<Item> findRow(const ToolTable& table, const std::function<bool(const ToolRow&)>& match) {
  for (int i = 0; i < table.rowCount(); ++i)
    if (match(table.row(i)))
      return Item{table.row(i).text(ToolField::TlTool_ID).toStdString(), table.row(i).text(ToolField::AsmID).toStdString()};
  return std::nullopt;
}

inline std::string describe(const Items& items) {
  std::string out;
  for (const auto& [tool, assembly] : items) out += " (" + tool + " " + assembly + ")";
  return out;
}

class CommandsKeepTheHostState : public CommandsWithTheHost {
 protected:
  void SetUp() override {
    CommandsWithTheHost::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(library_.parent_path());
    // The add-in finds this program's window; a start of TarvikApp would only run a stub.
    {
      auto key = pf::RegKey::open(pf::Hive::LocalMachine, proto::kAppKeyPath, pf::OpenMode::CreateOrOpen);
      ASSERT_TRUE(key);
      ASSERT_EQ(key->setText(proto::value::TarvikMcApp.name, "/bin/true", true), pf::RegStatus::Ok);
    }
    makeDataModule();

    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", part_.string(), "--tools", "4", "--seed", "1"}).exitCode, 0);
    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-library", library_.string(), "--tools", "10", "--seed", "2"}).exitCode, 0);
    host_.emplace(binDir() / "mchost", std::vector<std::string>{(binDir() / "libZor_AddIn.so").string()});
    host_->write("open " + part_.string() + "\nset-group 1\nsession\n");
    ASSERT_TRUE(waitForResults(1)) << host_->output();

    form_ = std::make_unique<TMcSqlForm>(globals_, *dm_, boxes_);
    form_->resize(1200, 800);
    gallery_.emplace();
    form_->setRibbonGallery(&*gallery_);
    form_->OpenToolLibrary(qpath(library_), true);
    ASSERT_EQ(form_->LibraryFile(), qpath(library_));
  }
  void TearDown() override {
    if (host_ && host_->running()) {
      ::kill(host_->pid(), SIGCONT);
      host_->write("quit\n");
      EXPECT_EQ(host_->wait(60s), 0) << host_->output();
    }
    CommandsWithTheHost::TearDown();
  }

  // Until the add-in has answered the command and posted `count` results in all; then
  // the grids follow the results as the main window makes them.
  bool waitForResults(std::size_t count) {
    if (!serveUntil([&] { return results_.size() >= count && (!form_ || !form_->addInChannel().busy()); }))
      return false;
    for (std::size_t i = handled_; form_ && i < results_.size(); ++i) {
      const std::int32_t r = results_[i];
      if (r == proto::RESULT_PART_CHANGED || r == proto::RESULT_PART_CHANGED_NO_GROUPS) form_->LoadPartTools(false);
      // The main window re-reads only the current library row on 2 and 20; here the
      // library is read again whole, so that its grid is compared with the whole file.
      if (r == proto::RESULT_LIBRARY_CHANGED || r == proto::RESULT_LIBRARY_TOOL_CHANGED) form_->LoadPartTools(false);
      if (r == proto::RESULT_LIBRARY_CHANGED || r == proto::RESULT_LIBRARY_TOOL_CHANGED ||
          r == proto::RESULT_LIBRARY_EXPORTED)
        form_->ReloadLibrary();
    }
    handled_ = results_.size();
    return true;
  }
  bool waitForChannel() {
    return serveUntil([&] { return !form_->addInChannel().busy(); });
  }
  // Host commands, then an echo that says they ran; the output of those commands.
  std::string host(const std::string& commands) {
    const std::string marker = "step " + std::to_string(++markers_);
    host_->write(commands + "echo " + marker + "\n");
    EXPECT_TRUE(host_->waitForOutput("echo: " + marker, 60s)) << host_->output();
    const std::string out = host_->output();
    const auto end = out.find("echo: " + marker);
    const auto begin = markers_ > 1 ? out.find("echo: step " + std::to_string(markers_ - 1)) : 0;
    return out.substr(begin == std::string::npos ? 0 : begin, end - (begin == std::string::npos ? 0 : begin));
  }
  // The part's items as the host lists them.
  Items hostItems() { return listedItems(host("tools\n")); }
  // The part grid, the part in the host and "PartTools.ToolDb" hold the same items; the
  // library grid and the library file too.
  void expectAgreement(const char* step) {
    SCOPED_TRACE(step);
    const Items partGrid = tableItems(form_->PartTable());
    const std::optional<Items> partTools = fileItems(work_ / "PartTools.ToolDb");
    ASSERT_TRUE(partTools) << "the fixed SELECT answers on the part-tools file";
    EXPECT_EQ(partGrid, *partTools) << "grid:" << describe(partGrid) << "\nfile:" << describe(*partTools);
    const Items inHost = hostItems();
    EXPECT_EQ(partGrid, inHost) << "grid:" << describe(partGrid) << "\nhost:" << describe(inHost);
    const std::optional<Items> library = fileItems(library_);
    ASSERT_TRUE(library) << "the fixed SELECT answers on the library";
    EXPECT_EQ(tableItems(form_->DbTable()), *library);
  }
  void enterPartGrid() { form_->DbToolGridEnter(form_->PrgToolGrid()); }
  void enterLibraryGrid() { form_->DbToolGridEnter(form_->DbToolGrid()); }

  static std::optional<std::string> usedGuids() {
    auto key = proto::openSharedKeyReadOnly();
    return key ? proto::readText(*key, proto::value::UsedGuids) : std::nullopt;
  }

  std::size_t handled_ = 0;
  int markers_ = 0;
  fs::path part_ = root_.path() / "part.mcam";
  fs::path library_ = root_.path() / "libs/mill.tooldb";
  std::optional<ui::RibbonGallery> gallery_;
};

}  // namespace tarvik::app::hoststate
