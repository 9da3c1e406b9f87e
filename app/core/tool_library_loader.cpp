/*
 * Loads milling tools from an SQLite tool library into a ToolQuery and, when given one, a
 * ToolTable. load opens the file through connect, runs the SELECT from toolLibrarySelect and
 * converts its first 26 columns to the types of the tool table's fields at the same positions.
 * Every row is kept in the query. Each row is then copied into the table, with the holder name,
 * projection, rough stepovers and use marks added. UpdateToolRow later copies the query's current
 * row over the table's current row, one row per call.
 */
#include "tool_library_loader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>
#include <span>
#include <string>

#include "tarvik/protocol/host_id.h"
#include "tarvik/protocol/used_lists.h"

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

// Positions in kSelectColumns; they must move with any reordering of that list.
constexpr int kColOverallLength = 7;
constexpr int kColCScalar = 14;
constexpr int kColStepoverRoughXY = 38;
constexpr int kColStepoverRoughZ = 39;

// A host id column: a 16-byte blob shown as its braced upper-case text.
QVariant guidValue(const QVariant& value) {
  // A null column stays an invalid QVariant, so the field reads as empty rather than as an empty
  // string.
  if (value.isNull()) return {};
  if (value.typeId() == QMetaType::QByteArray) {
    const QByteArray blob = value.toByteArray();
    const auto text = protocol::hostIdFromBytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(blob.constData()),
        static_cast<std::size_t>(blob.size())));
    if (text) return QString::fromLatin1(text->data(), static_cast<qsizetype>(text->size()));
  }
  // A blob that hostIdFromBytes rejects, or a column stored as text, falls back to its plain
  // string form.
  return value.toString();
}

QVariant doubleValue(const QVariant& value) {
  if (value.isNull()) return {};
  bool ok = false;
  const double d = value.toDouble(&ok);
  // Text that is no number gives an empty value, not 0.
  return ok ? QVariant(d) : QVariant();
}

// Column `column` of the SELECT as the tool table's field at the same position.
QVariant columnValue(int column, const QVariant& value) {
  // These two are read as doubles whatever their field type, because copyQueryColumns subtracts
  // them to get ToolProj.
  if (column == kColOverallLength || column == kColCScalar) return doubleValue(value);
  if (toolFieldDefs()[static_cast<std::size_t>(column)].type == ToolFieldType::Guid)
    return guidValue(value);
  return toFieldValue(column, value);
}

// An empty numeric value counts as 0 in the computed fields.
double numberOr0(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }

// Both fields are computed in the table, so a query value must never overwrite them.
bool copiedField(int field) {
  return field != ToolField::HolderName && field != ToolField::ToolProj;
}

void copyQueryColumns(const ToolQueryRow& q, ToolRow& row) {
  for (int f = 0; f < 26; ++f)
    if (copiedField(f)) row.values[static_cast<std::size_t>(f)] = q[f];
  // Projection is overall length minus holder length: 75 and 30 give 45; with no holder component
  // CScalar is null and the result is 75.
  row.values[ToolField::ToolProj] = numberOr0(q[kColOverallLength]) - numberOr0(q[kColCScalar]);
}

ToolLibraryError libraryError(const QString& file, const QString& what) {
  return ToolLibraryError((file + QStringLiteral(": ") + what).toStdString());
}

// Goes to the table's first row and resumes its links on every way out.
class TableFill {
 public:
  // The destructor also runs when filling throws, so a failed load still leaves the table's
  // controls enabled and on its first row.
  explicit TableFill(ToolTable& table) : table_(table) { table_.disableControls(); }
  ~TableFill() {
    table_.first();
    table_.enableControls();
  }
  TableFill(const TableFill&) = delete;
  TableFill& operator=(const TableFill&) = delete;

 private:
  ToolTable& table_;
};

}  // namespace

