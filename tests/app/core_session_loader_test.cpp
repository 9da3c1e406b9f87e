// Opening the library and loading the part session's tools (OpenToolLibrary,
// LoadPartTools, the part codes): which library is opened, how the session values mark
// the part's rows, what survives a failed load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/data/load_failure_text.h"
#include "core/data/session_loader.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using Status = LoadResult::Status;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

class SessionLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{qpath(root_.path() / "app")});
    // The host's shared folder and the work folder of this root.
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    fs::create_directories(root_.path() / "work");
    loader_ = std::make_unique<SessionLoader>(globals_, *dm_, [this](const QString& l) { log_.push_back(l); });
  }

  fs::path defaultLibrary() const { return root_.path() / "shared/mill/Tools/mill_mm.tooldb"; }
  fs::path partTools() const { return root_.path() / "work/PartTools.ToolDb"; }

  static void writeKeyText(protocol::ValueName value, const std::string& text) {
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writeText(*key, value, text, protocol::Side::Application), platform::RegStatus::Ok);
  }
  static void publish(const protocol::PartRecord& record) {
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writePartRecord(*key, record), platform::RegStatus::Ok);
  }
  // A session of `file`'s part with two groups and the given used lists.
  static protocol::PartRecord session(const std::string& camFile, const std::string& usedGuids = ";",
                                      const std::string& usedGrps = ";") {
    protocol::PartRecord r;
    r.camFileName = camFile;
    r.groups = std::vector<protocol::MachineGroupEntry>{{1, "Machine Group-1"}, {3, "Machine Group-3"}};
    r.usedTools = ";";
    r.usedGuids = usedGuids;
    r.usedGrps = usedGrps;
    return r;
  }
  int logged(const QString& start) const {
    int n = 0;
    for (const QString& l : log_) n += l.startsWith(start) ? 1 : 0;
    return n;
  }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  std::unique_ptr<SessionLoader> loader_;
  QStringList log_;
};

TEST_F(SessionLoading, TheLibraryIsTheStoredOneWhenItExistsElseTheHostsDefault) {
  const fs::path stored = root_.path() / "libs/own.tooldb";
  fs::create_directories(stored.parent_path());
  fs::create_directories(defaultLibrary().parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(stored, 3));            // 4 rows
  ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 6));  // 7 rows
  struct Case {
    const char* name;
    std::optional<std::string> libraryFile;  // the shared key's LibraryFile
    fs::path expected;
    int rows;
  } cases[] = {
      {"stored file exists", stored.string(), stored, 4},
      {"stored file is gone", (root_.path() / "libs/deleted.tooldb").string(), defaultLibrary(), 7},
      {"stored value empty", std::string(), defaultLibrary(), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.libraryFile) writeKeyText(protocol::value::LibraryFile, *c.libraryFile);
    log_.clear();
    const SessionLoadResult r = loader_->OpenToolLibrary(false);
    ASSERT_TRUE(r.library);
    EXPECT_EQ(r.library->status, Status::Loaded) << r.library->error.toStdString();
    EXPECT_EQ(r.library->file, qpath(c.expected));
    EXPECT_EQ(r.library->rows, c.rows);
    EXPECT_FALSE(r.part);
    EXPECT_EQ(loader_->DbTable().rowCount(), c.rows);
    EXPECT_EQ(loader_->LibraryFile(), qpath(c.expected));
    EXPECT_EQ(globals_.ToolsPanel.text(), qpath(c.expected));
    EXPECT_EQ(globals_.StatusPanel.text(), QString::number(c.rows) + " Werkzeuge");
    ASSERT_EQ(log_.size(), 1);
    EXPECT_EQ(log_[0], QString("TarvikApp: library loaded: %1 rows from %2").arg(c.rows).arg(qpath(c.expected)));
  }
}

