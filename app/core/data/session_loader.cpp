#include "core/data/session_loader.h"

#include <QDebug>
#include <QFileInfo>
#include <exception>

#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/data/load_failure_text.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "core/texts/text_table.h"

namespace tarvik::app {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

bool fileExists(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.exists() && info.isFile();
}

}  // namespace

QString toolCountText(AppGlobals& g, int count) {
  // The text after the count (" Werkzeuge"), from the text table when there is one.
  const QString fallback = QStringLiteral(" Werkzeuge");
  return QString::number(count) +
         (g.PrgText ? g.PrgText->Text(QStringLiteral("GenericText"), QStringLiteral("Tools"), fallback) : fallback);
}

SessionLoader::SessionLoader(AppGlobals& globals, TMCDataModule& dataModule, Log log)
    : globals_(globals), dataModule_(dataModule), log_(std::move(log)) {}

QString SessionLoader::defaultLibraryFile(const QString& mcSharedDir) {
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
    libraryFile_ = file;
    globals_.ToolsPanel.setText(libraryFile_);
    report(QStringLiteral("TarvikApp: library loaded: %1 rows from %2").arg(library.rows).arg(file));
  } else {
    report(QStringLiteral("TarvikApp: library not loaded: %1").arg(library.error));
  }

  // A library that failed to load does not keep the part's tools from loading.
  if (loadPart) result.part = LoadPartTools(false);

  // A failed load leaves the count of the library that is still shown; before the first
  // library the status bar tells why none is.
  if (library.loaded())
    showToolCount();
  else if (libraryFile_.isEmpty()) {
    const LoadFailureText why = loadFailureText(LoadKind::Library, library, textLookup(globals_));
    globals_.StatusPanel.setText(why.brief, why.whole);
  }
  return result;
}

void SessionLoader::showToolCount() {
  globals_.StatusPanel.setText(toolCountText(globals_, dbTable_.recordCount()));
}

namespace {

// The ids of a table's current row: its tool and its assembly (empty when none).
struct RowIds {
  QString tool, assembly;
};
std::optional<RowIds> currentIds(const ToolTable& table) {
  if (!table.isOpen() || table.current() < 0) return std::nullopt;
  const ToolRow& row = table.row(table.current());
  return RowIds{row.text(ToolField::TlTool_ID), row.text(ToolField::AsmID)};
}

// Moves to the first row of that tool in that assembly, else to the tool's first row.
bool locateRow(ToolTable& table, const RowIds& ids) {
  for (int i = 0; i < table.rowCount(); ++i)
    if (table.inRange(i) && table.row(i).textIs(ToolField::TlTool_ID, ids.tool) &&
        table.row(i).textIs(ToolField::AsmID, ids.assembly))
      return table.setCurrent(i);
  return table.locate(ToolField::TlTool_ID, ids.tool);
}

}  // namespace

LoadResult SessionLoader::ReloadLibrary() {
  if (libraryFile_.isEmpty()) return {};
  const std::optional<RowIds> ids = currentIds(dbTable_);
  LoadResult r = loadLibrary(libraryFile_);
  if (!r.loaded()) {
    report(QStringLiteral("TarvikApp: library not reloaded: %1").arg(r.error));
    return r;
  }
  if (ids && !ids->tool.isEmpty()) locateRow(dbTable_, *ids);
  showToolCount();
  report(QStringLiteral("TarvikApp: library reloaded: %1 rows from %2").arg(r.rows).arg(libraryFile_));
  return r;
}

LoadResult SessionLoader::RefreshLibraryTool() {
  LoadResult r;
  r.file = libraryFile_;
  if (libraryFile_.isEmpty() || !dbTable_.isOpen()) return r;
  const std::optional<RowIds> ids = currentIds(dbTable_);
  ToolQuery& query = dataModule_.MainQuery();
  try {
    dataModule_.LoadToolLibrary(libraryFile_, {}, {}, query, nullptr);
  } catch (const std::exception& e) {
    r.error = QString::fromUtf8(e.what());
    report(QStringLiteral("TarvikApp: library row not read again: %1").arg(r.error));
    return r;
  }
  r.status = LoadResult::Status::Loaded;
  r.rows = dbTable_.rowCount();
  // The row of that tool in that assembly: a tool that is the main tool of two
  // assemblies has two rows, and each keeps its own assembly's values.
  if (!ids || ids->tool.isEmpty() || !query.locate(ids->tool, ids->assembly)) return r;
  ToolTableUpdate suspended(dbTable_);
  TMCDataModule::UpdateToolRow(query, dbTable_);
  return r;
}

