#include "core/tools/tool_library_loader.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tarvik/protocol/host_id.h"
#include "tarvik/protocol/used_lists.h"
#include "core/tools/tool_library_join.h"

namespace tarvik::app {
namespace {

// The SELECT's columns in their binding order.
constexpr std::array<const char*, kToolSelectColumns> kSelectColumns{
    "TlToolMill.ID", "TlToolMill.MfgToolCode", "TlToolMill.Chuck", "TlTool.ToolNumber",
    "TlTool.ToolStation", "TlAssembly.Name", "TlAssemblyItem.Name", "TlToolMill.OverallLength",
    "TlToolMill.MCToolType", "TlToolMill.OverallDiameter", "TlToolEndMill.CornerRadius",
    "TlToolMill.CuttingDepth", "TlToolMill.FluteCount", "TlToolEndMill.TlRadiusType",
    "TlAssemblyComponent.CScalar", "TlAssembly.ID", "TlAssembly.MainHolder",
    "TlToolMill.TlOpParamsID", "TlAssemblyItem.TlManufacturerID", "TlOpParams.TlCoolantID",
    "TlOpParams.MaterialSFMAdjust", "TlOpParams.MaterialFPTAdjust", "TlOpParams.FeedRate",
    "TlOpParams.RetractRate", "TlOpParams.SpindleSpeed", "TlOpParams.PlungeRate",
    "TlToolMill.DiameterOffsetNum", "TlToolMill.LengthOffsetNum", "TlTool.IsCustom",
    "TlAssembly.Description", "TlAssembly.MachineGroup", "TlToolEndMill.TipDiameter",
    "TlToolEndMill.TaperAngle", "TlToolEndMill.ChamferLength", "TlAssemblyItem.GeometryFile",
    "TlAssemblyItem.IsCatalogItem", "TlMillingOpParams.IsRough", "TlMillingOpParams.IsFinish",
    "TlMillingOpParams.StepoverRoughXY", "TlMillingOpParams.StepoverRoughZ",
    "TlMillingOpParams.StepoverFinishXY", "TlMillingOpParams.StepoverFinishZ"};

constexpr int kColOverallLength = 7;
constexpr int kColCScalar = 14;
constexpr int kColStepoverRoughXY = 38;
constexpr int kColStepoverRoughZ = 39;

// The columns of the SELECT's current row, read with the sqlite3 API; the same reads as
// a row of the join (JoinedRow).
class StmtColumns {
 public:
  explicit StmtColumns(sqlite3_stmt* st) : st_(st) {}
  int type(int c) const { return sqlite3_column_type(st_, c); }
  double real(int c) const { return sqlite3_column_double(st_, c); }
  sqlite3_int64 integer(int c) const { return sqlite3_column_int64(st_, c); }
  QString text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return QString::fromUtf8(p, sqlite3_column_bytes(st_, c));
  }
  const void* blob(int c) const { return sqlite3_column_blob(st_, c); }
  int bytes(int c) const { return sqlite3_column_bytes(st_, c); }

