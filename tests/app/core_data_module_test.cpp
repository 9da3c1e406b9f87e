// The data module: settings from the registry, the folders, the own database CAMTABLE and
// the grid texts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "app_test_support.h"
#include "core/data/app_constants.h"
#include "core/data/app_globals.h"
#include "core/data/cam_database.h"
#include "core/data/data_module.h"
#include "core/data/settings_loader.h"
#include "core/texts/text_table.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::OpenMode;
using platform::RegKey;

// Creates the key when it is absent, so each case's setup can write values straight away without
// first building the key path; the opened key is moved out of the result of RegKey::open.
RegKey openKey(Hive hive, const std::string& path) {
  auto key = RegKey::open(hive, path, OpenMode::CreateOrOpen);
  EXPECT_TRUE(key);
  return std::move(*key);
}

// Every test gets a fresh temporary root with an "app" folder below it; globals_ and boxes_ are
// handed by reference to each module create() builds, so tests read back what the module wrote
// into them and which message boxes it raised.
class DataModule : public ::testing::Test {
 protected:
  // The Qt application is ensured before any module is built, and the app folder is created so the
  // module is given a folder that exists.
  void SetUp() override {
    apptest::ensureQtApp();
    appDir_ = root_.path() / "app";
    fs::create_directories(appDir_);
  }
  // Each call builds a new module on the same globals_ and box recorder, so a later call in one
  // test sees what an earlier one left in globals_.
  std::unique_ptr<TMCDataModule> create() {
    return std::make_unique<TMCDataModule>(
        globals_, boxes_, DataModuleOptions{QString::fromStdString(appDir_.string())});
  }
  // Folders are compared in the form the module keeps them, with a trailing slash.
  QString appDirText() const { return QString::fromStdString(appDir_.string()) + "/"; }

  test::TempRoot root_;
  fs::path appDir_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
};

// The machine key that the host installation's values are read from; version subkeys hang below
// it.
const std::string kHostKey = "SOFTWARE\\CNC Software, Inc.";

