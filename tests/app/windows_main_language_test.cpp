// The language dialog and the language change of the main window (offscreen): the 16
// languages, OK only after a choice, the shared key's Language, the text table of the
// chosen culture and the retranslated windows; the texts the main window builds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTreeView>
#include <QFile>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QToolButton>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/texts/text_table.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/job_log.h"
#include "windows/language_dialog.h"
#include "windows/library_dialog.h"
#include "windows/main_window.h"
#include "windows/main_window_logic.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

// Each item carries its culture code and a flag index equal to its position, and the captions are
// pinned exactly as stored.
TEST(LanguageDialog, OffersTheSixteenLanguagesAndSetsTheCodeOfTheOneClickedLast) {
  apptest::ensureQtApp();
  const char* codes[] = {"de-DE", "cs-CZ", "da-DK", "en-GB", "es-ES", "fi-FI", "fr-FR", "hu-HU",
                         "it-IT", "nl-NL", "pl-PL", "ro-RO", "ru-RU", "sl-SI", "sv-SE", "zh-CN"};
  ASSERT_EQ(languageItems().size(), std::size(codes));
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_STREQ(languageItems()[i].culture, codes[i]);
    EXPECT_EQ(languageItems()[i].flag, static_cast<int>(i));
  }
  EXPECT_EQ(languageItems()[5].caption, "Suomi ");    // with its blank
  EXPECT_EQ(languageItems()[7].caption, "Hrvatski");  // the item of hu-HU

  // The dialogs write the chosen code into this AppGlobals only when they are accepted.
  AppGlobals g;
  {
    TLangForm dialog(g, nullptr);
    EXPECT_EQ(dialog.LangGallery()->count(), 16);
    EXPECT_FALSE(dialog.OkBtn()->isEnabled());
    EXPECT_EQ(dialog.LangGallery1()->text(), "...");
    // OK's x is (663 − 174) / 2 = 244 in a dialog 663 pixels wide.
    EXPECT_EQ(dialog.width(), 663);
    EXPECT_EQ(dialog.OkBtn()->x(), (663 - 174) / 2);
    // With nothing chosen, OK neither accepts nor writes a code, and the result stays Rejected.
    dialog.OkBtnClick();  // nothing chosen yet
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Of two clicks the last one counts, here 3 for en-GB: its name shows in the label and OK
    // becomes enabled.
    dialog.LangGalleryItemClick(6);
    dialog.LangGalleryItemClick(3);
    EXPECT_EQ(dialog.LangGallery1()->text(), "English");
    EXPECT_TRUE(dialog.OkBtn()->isEnabled());
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(g.LanguageCode, "en-GB");
  }
  {
    // A click followed by Cancel leaves the code that was set before.
    g.LanguageCode = "de-DE";
    TLangForm dialog(g, nullptr);
    dialog.LangGalleryItemClick(12);
    dialog.CancelBtn()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(g.LanguageCode, "de-DE");
  }
}

// OK shows only an icon, and its accessible name keeps it named. The test pumps events for up to
// 100 × 20 ms until the dialog is active, then asserts that it is.
TEST(LanguageDialog, OkIsAPictureAndTabShowsWhereTheFocusIs) {
  apptest::ensureQtApp();
  AppGlobals g;
  TLangForm dialog(g, nullptr);
  EXPECT_TRUE(dialog.OkBtn()->text().isEmpty());
  EXPECT_FALSE(dialog.OkBtn()->icon().isNull());
  EXPECT_EQ(dialog.OkBtn()->accessibleName(), "OK");

  dialog.show();
  dialog.activateWindow();
  for (int i = 0; i < 100 && !dialog.isActiveWindow(); ++i) WaitPumping(20);
  ASSERT_TRUE(dialog.isActiveWindow());
  // OK is enabled only after a choice, so this click lets Tab reach it as well as Cancel.
  dialog.LangGalleryItemClick(3);  // OK can take the focus too
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(dialog.CancelBtn()),
                                  static_cast<QAbstractButton*>(dialog.OkBtn())}) {
    SCOPED_TRACE(button->objectName().toStdString());
    // Each walk starts from the gallery. Up to four Tabs go to whichever widget has the focus, and
    // the button must look different once it holds it.
    dialog.LangGallery()->setFocus();
    QCoreApplication::processEvents();
    const QImage before = button->grab().toImage();
    for (int tab = 0; tab < 4 && !button->hasFocus(); ++tab) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    ASSERT_TRUE(button->hasFocus());
    EXPECT_NE(button->grab().toImage(), before) << "a focus mark is drawn";
  }
}

