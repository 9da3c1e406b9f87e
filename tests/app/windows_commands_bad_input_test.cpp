// Bad input to the tool table window's commands against the real add-in in mchost: ids
// that name nothing, libraries that are gone, foreign, read-only or locked, item lists
// that are no item lists, commands given while the host is still busy, and the host's part
// changed (another opened, closed, a new one) between the grids' load and a command. After every case the part in the host, "PartTools.ToolDb" and
// the library file (read with the application's fixed SELECT through sqlite3) hold what
// they held before, or what the command rightly changed, and agree with the grids (the
// fixture: commands_host_state.h). Commands made for a part the host no longer has open
// are refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "commands_host_state.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "windows/addin_channel.h"
#include "windows/addin_commands.h"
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

// Undoes a case's change of the library once: at the end of the case, or when the case
// stops early (an immutable file would outlive the test's folder).
class Undo {
 public:
  explicit Undo(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~Undo() { now(); }
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  void now() {
    if (auto undo = std::exchange(undo_, nullptr)) undo();
  }

 private:
  std::function<void()> undo_;
};

// What a library looks like to the add-in during a case; each is undone afterwards.
enum class LibraryState { Fine, Gone, Foreign, ReadOnly, Locked };
enum class Command { Edit, Remove, Update, Export, Import };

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

  // Sends one command for the current row through the application's command code, waits
  // until the add-in has taken it, and checks what it posted: the one result expected, or
  // nothing.
  void runCommand(Command command, std::optional<std::int32_t> expected) {
    const std::size_t posted = results_.size();
    switch (command) {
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
      case Command::Import:
        ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Part));
        break;
    }
    ASSERT_TRUE(waitForChannel()) << host_->output();
    // A marker through the host: everything the add-in posted for the command is here.
    host("pump 50\n");
    ASSERT_NO_FATAL_FAILURE(serveAllPending());
    if (expected) {
      ASSERT_EQ(results_.size(), posted + 1) << host_->output();
      EXPECT_EQ(results_.back(), *expected);
    } else {
      EXPECT_EQ(results_.size(), posted) << "nothing posted";
    }
    handled_ = results_.size();
  }

  static std::string publishedCamFile() {
    auto key = proto::openSharedKeyReadOnly();
    return key ? proto::readText(*key, proto::value::CamFileName).value_or("(absent)") : "(no key)";
  }

  platform::Hwnd mcClient() {
    proto::WindowHandles handles;
    if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
    return handles.mcClient;
  }
};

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
      {"export into a library that is gone", Row::UsedPart, Ids::Kept, LibraryState::Gone, Command::Export, -1, false},
      {"edit from a foreign file", Row::LibTool, Ids::Kept, LibraryState::Foreign, Command::Edit, -2, false},
      {"remove from a foreign file", Row::LibAssembly, Ids::Kept, LibraryState::Foreign, Command::Remove, -4, false},
      {"export into a foreign file", Row::UsedPart, Ids::Kept, LibraryState::Foreign, Command::Export, -1, false},
      {"edit from a read-only library: the part keeps the item", Row::LibAssembly, Ids::Kept, LibraryState::ReadOnly,
       Command::Edit, -4, false, true},
      {"remove from a read-only library", Row::LibAssembly, Ids::Kept, LibraryState::ReadOnly, Command::Remove, -4, false},
      {"export into a read-only library", Row::UsedPart, Ids::Kept, LibraryState::ReadOnly, Command::Export, -4, false},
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
    Undo undo(makeLibrary(c.library, note));
    if (!note.empty()) {
      undo.now();
      std::cout << "[ passed over ] " << c.name << ": " << note << "\n";
      form_->LoadPartTools(false);
      continue;
    }
    boxes_.boxes.clear();
    boxes_.answer = true;
    ASSERT_NO_FATAL_FAILURE(runCommand(c.command, c.posted));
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
    undo.now();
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

