/*
 * Holds the program's non-visual start-up work and data access. The constructor loads the settings
 * and the component localizer, sets up the data folders, opens the own CAM database, creates the
 * text table, and only then reports a database that stayed closed. The grid controls' texts are
 * built in layers: the built-in English texts, then the localizer's, then the text table's through
 * LocalizeGridStrings. The material and tool-library calls forward to the database and library
 * members, each under a wait cursor.
 */
#include "core/data/data_module.h"

#include <QDebug>
#include <QDir>

#include "core/data/app_constants.h"
#include "core/data/app_globals.h"
#include "core/base/message_boxes.h"
#include "core/data/settings_loader.h"
#include "tarvik/platform/locations.h"
#include "core/texts/text_table.h"
#include "core/base/wait_cursor.h"

namespace tarvik::app {
namespace {

QString folderText(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The locale of the localizer's texts: German.
constexpr int kLocalizerLocale = 1031;

// Section of the text table that LocalizeGridStrings reads the grid texts from.
inline const QString kGridSection = QStringLiteral("DB_DEF_TEXT");

}  // namespace

namespace {

// The built-in texts and the localizer's keys for them, in one table.
struct GridText {
  QString GridStrings::*field;
  const char* key;
  const char* builtIn;
};
// One row per GridStrings member, so builtInGridStrings and localizedGridStrings fill the same
// members from the same keys without repeating the list.
const GridText kGridTexts[] = {
    {&GridStrings::findPanelClear, "FindPanelClearButton", "Clear"},
    {&GridStrings::findPanelFind, "FindPanelFindButton", "Find"},
    {&GridStrings::filterEmpty, "FilterIsEmpty", "<Filter is Empty>"},
    {&GridStrings::quickCustomization, "QuickCustomizationHint", "Click here to show/hide/move columns"},
    {&GridStrings::findPanelInfo, "FindPanelInfoText", "Enter text to search..."},
    {&GridStrings::filterAll, "FilterAll", "(All)"},
    {&GridStrings::filterBlanks, "FilterBlanks", "(Blanks)"},
    {&GridStrings::filterNonBlanks, "FilterNonBlanks", "(Non blanks)"},
    {&GridStrings::noData, "GridNoData", "<No data to display>"},
};

}  // namespace

GridStrings builtInGridStrings() {
  GridStrings s;
  for (const GridText& t : kGridTexts) s.*(t.field) = QString::fromUtf8(t.builtIn);
  return s;
}

// Each member asks the localizer for its key and passes the built-in English text as the fallback
// argument.
GridStrings localizedGridStrings(const ComponentLocalizer& localizer) {
  GridStrings s;
  for (const GridText& t : kGridTexts)
    s.*(t.field) = localizer.text(QLatin1String(t.key), QString::fromUtf8(t.builtIn));
  return s;
}

// The order matters: LoadSettings needs appDir, and the text table must be created after
// OpenCamDatabase has moved CommonDataDir to the public documents folder.
TMCDataModule::TMCDataModule(AppGlobals& globals, MessageBoxes& boxes, DataModuleOptions options)
    : globals_(globals), boxes_(boxes), options_(std::move(options)) {
  // An empty appDir from the options means the running executable's own folder.
  if (options_.appDir.isEmpty()) options_.appDir = folderText(platform::executableDir());
  gridStrings_ = builtInGridStrings();
  LoadSettings();

  // The machine-wide application data folder; OpenCamDatabase points CommonDataDir at the
  // public documents folder afterwards.
  globals_.CommonDataDir = folderText(platform::programDataDir()) + AppFolderName;
  // A folder that cannot be created is only logged; the start goes on.
  if (!QDir().mkpath(globals_.CommonDataDir))
    qWarning() << "cannot create" << globals_.CommonDataDir;

  // The result is kept rather than reported at once, because the report needs the text table
  // created below.
  const bool databaseOpen = OpenCamDatabase();

  // An existing text table is kept; a new one reads its texts from the CommonDataDir set by
  // OpenCamDatabase, in the LanguageCode in effect after LoadSettings.
  if (!globals_.PrgText)
    globals_.PrgText = std::make_unique<TPelPrgText>(globals_.CommonDataDir, globals_.LanguageCode);
  // Reported once the text table exists, so that the message speaks the user's language.
  if (!databaseOpen) reportCamDatabaseClosed(globals_, boxes_, nullptr);
}

TMCDataModule::~TMCDataModule() = default;

void TMCDataModule::LoadSettings() {
  // The returned flag decides whether the localizer file in AppDir is read at all; a failed read
  // is only logged.
  const bool localizerFile = app::LoadSettings(globals_, boxes_, options_.appDir);
  if (localizerFile &&
      !localizer_.load(globals_.AppDir + QStringLiteral("Zor_Localization.ini"), kLocalizerLocale))
    qWarning() << "Zor_Localization.ini could not be read; the controls keep their own texts";
  // The grid texts are rebuilt from the localizer even when it was not loaded.
  gridStrings_ = localizedGridStrings(localizer_);
}

// CommonDataDir is changed before the open is tried, so a failed open still leaves it on the
// folder that the closed-database report names.
bool TMCDataModule::OpenCamDatabase() {
  WaitCursorGuard wait;
  globals_.CommonDataDir = folderText(platform::publicDocumentsDir()) + AppFolderName;
  try {
    camDatabase_.open(globals_.CommonDataDir);
    return true;
  } catch (const CamDatabaseError& e) {
    // The database's own words go to the log; the user is told in the program's words.
    qWarning("own database: %s", e.what());
    return false;
  }
}

// Each text falls back to its German default while no text table exists, so the report works
// before PrgText is created. The database file's full path is appended on a line of its own.
void reportCamDatabaseClosed(AppGlobals& globals, MessageBoxes& boxes, QWidget* owner) {
  const auto text = [&globals](const char* key, const char* defaultText) {
    const QString fallback = QString::fromUtf8(defaultText);
    return globals.PrgText ? globals.PrgText->Text(QStringLiteral("GenericText"), QLatin1String(key), fallback)
                           : fallback;
  };
  boxes.error(owner, text("DbOpenFail1", "Problem mit der Datenbank !"),
              text("DbOpenFail2", "Die Datenbank konnte nicht geöffnet werden: Werkstoffe und Auftragsdaten "
                                  "werden nicht gespeichert !") +
                  QLatin1Char('\n') + QDir(globals.CommonDataDir).filePath(kCamDatabaseFileName));
}

// The return value reports whether a row exists, whatever `show` is; MaterialPanel and
// CurrentMaterialId change only when `show` is set and a row was found.
bool TMCDataModule::FindCamMaterial(bool show) {
  WaitCursorGuard wait;
  const auto row = camDatabase_.findMaterial(globals_.CurrentCamFile);
  if (show && row) {
    globals_.MaterialPanel.setText(row->vendorArtNo);
    globals_.CurrentMaterialId = row->groupNo;
  }
  return row.has_value();
}

void TMCDataModule::SaveCamMaterial(const QString& description) {
  WaitCursorGuard wait;
  camDatabase_.saveMaterial(globals_.CurrentCamFile, description, globals_.CurrentMaterialId,
                            globals_.WindowsUserName);
}

// Starts again from the localizer's texts, so calling it again after a language change replaces
// earlier values instead of stacking them.
void TMCDataModule::LocalizeGridStrings() {
  struct Entry {
    const char* key;
    const char* defaultText;
    QString GridStrings::*target;
  };
  // In this order: FindPanelInfo and SearchText both set the find panel's prompt, and the
  // one fetched last gives it.
  static const Entry entries[] = {
      {"FindPanel", "aufheben", &GridStrings::findPanelClear},
      {"FindButton", "starten", &GridStrings::findPanelFind},
      {"FindPanelInfo", "Eingabe für Suche...", &GridStrings::findPanelInfo},
      {"FilterEpty", "keine Daten vorhanden", &GridStrings::filterEmpty},
      {"QuickCustomCols", "Spalten konfigurieren...", &GridStrings::quickCustomization},
      {"SearchText", "Suchtext hier eingeben", &GridStrings::findPanelInfo},
  };
  // The texts the grid controls draw themselves: German by default, or the German the
  // localizer's file gives them; a language's file may translate them.
  static const Entry ownTexts[] = {
      {"FilterAll", "(Alle)", &GridStrings::filterAll},
      {"FilterBlanks", "(Leere)", &GridStrings::filterBlanks},
      {"FilterNonBlanks", "(Nicht leere)", &GridStrings::filterNonBlanks},
      {"GridNoData", "<Keine Daten zum Anzeigen>", &GridStrings::noData},
  };
  // The localizer's texts first; the text table's are applied later and win.
  gridStrings_ = localizedGridStrings(localizer_);
  // The text table may replace `text` in place; without a text table the default passed in is
  // stored unchanged.
  const auto fetch = [this](const Entry& e, QString text) {
    if (globals_.PrgText) globals_.PrgText->GetText(kGridSection, QLatin1String(e.key), text);
    gridStrings_.*(e.target) = text;
  };
  for (const Entry& e : entries) fetch(e, QString::fromUtf8(e.defaultText));
  // For these four texts the localizer's text, or the German default when it lacks one, is the
  // value the text table may override.
  for (const Entry& e : ownTexts) fetch(e, localizer_.text(QLatin1String(e.key), QString::fromUtf8(e.defaultText)));
}

void TMCDataModule::LoadToolLibrary(const QString& file, const QString& usedGroups,
                                    const QString& usedGuids, ToolQuery& query, ToolTable* table) {
  WaitCursorGuard wait;
  library_.load(file, usedGroups, usedGuids, query, table);
}

void TMCDataModule::CloseToolLibrary() { library_.close(); }

}  // namespace tarvik::app