// Keys go straight to the gallery. The first arrow picks item 0, and the cases fit rows of four:
// Right picks 0, Down 4, Right 5, Left 4. Home and End jump to 0 and 15, and a move past an edge
// stays put. Return accepts only after a choice: Home, Down, Right, Right reach 6, and Return
// gives fr-FR. Esc rejects and keeps de-DE.
TEST(LanguageDialog, WorksByKeyboard) {
  apptest::ensureQtApp();
  struct Case {
    const char* name;
    std::vector<int> keys;
    int chosen;          // SelItem afterwards
    int result;          // the dialog's result
    const char* code;    // LanguageCode afterwards
  } cases[] = {
      {"Enter before a choice does nothing", {Qt::Key_Return}, -1, QDialog::Rejected, "de-DE"},
      {"the first arrow chooses the first item", {Qt::Key_Down}, 0, QDialog::Rejected, "de-DE"},
      {"arrows move by item and by row", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}, 4,
       QDialog::Rejected, "de-DE"},
      {"moves beyond the edges stay", {Qt::Key_Home, Qt::Key_Up, Qt::Key_Left, Qt::Key_End, Qt::Key_Down,
                                       Qt::Key_Right}, 15, QDialog::Rejected, "de-DE"},
      {"Enter takes the chosen language", {Qt::Key_Home, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right,
                                           Qt::Key_Return}, 6, QDialog::Accepted, "fr-FR"},
      {"Esc cancels a choice", {Qt::Key_End, Qt::Key_Escape}, 15, QDialog::Rejected, "de-DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppGlobals g;
    g.LanguageCode = "de-DE";
    TLangForm dialog(g, nullptr);
    dialog.show();
    for (const int key : c.keys) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(dialog.LangGallery(), &press);
    }
    EXPECT_EQ(dialog.SelItem(), c.chosen);
    // OK is enabled exactly when an item is chosen.
    EXPECT_EQ(dialog.OkBtn()->isEnabled(), c.chosen >= 0);
    if (c.chosen >= 0) {
      EXPECT_EQ(dialog.LangGallery()->currentRow(), c.chosen);
    }
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_EQ(g.LanguageCode, c.code);
  }
}

// Each test gets fresh app, work and shared folders under its temporary root, a data module on the
// app folder, and a Language folder under CommonDataDir, where the text tables are read and
// written.
class LanguageChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    pump_ = std::make_unique<platform::QtMessagePump>();
    globals_.AppDir = QString::fromStdString((root_.path() / "app").string()) + "/";
    fs::create_directories(root_.path() / "app");
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.UserDataDir = QString::fromStdString((root_.path() / "work").string()) + "/";
    globals_.McSharedDir = QString::fromStdString((root_.path() / "shared").string()) + "/";
    ASSERT_TRUE(QDir().mkpath(globals_.CommonDataDir + "Language"));
    ASSERT_TRUE(protocol::openSharedKeyForWrite());  // the key exists once a library was opened
  }
  // A negative item acts as a cancelled dialog: the chooser returns false without clicking.
  // openAddress is stubbed to report success without opening anything.
  std::unique_ptr<TZorMainForm> makeWindow(int item) {
    MainWindowServices services;
    services.chooseLanguage = [item](QWidget* owner, AppGlobals& g) {
      TLangForm dialog(g, owner);
      if (item < 0) return false;
      dialog.LangGalleryItemClick(item);
      dialog.OkBtnClick();
      return dialog.result() == QDialog::Accepted;
    };
    services.openAddress = [](const QUrl&) { return true; };
    auto w = std::make_unique<TZorMainForm>(globals_, *dm_, boxes_, std::move(services));
    w->firstShow(false);
    return w;
  }
  // The language dialog's choices, one per opening, in turn.
  static MainWindowServices choosingInTurn(std::vector<int>& choices) {
    MainWindowServices services;
    services.chooseLanguage = [&choices](QWidget* owner, AppGlobals& g) {
      TLangForm dialog(g, owner);
      dialog.LangGalleryItemClick(choices.front());
      choices.erase(choices.begin());
      dialog.OkBtnClick();
      return dialog.result() == QDialog::Accepted;
    };
    services.openAddress = [](const QUrl&) { return true; };
    return services;
  }
  // Empty when the key cannot be opened or holds no Language value.
  static std::optional<std::string> storedLanguage() {
    auto key = protocol::openSharedKeyForWrite();
    return key ? key->readText("Language") : std::nullopt;
  }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  // Declared last, so it is destroyed first, before the data module and the globals.
  std::unique_ptr<platform::QtMessagePump> pump_;  // after the application object
};