 private:
  sqlite3_stmt* st_;
};

// A column read as a double; nullopt for null.
template <class Columns>
std::optional<double> doubleColumn(const Columns& row, int c) {
  if (row.type(c) == SQLITE_NULL) return std::nullopt;
  return row.real(c);
}

// Column `column` of the SELECT into the tool table's field at the same position, by the
// field's conversion rules for the column's value (the row's field is null before).
template <class Columns>
void readColumn(const Columns& in, int column, ToolRow& row) {
  const int type = in.type(column);
  if (type == SQLITE_NULL) return;
  switch (toolFieldDefs()[static_cast<std::size_t>(column)].type) {
    case ToolFieldType::Guid:
      if (type == SQLITE_BLOB && in.bytes(column) == 16)
        return row.setId(column, static_cast<const unsigned char*>(in.blob(column)));
      return row.setText(column, in.text(column));
    case ToolFieldType::Double: return row.setReal(column, in.real(column));
    case ToolFieldType::NarrowText:
    case ToolFieldType::WideText: return row.setText(column, in.text(column));
    case ToolFieldType::Int32:
    case ToolFieldType::Byte:
      switch (type) {
        case SQLITE_INTEGER: return row.setInteger(column, in.integer(column));
        case SQLITE_FLOAT: return row.setReal(column, in.real(column));
        default: return row.setText(column, in.text(column));
      }
  }
}

bool copiedField(int field) {
  return field != ToolField::HolderName && field != ToolField::ToolProj;
}

// Columns 0-6, 8-13 and 15-25: the fields of the same position.
template <class Columns>
void readFieldColumns(const Columns& in, ToolRow& row) {
  for (int c = 0; c < 26; ++c)
    if (copiedField(c)) readColumn(in, c, row);
}

// A prepared statement on the connection's sqlite3 handle, finalized on every way out.
class Statement {
 public:
  Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    rc_ = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st_, nullptr);
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool prepared() const { return rc_ == SQLITE_OK && st_; }
  // True while there is a row; false at the end or on an error (error() says which).
  bool step() {
    rc_ = sqlite3_step(st_);
    return rc_ == SQLITE_ROW;
  }
  bool failed() const { return rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE; }
  // The primary result code of the last step (of the preparation before the first).
  int code() const { return rc_ & 0xFF; }
  QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_OK;
};

// The 16 bytes of a host id column; nullopt for anything else.
template <class Columns>
std::optional<std::array<unsigned char, 16>> idBytes(const Columns& row, int c) {
  if (row.type(c) != SQLITE_BLOB || row.bytes(c) != 16) return std::nullopt;
  std::array<unsigned char, 16> id;
  std::memcpy(id.data(), row.blob(c), id.size());
  return id;
}

// The sqlite3 handle behind a QSQLITE connection.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

void copyQueryColumns(const ToolQueryRow& q, ToolRow& row) {
  for (int f = 0; f < 26; ++f) {
    if (!copiedField(f)) continue;
    if (q.fields.isNull(f))
      row.setNull(f);
    else
      row.set(f, q.fields[f]);
  }
  row.setReal(ToolField::ToolProj, q.overallLength.value_or(0) - q.cScalar.value_or(0));
}

// Empties the rows a load replaced and keeps their storage for the next load when it is
// larger than the one kept.
template <class Row>
void keepSpare(std::vector<Row>& spare, std::vector<Row> replaced) {
  replaced.clear();
  if (replaced.capacity() > spare.capacity()) spare = std::move(replaced);
}

ToolLibraryError libraryError(const QString& file, const QString& what) {
  return ToolLibraryError((file + QStringLiteral(": ") + what).toStdString());
}

// Whether this process may write the file and create files beside it (the journals
// SQLite keeps there): not on a read-only medium, not for an immutable file, not without
// write access to the file or its folder.
bool writableHere(const QString& file) {
  const QString canonical = QFileInfo(file).canonicalFilePath();
  const QString target = canonical.isEmpty() ? file : canonical;
  return ::access(QFile::encodeName(target).constData(), W_OK) == 0 &&
         ::access(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), W_OK) == 0;
}

// The database on a read-only connection to `file` (`immutable`: a file nothing can write).
bool openReadOnly(QSqlDatabase& db, const QString& file, bool immutable) {
  db.setDatabaseName(readOnlyUri(file, immutable));
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                           .arg(kBusyTimeoutMs));
  return db.open();
}

}  // namespace