TEST_F(SessionLoading, AFailedLibraryKeepsThePreviousOneAndDoesNotStopThePartTools) {
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 6));
  publish(session("/parts/A.mcam"));

  // No library at all: nothing is open, the part's tools load all the same.
  SessionLoadResult r = loader_->OpenToolLibrary(true);
  ASSERT_TRUE(r.library && r.part);
  EXPECT_EQ(r.library->status, Status::Failed);
  EXPECT_NE(r.library->error.indexOf("mill_mm.tooldb"), -1) << r.library->error.toStdString();
  EXPECT_FALSE(fs::exists(defaultLibrary()));  // never created
  EXPECT_FALSE(loader_->libraryOpen());
  EXPECT_TRUE(loader_->LibraryFile().isEmpty());
  EXPECT_EQ(globals_.StatusPanel.text(), "Bibliothek nicht geladen: Die Datei gibt es nicht.");
  EXPECT_EQ(globals_.StatusPanel.hint(), globals_.StatusPanel.text() + "\n" + qpath(defaultLibrary()));
  EXPECT_EQ(r.part->status, Status::Loaded);
  EXPECT_EQ(loader_->PartTable().rowCount(), 7);
  EXPECT_EQ(logged("TarvikApp: library not loaded: "), 1);
  EXPECT_EQ(logged("TarvikApp: part tools loaded: 7 rows from " + qpath(partTools())), 1);

  // A library that loaded stays when the next one is no library.
  fs::create_directories(defaultLibrary().parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 3));
  r = loader_->OpenToolLibrary(false);
  ASSERT_EQ(r.library->status, Status::Loaded);
  const fs::path broken = root_.path() / "broken.tooldb";
  apptest::SqliteFile(broken, true).exec("CREATE TABLE Other(x)");
  writeKeyText(protocol::value::LibraryFile, broken.string());
  r = loader_->OpenToolLibrary(false);
  EXPECT_EQ(r.library->status, Status::Failed);
  EXPECT_EQ(loader_->LibraryFile(), qpath(defaultLibrary()));
  EXPECT_EQ(globals_.ToolsPanel.text(), qpath(defaultLibrary()));
  EXPECT_EQ(loader_->DbTable().rowCount(), 4);
}