// What `TempFile` names when the add-in goes to read an item list: the application
// writes its lists itself, so these come from elsewhere (another program, a user's
// registry edit); this program sends commands 3 and 4 as the application does.
TEST_F(CommandsWithBadInput, ItemListsThatAreNoItemLists) {
  const auto libAssembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  const auto partAssembly = findRow(form_->PartTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(libAssembly && partAssembly);
  const fs::path odd = root_.path() / "odd";
  struct Case {
    const char* name;
    std::function<fs::path(const std::string& list)> make;  // what TempFile names
    std::int32_t result;
    bool stays;  // the file is still there afterwards
  };
  const Case cases[] = {
      {"a list file that is missing", [&](const std::string&) { return odd / "missing.DAT"; }, -1, false},
      {"no list file named", [&](const std::string&) { return fs::path(); }, -1, false},
      {"a damaged list: lines that name no item", [&](const std::string&) {
         std::ofstream(odd / "damaged.DAT", std::ios::binary) << "ASM\r\n{not an id}\r\nTOOLS\r\n\r\n\r\nASM";
         return odd / "damaged.DAT";
       }, -1, true},
      {"a plain text", [&](const std::string&) {
         std::ofstream(odd / "notes.txt", std::ios::binary) << "Werkzeuge bestellen\r\nFräser 12 mm\r\n";
         return odd / "notes.txt";
       }, -1, true},
      {"a list with a NUL byte", [&](const std::string& list) {
         std::ofstream(odd / "nul.DAT", std::ios::binary) << list << std::string(1, '\0') << list;
         return odd / "nul.DAT";
       }, -1, true},
      {"a list over the size limit", [&](const std::string& list) {
         std::ofstream(odd / "huge.DAT", std::ios::binary) << list;
         fs::resize_file(odd / "huge.DAT", proto::kMaxItemListBytes + 1);
         return odd / "huge.DAT";
       }, -1, true},
      {"a directory", [&](const std::string&) { fs::create_directories(odd / "dir.DAT"); return odd / "dir.DAT"; }, -1, true},
      {"a device", [](const std::string&) { return fs::path("/dev/zero"); }, -1, true},
      {"the tool library itself", [&](const std::string&) { return library_; }, -1, true},
  };
  const platform::Hwnd client = mcClient();
  ASSERT_NE(client, 0u);
  for (const bool toPart : {true, false}) {
    const std::string list = std::string("ASM\r\n") + (toPart ? libAssembly->second : partAssembly->second) + "\r\n";
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + (toPart ? " (to the part)" : " (to the library)");
      SCOPED_TRACE(name);
      fs::remove_all(odd);
      fs::create_directories(odd);
      const Snapshot before = snapshot();
      const std::string libraryBytes = apptest::readFileBytes(library_);
      const fs::path file = c.make(list);
      {
        auto key = proto::openSharedKeyForWrite();
        ASSERT_TRUE(key);
        ASSERT_EQ(proto::writeText(*key, proto::value::LibraryFile, library_.string(), proto::Side::Application), pf::RegStatus::Ok);
        ASSERT_EQ(proto::writeText(*key, proto::value::TempFile, file.string(), proto::Side::Application), pf::RegStatus::Ok);
      }
      const std::size_t posted = results_.size();
      const pf::LResult answer = pf::sendMessage(
          client, proto::MSG_ADDIN_COMMAND, proto::toWParam(toPart ? proto::CMD_IMPORT_TO_PART : proto::CMD_EXPORT_TO_LIBRARY), 0);
      EXPECT_EQ(proto::fromLResult(answer), c.result);
      host("pump 50\n");
      ASSERT_NO_FATAL_FAILURE(serveAllPending());
      // The failure is told, so the application says so.
      ASSERT_EQ(results_.size(), posted + 1);
      EXPECT_EQ(results_.back(), c.result);
      if (!file.empty()) {
        EXPECT_EQ(fs::exists(fs::symlink_status(file)), c.stays);
      }
      EXPECT_EQ(apptest::readFileBytes(library_), libraryBytes);
      expectFiles(name, before);
    }
  }
}