// Each case wipes both hives, writes only its own keys and loads the settings into fresh globals,
// so no case sees another's registry values.
TEST_F(DataModule, HostInstallationKeysGiveLanguageAndSharedFolder) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    QString language;
    QString sharedDir;  // "<app>" for the executable's folder
    // How many error boxes LoadSettings must raise for the case; only the two wrong-type cases
    // expect one.
    int errorBoxes;
  } cases[] = {
      {"no host key", [] {}, "de-DE", "<app>", 0},
      {"install language 1033", [] {
         // With the host key present but no version subkey, the shared folder comes out empty
         // rather than the app folder, while install language 1033 gives en-GB.
         auto k = openKey(Hive::LocalMachine, kHostKey);
         k.setDword("LicensingInstallLanguage", 1033);
       }, "en-GB", "", 0},
      {"install language 2067, default version key", [] {
         auto k = openKey(Hive::LocalMachine, kHostKey);
         k.setDword("LicensingInstallLanguage", 2067);
         // Without LastInstalledVersion the default version subkey is read, and its shared folder
         // gains a trailing slash.
         openKey(Hive::LocalMachine, kHostKey + "\\Mastercam 2018").setText("SharedDir", "/srv/mc", true);
       }, "nl-NL", "/srv/mc/", 0},
      {"1060 and a named version", [] {
         auto k = openKey(Hive::LocalMachine, kHostKey);
         k.setDword("LicensingInstallLanguage", 1060);
         // A named last version redirects the lookup to that subkey, so the default subkey's
         // "/old" is never taken.
         k.setText("LastInstalledVersion", "Mc 2024", true);
         openKey(Hive::LocalMachine, kHostKey + "\\Mc 2024").setText("SharedDir", "/srv/mc24/", true);
         openKey(Hive::LocalMachine, kHostKey + "\\Mastercam 2018").setText("SharedDir", "/old", true);
       }, "sl-SI", "/srv/mc24/", 0},
      {"1041 is not in the map", [] {
         // A code absent from the language map leaves the default de-DE; because the host key
         // exists, the shared folder is empty and not the app folder.
         openKey(Hive::LocalMachine, kHostKey).setDword("LicensingInstallLanguage", 1041);
       }, "de-DE", "", 0},
      {"short shared folder stays", [] {
         // AddTrailingBackslash leaves "D:" unchanged (see the helper test below), so the folder
         // stays exactly as written.
         openKey(Hive::LocalMachine, kHostKey + "\\Mastercam 2018").setText("SharedDir", "D:", true);
       }, "de-DE", "D:", 0},
      {"install language of the wrong type", [] {
         // A text where a DWORD is expected raises the one error box, and the valid shared folder
         // written below is not taken: the folder stays empty and the language stays de-DE.
         openKey(Hive::LocalMachine, kHostKey).setText("LicensingInstallLanguage", "1033", true);
         openKey(Hive::LocalMachine, kHostKey + "\\Mastercam 2018").setText("SharedDir", "/srv/mc", true);
       }, "de-DE", "", 1},
      {"shared folder of the wrong type keeps the language read before", [] {
         openKey(Hive::LocalMachine, kHostKey).setDword("LicensingInstallLanguage", 1036);
         // Here the language is read first and kept; the wrong type only costs the shared folder,
         // which stays empty.
         openKey(Hive::LocalMachine, kHostKey + "\\Mastercam 2018").setDword("SharedDir", 5);
       }, "fr-FR", "", 1},
      {"user language overrides", [] {
         openKey(Hive::LocalMachine, kHostKey).setDword("LicensingInstallLanguage", 1036);
         // A language under the user's own program key wins over the host's install language.
         openKey(Hive::CurrentUser, "Software\\TarvikGroup\\Orbendat").setText("Language", "it-IT", true);
       }, "it-IT", "", 0},
      {"empty user language stays empty", [] {
         // An empty user language is kept empty instead of being replaced by de-DE; with no host
         // key the shared folder falls back to the app folder.
         openKey(Hive::CurrentUser, "Software\\TarvikGroup\\Orbendat").setText("Language", "", false);
       }, "", "<app>", 0},
      {"a language that could leave its folder is ignored", [] {
         // A code that isAcceptableLanguageCode refuses is dropped and the default de-DE applies.
         openKey(Hive::CurrentUser, "Software\\TarvikGroup\\Orbendat").setText("Language", "../../x", true);
       }, "de-DE", "<app>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the top keys of both hives resets the registry before every case.
    RegKey::deleteKey(Hive::LocalMachine, "SOFTWARE");
    RegKey::deleteKey(Hive::CurrentUser, "Software");
    c.setup();
    AppGlobals g;
    apptest::RecordingMessageBoxes boxes;
    LoadSettings(g, boxes, QString::fromStdString(appDir_.string()));
    EXPECT_EQ(g.LanguageCode, c.language);
    // "<app>" is replaced by the app folder including its trailing slash.
    EXPECT_EQ(g.McSharedDir, QString(c.sharedDir).replace("<app>", appDirText()));
    EXPECT_EQ(g.AppDir, appDirText());
    // The user data folder comes from the documents folder in every case, whatever the registry
    // holds.
    EXPECT_EQ(g.UserDataDir,
              QString::fromStdString(platform::userDocumentsDir().string()) + "/Tarvik Group Orbendat/");
    // ASSERT rather than EXPECT, so an unexpected count stops the case before boxes[0] is read.
    ASSERT_EQ(static_cast<int>(boxes.boxes.size()), c.errorBoxes);
    if (c.errorBoxes) {
      EXPECT_EQ(boxes.boxes[0].kind, "error");
      EXPECT_EQ(boxes.boxes[0].text, "Problem: MasterCam Registry not readable");
      EXPECT_EQ(boxes.boxes[0].caption, "No Rights ?");
    }
  }
}

