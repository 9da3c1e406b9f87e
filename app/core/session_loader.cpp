/*
 * Loads two tool tables through the data module: the tool library into dbTable_ and the part's
 * tools into partTable_, reading from the shared key which library to open, the part session and
 * the tool to select. OpenToolLibrary picks the file, loads it, updates the tools and status
 * panels and can then call LoadPartTools. PartChanged calls OpenToolLibrary(true) while
 * libraryOpen() is false and otherwise reloads only the part. Exceptions derived from
 * std::exception are caught during loading and end up in the result's error text, and each step
 * reports one line through the log callback, or qInfo without one.
 */
#include "session_loader.h"

#include <QDebug>
#include <QFileInfo>
#include <exception>

#include "app_globals.h"
#include "data_module.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "text_table.h"

namespace tarvik::app {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

bool fileExists(const QString& path) {
  const QFileInfo info(path);
  // An empty path, a missing path and a directory all count as absent.
  return !path.isEmpty() && info.exists() && info.isFile();
}

// The text after a library's tool count (" Werkzeuge"), from the text table when there is one.
QString toolsSuffix(AppGlobals& g) {
  const QString fallback = QStringLiteral(" Werkzeuge");
  // The German text is used directly without a text table and passed as the default to the table
  // lookup with one.
  return g.PrgText ? g.PrgText->Text(QStringLiteral("GenericText"), QStringLiteral("Tools"), fallback)
                   : fallback;
}

}  // namespace

SessionLoader::SessionLoader(AppGlobals& globals, TMCDataModule& dataModule, Log log)
    : globals_(globals), dataModule_(dataModule), log_(std::move(log)) {}

QString SessionLoader::defaultLibraryFile(const QString& mcSharedDir) {
  // Plain concatenation, so mcSharedDir must end with a separator: "/shared/" gives
  // "/shared/mill/Tools/mill_mm.tooldb".
  return mcSharedDir + QStringLiteral("mill/Tools/mill_mm.tooldb");
}

QString SessionLoader::partToolsFile(const QString& userDataDir) {
  return userDataDir + QStringLiteral("PartTools.ToolDb");
}

void SessionLoader::report(const QString& line) const {
  if (log_) {
    log_(line);
    return;
  }
  qInfo("%s", qUtf8Printable(line));
}

LoadResult SessionLoader::loadLibrary(const QString& file) {
  LoadResult r;
  r.file = file;
  try {
    // On an exception only error is filled in; status keeps the LoadResult default and rows is not
    // set.
    dataModule_.LoadToolLibrary(file, {}, {}, dataModule_.MainQuery(), &dbTable_);
    r.status = LoadResult::Status::Loaded;
    r.rows = dbTable_.rowCount();
  } catch (const std::exception& e) {
    r.error = QString::fromUtf8(e.what());
  }
  return r;
}

SessionLoadResult SessionLoader::OpenToolLibrary(bool loadPart) { return OpenToolLibrary(QString(), loadPart); }

SessionLoadResult SessionLoader::OpenToolLibrary(const QString& path, bool loadPart) {
  SessionLoadResult result;
  // The given file; without one the library named by the shared key when that file
  // exists, else the host's default.
  QString file = path;
  // Without a path, the key's LibraryFile is used only when it names an existing file; a missing
  // value or file falls through to the default under McSharedDir, and only a key that cannot be
  // opened is reported.
  if (file.isEmpty()) {
    platform::RegStatus status{};
    if (auto key = protocol::openSharedKeyForWrite(&status)) {
      if (auto stored = protocol::readText(*key, protocol::value::LibraryFile)) {
        const QString storedPath = fromUtf8(*stored);
        if (fileExists(storedPath)) file = storedPath;
      }
    } else {
      report(QStringLiteral("TarvikApp: the shared key cannot be opened; the default library is used"));
    }
    if (file.isEmpty()) file = defaultLibraryFile(globals_.McSharedDir);
  }

  const LoadResult library = loadLibrary(file);
  result.library = library;
  if (library.loaded()) {
    // libraryFile_ and the tools panel change only on success, so a failed load leaves the earlier
    // library's name in place.
    libraryFile_ = file;
    globals_.ToolsPanel.setText(libraryFile_);
    report(QStringLiteral("TarvikApp: library loaded: %1 rows from %2").arg(library.rows).arg(file));
  } else {
    report(QStringLiteral("TarvikApp: library not loaded: %1").arg(library.error));
  }

  // A library that failed to load does not keep the part's tools from loading.
  if (loadPart) result.part = LoadPartTools(false);

  // With 120 records and no text table the status panel reads "120 Werkzeuge"; after a failure it
  // shows the error text.
  globals_.StatusPanel.setText(library.loaded()
                                   ? QString::number(dbTable_.recordCount()) + toolsSuffix(globals_)
                                   : library.error);
  return result;
}