// The host's part changes (another part opened, the part closed, a new part started)
// while the grids still show the old part's tools. Every command made from those rows
// (or for that part) is refused with FAIL_PART_CHANGED: nothing reaches the host's part
// now open, nothing of the library changes, and "PartTools.ToolDb" shows the host's
// part as soon as it changed. Once the grids show the host's part again, commands go on.
TEST_F(CommandsWithBadInput, CommandsForAPartNoLongerOpenAreRefused) {
  const fs::path other = root_.path() / "other.mcam";
  ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", other.string(), "--tools", "3", "--seed", "5"}).exitCode, 0);
  const Snapshot open = snapshot();
  const auto libraryRow = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(libraryRow);

  struct Change {
    const char* name;
    std::string commands;
    std::string camFileName;  // published for the host's part after the change
  };
  const Change changes[] = {
      {"another part opened", "open " + other.string() + "\n", other.string()},
      {"the part closed", "close\n", ""},
      {"a new part started", "new\n", ""},
  };
  struct Case {
    const char* name;
    Command command;
    GridSide grid;
    bool unusedPartRow;  // else a used part row (part grid) or a library assembly (library grid)
  };
  const Case cases[] = {
      {"hand over a tool of the old part", Command::Edit, GridSide::Part, false},
      {"hand over a library tool to the old part", Command::Edit, GridSide::Library, false},
      {"remove a tool of the old part", Command::Remove, GridSide::Part, true},
      {"cutting data for a tool of the old part", Command::Update, GridSide::Part, false},
      {"drop tools of the old part on the library", Command::Export, GridSide::Part, false},
      {"drop library tools on the old part", Command::Import, GridSide::Library, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // The grids show the part's tools, loaded from its session.
    const std::size_t published = results_.size();
    host("open " + part_.string() + "\nsession\n");
    ASSERT_TRUE(waitForResults(published + 1)) << host_->output();
    ASSERT_EQ(tableItems(form_->PartTable()), open.part);
    const auto usedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 1; });
    const auto unusedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 2; });
    ASSERT_TRUE(usedPart && unusedPart);

    const std::size_t before = results_.size();
    host(change.commands);
    ASSERT_TRUE(serveUntil([&] { return results_.size() > before; })) << host_->output();
    EXPECT_EQ(results_.back(), proto::RESULT_HIDE_APPLICATION);
    handled_ = results_.size();
    // Published at once: the host's part, not the old one.
    const Items now = hostItems();
    EXPECT_EQ(fileItems(partTools()), std::optional<Items>(now));
    EXPECT_EQ(publishedCamFile(), change.camFileName);

    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      boxes_.boxes.clear();
      boxes_.answer = true;
      const Item row = c.grid == GridSide::Library ? *libraryRow : c.unusedPartRow ? *unusedPart : *usedPart;
      if (c.grid == GridSide::Part) {
        enterPartGrid();
        ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), row));
      } else {
        enterLibraryGrid();
        ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), row));
      }
      ASSERT_NO_FATAL_FAILURE(runCommand(c.command, proto::FAIL_PART_CHANGED));
      // The row a removal was made for stays: nothing was removed.
      EXPECT_EQ(tableItems(form_->PartTable()).count(*unusedPart), 1u);
      EXPECT_EQ(hostItems(), now);
      EXPECT_EQ(fileItems(partTools()), std::optional<Items>(now));
      EXPECT_EQ(fileItems(library_), std::optional<Items>(open.library));
      EXPECT_EQ(integrity(library_), "ok");
      EXPECT_EQ(integrity(partTools()), "ok");
    }
    // The reload the main window makes on FAIL_PART_CHANGED shows the host's part.
    form_->LoadPartTools(false);
    EXPECT_EQ(tableItems(form_->PartTable()), now);
  }

  // The part opened again: its tools are all there, and the grids show them again; a
  // command made from them is carried out.
  const std::size_t reopened = results_.size();
  host("open " + part_.string() + "\nsession\n");
  ASSERT_TRUE(waitForResults(reopened + 2)) << host_->output();  // 333 for the part closed, then 1
  expectFiles("the part opened again", open);
  const auto unusedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 2; });
  ASSERT_TRUE(unusedPart);
  enterPartGrid();
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *unusedPart));
  boxes_.answer = true;
  ASSERT_NO_FATAL_FAILURE(runCommand(Command::Remove, std::nullopt));
  EXPECT_EQ(hostItems().count(*unusedPart), 0u);
}