TEST(DataModuleHelpers, TrailingSlashAndLanguageCodes) {
  struct Case {
    QString in, out;
    bool added;
  } cases[] = {{"/srv/shared", "/srv/shared/", true}, {"/srv/", "/srv/", false},
               {"D:", "D:", false}, {"", "", false}, {"abc", "abc/", true}};
  for (const Case& c : cases) {
    QString p = c.in;
    // The return value tells whether a slash was appended: a non-empty path without one gains "/",
    // while the empty path, a path that already ends in "/" and "D:" are left as they are.
    EXPECT_EQ(AddTrailingBackslash(p), c.added) << c.in.toStdString();
    EXPECT_EQ(p, c.out);
  }
  // As the cases show, ASCII letters, digits and hyphens pass, and so does the empty code; each
  // refused code holds a dot, space, slash, underscore or non-ASCII letter.
  for (const char* ok : {"de-DE", "", "zh-CN", "x1"}) EXPECT_TRUE(isAcceptableLanguageCode(ok)) << ok;
  for (const char* bad : {"../de", "de DE", "de/DE", "de_DE", "dé"}) EXPECT_FALSE(isAcceptableLanguageCode(bad)) << bad;
}

// One construction sets the common data folder, makes the program-data folder, opens the database
// and builds the text table, all without a message box.
TEST_F(DataModule, CreationSetsTheFoldersAndCreatesTheOwnDatabase) {
  auto dm = create();
  const QString common =
      QString::fromStdString(platform::publicDocumentsDir().string()) + "/Tarvik Group Orbendat/";
  EXPECT_EQ(globals_.CommonDataDir, common);
  EXPECT_TRUE(fs::is_directory(platform::programDataDir() / "Tarvik Group Orbendat"));
  EXPECT_TRUE(dm->DbConnect().isOpen());
  ASSERT_TRUE(globals_.PrgText);
  // The text table's folder is compared with the trailing slash chopped, so it need only begin
  // with the common folder.
  EXPECT_EQ(globals_.PrgText->CommonDataDir().startsWith(common.chopped(1)), true);
  EXPECT_TRUE(boxes_.boxes.empty());
  // No localization file lies in the app folder, so the localizer stays off.
  EXPECT_FALSE(dm->localizer().active());

  apptest::SqliteFile db(fs::path(common.toStdString()) / "TG_DataBase.Db");
  // sqlite_master keeps a table's creation text as it was given, so this pins the table to exactly
  // the statement camTableCreateStatement returns.
  EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'CAMTABLE'"),
            camTableCreateStatement().toStdString());
  const auto columns = db.rows("PRAGMA table_info(CAMTABLE)");
  const char* names[] = {"Status", "VendorArtNo", "CamToolId", "CamFile", "GroupNo", "UserName",
                         "IntVal1", "IntVal2", "Value1", "Value2", "ActionTime", "TS_JSON"};
  // Twelve columns, checked by name and position against the list above.
  ASSERT_EQ(columns.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(columns[static_cast<std::size_t>(i)][1], names[i]);
  EXPECT_EQ(camTableCreateStatement().count('\t'), 3);
}

// An existing database file is opened and extended, not replaced: the other table keeps its row
// and CAMTABLE is added exactly once.
TEST_F(DataModule, AnExistingDatabaseWithoutTheTableGetsItAndKeepsItsOtherContent) {
  const fs::path folder = platform::publicDocumentsDir() / "Tarvik Group Orbendat";
  fs::create_directories(folder);
  {
    apptest::SqliteFile db(folder / "TG_DataBase.Db", true);
    db.exec("CREATE TABLE Other (x INTEGER); INSERT INTO Other VALUES (42);");
  }
  auto dm = create();
  apptest::SqliteFile db(folder / "TG_DataBase.Db");
  EXPECT_EQ(db.scalar("SELECT x FROM Other"), "42");
  EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'CAMTABLE'"), "1");
}

