/*
 * Manages the application's SQLite database through a named connection and reads and writes
 * CAMTABLE's material rows (Status 1) and job rows (Status 10). open builds the path, opens with a
 * busy timeout and then calls prepareOpened. That step switches to WAL, creates the table when
 * missing and probes its columns; any failure there closes the connection again. Each write first
 * looks up an existing row's rowid through findRow and then updates that row or inserts a new one.
 * Every failure is thrown as CamDatabaseError carrying the driver's text.
 */
#include "core/data/cam_database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <limits>

#include "tarvik/protocol/host_id.h"

namespace tarvik::app {
namespace {

// Puts what failed, such as the file path or "CAMTABLE", in front of the driver's message.
CamDatabaseError sqlError(const QString& what, const QSqlError& error) {
  return CamDatabaseError((what + QStringLiteral(": ") + error.text()).toStdString());
}

// Any value that does not convert, is negative or exceeds 4294967295 gives 0. For example, 12
// gives 12, while -5 and "abc" both give 0.
std::uint32_t toMaterialId(const QVariant& v) {
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (!ok || n < 0 || n > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
    return 0;
  return static_cast<std::uint32_t>(n);
}

// A text bound for a NOT NULL key column: a null QString binds as SQL NULL, so an empty
// part file name (no part session yet) is bound as the empty text instead.
QString keyText(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

}  // namespace

QString camTableCreateStatement() {
  // The tab separators count as whitespace in SQL, so the joined pieces form one valid statement.
  return QStringList{
      QStringLiteral("CREATE TABLE CAMTABLE (Status INTEGER NOT NULL,"),
      QStringLiteral("VendorArtNo NVARCHAR(40) NOT NULL, CamToolId GUID NOT NULL,"),
      QStringLiteral("CamFile NVARCHAR(240) NOT NULL,"),
      QStringLiteral("GroupNo INTEGER, UserName NVARCHAR(40), IntVal1 INTEGER, IntVal2 "
                     "INTEGER, Value1 FLOAT, Value2 FLOAT, ActionTime DATETIME, TS_JSON MEMO, "
                     "PRIMARY KEY (Status, VendorArtNo, CamToolId, CamFile))"),
  }.join(QLatin1Char('\t'));
}

QByteArray camToolIdBlob(const QString& guidText) {
  // Both an empty text and a text that hostIdToBytes rejects fall through to the 16 zero bytes.
  if (!guidText.isEmpty()) {
    if (auto bytes = protocol::hostIdToBytes(guidText.toStdString()))
      return QByteArray(reinterpret_cast<const char*>(bytes->data()),
                        static_cast<qsizetype>(bytes->size()));
  }
  return QByteArray(16, '\0');
}

QString camToolIdText(const QByteArray& blob) {
  const auto text = protocol::hostIdFromBytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(blob.constData()), static_cast<std::size_t>(blob.size())));
  // A blob that hostIdFromBytes rejects gives a null QString.
  return text ? QString::fromStdString(*text) : QString();
}

QString camActionTimeText(const QDateTime& localTime) {
  return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

CamDatabase::CamDatabase() : connection_(QStringLiteral("tarvik_cam")) {}
CamDatabase::~CamDatabase() = default;

void CamDatabase::open(const QString& folder) {
  // path_ is set before anything can fail, so later error texts name the file that was tried.
  path_ = QDir(folder).filePath(kCamDatabaseFileName);
  QSqlDatabase db = connection_.database();
  // Closing first lets open be called again, for another folder, on the same connection.
  if (db.isOpen()) db.close();
  const bool exists = QFileInfo::exists(path_);
  // The folder is created only when the file is missing; mkpath also succeeds for a folder that
  // already exists.
  if (!exists && !QDir().mkpath(folder))
    throw CamDatabaseError(("cannot create the folder " + folder).toStdString());
  db.setDatabaseName(path_);
  // With this option, SQLite waits up to kBusyTimeoutMs for a lock held by another connection
  // instead of failing at once.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) throw sqlError(path_, db.lastError());
  // An open that fails half way leaves no connection behind: every later use must see a
  // closed database, not one on which each statement fails.
  try {
    prepareOpened(db);
  } catch (...) {
    db.close();
    throw;
  }
}

void CamDatabase::prepareOpened(QSqlDatabase& db) const {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) throw sqlError(path_, q.lastError());
  // Releases the statement's result before the same QSqlQuery runs the next statement.
  q.finish();
  // NOCASE makes a table named in another letter case count as present.
  if (!q.exec(QStringLiteral(
          "SELECT 1 FROM sqlite_master WHERE type='table' AND name='CAMTABLE' COLLATE NOCASE")))
    throw sqlError(path_, q.lastError());
  const bool hasTable = q.next();
  q.finish();
  if (!hasTable && !q.exec(camTableCreateStatement())) throw sqlError(path_, q.lastError());
  q.finish();
  // The columns the material and job functions use, by name: a table without one of them
  // cannot serve them.
  if (!q.exec(QStringLiteral("SELECT Status, VendorArtNo, CamToolId, CamFile, GroupNo, UserName, "
                             "ActionTime, TS_JSON FROM CAMTABLE LIMIT 0")))
    throw sqlError(path_, q.lastError());
}

bool CamDatabase::isOpen() const { return connection_.database().isOpen(); }

QSqlDatabase CamDatabase::connection() const { return connection_.database(); }

void CamDatabase::requireOpen() const {
  if (!isOpen()) throw CamDatabaseError(("the database is not open: " + path_).toStdString());
}

std::optional<CamMaterialRow> CamDatabase::findMaterial(const QString& camFile) const {
  requireOpen();
  QSqlQuery q(connection_.database());
  // Forward-only lets the driver drop each row once it has been passed.
  q.setForwardOnly(true);
  // Read by name, as the rows are written: a table whose columns stand in another order
  // gives the same values.
  q.prepare(QStringLiteral(
      "SELECT VendorArtNo, GroupNo, UserName, CamToolId, ActionTime FROM CAMTABLE WHERE Status = 1 AND CamFile = ?"));
  q.addBindValue(keyText(camFile));
  if (!q.exec()) throw sqlError(QStringLiteral("CAMTABLE"), q.lastError());
  // next() is also false after a failed step; lastError tells that case apart from having no row.
  if (!q.next()) {
    if (q.lastError().isValid()) throw sqlError(QStringLiteral("CAMTABLE"), q.lastError());
    return std::nullopt;
  }
  CamMaterialRow row;
  row.vendorArtNo = q.value(0).toString();
  // Through toMaterialId, an empty or out-of-range GroupNo reads as 0.
  row.groupNo = toMaterialId(q.value(1));
  row.userName = q.value(2).toString();
  row.camToolId = q.value(3).toByteArray();
  row.actionTime = q.value(4).toString();
  return row;
}

void CamDatabase::saveMaterial(const QString& camFile, const QString& description,
                               std::uint32_t materialId, const QString& userName) {
  // findRow checks that the database is open, so an unopened database throws before any write is
  // prepared.
  const auto rowid =
      findRow(QStringLiteral("SELECT rowid FROM CAMTABLE WHERE Status = 1 AND CamFile = ?"), {keyText(camFile)});
  QSqlQuery write(connection_.database());
  // An update leaves CamToolId and ActionTime as they were; only a new row gets the empty GUID and
  // the current time.
  if (rowid) {
    write.prepare(QStringLiteral(
        "UPDATE CAMTABLE SET VendorArtNo = ?, GroupNo = ?, UserName = ? WHERE rowid = ?"));
    write.addBindValue(keyText(description));
    // The unsigned id is bound as a 64-bit integer, so every value up to 4294967295 keeps its
    // value.
    write.addBindValue(static_cast<qlonglong>(materialId));
    write.addBindValue(userName);
    write.addBindValue(*rowid);
  } else {
    write.prepare(QStringLiteral(
        "INSERT INTO CAMTABLE (Status, VendorArtNo, CamToolId, CamFile, GroupNo, UserName, "
        "ActionTime) VALUES (1, ?, ?, ?, ?, ?, ?)"));
    write.addBindValue(keyText(description));
    write.addBindValue(camToolIdBlob(QString()));
    write.addBindValue(keyText(camFile));
    write.addBindValue(static_cast<qlonglong>(materialId));
    write.addBindValue(userName);
    write.addBindValue(camActionTimeText(QDateTime::currentDateTime()));
  }
  if (!write.exec()) throw sqlError(QStringLiteral("CAMTABLE"), write.lastError());
}

void CamDatabase::saveJob(const QString& articleNo, const QByteArray& camToolId, const QString& camFile,
                          std::int32_t groupNo, const QString& userName, const QString& jobJson) {
  // The match covers all four columns of the created table's primary key. Because Status is bound
  // to kCamStatusJob, material rows are never touched.
  const auto rowid = findRow(QStringLiteral("SELECT rowid FROM CAMTABLE WHERE Status = ? AND VendorArtNo = ? "
                                            "AND CamToolId = ? AND CamFile = ?"),
                             {kCamStatusJob, keyText(articleNo), camToolId, keyText(camFile)});
  QSqlQuery write(connection_.database());
  if (rowid) {
    write.prepare(QStringLiteral(
        "UPDATE CAMTABLE SET GroupNo = ?, UserName = ?, ActionTime = ?, TS_JSON = ? WHERE rowid = ?"));
  } else {
    // The insert lists the four updated columns first, so the four binds below serve both
    // statements and only the tail differs.
    write.prepare(QStringLiteral(
        "INSERT INTO CAMTABLE (GroupNo, UserName, ActionTime, TS_JSON, Status, VendorArtNo, CamToolId, CamFile) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  }
  write.addBindValue(static_cast<qlonglong>(groupNo));
  write.addBindValue(userName);
  write.addBindValue(camActionTimeText(QDateTime::currentDateTime()));
  write.addBindValue(jobJson);
  // An update binds the rowid as its fifth value; an insert binds the four key columns instead.
  if (rowid) {
    write.addBindValue(*rowid);
  } else {
    write.addBindValue(kCamStatusJob);
    write.addBindValue(keyText(articleNo));
    write.addBindValue(camToolId);
    write.addBindValue(keyText(camFile));
  }
  if (!write.exec()) throw sqlError(QStringLiteral("CAMTABLE"), write.lastError());
}

std::optional<qlonglong> CamDatabase::findRow(const QString& select, const QVariantList& keys) const {
  requireOpen();
  QSqlQuery find(connection_.database());
  find.setForwardOnly(true);
  find.prepare(select);
  // Values are bound positionally, in the order of keys, to the select's placeholders.
  for (const QVariant& key : keys) find.addBindValue(key);
  if (!find.exec()) throw sqlError(QStringLiteral("CAMTABLE"), find.lastError());
  std::optional<qlonglong> rowid;
  // Only the first row's rowid is used; any further matches are ignored.
  if (find.next()) rowid = find.value(0).toLongLong();
  return rowid;
}

}  // namespace tarvik::app