// Why a library did not load is told in German (SQLite's English stays in the log); the
// status bar shows the short form, its hint the whole text with the file.
TEST_F(SessionLoading, AFailedFirstLibrarySaysWhyInGermanWithTheFileInTheHint) {
  const fs::path text = root_.path() / "notes.tooldb";
  std::ofstream(text) << std::string(2048, 'x');
  const fs::path other = root_.path() / "other.tooldb";
  apptest::SqliteFile(other, true).exec("CREATE TABLE Other(x)");
  struct Case {
    fs::path file;
    const char* status;
    const char* logged;  // SQLite's words, in the log only
  } cases[] = {
      {text, "Bibliothek nicht geladen: Die Datei ist keine Datenbank.", "file is not a database"},
      {other, "Bibliothek nicht geladen: Die Datei ist keine Werkzeugbibliothek.", "no such table"},
      {root_.path() / "gone.tooldb", "Bibliothek nicht geladen: Die Datei gibt es nicht.", "unable to open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    SessionLoader loader(globals_, *dm_, [this](const QString& l) { log_.push_back(l); });
    log_.clear();
    const SessionLoadResult r = loader.OpenToolLibrary(qpath(c.file), false);
    ASSERT_TRUE(r.library);
    ASSERT_EQ(r.library->status, Status::Failed);
    EXPECT_EQ(globals_.StatusPanel.text(), c.status);
    EXPECT_EQ(globals_.StatusPanel.hint(), QString(c.status) + "\n" + qpath(c.file));
    ASSERT_EQ(log_.size(), 1);
    EXPECT_TRUE(log_[0].contains(c.logged)) << log_[0].toStdString();
  }
}

// The causes SQLite gives in English, each by its result code's own text; the text
// table's translation wins over the German default.
TEST(LoadFailureTexts, SqlitesCausesBecomeTheTextTablesTexts) {
  test::TempRoot root;
  const QString file = qpath(root.path() / "lib.tooldb");
  std::ofstream(root.path() / "lib.tooldb") << "x";
  const struct {
    const char* error;
    const char* cause;
  } cases[] = {
      {"/x/lib.tooldb: disk I/O error", "Lese-/Schreibfehler auf dem Datenträger."},
      {"/x/lib.tooldb: database disk image is malformed (index 3 does not match its table)",
       "Die Datei ist beschädigt."},
      {"/x/lib.tooldb: database is locked", "Die Datei ist gesperrt."},
      {"/x/lib.tooldb: unable to open database file Error opening database", "Die Datei kann nicht geöffnet werden."},
      {"/x/lib.tooldb: attempt to write a readonly database", "Die Datei ist schreibgeschützt."},
      {"/x/lib.tooldb: database or disk is full", "Der Datenträger ist voll."},
      {"/x/lib.tooldb: TlAssemblyItem has no ninth column", "Die Datei ist keine Werkzeugbibliothek."},
      {"/x/lib.tooldb: something new", "Die Datei kann nicht gelesen werden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(loadCauseText(c.error, file, {}), QString::fromUtf8(c.cause));
  }
  const TextLookup swedish = [](const QString& section, const QString& key, const QString& german) {
    return section == "LoadError" && key == "DiskError" ? QString("Diskfel") : german;
  };
  LoadResult r;
  r.file = file;
  r.error = "disk I/O error";
  const LoadFailureText t = loadFailureText(LoadKind::Part, r, swedish);
  EXPECT_EQ(t.brief, "Teil nicht geladen: Diskfel");
  EXPECT_EQ(t.whole, t.brief + "\n" + file);
  EXPECT_EQ(firstLine(t.whole), t.brief);
}

TEST_F(SessionLoading, ThePartSessionMarksTheRowsAndNamesTheGroups) {
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 6));
  // The assembly ids of the file, in its order (one tool has none, one is in two).
  ToolLibrary scratch;
  ToolQuery q;
  ToolTable all;
  scratch.load(qpath(partTools()), {}, {}, q, &all);
  scratch.close();
  std::vector<QString> asmIds;
  for (int i = 0; i < all.rowCount(); ++i)
    if (!all.row(i).text(ToolField::AsmID).isEmpty()) asmIds.push_back(all.row(i).text(ToolField::AsmID));
  ASSERT_GE(asmIds.size(), 5u);

  // Used: assemblies 0 and 3; groups: 2 in group 3, 3 in group 2 (the last entry, whose
  // number ends only with the appended "{}"), 4 in group 1 (listed, but 1 anyway).
  const std::string used = ";" + asmIds[0].toStdString() + asmIds[3].toStdString();
  const std::string grps = ";" + asmIds[4].toStdString() + "=1" + asmIds[2].toStdString() + "=3" +
                           asmIds[3].toStdString() + "=2";
  publish(session("/Parts/Bracket.MCAM", used, grps));

  const PartLoadResult r = loader_->LoadPartTools(false);
  ASSERT_EQ(r.status, Status::Loaded) << r.error.toStdString();
  EXPECT_EQ(r.rows, all.rowCount());
  EXPECT_TRUE(r.camFileChanged);
  EXPECT_EQ(globals_.CurrentCamFile, "/parts/bracket.mcam");
  const std::vector<TGroupRecord> groups{{"Machine Group-1", 1}, {"Machine Group-3", 3}};
  EXPECT_EQ(loader_->Groups(), groups);
  EXPECT_EQ(loader_->GroupCount(), 2);

  const std::map<QString, std::pair<int, int>> expected{  // AsmID -> IsUsed, MachineGroup
      {asmIds[0], {1, 1}}, {asmIds[1], {2, 1}}, {asmIds[2], {2, 3}},
      {asmIds[3], {1, 2}}, {asmIds[4], {2, 1}}, {QString(), {2, 1}}};
  const ToolTable& t = loader_->PartTable();
  ASSERT_EQ(t.rowCount(), all.rowCount());
  for (int i = 0; i < t.rowCount(); ++i) {
    SCOPED_TRACE(i);
    const QString asmId = t.row(i).text(ToolField::AsmID);
    const auto it = expected.find(asmId);
    const std::pair<int, int> want = it != expected.end() ? it->second : std::pair<int, int>{2, 1};
    EXPECT_EQ(t.row(i).toInt(ToolField::IsUsed), want.first) << asmId.toStdString();
    EXPECT_EQ(t.row(i).toInt(ToolField::MachineGroup), want.second) << asmId.toStdString();
  }

  // The same part again: the file name did not change.
  EXPECT_FALSE(loader_->LoadPartTools(false).camFileChanged);
}