// A database that cannot be opened properly is closed again and reported once, in the
// program's words; the start goes on and the material functions fail cleanly.
TEST_F(DataModule, ADatabaseThatCannotBeOpenedIsClosedAndReportedInTheProgramsWords) {
  // Each case's setup spoils the data folder, and its cleanup restores it so that the next case
  // and later tests start from an ordinary folder.
  const fs::path folder = platform::publicDocumentsDir() / "Tarvik Group Orbendat";
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::function<void()> cleanup;
  } cases[] = {
      // A file where the data folder should be: neither the folder nor the database can be made.
      {"folder is a file", [&] { std::ofstream(folder) << "x"; }, [&] { fs::remove(folder); }},
      // The connection opens, the first statement fails.
      {"not a database", [&] {
         fs::create_directories(folder);
         // 4096 bytes of 'x' give a file with no SQLite header.
         std::ofstream(folder / "TG_DataBase.Db") << std::string(4096, 'x');
       }, [&] { fs::remove_all(folder); }},
      // A database in a folder the user cannot write (the journal cannot be switched).
      {"read-only folder", [&] {
         fs::create_directories(folder);
         { apptest::SqliteFile db(folder / "TG_DataBase.Db", true); db.exec("CREATE TABLE Other (x);"); }
         // Owner read and execute only: the existing file can be read, but nothing can be created
         // in the folder.
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
       }, [&] {
         // Write permission is given back first, since remove_all could not delete the file inside
         // a read-only folder.
         fs::permissions(folder, fs::perms::owner_all);
         fs::remove_all(folder);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root ignores the permission bits, so this case could not fail to open and is skipped.
    if (std::string(c.name) == "read-only folder" && ::geteuid() == 0) continue;  // root writes anyway
    c.setup();
    boxes_.boxes.clear();
    // The text table is dropped so the check below concerns the one this create() builds.
    globals_.PrgText.reset();
    auto dm = create();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, "Problem mit der Datenbank !");
    // The message is the German sentence, then a line break, then the database's full path, as the
    // check on the ending requires.
    EXPECT_TRUE(boxes_.boxes[0].text.startsWith(
        "Die Datenbank konnte nicht geöffnet werden: Werkstoffe und Auftragsdaten werden nicht gespeichert !\n"))
        << boxes_.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes_.boxes[0].text.endsWith("/Tarvik Group Orbendat/TG_DataBase.Db"));
    // The texts are the text table's own (stored for the translator).
    QString stored;
    ASSERT_TRUE(globals_.PrgText);
    EXPECT_TRUE(globals_.PrgText->GetText("GenericText", "DbOpenFail2", stored));
    EXPECT_FALSE(dm->DbConnect().isOpen());
    globals_.CurrentCamFile = "/parts/a.mcam";
    // With no open connection both material calls throw CamDatabaseError instead of returning.
    EXPECT_THROW(dm->FindCamMaterial(true), CamDatabaseError);
    EXPECT_THROW(dm->SaveCamMaterial("Steel"), CamDatabaseError);
    // The module is destroyed before cleanup, so no connection of it remains when its folder is
    // removed or its permissions change.
    dm.reset();
    c.cleanup();
  }
}

// Rows are read by name, as they are written: a CAMTABLE whose columns stand in another
// order gives the material its description and id, not the neighbouring columns.
TEST_F(DataModule, ATableWithItsColumnsInAnotherOrderGivesTheRightMaterial) {
  const fs::path folder = platform::publicDocumentsDir() / "Tarvik Group Orbendat";
  fs::create_directories(folder);
  {
    apptest::SqliteFile db(folder / "TG_DataBase.Db", true);
    // Same columns and key as the created table, only in another order.
    db.exec("CREATE TABLE CAMTABLE (CamFile NVARCHAR(240) NOT NULL, Status INTEGER NOT NULL, TS_JSON MEMO, "
            "GroupNo INTEGER, ActionTime DATETIME, UserName NVARCHAR(40), CamToolId GUID NOT NULL, "
            "VendorArtNo NVARCHAR(40) NOT NULL, IntVal1 INTEGER, IntVal2 INTEGER, Value1 FLOAT, Value2 FLOAT, "
            "PRIMARY KEY (Status, VendorArtNo, CamToolId, CamFile))");
  }
  auto dm = create();
  EXPECT_TRUE(boxes_.boxes.empty());
  globals_.CurrentCamFile = "/parts/a.mcam";
  globals_.WindowsUserName = "anna";
  globals_.CurrentMaterialId = 17;
  // Save, then clear the id: the find must bring 17 back from GroupNo and the description from
  // VendorArtNo, which holds only if the columns are matched by name.
  dm->SaveCamMaterial("1.4301 Edelstahl");
  globals_.CurrentMaterialId = 0;
  EXPECT_TRUE(dm->FindCamMaterial(true));
  EXPECT_EQ(globals_.MaterialPanel.text(), "1.4301 Edelstahl");
  EXPECT_EQ(globals_.CurrentMaterialId, 17u);
}

