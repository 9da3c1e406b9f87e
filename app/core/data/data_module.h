#pragma once
// TMCDataModule: the application's one non-visual container. Its creation reads the
// settings (host installation keys, user language), sets the folder globals, opens the
// own database "TG_DataBase.Db" and creates the text table. It owns the connection to
// the tool library loaded last, the material rows of CAMTABLE and the grid controls' own
// texts. Windows created later read what it hands out (GridStrings, the status panels of
// AppGlobals); none of it needs a window to exist.
#include <QString>
#include <memory>

#include "core/data/cam_database.h"
#include "core/texts/component_localizer.h"
#include "core/data/material_table.h"
#include "core/tools/tool_library_loader.h"
#include "core/tools/tool_table.h"

class QWidget;

namespace tarvik::app {

struct AppGlobals;
class MessageBoxes;

// The grid controls' own texts: built in (English), replaced by those of the component
// localizer ("Zor_Localization.ini", German) when it is on, and the first five then by
// the text table's (section DB_DEF_TEXT), which always wins.
struct GridStrings {
  QString findPanelClear;      // the find panel's clear button
  QString findPanelFind;       // the find panel's find button
  QString filterEmpty;         // the empty filter box
  QString quickCustomization;  // hint of the column quick-customization button
  QString findPanelInfo;       // prompt in the find panel's empty edit box
  QString filterAll;           // the filter list's entry that removes the column's filter
  QString filterBlanks;        // ... that shows the rows whose cell is empty
  QString filterNonBlanks;     // ... that shows the rows whose cell is not empty
  QString noData;              // drawn in a grid without rows
};

// The grid controls' built-in texts, and the keys under which the localizer file holds
// their replacements (listed in app/core/texts/README.md).
GridStrings builtInGridStrings();
GridStrings localizedGridStrings(const ComponentLocalizer& localizer);

struct DataModuleOptions {
  QString appDir;  // the executable's folder; empty: the running executable's
};

// Tells the user, in the program's words (text table section GenericText), that the own
// database is not open and where it was looked for.
void reportCamDatabaseClosed(AppGlobals& globals, MessageBoxes& boxes, QWidget* owner);

class TMCDataModule {
 public:
  // DataModuleCreate: LoadSettings, the machine-wide data folder, OpenCamDatabase, the
  // text table. A database that can be neither opened nor created is reported through
  // `boxes`; the start goes on and the material functions then throw.
  TMCDataModule(AppGlobals& globals, MessageBoxes& boxes, DataModuleOptions options = {});
  ~TMCDataModule();
  TMCDataModule(const TMCDataModule&) = delete;
  TMCDataModule& operator=(const TMCDataModule&) = delete;

  void LoadSettings();
  // False when the own database could not be opened (the reason is logged); it then
  // stays closed.
  bool OpenCamDatabase();

  // True when CurrentCamFile has a material row; with show, MaterialPanel shows it and
  // CurrentMaterialId takes its GroupNo. Throws CamDatabaseError.
  bool FindCamMaterial(bool show);
  // Stores the material row of CurrentCamFile with CurrentMaterialId, description and
  // WindowsUserName. Throws CamDatabaseError.
  void SaveCamMaterial(const QString& description);

  // Fetches the DB_DEF_TEXT texts from the text table (storing the defaults it lacks) into
  // gridStrings(). Without a text table the defaults are used.
  void LocalizeGridStrings();
  const GridStrings& gridStrings() const { return gridStrings_; }

  // Loading a tool library into a tool table (see ToolLibrary::load).
  void LoadToolLibrary(const QString& file, const QString& usedGroups, const QString& usedGuids,
                       ToolQuery& query, ToolTable* table);
  // Defines the 30 fields on the table and opens it.
  static void CreateToolFields(ToolTable& table) { table.open(); }
  static void UpdateToolRow(ToolQuery& query, ToolTable& table) { app::UpdateToolRow(query, table); }
  // No tool library or part-tools file stays open; the tables keep their rows.
  void CloseToolLibrary();

  ToolQuery& MainQuery() { return mainQuery_; }
  ToolLibrary& SqlLiIteConnect() { return library_; }
  CamDatabase& DbConnect() { return camDatabase_; }
  // The material table MatTable and the group list MaterialGroups of the run.
  MaterialLists& materials() { return materials_; }
  const ComponentLocalizer& localizer() const { return localizer_; }
  AppGlobals& globals() { return globals_; }

 private:
  AppGlobals& globals_;
  MessageBoxes& boxes_;
  DataModuleOptions options_;
  ComponentLocalizer localizer_;
  CamDatabase camDatabase_;
  ToolLibrary library_;
  ToolQuery mainQuery_;
  GridStrings gridStrings_;
  MaterialLists materials_;
};

}  // namespace tarvik::app
