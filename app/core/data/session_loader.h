#pragma once
// Opening the tool library and loading the part's tools, as the tool table window does it
// (OpenToolLibrary, LoadPartTools), apart from any window: the library named by the shared
// key's `LibraryFile` (or the host's default library) goes into DbTable, and the part
// session that the add-in published (the shared key's part values and "PartTools.ToolDb"
// in the work folder) into PartTable. Every load reports what it did through the log
// function, one line per load, and in its result, which the window shows.
//
// Nothing here throws: a file that cannot be loaded is a Failed result with the reason.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/tools/tool_library_loader.h"
#include "core/tools/tool_table.h"
#include "tarvik/protocol/records.h"

namespace tarvik::app {

struct AppGlobals;
class TMCDataModule;

// One machine group of the part session, in the session's order.
struct TGroupRecord {
  QString Name;
  std::int32_t Group = 0;
  friend bool operator==(const TGroupRecord&, const TGroupRecord&) = default;
};

// What one load did.
struct LoadResult {
  enum class Status {
    Loaded,     // the table holds the file's rows
    Failed,     // the file could not be read; the table keeps its previous rows
    NoSession,  // part tools only: no part session has been published (no GrpCount)
    // part tools only: the add-in could not write the published part into the file (see
    // PartLoadResult::failure); the table is empty, nothing of the file was read
    Unpublished,
  };
  Status status = Status::Failed;
  QString file;   // the file read or tried; empty for NoSession
  int rows = 0;   // rows in the table after a load
  QString error;  // why it failed
  bool loaded() const { return status == Status::Loaded; }
};

// A load of the part's tools; camFileChanged: the part file named by the session differs
// from the one read before (the workbench window then asks for the material check).
struct PartLoadResult : LoadResult {
  bool camFileChanged = false;
  // Unpublished: why the add-in could not write the file, and the part session it
  // published without it.
  protocol::PartToolsFailure failure = protocol::PartToolsFailure::None;
  QString session;
};

// What OpenToolLibrary or a part code loaded: the library (absent when it was not
// opened again), then the part's tools (absent when they were not asked for).
struct SessionLoadResult {
  std::optional<LoadResult> library;
  std::optional<PartLoadResult> part;
};

class SessionLoader {
 public:
  using Log = std::function<void(const QString& line)>;

  // `log` receives one line per load; empty: qInfo.
  SessionLoader(AppGlobals& globals, TMCDataModule& dataModule, Log log = {});

  // OpenToolLibrary with no path: the file named by `LibraryFile` when it exists, else
  // McSharedDir + "mill/Tools/mill_mm.tooldb"; loaded into DbTable. LibraryFile() changes
  // only when the library loaded. With loadPart the part's tools follow, also when the
  // library failed to load. The status panel shows the library's tool count (or the
  // error), the tools panel the open library's path.
  SessionLoadResult OpenToolLibrary(bool loadPart);
  // OpenToolLibrary with a path (the library dialog): that file, loaded into DbTable;
  // an empty path is the call above. LibraryFile() changes only when it loaded.
  SessionLoadResult OpenToolLibrary(const QString& path, bool loadPart);

  // LoadPartTools: reads the part session from the shared key and "PartTools.ToolDb" from
  // the work folder into PartTable. Without a published session (no GrpCount) nothing is
  // loaded and the table keeps its rows; a load that fails keeps the rows, the groups and
  // CurrentCamFile of the last session read. A session whose file the add-in could not
  // write (`PartToolsFailure`) is Unpublished: the file still holds another state of the
  // part, or another part, so it is not read; the table and the groups are emptied,
  // CurrentCamFile stays, PartSession() becomes that session's id. CurrentCamFile takes the lower-cased part file
  // name, PartSession() the session's id. The current row's tool (or, with selectNew, the tool named by NewToolGuid) is
  // current again after the load when it is still there.
  PartLoadResult LoadPartTools(bool selectNew);

  // ReloadLibrary (result code 30): LibraryFile() again into DbTable; the row of the
  // current tool in the current assembly is current again (else the tool's first row,
  // else the first row) and the status panel shows the new tool count. A failed reload
  // leaves the table and the status panel as they were.
  LoadResult ReloadLibrary();
  // RefreshLibraryTool (result codes 2 and 20): the SELECT runs anew on LibraryFile()
  // into MainQuery, and the row of the current row's tool in the current row's assembly
  // is copied into the current row. Nothing changes when that row is gone or the file
  // cannot be read (Failed, with the reason).
  LoadResult RefreshLibraryTool();

  // MSG_ADDIN_RESULT 0 or 1: the library is opened, with the part after it, when none is
  // open; otherwise the part's tools are reloaded.
  SessionLoadResult PartChanged();

  bool libraryOpen() const { return dbTable_.isOpen(); }
  ToolTable& PartTable() { return partTable_; }
  ToolTable& DbTable() { return dbTable_; }
  const ToolTable& PartTable() const { return partTable_; }
  const ToolTable& DbTable() const { return dbTable_; }
  // Full path of the open library; empty until one loaded.
  const QString& LibraryFile() const { return libraryFile_; }
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  // The `PartSession` of the session PartTable was loaded from; empty before the first
  // load and for a session published without one.
  const QString& PartSession() const { return partSession_; }
  // Why the part's tools of the current session could not be had (None after a load).
  protocol::PartToolsFailure PartToolsFailure() const { return partToolsFailure_; }
  const std::vector<TGroupRecord>& Groups() const { return groups_; }

  // The host's default library below the shared folder (with its trailing "/").
  static QString defaultLibraryFile(const QString& mcSharedDir);
  // The part-tools file in the work folder (with its trailing "/").
  static QString partToolsFile(const QString& userDataDir);

 private:
  LoadResult loadLibrary(const QString& file);
  void showToolCount();
  void report(const QString& line) const;

  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  Log log_;
  ToolTable partTable_;
  ToolTable dbTable_;
  QString libraryFile_;
  std::vector<TGroupRecord> groups_;
  QString partSession_;
  protocol::PartToolsFailure partToolsFailure_ = protocol::PartToolsFailure::None;
};

// The status bar's tool count of a library: "7 Werkzeuge" (the word from the text table).
QString toolCountText(AppGlobals& globals, int count);

// A short text of what was loaded, for the window: "Part: 6 tools (path)",
// "Library: 7 tools (path)", "Library not loaded: reason", "Part: no session published".
QString describeLoad(const QString& what, const LoadResult& result);

}  // namespace tarvik::app