TEST_F(DataModule, MaterialRowsRoundTrip) {
  auto dm = create();
  // A part path with quotes, a semicolon and SQL words; it must come back unchanged in CamFile,
  // and the table must still be there afterwards.
  globals_.CurrentCamFile = "/parts/o'brien \"x\"; drop table camtable.mcam";
  globals_.WindowsUserName = "anna";
  // No row exists yet: not found, and the id stays 0.
  EXPECT_FALSE(dm->FindCamMaterial(true));
  EXPECT_EQ(globals_.CurrentMaterialId, 0u);

  globals_.CurrentMaterialId = 17;
  dm->SaveCamMaterial("1.4301 Edelstahl");
  const fs::path file = fs::path(globals_.CommonDataDir.toStdString()) / "TG_DataBase.Db";
  std::string firstTime;
  {
    apptest::SqliteFile db(file);
    const auto rows = db.rows("SELECT Status, VendorArtNo, hex(CamToolId), CamFile, GroupNo, UserName, "
                              "ActionTime, typeof(CamToolId), IntVal1, TS_JSON FROM CAMTABLE");
    ASSERT_EQ(rows.size(), 1u);
    // Status 1, the description in VendorArtNo and the material id in GroupNo; the tool id is a
    // 16-byte blob of zeros (32 hex digits), and IntVal1 and TS_JSON stay NULL.
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "1.4301 Edelstahl");
    EXPECT_EQ(rows[0][2], std::string(32, '0'));
    EXPECT_EQ(rows[0][3], globals_.CurrentCamFile.toStdString());
    EXPECT_EQ(rows[0][4], "17");
    EXPECT_EQ(rows[0][5], "anna");
    EXPECT_EQ(rows[0][7], "blob");
    EXPECT_EQ(rows[0][8], "NULL");
    EXPECT_EQ(rows[0][9], "NULL");
    // ActionTime is stored as text in the yyyy-MM-dd HH:mm:ss form.
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(rows[0][6]), "yyyy-MM-dd HH:mm:ss").isValid());
    firstTime = rows[0][6];
    // The time is set to a fixed past value, so any rewrite of ActionTime by the next save would
    // show.
    db.exec("UPDATE CAMTABLE SET ActionTime = '2001-02-03 04:05:06'");
  }

  // A second save edits the row: description, id and user change; id and time stay.
  globals_.CurrentMaterialId = 23;
  globals_.WindowsUserName = "ben";
  dm->SaveCamMaterial("Aluminium");
  {
    apptest::SqliteFile db(file);
    const auto rows = db.rows("SELECT VendorArtNo, GroupNo, UserName, ActionTime, hex(CamToolId) FROM CAMTABLE");
    ASSERT_EQ(rows.size(), 1u);
    // Still one row for this part file: the second save updated it rather than inserting another.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Aluminium", "23", "ben", "2001-02-03 04:05:06",
                                                  std::string(32, '0')}));
  }

  // Found and shown: the panel and the material id follow the row.
  globals_.CurrentMaterialId = 0;
  QString shown;
  // The listener records each text the module gives the panel.
  globals_.MaterialPanel.setListener([&](const StatusPanelState& s) { shown = s.text(); });
  // With false the row is found but CurrentMaterialId is left at 0; only true copies GroupNo into
  // it.
  EXPECT_TRUE(dm->FindCamMaterial(false));
  EXPECT_EQ(globals_.CurrentMaterialId, 0u);
  EXPECT_TRUE(dm->FindCamMaterial(true));
  EXPECT_EQ(globals_.CurrentMaterialId, 23u);
  EXPECT_EQ(shown, "Aluminium");
  EXPECT_EQ(globals_.MaterialPanel.text(), "Aluminium");

  // Another part file has no material; an empty GroupNo reads as 0.
  globals_.CurrentCamFile = "/parts/b.mcam";
  EXPECT_FALSE(dm->FindCamMaterial(true));
  dm->SaveCamMaterial("Guss");
  {
    apptest::SqliteFile db(file);
    // A NULL GroupNo is written directly, something SaveCamMaterial itself does not produce, so
    // the read path must handle it.
    db.exec("UPDATE CAMTABLE SET GroupNo = NULL WHERE CamFile = '/parts/b.mcam'");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM CAMTABLE"), "2");
  }
  EXPECT_TRUE(dm->FindCamMaterial(true));
  EXPECT_EQ(globals_.CurrentMaterialId, 0u);
  // The listener is cleared because it captures the local "shown", which ends with this test.
  globals_.MaterialPanel.setListener({});
}