// GetText enters the given English text for TableNo1 into a new en-GB table, which is then saved.
// The window starts in German, and item 3 of the chooser switches it to English. The code then
// lands in the shared key, the globals and the text table, the caption comes from the saved file,
// and languageChanged fires once.
TEST_F(LanguageChangeTest, EnglishIsStoredLoadedAndBothWindowsAreRetranslated) {
  // An English text table that a translator has edited.
  {
    TPelPrgText english(globals_.CommonDataDir, "en-GB");
    QString text = "Both lists";
    english.GetText("ZorMainForm", "TableNo1", text);
    ASSERT_TRUE(english.SaveIfModified());
  }
  auto w = makeWindow(3);
  EXPECT_EQ(w->GridAlignItems()->itemCaption(0), "Beide Listen");
  int changed = 0;
  QObject::connect(w.get(), &TZorMainForm::languageChanged, [&] { ++changed; });
  w->MainStatusBarPanels4Click();
  EXPECT_EQ(storedLanguage(), "en-GB");
  EXPECT_EQ(globals_.LanguageCode, "en-GB");
  EXPECT_EQ(globals_.PrgText->LanguageCode(), "en-GB");
  EXPECT_TRUE(globals_.PrgText->FilePath().endsWith("Language/en-GB_TarvikAppText.xml"));
  EXPECT_EQ(w->GridAlignItems()->itemCaption(0), "Both lists");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(w->windowTitle(), "Tarvik Group Orbendat");  // never translated
  EXPECT_TRUE(boxes_.boxes.empty());
  // The English file now holds the tool table window's texts too.
  w->close();
  QFile file(globals_.PrgText->FilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray xml = file.readAll();
  EXPECT_TRUE(xml.contains("McSqlForm")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("MainTab"));
}

// What the toolkit's own dialogs show: the library dialog's labels, Cancel and file list
// columns (each column as wide as its header), and a question's Yes and No.
struct ToolkitTexts {
  QString lookIn, fileType, cancel, yes, no;
  QStringList columns;
  QStringList cutColumns;
};
// The dialog is shown and events are processed so that its file view and labels exist before they
// are looked up by the toolkit's own object names.
ToolkitTexts toolkitTexts(QWidget* owner) {
  ToolkitTexts texts;
  LibraryDialogTexts library;
  library.title = "Bibliothek";
  const std::unique_ptr<QFileDialog> dialog = makeLibraryDialog(owner, library);
  dialog->show();
  QCoreApplication::processEvents();
  texts.lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
  texts.fileType = dialog->findChild<QLabel*>("fileTypeLabel")->text();
  texts.cancel = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->text();
  const QHeaderView* header = dialog->findChild<QTreeView*>("treeView")->header();
  for (int c = 0; c < header->count(); ++c) {
    const QString name = header->model()->headerData(c, Qt::Horizontal).toString();
    texts.columns << name;
    // A column counts as cut when its section is narrower than its header text in the header's
    // font.
    if (header->sectionSize(c) < header->fontMetrics().horizontalAdvance(name)) texts.cutColumns << name;
  }
  dialog->close();
  // The question is never shown; only its button texts are read.
  QMessageBox question(QMessageBox::Question, "?", "?", QMessageBox::Yes | QMessageBox::No);
  texts.yes = question.button(QMessageBox::Yes)->text();
  texts.no = question.button(QMessageBox::No)->text();
  return texts;
}

// Before the switch the toolkit's German translation must be loaded. After it, the same dialogs
// show the English texts, and in neither language may a file-list column be narrower than its
// header.
TEST_F(LanguageChangeTest, TheToolkitsDialogsAndButtonsSpeakTheProgramsLanguage) {
  auto w = makeWindow(3);  // German at the start, then English
  ASSERT_FALSE(w->toolkitTexts().file().isEmpty()) << "the toolkit's German texts (qt6-translations-l10n)";
  ToolkitTexts german = toolkitTexts(w.get());
  EXPECT_EQ(german.lookIn, "Suchen in:");
  EXPECT_EQ(german.fileType, "Dateien des Typs:");
  EXPECT_EQ(german.cancel, "Abbrechen");
  EXPECT_EQ(german.yes, "&Ja");
  EXPECT_EQ(german.no, "&Nein");
  EXPECT_EQ(german.columns, QStringList({"Name", "Größe", "Typ", "Änderungsdatum"}));
  EXPECT_TRUE(german.cutColumns.isEmpty()) << german.cutColumns.join(", ").toStdString();

  w->MainStatusBarPanels4Click();
  ASSERT_EQ(globals_.LanguageCode, "en-GB");
  ToolkitTexts english = toolkitTexts(w.get());
  EXPECT_EQ(english.lookIn, "Look in:");
  EXPECT_EQ(english.cancel, "Cancel");
  EXPECT_EQ(english.yes, "&Yes");
  EXPECT_TRUE(english.cutColumns.isEmpty()) << english.cutColumns.join(", ").toStdString();
}

// The en-GB file is built by translating a form whose button already shows the English caption,
// and the table must not be marked modified afterwards.
TEST_F(LanguageChangeTest, ANewLanguagesFileGetsTheProgramsOwnTextsNotRunTimeOnes) {
  // English has a file whose translator named the library button; French has none.
  {
    TPelPrgText english(globals_.CommonDataDir, "en-GB");
    QWidget form;
    form.setObjectName("ZorMainForm");
    QPushButton button("Open tool library", &form);
    button.setObjectName("btnOpenTable");
    english.TranslateForm(form, false);
    ASSERT_FALSE(english.Modified());
  }
  std::vector<int> choices{3, 6};  // English, then French
  TZorMainForm w(globals_, *dm_, boxes_, choosingInTurn(choices));
  w.firstShow(false);
  // What the program writes at run time: the tool count, the library's path, the material.
  globals_.StatusPanel.setText("44 Werkzeuge");
  globals_.ToolsPanel.setText("/home/anna/libraries/mill_mm.tooldb");
  globals_.MaterialPanel.setText("DIN=1.0503 | SS=C45");

  w.MainStatusBarPanels4Click();  // English: the translator's caption shows
  ASSERT_EQ(globals_.LanguageCode, "en-GB");
  auto* openTable = w.findChild<QAbstractButton*>("btnOpenTable");
  ASSERT_NE(openTable, nullptr);
  EXPECT_EQ(openTable->text(), "Open tool library");
  w.MainStatusBarPanels4Click();  // French: a new file
  ASSERT_EQ(globals_.LanguageCode, "fr-FR");
  w.close();

  // All three files must exist after the close. The French file is new and the German one belongs
  // to the starting language. Both carry the program's own German caption of btnOpenTable, not the
  // English translator's caption that the window showed just before.
  for (const char* culture : {"de-DE", "en-GB", "fr-FR"}) {
    SCOPED_TRACE(culture);
    QFile file(globals_.CommonDataDir + "Language/" + culture + "_TarvikAppText.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(xml.contains("44 Werkzeuge"));
    EXPECT_FALSE(xml.contains("mill_mm.tooldb"));
    EXPECT_FALSE(xml.contains("C45"));
    if (QLatin1String(culture) != QLatin1String("en-GB")) {
      EXPECT_TRUE(xml.contains(R"(CAPTION="Öffne Werkzeug Bibliothek")")) << xml.toStdString();
      EXPECT_FALSE(xml.contains("Open tool library"));
    }
  }
}

// A translated file, then languages without one: every text the Chinese file gave the
// windows goes back to the program's German, and the files of those languages are seeded
// with the German texts, never with the Chinese ones the windows showed.
TEST_F(LanguageChangeTest, ALanguageWithoutAFileShowsAndSeedsTheProgramsGermanNotThePreviousLanguage) {
  {
    // The file gives texts to the main window, the tool table window, a grid column and the
    // free-text section; chinese lists them in the order that shown() reads them back.
    QFile file(globals_.CommonDataDir + "Language/zh-CN_TarvikAppText.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<TARVIK_APP_TEXT>
 <ZorMainForm><MAIN><MainTab CAPTION="主菜单"/><MainTabGroup1 DESCRIBE="刀具管理"/>
  <btnOpenTable CAPTION="打开刀具库" HINT="打开全局刀具库"/></MAIN></ZorMainForm>
 <McSqlForm><MAIN CAPTION="刀具表"><FilterOk CAPTION="过滤器"/></MAIN></McSqlForm>
 <GRID.PrgTools><COLUMN CAPTION="SPECIAL TEXT"><ToolName CAPTION="刀具名称" HINT="刀具的名称"/></COLUMN></GRID.PrgTools>
 <ADDITIVE><ZorMainForm TableNo1="两个列表" TableNo3="刀具库"/>
  <TOOL_ICON_01 Caption="立铣刀" Hint="立铣刀提示"/><GenericText EmptyCamProject="没有打开的零件"/></ADDITIVE>
</TARVIK_APP_TEXT>
)");
  }
  const QStringList chinese{"主菜单", "刀具管理", "打开刀具库", "打开全局刀具库", "刀具表", "过滤器", "刀具名称",
                            "刀具的名称", "两个列表", "刀具库", "立铣刀", "立铣刀提示", "没有打开的零件"};
  // Positions in the language list: 15 is zh-CN, 14 is sv-SE and 0 is de-DE.
  std::vector<int> choices{15, 14, 0};  // 简体中文, Svenska, Deutsch
  TZorMainForm w(globals_, *dm_, boxes_, choosingInTurn(choices));
  w.firstShow(false);
  TMcSqlForm& form = *w.SqlForm();
  auto* openTable = w.findChild<QAbstractButton*>("btnOpenTable");
  auto* filterOk = form.findChild<QAbstractButton*>("FilterOk");
  ASSERT_TRUE(openTable && filterOk);
  // The column is found by its ColumnNameRole name, and the same index is read in both the part
  // grid and the library grid.
  int name = -1;
  for (int c = 0; c < form.PrgTools().model()->columnCount(); ++c)
    if (form.PrgTools().model()->headerData(c, Qt::Horizontal, ui::ColumnNameRole).toString() == "ToolName") name = c;
  ASSERT_GE(name, 0);
  // What the windows show of the texts the Chinese file names, in one line each.
  const auto shown = [&] {
    return QStringList{w.MainTab()->caption(),
                       w.MainTab()->groups().front()->caption(),
                       openTable->text(),
                       openTable->toolTip(),
                       form.windowTitle(),
                       filterOk->text(),
                       form.PrgTools().model()->headerData(name, Qt::Horizontal).toString(),
                       form.DbTools().model()->headerData(name, Qt::Horizontal, Qt::ToolTipRole).toString(),
                       w.GridAlignItems()->itemCaption(0),
                       w.GridAlignItems()->itemCaption(2),
                       form.ToolGroup()->item(0)->text(),
                       form.ToolGroup()->item(0)->toolTip(),
                       form.partEmptyText()};
  };
  // The starting German texts, kept for comparison once a language without a file is chosen.
  const QStringList german = shown();
  ASSERT_EQ(german.size(), chinese.size());
  EXPECT_EQ(german[2], "Öffne Werkzeug Bibliothek");
  EXPECT_EQ(german[8], "Beide Listen");
  EXPECT_EQ(german[10], "Schaftfräser");

  w.MainStatusBarPanels4Click();
  ASSERT_EQ(globals_.LanguageCode, "zh-CN");
  // Joined into one line so that a mismatch prints every text side by side.
  EXPECT_EQ(shown().join(" | ").toStdString(), chinese.join(" | ").toStdString());
  // Both choices must bring back exactly the German snapshot, so no text the Chinese file set may
  // survive the change.
  for (const char* culture : {"sv-SE", "de-DE"}) {
    SCOPED_TRACE(culture);
    w.MainStatusBarPanels4Click();
    ASSERT_EQ(globals_.LanguageCode, culture);
    EXPECT_EQ(shown().join(" | ").toStdString(), german.join(" | ").toStdString());
  }
  w.close();

  // The files written for these languages hold the German caption and none of the thirteen Chinese
  // texts.
  for (const char* culture : {"sv-SE", "de-DE"}) {
    SCOPED_TRACE(culture);
    QFile file(globals_.CommonDataDir + "Language/" + culture + "_TarvikAppText.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    for (const QString& text : chinese) EXPECT_FALSE(xml.contains(text)) << text.toStdString();
    EXPECT_TRUE(xml.contains(R"(CAPTION="Öffne Werkzeug Bibliothek")"));
  }
  // The file of the language in use at the close holds the free texts and columns too.
  QFile file(globals_.CommonDataDir + "Language/de-DE_TarvikAppText.xml");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(file.readAll());
  // One attribute each for a free-text table caption, a tool icon's caption and hint, a column
  // caption and the empty-part text.
  for (const char* text : {"TableNo1=\"Beide Listen\"", "Caption=\"Schaftfräser\"", "Hint=\"Schaftfräser\"",
                           "CAPTION=\"Werkzeugbezeichnung\"", "EmptyCamProject=\"Kein Mastercamprojekt geöffnet\""}) {
    EXPECT_TRUE(xml.contains(QString::fromUtf8(text))) << text;
  }
}

// A cancelled dialog writes no Language value, keeps de-DE and raises no message. With the shared
// key deleted, choosing item 4 ends in one error box: the key is not created again, and the
// language and captions stay German.
TEST_F(LanguageChangeTest, CancelChangesNothingAndAMissingKeyStopsAtTheWrite) {
  {
    auto w = makeWindow(-1);
    w->MainStatusBarPanels4Click();
    EXPECT_FALSE(storedLanguage());
    EXPECT_EQ(globals_.PrgText->LanguageCode(), "de-DE");
    EXPECT_TRUE(boxes_.boxes.empty());
  }
  ASSERT_EQ(platform::RegKey::deleteKey(protocol::kSharedKeyHive, protocol::kSharedKeyPath), platform::RegStatus::Ok);
  auto w = makeWindow(4);
  w->MainStatusBarPanels4Click();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_FALSE(protocol::openSharedKeyExisting());  // not created
  EXPECT_EQ(globals_.PrgText->LanguageCode(), "de-DE");
  EXPECT_EQ(w->GridAlignItems()->itemCaption(0), "Beide Listen");
}

TEST(MainWindowTexts, InstallationIdApplicationButtonAndAddresses) {
  test::TempRoot root;
  const QString zero = "{00000000-0000-0000-0000-000000000000}";
  const struct {
    const char* stored;  // nullptr: no value
    QString id;
  } ids[] = {
      {nullptr, zero},
      {"{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}"},
      {"not a guid", zero},
      {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", zero},
  };
  for (const auto& c : ids) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // Each case writes or removes InstanceID under the machine-wide key, which is created when
    // missing.
    auto key = platform::RegKey::open(platform::Hive::LocalMachine, protocol::kInstanceKeyPath,
                                      platform::OpenMode::CreateOrOpen);
    ASSERT_TRUE(key);
    if (c.stored)
      ASSERT_EQ(key->setText("InstanceID", c.stored, true), platform::RegStatus::Ok);
    else
      key->remove("InstanceID");
    // Only a braced id is accepted, and it comes back in upper case. A missing value, a text that
    // is no id, or an id without braces gives zero.
    EXPECT_EQ(ReadInstanceId(), c.id);
  }
  // The button text is the id, then a newline, a carriage return, a newline and a carriage return,
  // then the second argument.
  EXPECT_EQ(applicationButtonText(zero, "WS-7"), zero + "\n\r\n\rWS-7");

  const struct {
    const char* address;
    bool opens;
  } addresses[] = {
      {"https://www.tarvikgroup.com/", true}, {"http://example.org/x", true},  {"HTTPS://example.org", true},
      {"file:///etc/passwd", false},          {"javascript:alert(1)", false}, {"https://", false},
      {"ftp://example.org/", false},          {"", false},                    {"/usr/bin/xterm", false},
  };
  // Only http and https addresses with a host open, with the scheme matched in any case. Other
  // schemes, a bare scheme, an empty text and a plain path are refused.
  for (const auto& a : addresses) EXPECT_EQ(isWebAddress(a.address), a.opens) << a.address;
  EXPECT_TRUE(isWebAddress(kDealerHomePage));

  const std::array<int, kStatusPanelCount> widths{34, 520, 700, 400, 40};
  // The five widths sum to 1694, so at 1800 the result is 400 + (1800 − 1694) − 12 = 494. At 1000
  // the same sum would be 400 − 694 − 12 = −306, and kMaterialPanelMinWidth is returned instead.
  EXPECT_EQ(materialPanelWidth(widths, 1800), 400 + 1800 - 1694 - 12);
  EXPECT_EQ(materialPanelWidth(widths, 1000), kMaterialPanelMinWidth);
}

}  // namespace
}  // namespace tarvik::app