TEST_F(SessionLoading, WithoutASessionOrPartFileThePartTableKeepsItsRows) {
  // Nothing published yet (no GrpCount): nothing is read.
  writeKeyText(protocol::value::CamFileName, "/parts/x.mcam");
  PartLoadResult r = loader_->LoadPartTools(false);
  EXPECT_EQ(r.status, Status::NoSession);
  EXPECT_FALSE(loader_->PartTable().isOpen());
  EXPECT_TRUE(globals_.CurrentCamFile.isEmpty());
  EXPECT_EQ(logged("TarvikApp: part tools not loaded: no part session published"), 1);

  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 3));
  publish(session("/parts/a.mcam"));
  ASSERT_EQ(loader_->LoadPartTools(false).status, Status::Loaded);
  ASSERT_EQ(loader_->PartTable().rowCount(), 4);

  // The part-tools file is gone (a failed save of the add-in): reported, rows kept, and
  // never created as an empty file.
  fs::remove(partTools());
  publish(session("/parts/b.mcam"));
  r = loader_->LoadPartTools(false);
  EXPECT_EQ(r.status, Status::Failed);
  EXPECT_NE(r.error.indexOf("PartTools.ToolDb"), -1) << r.error.toStdString();
  EXPECT_FALSE(fs::exists(partTools()));
  EXPECT_EQ(loader_->PartTable().rowCount(), 4);
  EXPECT_EQ(logged("TarvikApp: part tools not loaded: "), 2);

  // A symbolic link in its place (to a library of 9 tools) is not the part's tools: the
  // add-in never writes through it, so it is not read as the part either.
  const fs::path library = root_.path() / "other.tooldb";
  ASSERT_TRUE(apptest::writeSampleLibrary(library, 9));
  fs::create_symlink(library, partTools());
  r = loader_->LoadPartTools(false);
  EXPECT_EQ(r.status, Status::Failed);
  EXPECT_NE(r.error.indexOf("symbolic link"), -1) << r.error.toStdString();
  EXPECT_EQ(loader_->PartTable().rowCount(), 4);
  EXPECT_EQ(logged("TarvikApp: part tools not loaded: "), 3);
}

TEST_F(SessionLoading, AReloadKeepsTheCurrentToolOrSelectsTheNewOne) {
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 6));
  publish(session("/parts/a.mcam"));
  ASSERT_EQ(loader_->LoadPartTools(false).status, Status::Loaded);
  ToolTable& t = loader_->PartTable();
  ASSERT_EQ(t.current(), 0);
  const QString fourth = t.row(4).text(ToolField::TlTool_ID);
  const QString second = t.row(2).text(ToolField::TlTool_ID);

  struct Case {
    const char* name;
    int currentBefore;
    bool selectNew;
    std::optional<QString> newToolGuid;
    int expected;
  } cases[] = {
      {"current tool kept", 4, false, std::nullopt, 4},
      {"new tool selected", 4, true, second, 2},
      {"new tool not in the part", 4, true, QString("{00000000-0000-0000-0000-00000000000A}"), 0},
      {"no new tool named", 4, true, QString(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.setCurrent(c.currentBefore));
    if (c.newToolGuid) writeKeyText(protocol::value::NewToolGuid, c.newToolGuid->toStdString());
    ASSERT_EQ(loader_->LoadPartTools(c.selectNew).status, Status::Loaded);
    EXPECT_EQ(t.current(), c.expected);
  }
  EXPECT_EQ(t.row(4).text(ToolField::TlTool_ID), fourth);
}