TEST_F(DataModule, AMaterialChosenBeforeAnyPartSessionIsRecordedForTheEmptyPartFile) {
  auto dm = create();
  globals_.CurrentCamFile = QString();  // no part session yet: never set
  globals_.WindowsUserName = QString();
  globals_.CurrentMaterialId = 5;
  // Two saves for the never-set part file and the empty user.
  dm->SaveCamMaterial("Stahl");
  globals_.CurrentMaterialId = 6;
  dm->SaveCamMaterial(QString());  // a material without texts
  apptest::SqliteFile db(fs::path(globals_.CommonDataDir.toStdString()) / "TG_DataBase.Db");
  const auto rows = db.rows("SELECT typeof(CamFile), CamFile, typeof(VendorArtNo), GroupNo FROM CAMTABLE");
  ASSERT_EQ(rows.size(), 1u);
  // One row: the empty part file is stored as the text '' and not as NULL, so the second save
  // found and updated the first save's row, even with an empty description.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"text", "", "text", "6"}));
  globals_.CurrentMaterialId = 0;
  // Finding with the empty part file gives back group 6 from that row.
  EXPECT_TRUE(dm->FindCamMaterial(true));
  EXPECT_EQ(globals_.CurrentMaterialId, 6u);
}

TEST_F(DataModule, GridStringsComeFromTheTextTableAndItsDefaultsAreStored) {
  auto dm = create();
  ASSERT_TRUE(globals_.PrgText);
  QString stored = "Find it";
  // Passing "Find it" seeds FindButton in the table; LocalizeGridStrings then reads it back as
  // findPanelFind, in place of its own German default.
  globals_.PrgText->GetText("DB_DEF_TEXT", "FindButton", stored);  // a translation present
  QString info = "Info";
  // FindPanelInfo is seeded the same way, yet the check below shows findPanelInfo ending as the
  // SearchText text.
  globals_.PrgText->GetText("DB_DEF_TEXT", "FindPanelInfo", info);
  dm->LocalizeGridStrings();
  const GridStrings& s = dm->gridStrings();
  EXPECT_EQ(s.findPanelClear, "aufheben");
  EXPECT_EQ(s.findPanelFind, "Find it");
  EXPECT_EQ(s.filterEmpty, "keine Daten vorhanden");
  EXPECT_EQ(s.quickCustomization, "Spalten konfigurieren...");
  EXPECT_EQ(s.findPanelInfo, "Suchtext hier eingeben");  // SearchText comes last and wins
  QString t;
  // QuickCustomCols was never seeded, so this lookup succeeds only because LocalizeGridStrings
  // stored its German default.
  EXPECT_TRUE(globals_.PrgText->GetText("DB_DEF_TEXT", "QuickCustomCols", t));  // stored
  EXPECT_EQ(t, "Spalten konfigurieren...");
}