PartLoadResult SessionLoader::LoadPartTools(bool selectNew) {
  PartLoadResult r;
  const QString previousCamFile = globals_.CurrentCamFile;

  protocol::PartRecord session;
  std::optional<std::string> newToolGuid;
  {
    platform::RegStatus status{};
    auto key = protocol::openSharedKeyForWrite(&status);
    if (!key) {
      r.error = QString::fromLatin1(kSharedKeyUnreadableReason);
      report(QStringLiteral("TarvikApp: part tools not loaded: %1").arg(r.error));
      return r;
    }
    protocol::readPartRecord(*key, session);
    if (selectNew) newToolGuid = protocol::readText(*key, protocol::value::NewToolGuid);
  }
  r.failure = protocol::partToolsFailureFromCode(session.partToolsFailure);
  if (r.failure != protocol::PartToolsFailure::None) {
    // The file was not rewritten for this session: its rows are never shown as this part.
    r.status = LoadResult::Status::Unpublished;
    r.file = partToolsFile(globals_.UserDataDir);
    r.session = session.partSession ? fromUtf8(*session.partSession) : QString();
    partTable_.clear();
    groups_.clear();
    partSession_ = r.session;
    partToolsFailure_ = r.failure;
    report(QStringLiteral("TarvikApp: part tools not loaded: the add-in could not write %1 (cause %2)")
               .arg(r.file)
               .arg(static_cast<int>(r.failure)));
    return r;
  }
  if (!session.groups) {
    r.status = LoadResult::Status::NoSession;
    r.rows = partTable_.rowCount();
    report(QStringLiteral("TarvikApp: part tools not loaded: no part session published"));
    return r;
  }

  const QString camFile =
      session.camFileName ? fromUtf8(*session.camFileName).toLower() : globals_.CurrentCamFile;
  const QString usedGroups = session.usedGrps ? fromUtf8(*session.usedGrps) + QStringLiteral("{}") : QString();
  const QString usedGuids = session.usedGuids ? fromUtf8(*session.usedGuids) : QString();
  QString selectId = newToolGuid ? fromUtf8(*newToolGuid) : QString();

  std::vector<TGroupRecord> groups;
  groups.reserve(session.groups->size());
  for (const protocol::MachineGroupEntry& g : *session.groups) groups.push_back({fromUtf8(g.name), g.id});

  if (!selectNew && partTable_.isOpen() && partTable_.current() >= 0)
    selectId = partTable_.row(partTable_.current()).text(ToolField::TlTool_ID);

  r.file = partToolsFile(globals_.UserDataDir);
  try {
    // Only the session's own file is the part's tools: the add-in never writes through a
    // link in its place, so what the link names is some other file.
    if (QFileInfo(r.file).isSymLink())
      r.error = r.file + u' ' + QString::fromLatin1(kSymbolicLinkReason);
    else {
      dataModule_.LoadToolLibrary(r.file, usedGroups, usedGuids, dataModule_.MainQuery(), &partTable_);
      r.status = LoadResult::Status::Loaded;
    }
  } catch (const std::exception& e) {
    r.error = QString::fromUtf8(e.what());
  }
  r.rows = partTable_.rowCount();
  if (!r.loaded()) {
    // The part grid, its groups and the part file stay those of the last session read.
    report(QStringLiteral("TarvikApp: part tools not loaded: %1").arg(r.error));
    return r;
  }
  globals_.CurrentCamFile = camFile;
  partSession_ = session.partSession ? fromUtf8(*session.partSession) : QString();
  partToolsFailure_ = protocol::PartToolsFailure::None;
  groups_ = std::move(groups);
  if (!selectId.isEmpty()) partTable_.locate(ToolField::TlTool_ID, selectId);
  r.camFileChanged = globals_.CurrentCamFile != previousCamFile;
  report(QStringLiteral("TarvikApp: part tools loaded: %1 rows from %2").arg(r.rows).arg(r.file));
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
    case LoadResult::Status::Unpublished:
      return QStringLiteral("%1 not loaded: %2 does not hold the published part").arg(what, r.file);
    case LoadResult::Status::Failed: break;
  }
  return QStringLiteral("%1 not loaded: %2").arg(what, r.error);
}

}  // namespace tarvik::app