const QString& toolLibrarySelect() {
  // Built once and reused. Tools lacking an assembly item, tool or op params row drop out through
  // the inner joins. A missing assembly, end mill, milling params or holder component only leaves
  // its columns null.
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

bool ToolQuery::next() {
  // at_ stops at size(), so calling next past the end keeps returning false.
  if (at_ < size()) ++at_;
  return !eof();
}

bool ToolQuery::locate(const QString& toolId) {
  // Matches on the text of column 0, the tool id; the first match wins, and a miss leaves the
  // position unchanged.
  for (int i = 0; i < size(); ++i)
    if (row(i)[0].toString() == toolId) {
      at_ = i;
      return true;
    }
  return false;
}

ToolLibrary::ToolLibrary() : connection_(QStringLiteral("tarvik_tool_library")) {}
ToolLibrary::~ToolLibrary() = default;

bool ToolLibrary::isConnected() const { return connection_.database().isOpen(); }

void ToolLibrary::close() {
  asmItems_.clear();
  QSqlDatabase db = connection_.database();
  if (db.isOpen()) db.close();
}

void ToolLibrary::connect(const QString& file) {
  // Any earlier file is closed first, and its assembly item names are dropped with it.
  close();
  file_ = file;
  QSqlDatabase db = connection_.database();
  db.setDatabaseName(noCreateUri(file));
  // The file name is passed as a URI, and the busy timeout lets a locked file wait instead of
  // failing at once.
  db.setConnectOptions(
      QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) throw libraryError(file, db.lastError().text());
}

void ToolLibrary::readAssemblyItems() {
  asmItems_.clear();
  QSqlQuery q(connection_.database());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT * FROM TlAssemblyItem")))
    throw libraryError(file_, q.lastError().text());
  // The item's name is read from column 8, so a table with fewer columns is rejected before any
  // row is read.
  if (q.record().count() < 9) throw libraryError(file_, QStringLiteral("TlAssemblyItem has no name column"));
  while (q.next()) {
    const QVariant id = guidValue(q.value(0));
    // Items without an id are skipped.
    if (id.isValid()) asmItems_.insert(id.toString(), q.value(8).toString());
  }
  if (q.lastError().isValid()) throw libraryError(file_, q.lastError().text());
}

void ToolLibrary::load(const QString& file, const QString& usedGroups, const QString& usedGuids,
                       ToolQuery& query, ToolTable* table) {
  // The old rows go first, so a failed load leaves the query empty and inactive.
  query.close();
  connect(file);
  QSqlDatabase db = connection_.database();

  QSqlQuery select(db);
  select.setForwardOnly(true);
  // Preparing reads the schema: a file that is no SQLite database, or one without these
  // tables, fails here, before anything was written to it.
  if (!select.prepare(toolLibrarySelect())) {
    const QString why = select.lastError().text();
    close();
    throw libraryError(file, why);
  }
  {
    // Scoped so this statement is gone before the SELECT runs; its result is ignored.
    QSqlQuery wal(db);
    wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));  // a read-only file stays as it is
  }
  if (!select.exec()) {
    const QString why = select.lastError().text();
    // finish releases the statement before the connection it uses is closed.
    select.finish();
    close();
    throw libraryError(file, why);
  }

  std::vector<ToolQueryRow> rows;
  while (select.next()) {
    ToolQueryRow r;
    for (int c = 0; c < 26; ++c) r.columns[static_cast<std::size_t>(c)] = columnValue(c, select.value(c));
    r.stepoverRoughXY = doubleValue(select.value(kColStepoverRoughXY));
    r.stepoverRoughZ = doubleValue(select.value(kColStepoverRoughZ));
    rows.push_back(std::move(r));
  }
  // A read error is thrown only after the rows read so far are kept, in the query and, when given,
  // in the table.
  const QSqlError readError = select.lastError();
  select.finish();
  query.rows_ = std::move(rows);
  query.at_ = 0;
  query.active_ = true;

  if (!table) {
    if (readError.isValid()) throw libraryError(file, readError.text());
    return;
  }
  // Opening is skipped when already open, so repeated loads reuse the table's fields.
  if (!table->isOpen()) table->open();  // CreateToolFields
  {
    TableFill fill(*table);
    table->clear();
    table->cancelRange();
    // Runs inside the fill, so if it throws, the table is still returned to its first row with
    // controls enabled.
    readAssemblyItems();

    const std::string guids = usedGuids.toStdString();
    // An empty list becomes nullopt rather than an empty string.
    const protocol::UsedListLookup used(
        usedGuids.isEmpty() ? std::nullopt : std::optional<std::string>(guids),
        usedGroups.isEmpty() ? std::nullopt : std::optional<std::string>(usedGroups.toStdString()));
    for (const ToolQueryRow& q : query.rows_) {
      ToolRow row;
      copyQueryColumns(q, row);
      const double d = numberOr0(q[ToolField::OverallDiameter]);
      row.set(ToolField::HolderName, holderName(q[ToolField::HolderID].toString()));
      // Stepovers are percentages of the diameter: 40 % on a 10 mm tool gives 4 mm; a missing
      // stepover or diameter gives 0.
      row.values[ToolField::aeRough] = numberOr0(q.stepoverRoughXY) * d * 0.01;
      row.values[ToolField::apRough] = numberOr0(q.stepoverRoughZ) * d * 0.01;
      const std::string asmId = q[ToolField::AsmID].toString().toStdString();
      // IsUsed is set only when the lookup yields a mark; otherwise it keeps the row's default.
      if (auto mark = used.useMark(asmId))
        row.values[ToolField::IsUsed] = QVariant::fromValue(static_cast<std::uint8_t>(*mark));
      row.values[ToolField::MachineGroup] = static_cast<int>(used.machineGroup(asmId));
      table->append(std::move(row));
    }
  }
  if (readError.isValid()) throw libraryError(file, readError.text());
}

void UpdateToolRow(ToolQuery& query, ToolTable& table) {
  // Does nothing once the query is exhausted or when the table has no current row.
  if (query.eof() || table.current() < 0) return;
  ToolRow row = table.row(table.current());
  // Fields outside the copied columns, such as the holder name and rough stepovers, keep their
  // table values; ToolProj is recomputed.
  copyQueryColumns(query.current(), row);
  table.setRow(table.current(), std::move(row));
  query.next();
}

}  // namespace tarvik::app