const QString& toolLibrarySelect() {
  static const QString statement = [] {
    QStringList columns;
    for (const char* c : kSelectColumns) columns << QLatin1String(c);
    return QStringList{
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')),
        QStringLiteral("FROM TlToolMill"),
        QStringLiteral("LEFT JOIN TlAssembly ON TlAssembly.MainTool=TlToolMill.ID"),
        QStringLiteral("LEFT JOIN TlToolEndMill ON TlToolEndMill.ID=TlToolMill.ID"),
        QStringLiteral("INNER JOIN TlAssemblyItem ON TlAssemblyItem.ID=TlToolMill.ID"),
        QStringLiteral("INNER JOIN TlTool ON TlTool.ID=TlToolMill.ID"),
        QStringLiteral("INNER JOIN TlOpParams ON TlOpParams.ID=TlToolMill.TlOpParamsID"),
        QStringLiteral("LEFT JOIN TlMillingOpParams ON TlMillingOpParams.ID=TlToolMill.TlOpParamsID"),
        QStringLiteral("LEFT JOIN TlAssemblyComponent ON "
                       "TlAssemblyComponent.TlAssemblyItemId=TlAssembly.MainHolder"),
    }.join(QLatin1Char('\n'));
  }();
  return statement;
}

void ToolQuery::close() {
  rows_.clear();
  at_ = 0;
  active_ = false;
}

QVariant ToolQueryRow::operator[](int column) const {
  if (column == kColOverallLength) return overallLength ? QVariant(*overallLength) : QVariant();
  if (column == kColCScalar) return cScalar ? QVariant(*cScalar) : QVariant();
  return fields[column];
}

bool ToolQuery::next() {
  if (at_ < size()) ++at_;
  return !eof();
}

bool ToolQuery::locate(const QString& toolId) {
  for (int i = 0; i < size(); ++i)
    if (row(i).fields.textIs(ToolField::TlTool_ID, toolId)) {
      at_ = i;
      return true;
    }
  return false;
}

bool ToolQuery::locate(const QString& toolId, const QString& asmId) {
  for (int i = 0; i < size(); ++i)
    if (row(i).fields.textIs(ToolField::TlTool_ID, toolId) && row(i).fields.textIs(ToolField::AsmID, asmId)) {
      at_ = i;
      return true;
    }
  return false;
}

ToolLibrary::ToolLibrary() : connection_(QStringLiteral("tarvik_tool_library")) {}
ToolLibrary::~ToolLibrary() = default;

QString ToolLibrary::holderName(const QString& holderId) const {
  const auto bytes = protocol::hostIdToBytes(holderId.toStdString());
  if (!bytes) return {};
  std::array<unsigned char, 16> id;
  std::memcpy(id.data(), bytes->data(), id.size());
  return asmItems_.name(id);
}

bool ToolLibrary::isConnected() const { return connection_.database().isOpen(); }

void ToolLibrary::close() {
  asmItems_.clear();
  QSqlDatabase db = connection_.database();
  if (db.isOpen()) db.close();
}

void ToolLibrary::connect(const QString& file, bool immutable) {
  close();
  file_ = file;
  QSqlDatabase db = connection_.database();
  if (!openReadOnly(db, file, immutable)) throw libraryError(file, db.lastError().text());
}