// Loads that fail midway (a damaged page) leave the grids, the library, the status bar
// and the part's groups as they were; a reload that works shows the new tool count.
TEST_F(SessionLoading, LoadsAreAllOrNothingAndAReloadCountsTheTools) {
  fs::create_directories(defaultLibrary().parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 3));  // 4 rows
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 6));       // 7 rows
  const fs::path damaged = root_.path() / "damaged.tooldb";
  ASSERT_TRUE(apptest::writeDamagedLibrary(damaged, 400));
  publish(session("/parts/a.mcam"));
  ASSERT_EQ(loader_->OpenToolLibrary(true).library->status, Status::Loaded);
  ToolTable& lib = loader_->DbTable();
  ToolTable& part = loader_->PartTable();
  ASSERT_EQ(lib.rowCount(), 4);
  lib.setCurrent(2);
  const QString currentTool = lib.row(2).text(ToolField::TlTool_ID);

  // A tool more or less in the library (an export to it, a removal): the reload counts it.
  apptest::SqliteFile(defaultLibrary()).exec("DELETE FROM TlToolMill WHERE rowid = (SELECT min(rowid) FROM TlToolMill)");
  EXPECT_EQ(loader_->ReloadLibrary().status, Status::Loaded);
  EXPECT_EQ(lib.rowCount(), 3);
  EXPECT_EQ(globals_.StatusPanel.text(), "3 Werkzeuge");
  EXPECT_EQ(lib.row(lib.current()).text(ToolField::TlTool_ID), currentTool);

  const auto keptAsItWas = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(lib.rowCount(), 3);
    EXPECT_EQ(loader_->LibraryFile(), qpath(defaultLibrary()));
    EXPECT_EQ(globals_.ToolsPanel.text(), qpath(defaultLibrary()));
    EXPECT_EQ(globals_.StatusPanel.text(), "3 Werkzeuge");
    EXPECT_EQ(part.rowCount(), 7);
    EXPECT_EQ(loader_->GroupCount(), 2);
    EXPECT_EQ(globals_.CurrentCamFile, "/parts/a.mcam");
  };
  // Opening the damaged library.
  const SessionLoadResult opened = loader_->OpenToolLibrary(qpath(damaged), false);
  EXPECT_EQ(opened.library->status, Status::Failed);
  EXPECT_NE(opened.library->error.indexOf("damaged.tooldb"), -1) << opened.library->error.toStdString();
  keptAsItWas("open");
  EXPECT_EQ(apptest::SqliteFile(damaged).scalar("PRAGMA journal_mode"), "delete");  // not switched

  // A damaged part-tools file of another part with other groups.
  fs::copy_file(damaged, partTools(), fs::copy_options::overwrite_existing);
  fs::remove(root_.path() / "work/PartTools.ToolDb-wal");
  fs::remove(root_.path() / "work/PartTools.ToolDb-shm");
  protocol::PartRecord other = session("/parts/B.mcam");
  other.groups->push_back({5, "Machine Group-5"});
  publish(other);
  const PartLoadResult partResult = loader_->LoadPartTools(false);
  EXPECT_EQ(partResult.status, Status::Failed);
  EXPECT_FALSE(partResult.camFileChanged);
  keptAsItWas("part tools");

  // The library itself damaged: reload and refresh fail, nothing changes.
  dm_->CloseToolLibrary();
  fs::copy_file(damaged, defaultLibrary(), fs::copy_options::overwrite_existing);
  fs::remove(defaultLibrary().string() + "-wal");
  fs::remove(defaultLibrary().string() + "-shm");
  const ToolRow before = lib.row(lib.current());
  EXPECT_EQ(loader_->ReloadLibrary().status, Status::Failed);
  keptAsItWas("reload");
  EXPECT_EQ(loader_->RefreshLibraryTool().status, Status::Failed);
  keptAsItWas("refresh");
  EXPECT_TRUE(lib.row(lib.current()) == before);
}