PartLoadResult SessionLoader::LoadPartTools(bool selectNew) {
  PartLoadResult r;
  // Kept so that camFileChanged can tell afterwards whether the session switched to another part
  // file.
  const QString previousCamFile = globals_.CurrentCamFile;

  protocol::PartRecord session;
  std::optional<std::string> newToolGuid;
  {
    platform::RegStatus status{};
    auto key = protocol::openSharedKeyForWrite(&status);
    if (!key) {
      r.error = QStringLiteral("the shared key cannot be opened");
      report(QStringLiteral("TarvikApp: part tools not loaded: %1").arg(r.error));
      return r;
    }
    protocol::readPartRecord(*key, session);
    if (selectNew) newToolGuid = protocol::readText(*key, protocol::value::NewToolGuid);
  }
  // Without published groups the table, groups_ and CurrentCamFile keep their previous state, and
  // rows reports the rows still loaded.
  if (!session.groups) {
    r.status = LoadResult::Status::NoSession;
    r.rows = partTable_.rowCount();
    report(QStringLiteral("TarvikApp: part tools not loaded: no part session published"));
    return r;
  }

  // Lower-cased so that endsPartSession compares it with a lower-cased published name.
  if (session.camFileName) globals_.CurrentCamFile = fromUtf8(*session.camFileName).toLower();
  const QString usedGroups = session.usedGrps ? fromUtf8(*session.usedGrps) + QStringLiteral("{}") : QString();
  const QString usedGuids = session.usedGuids ? fromUtf8(*session.usedGuids) : QString();
  QString selectId = newToolGuid ? fromUtf8(*newToolGuid) : QString();

  groups_.clear();
  groups_.reserve(session.groups->size());
  for (const protocol::MachineGroupEntry& g : *session.groups) groups_.push_back({fromUtf8(g.name), g.id});

  // On a plain reload the current row's tool id is kept so the same tool is found again after the
  // refill; with selectNew the new tool's GUID is used, and without one nothing is located.
  if (!selectNew && partTable_.isOpen() && partTable_.current() >= 0)
    selectId = partTable_.row(partTable_.current()).text(ToolField::TlTool_ID);

  r.file = partToolsFile(globals_.UserDataDir);
  try {
    dataModule_.LoadToolLibrary(r.file, usedGroups, usedGuids, dataModule_.MainQuery(), &partTable_);
    r.status = LoadResult::Status::Loaded;
  } catch (const std::exception& e) {
    r.error = QString::fromUtf8(e.what());
  }
  // Counted even after a failed load, giving whatever the table still holds.
  r.rows = partTable_.rowCount();
  if (!selectId.isEmpty()) partTable_.locate(ToolField::TlTool_ID, selectId);
  r.camFileChanged = globals_.CurrentCamFile != previousCamFile;

  if (r.loaded())
    report(QStringLiteral("TarvikApp: part tools loaded: %1 rows from %2").arg(r.rows).arg(r.file));
  else
    report(QStringLiteral("TarvikApp: part tools not loaded: %1").arg(r.error));
  return r;
}

SessionLoadResult SessionLoader::PartChanged() {
  if (!libraryOpen()) return OpenToolLibrary(true);
  SessionLoadResult result;
  result.part = LoadPartTools(false);
  return result;
}

QString describeLoad(const QString& what, const LoadResult& r) {
  switch (r.status) {
    case LoadResult::Status::Loaded:
      return QStringLiteral("%1: %2 tools (%3)").arg(what).arg(r.rows).arg(r.file);
    case LoadResult::Status::NoSession:
      return QStringLiteral("%1: no part session published").arg(what);
    case LoadResult::Status::Failed: break;
  }
  // Reached for Failed and any other status; the two-argument arg fills %1 and %2 in one pass, so
  // a percent sign in `what` is not taken for a placeholder.
  return QStringLiteral("%1 not loaded: %2").arg(what, r.error);
}

}  // namespace tarvik::app