void ToolLibrary::reconnectWritable(const QString& file) {
  QSqlDatabase db = connection_.database();
  db.close();
  db.setDatabaseName(noCreateUri(file));
  db.setConnectOptions(
      QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (db.open()) {
    // Also opens the log of a file in WAL mode, so that the last connection's close
    // takes the log into the file and removes it, as SQLite does.
    if (sqlite3* handle = sqliteHandle(db))
      sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    return;
  }
  // No connection at all that way: a read-only one, as the load read the file.
  if (!openReadOnly(db, file, false))
    qWarning("TarvikApp: %s stays without a connection after its load: %s", qUtf8Printable(file),
             qUtf8Printable(db.lastError().text()));
}

AssemblyItemNames ToolLibrary::readAssemblyItems() const {
  AssemblyItemNames names;
  QSqlDatabase db = connection_.database();
  // The holder's name is the ninth column of TlAssemblyItem, taken by position; only the
  // id and that column are read (the table also holds large profile texts).
  const QSqlRecord columns = db.record(QStringLiteral("TlAssemblyItem"));
  if (columns.count() < 9)
    throw libraryError(file_, QString::fromLatin1(kNoNinthColumnReason));
  const QSqlDriver* driver = db.driver();
  Statement q(sqliteHandle(db),
              QStringLiteral("SELECT %1, %2 FROM TlAssemblyItem")
                  .arg(driver->escapeIdentifier(columns.fieldName(0), QSqlDriver::FieldName),
                       driver->escapeIdentifier(columns.fieldName(8), QSqlDriver::FieldName)));
  if (!q.prepared()) throw libraryError(file_, q.error());
  while (q.step()) {
    if (const auto id = idBytes(StmtColumns(q.get()), 0)) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
      names.add(*id, text, sqlite3_column_bytes(q.get(), 1));
    }
  }
  if (q.failed()) throw libraryError(file_, q.error());
  names.index();
  return names;
}

