// Bad input to the tool table window's commands against the real add-in in mchost: ids
// that name nothing, libraries that are gone, foreign, read-only or locked, item lists
// that are no item lists, commands given while the host is still busy, and a part closed
// between two commands. After every case the part in the host, "PartTools.ToolDb" and
// the library file (read with the application's fixed SELECT through sqlite3) hold what
// they held before, or what the command rightly changed, and agree with the grids (the
// fixture: commands_host_state.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "commands_host_state.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "windows/addin_channel.h"
#include "windows/addin_commands.h"
#include "windows/job_log.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

using namespace hoststate;

constexpr const char* kUnknownId = "{0BADC0DE-0000-4000-8000-000000000001}";

// "ok" when SQLite finds the file sound.
std::string integrity(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string answer = "does not open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return answer;
}

bool execute(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Whether this process could open the file for writing (root ignores the mode bits).
bool writable(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// What a library looks like to the add-in during a case; each is undone afterwards.
enum class LibraryState { Fine, Gone, Foreign, ReadOnly, Locked };

class CommandsWithBadInput : public CommandsKeepTheHostState {
 protected:
  struct Snapshot {
    Items part, partTools, library;
  };
  Snapshot snapshot() {
    return {hostItems(), fileItems(partTools()).value_or(Items{}), fileItems(library_).value_or(Items{})};
  }
  fs::path partTools() const { return work_ / "PartTools.ToolDb"; }

  // After a case: the part in the host, "PartTools.ToolDb" and the library hold `expected`
  // (the fixed SELECT answers on both files, and SQLite finds them sound), and the grids,
  // read again as the main window reads them, agree with them.
  void expectFiles(const std::string& step, const Snapshot& expected) {
    SCOPED_TRACE(step);
    const Items inHost = hostItems();
    EXPECT_EQ(inHost, expected.part) << "host:" << describe(inHost) << "\nexpected:" << describe(expected.part);
    const std::optional<Items> partFile = fileItems(partTools());
    ASSERT_TRUE(partFile) << "the fixed SELECT answers on the part-tools file";
    EXPECT_EQ(*partFile, expected.partTools) << "file:" << describe(*partFile) << "\nexpected:" << describe(expected.partTools);
    const std::optional<Items> library = fileItems(library_);
    ASSERT_TRUE(library) << "the fixed SELECT answers on the library";
    EXPECT_EQ(*library, expected.library) << "library:" << describe(*library) << "\nexpected:" << describe(expected.library);
    EXPECT_EQ(integrity(partTools()), "ok");
    EXPECT_EQ(integrity(library_), "ok");
    form_->LoadPartTools(false);
    form_->ReloadLibrary();
    expectAgreement(step.c_str());
  }

  // Puts the library into `state`; the returned function undoes it. `note` tells why a
  // state cannot be made on this machine (the case is then passed over).
  std::function<void()> makeLibrary(LibraryState state, std::string& note) {
    const fs::path aside = library_.string() + ".aside";
    switch (state) {
      case LibraryState::Fine:
        return [] {};
      case LibraryState::Gone:
        fs::rename(library_, aside);
        return [this, aside] {
          EXPECT_FALSE(fs::exists(library_)) << "no command creates the library again";
          fs::remove(library_);
          fs::rename(aside, library_);
        };
      case LibraryState::Foreign: {
        fs::rename(library_, aside);
        EXPECT_TRUE(execute(library_, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"
                                      "INSERT INTO notes(text) VALUES('not a tool library');"));
        auto bytes = std::make_shared<std::string>(apptest::readFileBytes(library_));
        return [this, aside, bytes] {
          EXPECT_EQ(apptest::readFileBytes(library_), *bytes) << "the foreign file stays as it was";
          fs::remove(library_);
          fs::rename(aside, library_);
        };
      }
      case LibraryState::ReadOnly: {
        fs::permissions(library_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        bool immutable = false;
        if (writable(library_)) {
          // Root writes whatever the mode says; an immutable file it cannot write.
          immutable = test::run("/usr/bin/chattr", {"+i", library_.string()}).exitCode == 0;
          if (writable(library_)) note = "the library cannot be made read-only here";
        }
        return [this, immutable] {
          if (immutable) test::run("/usr/bin/chattr", {"-i", library_.string()});
          fs::permissions(library_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
        };
      }
      case LibraryState::Locked: {
        // Another process holds the library's exclusive lock for the case.
        auto holder = std::make_shared<test::Child>("/usr/bin/sqlite3", std::vector<std::string>{library_.string()});
        holder->write("BEGIN EXCLUSIVE;\nSELECT 'lock' || 'ed';\n");
        EXPECT_TRUE(holder->waitForOutput("locked", 30s)) << holder->output();
        return [holder] {
          holder->write("ROLLBACK;\n.quit\n");
          EXPECT_EQ(holder->wait(30s), 0) << holder->output();
        };
      }
    }
    return [] {};
  }

  // Makes the row of the grid that shows `item` current and gives it other ids; the
  // item as the grid shows it now.
  Item retarget(GridSide side, const Item& item, const std::optional<std::string>& toolId,
                const std::optional<std::string>& asmId) {
    QTableView& view = side == GridSide::Part ? form_->PrgTools() : form_->DbTools();
    ToolTable& table = side == GridSide::Part ? form_->PartTable() : form_->DbTable();
    if (side == GridSide::Part) enterPartGrid(); else enterLibraryGrid();
    EXPECT_TRUE(selectItem(view, table, item));
    ToolRow row = table.row(table.current());
    if (toolId) row.setText(ToolField::TlTool_ID, QString::fromStdString(*toolId));
    if (asmId) row.setText(ToolField::AsmID, QString::fromStdString(*asmId));
    table.setRow(table.current(), row);
    return {row.text(ToolField::TlTool_ID).toStdString(), row.text(ToolField::AsmID).toStdString()};
  }

  platform::Hwnd mcClient() {
    proto::WindowHandles handles;
    if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
    return handles.mcClient;
  }
};

enum class Command { Edit, Remove, Update, Export };
enum class Ids { Kept, Unknown, Malformed, Empty };

// One command on one row, with ids or a library that name nothing the add-in can use.
TEST_F(CommandsWithBadInput, SelectionsAndLibrariesThatNameNothing) {
  const auto usedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 1; });
  const auto unusedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 2; });
  const auto libAssembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  const auto libTool = findRow(form_->DbTable(), [](const ToolRow& r) { return r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(usedPart && unusedPart && libAssembly && libTool);
  expectAgreement("after the session");

  enum class Row { UsedPart, UnusedPart, LibAssembly, LibTool };
  struct Case {
    const char* name;
    Row row;
    Ids ids;
    LibraryState library;
    Command command;
    std::optional<std::int32_t> posted;  // the result code the add-in posts (none: nullopt)
    bool rowLeavesGrid;                  // the application drops the row (a -2 on removal)
    bool partTakesItem = false;          // the part keeps the item although the command failed
  };
  const Case cases[] = {
      // ids that name nothing in the part
      {"edit a part row of an unknown id", Row::UsedPart, Ids::Unknown, LibraryState::Fine, Command::Edit, -2, false},
      {"edit a part row of a malformed id", Row::UsedPart, Ids::Malformed, LibraryState::Fine, Command::Edit, -2, false},
      {"edit a part row without ids", Row::UsedPart, Ids::Empty, LibraryState::Fine, Command::Edit, -2, false},
      {"remove a part row of an unknown id", Row::UnusedPart, Ids::Unknown, LibraryState::Fine, Command::Remove, -2, true},
      {"remove a part row of a malformed id", Row::UnusedPart, Ids::Malformed, LibraryState::Fine, Command::Remove, -2, true},
      {"remove a part row without ids", Row::UnusedPart, Ids::Empty, LibraryState::Fine, Command::Remove, -2, true},
      {"cutting data for an unknown id", Row::UsedPart, Ids::Unknown, LibraryState::Fine, Command::Update, std::nullopt, false},
      {"cutting data for a malformed id", Row::UsedPart, Ids::Malformed, LibraryState::Fine, Command::Update, std::nullopt, false},
      {"cutting data without ids", Row::UsedPart, Ids::Empty, LibraryState::Fine, Command::Update, std::nullopt, false},
      // ids that name nothing in the library
      {"edit a library assembly of an unknown id", Row::LibAssembly, Ids::Unknown, LibraryState::Fine, Command::Edit, -2, false},
      {"edit a library tool of a malformed id", Row::LibTool, Ids::Malformed, LibraryState::Fine, Command::Edit, -2, false},
      {"edit a library tool without ids", Row::LibTool, Ids::Empty, LibraryState::Fine, Command::Edit, -2, false},
      {"remove a library assembly of an unknown id", Row::LibAssembly, Ids::Unknown, LibraryState::Fine, Command::Remove, -4, false},
      {"remove a library tool of a malformed id", Row::LibTool, Ids::Malformed, LibraryState::Fine, Command::Remove, -4, false},
      {"remove a library tool without ids", Row::LibTool, Ids::Empty, LibraryState::Fine, Command::Remove, -4, false},
      // a library that is gone, foreign, read-only or locked
      {"edit from a library that is gone", Row::LibAssembly, Ids::Kept, LibraryState::Gone, Command::Edit, -2, false},
      {"remove from a library that is gone", Row::LibTool, Ids::Kept, LibraryState::Gone, Command::Remove, -4, false},
      {"export into a library that is gone", Row::UsedPart, Ids::Kept, LibraryState::Gone, Command::Export, std::nullopt, false},
      {"edit from a foreign file", Row::LibTool, Ids::Kept, LibraryState::Foreign, Command::Edit, -2, false},
      {"remove from a foreign file", Row::LibAssembly, Ids::Kept, LibraryState::Foreign, Command::Remove, -4, false},
      {"export into a foreign file", Row::UsedPart, Ids::Kept, LibraryState::Foreign, Command::Export, std::nullopt, false},
      {"edit from a read-only library: the part keeps the item", Row::LibAssembly, Ids::Kept, LibraryState::ReadOnly,
       Command::Edit, -4, false, true},
      {"remove from a read-only library", Row::LibAssembly, Ids::Kept, LibraryState::ReadOnly, Command::Remove, -4, false},
      {"export into a read-only library", Row::UsedPart, Ids::Kept, LibraryState::ReadOnly, Command::Export, std::nullopt, false},
      {"remove from a locked library", Row::LibTool, Ids::Kept, LibraryState::Locked, Command::Remove, -4, false},
      {"edit from a locked library: the part keeps the item", Row::LibTool, Ids::Kept, LibraryState::Locked,
       Command::Edit, -4, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before = snapshot();
    const Item item = c.row == Row::UsedPart      ? *usedPart
                      : c.row == Row::UnusedPart  ? *unusedPart
                      : c.row == Row::LibAssembly ? *libAssembly
                                                  : *libTool;
    const GridSide side = c.row == Row::UsedPart || c.row == Row::UnusedPart ? GridSide::Part : GridSide::Library;
    std::optional<std::string> toolId, asmId;
    if (c.ids == Ids::Unknown) toolId = asmId = kUnknownId;
    if (c.ids == Ids::Malformed) toolId = asmId = "T12'; DROP TABLE Tools; --";
    if (c.ids == Ids::Empty) toolId = asmId = "";
    if (c.ids != Ids::Kept && item.second.empty()) asmId.reset();
    const Item shown = retarget(side, item, toolId, asmId);

    std::string note;
    std::function<void()> undo = makeLibrary(c.library, note);
    if (!note.empty()) {
      undo();
      std::cout << "[ passed over ] " << c.name << ": " << note << "\n";
      form_->LoadPartTools(false);
      continue;
    }
    boxes_.boxes.clear();
    boxes_.answer = true;
    const std::size_t posted = results_.size();
    switch (c.command) {
      case Command::Edit:
        form_->EditOrRemoveInHost(false);
        break;
      case Command::Remove:
        form_->EditOrRemoveInHost(true);
        break;
      case Command::Update: {
        SelectionInfo info;
        ASSERT_TRUE(form_->WriteSelectionToRegistry(info, true));
        ASSERT_TRUE(form_->commands().SendUpdateData());
        break;
      }
      case Command::Export:
        ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Library));
        break;
    }
    ASSERT_TRUE(waitForChannel()) << host_->output();
    // A marker through the host: everything the add-in posted for the command is here.
    host("pump 50\n");
    serveUntil([] { return false; }, 100);
    if (c.posted) {
      ASSERT_EQ(results_.size(), posted + 1) << host_->output();
      EXPECT_EQ(results_.back(), *c.posted);
    } else {
      EXPECT_EQ(results_.size(), posted) << "nothing posted";
    }
    handled_ = results_.size();
    // The application shows no message for a failure code; only an unused part tool's
    // removal asks first.
    const bool asks = c.command == Command::Remove && c.row == Row::UnusedPart;
    ASSERT_EQ(boxes_.boxes.size(), asks ? 1u : 0u);
    if (asks) {
      EXPECT_EQ(boxes_.boxes[0].kind, "question");
    }
    const Items partGrid = tableItems(form_->PartTable());
    const Items libraryGrid = tableItems(form_->DbTable());
    if (side == GridSide::Part) {
      EXPECT_EQ(partGrid.count(shown), c.rowLeavesGrid ? 0u : 1u);
    } else {
      EXPECT_EQ(libraryGrid.count(shown), 1u);
    }
    undo();
    Snapshot expected = before;
    if (c.partTakesItem) {
      expected.part.insert(item);
      expected.partTools.insert(item);
    }
    expectFiles(c.name, expected);
    // The export list of a failed pass may stay; the next drop writes its own.
    fs::remove(work_ / "AddToLibrary.DAT");
  }
}

}  // namespace
}  // namespace tarvik::app