// Commands given faster than the host takes them: while a drop waits for the host, every
// other command is refused with a message and writes nothing; the drop is carried out
// whole once the host goes on.
TEST_F(CommandsWithBadInput, CommandsWhileTheHostIsBusy) {
  const auto libAssembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  const auto usedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 1; });
  const auto unusedPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 2; });
  ASSERT_TRUE(libAssembly && usedPart && unusedPart);
  const Snapshot before = snapshot();
  const fs::path newLibrary = root_.path() / "libs/new.tooldb";

  ASSERT_EQ(::kill(host_->pid(), SIGSTOP), 0);
  enterLibraryGrid();
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *libAssembly));
  ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Part));
  ASSERT_TRUE(form_->addInChannel().busy());
  const auto keyText = [](proto::ValueName name) {
    auto key = proto::openSharedKeyReadOnly();
    return key ? proto::readText(*key, name).value_or("") : std::string();
  };
  const std::string tGuid = keyText(proto::value::TGuid), tempFile = keyText(proto::value::TempFile);
  const std::string list = apptest::readFileBytes(work_ / "ToPartList.DAT");

  struct Case {
    const char* name;
    std::function<void()> command;
  };
  const Case cases[] = {
      {"edit a part tool", [&] { enterPartGrid(); EXPECT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *usedPart)); form_->EditOrRemoveInHost(false); }},
      {"remove a part tool", [&] { enterPartGrid(); EXPECT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *unusedPart)); form_->EditOrRemoveInHost(true); }},
      {"cutting data", [&] {
         enterPartGrid();
         EXPECT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *usedPart));
         SelectionInfo info;
         EXPECT_FALSE(form_->WriteSelectionToRegistry(info, true));
       }},
      {"drop a part tool on the library", [&] {
         enterPartGrid();
         EXPECT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *usedPart));
         EXPECT_FALSE(form_->commands().DropOnGrid(GridSide::Library));
       }},
      {"a new library", [&] { EXPECT_FALSE(form_->commands().CreateLibrary(qpath(newLibrary))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    boxes_.answer = true;
    c.command();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, "MasterCam ist noch beschäftigt !");
    EXPECT_EQ(keyText(proto::value::TGuid), tGuid);
    EXPECT_EQ(keyText(proto::value::TempFile), tempFile);
    EXPECT_EQ(apptest::readFileBytes(work_ / "ToPartList.DAT"), list);
    EXPECT_FALSE(fs::exists(work_ / "AddToLibrary.DAT"));
    EXPECT_FALSE(fs::exists(newLibrary));
    EXPECT_TRUE(tableItems(form_->PartTable()).count(*unusedPart)) << "no row leaves the grid";
  }

  // The host goes on: the drop is carried out, whole and once.
  ASSERT_EQ(::kill(host_->pid(), SIGCONT), 0);
  ASSERT_TRUE(waitForResults(2)) << host_->output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED);
  const Items added = [&] {
    Items now = hostItems(), diff;
    for (const auto& item : now)
      if (!before.part.count(item)) diff.insert(item);
    return diff;
  }();
  ASSERT_EQ(added.size(), 1u) << describe(added);
  Snapshot expected = before;
  expected.part.insert(*added.begin());
  expected.partTools.insert(*added.begin());
  expectFiles("the drop carried out", expected);
}

}  // namespace
}  // namespace tarvik::app