// The texts the grids draw themselves (filter list entries, the empty grid) are German
// from the text table, which a language's file translates; no English reaches the user.
TEST_F(DataModule, TheGridsOwnTextsAreGermanFromTheTextTable) {
  auto dm = create();
  ASSERT_TRUE(globals_.PrgText);
  QString translated = "(Tout)";
  // FilterAll is seeded with a French text standing in for a language file's translation; the
  // other three keys keep the German defaults.
  globals_.PrgText->GetText("DB_DEF_TEXT", "FilterAll", translated);
  dm->LocalizeGridStrings();
  const GridStrings& s = dm->gridStrings();
  struct Case {
    const char* key;
    // A pointer to member lets one loop compare each field with its key.
    QString GridStrings::*field;
    const char* shown;
  };
  for (const Case& c : {Case{"FilterAll", &GridStrings::filterAll, "(Tout)"},
                        Case{"FilterBlanks", &GridStrings::filterBlanks, "(Leere)"},
                        Case{"FilterNonBlanks", &GridStrings::filterNonBlanks, "(Nicht leere)"},
                        Case{"GridNoData", &GridStrings::noData, "<Keine Daten zum Anzeigen>"}}) {
    SCOPED_TRACE(c.key);
    // The shown field and the table's stored entry must both equal the expected text.
    EXPECT_EQ(s.*(c.field), QString::fromUtf8(c.shown));
    QString stored;
    EXPECT_TRUE(globals_.PrgText->GetText("DB_DEF_TEXT", c.key, stored));
    EXPECT_EQ(stored, QString::fromUtf8(c.shown));
  }
}

TEST_F(DataModule, TheLocalizerIsSwitchedOnByItsFile) {
  {
    std::ofstream ini(appDir_ / "Zor_Localization.ini");
    // Sections for 1033 and 1031; the module takes 1031, and a line without an equals sign, an
    // unknown key and a section it does not know are passed over.
    ini << "; the controls' texts\n[1033]\nsdxFindClear=Clear\nFilterAll=(Everything)\n"
           "[1031]\nsdxFindClear=Leeren\nFilterAll=(Alle)\nFindPanelFindButton=Suchen\nFilterBlanks=\n"
           "NoSuchKey=x\nno equals sign\n[Unknown.Section]\nFilterNonBlanks=(other)\n";
  }
  auto dm = create();
  EXPECT_TRUE(dm->localizer().active());
  // 1031 is the section the module picked from the two in the file.
  EXPECT_EQ(dm->localizer().locale(), 1031);
  EXPECT_EQ(dm->localizer().text("sdxFindClear", "x"), "Leeren");
  // A key missing from the chosen section gives back the caller's fallback.
  EXPECT_EQ(dm->localizer().text("other", "x"), "x");
  EXPECT_TRUE(boxes_.boxes.empty());  // unknown sections and keys say nothing

  // The grid controls' texts: German from the file, built-in where the file has none (an
  // empty text included); the text table's DB_DEF_TEXT texts are applied later and win.
  const GridStrings builtIn = builtInGridStrings();
  EXPECT_EQ(dm->gridStrings().filterAll, "(Alle)");
  EXPECT_EQ(dm->gridStrings().findPanelFind, "Suchen");
  // FilterBlanks is empty in the file, so the built-in text stays; FilterNonBlanks appears only
  // under the unknown section and stays built-in too.
  EXPECT_EQ(dm->gridStrings().filterBlanks, builtIn.filterBlanks);
  EXPECT_EQ(dm->gridStrings().filterNonBlanks, builtIn.filterNonBlanks);
  dm->LocalizeGridStrings();
  // The text table's findPanelFind text replaces the file's "Suchen", while filterAll still reads
  // "(Alle)".
  EXPECT_EQ(dm->gridStrings().findPanelFind, "starten");
  EXPECT_EQ(dm->gridStrings().filterAll, "(Alle)");

  // Without the file the controls keep their own texts.
  fs::remove(appDir_ / "Zor_Localization.ini");
  AppGlobals other;
  // A second module on fresh globals, built after the file is gone, with the same box recorder.
  TMCDataModule plain(other, boxes_, DataModuleOptions{QString::fromStdString(appDir_.string())});
  EXPECT_FALSE(plain.localizer().active());
  // Without the file the controls keep their built-in English texts.
  EXPECT_EQ(plain.gridStrings().filterAll, "(All)");
  EXPECT_EQ(plain.gridStrings().findPanelFind, "Find");
}

}  // namespace
}  // namespace tarvik::app