// A tool that is the main tool of two assemblies has a row for each; re-reading the second
// row takes the second assembly's values, not the first's.
TEST_F(SessionLoading, ARefreshFindsTheRowByToolAndAssembly) {
  fs::create_directories(defaultLibrary().parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 6));
  ASSERT_EQ(loader_->OpenToolLibrary(false).library->status, Status::Loaded);
  ToolTable& lib = loader_->DbTable();
  int first = -1, second = -1;
  for (int i = 0; i < lib.rowCount() && second < 0; ++i)
    for (int j = i + 1; j < lib.rowCount() && second < 0; ++j)
      if (lib.row(i).text(ToolField::TlTool_ID) == lib.row(j).text(ToolField::TlTool_ID) &&
          lib.row(i).text(ToolField::AsmID) != lib.row(j).text(ToolField::AsmID)) {
        first = i;
        second = j;
      }
  ASSERT_GE(second, 0) << "the sample library has no tool in two assemblies";
  const ToolRow firstBefore = lib.row(first);
  const ToolRow secondBefore = lib.row(second);
  // Both assemblies get new names; the tool a new article number.
  apptest::SqliteFile(defaultLibrary()).exec(
      "UPDATE TlAssembly SET Name = 'Renamed ' || Name; UPDATE TlToolMill SET MfgToolCode = 'NEW-1'");

  for (const int row : {second, first}) {
    SCOPED_TRACE(row);
    lib.setCurrent(row);
    ASSERT_EQ(loader_->RefreshLibraryTool().status, Status::Loaded);
  }
  for (const auto& [row, before] : {std::pair{first, firstBefore}, std::pair{second, secondBefore}}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(lib.row(row).text(ToolField::AsmID), before.text(ToolField::AsmID));
    EXPECT_EQ(lib.row(row).text(ToolField::AsmName), "Renamed " + before.text(ToolField::AsmName));
    EXPECT_EQ(lib.row(row).text(ToolField::MfgToolCode), "NEW-1");
    EXPECT_EQ(lib.row(row)[ToolField::ToolProj], before[ToolField::ToolProj]);
  }
}

TEST_F(SessionLoading, APartCodeOpensTheLibraryOnlyWhenNoneIsOpen) {
  fs::create_directories(defaultLibrary().parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 3));
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 6));
  publish(session("/parts/a.mcam"));

  SessionLoadResult r = loader_->PartChanged();
  ASSERT_TRUE(r.library && r.part);
  EXPECT_EQ(r.library->status, Status::Loaded);
  EXPECT_EQ(r.part->status, Status::Loaded);

  // The hide code closes the connection; the tables stay open with their rows, so the
  // next part code reloads the part only.
  dm_->CloseToolLibrary();
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 2));
  r = loader_->PartChanged();
  EXPECT_FALSE(r.library);
  ASSERT_TRUE(r.part);
  EXPECT_EQ(r.part->rows, 2);
  EXPECT_EQ(loader_->DbTable().rowCount(), 4);
  EXPECT_EQ(logged("TarvikApp: library loaded: "), 1);
  EXPECT_EQ(logged("TarvikApp: part tools loaded: "), 2);

  EXPECT_EQ(describeLoad("Part", *r.part), "Part: 2 tools (" + qpath(partTools()) + ")");
}

TEST(SessionTexts, WhatTheWindowSaysOfALoad) {
  LoadResult loaded{Status::Loaded, "/lib/a.tooldb", 7, {}};
  LoadResult failed{Status::Failed, "/lib/a.tooldb", 0, "no such file"};
  LoadResult none{Status::NoSession, {}, 0, {}};
  EXPECT_EQ(describeLoad("Library", loaded), "Library: 7 tools (/lib/a.tooldb)");
  EXPECT_EQ(describeLoad("Library", failed), "Library not loaded: no such file");
  EXPECT_EQ(describeLoad("Part", none), "Part: no part session published");
  EXPECT_EQ(SessionLoader::defaultLibraryFile("/shared/"), "/shared/mill/Tools/mill_mm.tooldb");
  EXPECT_EQ(SessionLoader::partToolsFile("/work/"), "/work/PartTools.ToolDb");
}

}  // namespace
}  // namespace tarvik::app