void ToolLibrary::load(const QString& file, const QString& usedGroups, const QString& usedGuids,
                       ToolQuery& query, ToolTable* table) {
  // Whatever fails below closes the connection and leaves the query, the table and the
  // holder names as they were.
  struct CloseOnFailure {
    ToolLibrary& library;
    bool done = false;
    ~CloseOnFailure() {
      if (!done) library.close();
    }
  } guard{*this};

  // The file is read on a read-only connection: whatever fails, nothing is written to it
  // (a write-ahead log beside it that belongs to another file is never checkpointed into
  // it, its journal mode stays).
  connect(file, false);
  QSqlDatabase db = connection_.database();
  sqlite3* handle = sqliteHandle(db);
  if (!handle) throw libraryError(file, QStringLiteral("no SQLite connection"));

  // The rows are read on the connection's own handle (the driver would make a value of
  // every one of the 42 columns, the table needs 28), joined table by table where that
  // gives the SELECT's rows, else stepped. Each row is built in place in its vector, each
  // value stored by its field's type, the same way for both.
  std::optional<Statement> select;
  select.emplace(handle, toolLibrarySelect());
  // A file in WAL mode on a medium nobody can write (or in a folder without write access)
  // cannot be opened the usual way: its shared-memory file cannot be made beside it. Such
  // a file is read as it lies on the medium.
  bool immutable = false;
  if (!select->prepared() && (select->code() == SQLITE_CANTOPEN || select->code() == SQLITE_READONLY) &&
      !writableHere(file)) {
    select.reset();
    immutable = true;
    connect(file, immutable);
    db = connection_.database();
    handle = sqliteHandle(db);
    if (!handle) throw libraryError(file, QStringLiteral("no SQLite connection"));
    select.emplace(handle, toolLibrarySelect());
  }
  // Preparing reads the schema: a file that is no SQLite database, or one without these
  // tables, fails here.
  if (!select->prepared()) throw libraryError(file, select->error());

  // About as many rows as tools (more for a tool in several assemblies): the rows' vector
  // is made that large at once instead of growing by copies of itself.
  std::size_t expected = 4096;
  {
    Statement count(handle, QStringLiteral("SELECT count(*) FROM TlToolMill"));
    if (count.prepared() && count.step()) {
      const sqlite3_int64 tools = sqlite3_column_int64(count.get(), 0);
      if (tools > 0) expected = static_cast<std::size_t>(tools) + static_cast<std::size_t>(tools) / 8;
    }
  }

  AssemblyItemNames names;
  std::vector<ToolQueryRow> queryRows;
  std::vector<ToolRow> tableRows;
  (table ? tableRows.swap(spareTableRows_) : queryRows.swap(spareQueryRows_));
  std::function<void(const StmtColumns&)> takeStmtRow;
  std::function<void(const JoinedRow&)> takeJoinedRow;
  if (!table) {
    // The query keeps its rows, so that a caller can find one by its ids.
    queryRows.reserve(expected);
    auto take = [&](const auto& in) {
      ToolQueryRow& r = queryRows.emplace_back();
      readFieldColumns(in, r.fields);
      r.overallLength = doubleColumn(in, kColOverallLength);
      r.cScalar = doubleColumn(in, kColCScalar);
      r.stepoverRoughXY = doubleColumn(in, kColStepoverRoughXY);
      r.stepoverRoughZ = doubleColumn(in, kColStepoverRoughZ);
    };
    takeStmtRow = take;
    takeJoinedRow = take;
  } else {
    names = readAssemblyItems();
    tableRows.reserve(expected);
    auto take = [&, used = protocol::UsedListLookup(
                       usedGuids.isEmpty() ? std::nullopt : std::optional<std::string>(usedGuids.toStdString()),
                       usedGroups.isEmpty() ? std::nullopt : std::optional<std::string>(usedGroups.toStdString())),
                 marks = !usedGuids.isEmpty()](const auto& in) {
      ToolRow& row = tableRows.emplace_back();
      readFieldColumns(in, row);
      // A null number counts as 0 in the computed fields (as sqlite3_column_double reads it).
      const double d = row.toDouble(ToolField::OverallDiameter);
      row.setReal(ToolField::ToolProj, in.real(kColOverallLength) - in.real(kColCScalar));
      QString holder;
      if (const auto id = idBytes(in, ToolField::HolderID)) holder = names.name(*id);
      row.setText(ToolField::HolderName, std::move(holder));
      row.setReal(ToolField::aeRough, in.real(kColStepoverRoughXY) * d * 0.01);
      row.setReal(ToolField::apRough, in.real(kColStepoverRoughZ) * d * 0.01);
      int group = 1;
      if (marks) {
        const std::string asmId = row.text(ToolField::AsmID).toStdString();
        if (auto mark = used.useMark(asmId)) row.setInteger(ToolField::IsUsed, static_cast<std::uint8_t>(*mark));
        group = used.machineGroup(asmId);
      }
      row.setInteger(ToolField::MachineGroup, group);
    };
    takeStmtRow = take;
    takeJoinedRow = take;
  }

  // The rows, table by table where the join can follow the SELECT; otherwise stepped.
  JoinOutcome outcome = JoinOutcome::NotApplicable;
  try {
    outcome = readJoined(handle, toolLibrarySelect(), kSelectColumns, takeJoinedRow);
  } catch (const JoinReadError& e) {
    // A damaged page, a lock held elsewhere: the rows read so far go nowhere.
    throw libraryError(file, QString::fromUtf8(e.what()));
  }
  if (outcome == JoinOutcome::NotApplicable) {
    queryRows.clear();
    tableRows.clear();
    const StmtColumns in(select->get());
    while (select->step()) takeStmtRow(in);
    // A damaged page, a lock held elsewhere: the rows read so far go nowhere.
    if (select->failed()) throw libraryError(file, select->error());
  }
  select.reset();

  // The whole SELECT was read: only now is the file opened for writing and put into the
  // write-ahead journal (a read-only file stays as it is, and the load still stands).
  if (!immutable) reconnectWritable(file);
  guard.done = true;
  keepSpare(spareQueryRows_, std::exchange(query.rows_, std::move(queryRows)));
  query.at_ = 0;
  query.active_ = true;
  if (table) {
    asmItems_ = std::move(names);
    if (!table->isOpen()) table->open();  // CreateToolFields
    keepSpare(spareTableRows_, table->replaceRows(std::move(tableRows)));
  }
}

void UpdateToolRow(ToolQuery& query, ToolTable& table) {
  if (query.eof() || table.current() < 0) return;
  ToolRow row = table.row(table.current());
  copyQueryColumns(query.current(), row);
  table.setRow(table.current(), std::move(row));
  query.next();
}

}  // namespace tarvik::app
