#include "core/tools/tool_library_join.h"

#include "core/tools/id_index.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tarvik::app {

const JoinedRow::Cell JoinedRow::kNull{};

// --- values read as another type, by SQLite itself ---

// A one-value statement ("SELECT ?1"): the value goes in as it was stored and comes out
// through sqlite3_column_*, which applies SQLite's own conversions.
class JoinedRow::Converter {
 public:
  explicit Converter(sqlite3* db) { sqlite3_prepare_v2(db, "SELECT ?1", -1, &st_, nullptr); }
  ~Converter() { sqlite3_finalize(st_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  double real(const Cell& c) {
    return read(c, [](sqlite3_stmt* st) { return sqlite3_column_double(st, 0); });
  }
  sqlite3_int64 integer(const Cell& c) {
    return read(c, [](sqlite3_stmt* st) { return sqlite3_column_int64(st, 0); });
  }
  QString text(const Cell& c) {
    return read(c, [](sqlite3_stmt* st) {
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
    });
  }
  int bytes(const Cell& c) {
    return read(c, [](sqlite3_stmt* st) { return sqlite3_column_bytes(st, 0); });
  }

 private:
  // The value as `get` reads it from the statement; a default value when it cannot run.
  template <class Get>
  std::invoke_result_t<Get, sqlite3_stmt*> read(const Cell& c, Get get) {
    std::invoke_result_t<Get, sqlite3_stmt*> v{};
    if (load(c)) v = get(st_);
    sqlite3_reset(st_);
    return v;
  }

  bool load(const Cell& c) {
    if (!st_) return false;
    switch (c.type) {
      case SQLITE_INTEGER: sqlite3_bind_int64(st_, 1, c.integer); break;
      case SQLITE_FLOAT: sqlite3_bind_double(st_, 1, c.real); break;
      case SQLITE_TEXT: sqlite3_bind_text(st_, 1, c.bytes, c.size, SQLITE_STATIC); break;
      case SQLITE_BLOB: sqlite3_bind_blob(st_, 1, c.bytes, c.size, SQLITE_STATIC); break;
      default: sqlite3_bind_null(st_, 1); break;
    }
    return sqlite3_step(st_) == SQLITE_ROW;
  }

  sqlite3_stmt* st_ = nullptr;
};

double JoinedRow::real(int column) const {
  const Cell& c = cell(column);
  switch (c.type) {
    case SQLITE_FLOAT: return c.real;
    case SQLITE_INTEGER: return static_cast<double>(c.integer);
    case SQLITE_NULL: return 0.0;
    default: return converter_->real(c);
  }
}

sqlite3_int64 JoinedRow::integer(int column) const {
  const Cell& c = cell(column);
  switch (c.type) {
    case SQLITE_INTEGER: return c.integer;
    case SQLITE_NULL: return 0;
    default: return converter_->integer(c);
  }
}

QString JoinedRow::text(int column) const {
  const Cell& c = cell(column);
  switch (c.type) {
    case SQLITE_TEXT:
    case SQLITE_BLOB: return QString::fromUtf8(c.bytes, c.size);
    case SQLITE_NULL: return QString::fromUtf8(nullptr, 0);
    default: return converter_->text(c);
  }
}

int JoinedRow::bytes(int column) const {
  const Cell& c = cell(column);
  switch (c.type) {
    case SQLITE_TEXT:
    case SQLITE_BLOB: return c.size;
    case SQLITE_NULL: return 0;
    default: return converter_->bytes(c);
  }
}

namespace {

using Cell = JoinedRow::Cell;
using Id = HostIdBytes;

// The columns the loader reads: 0 to 25, 38 and 39.
bool carried(int column) { return column < 26 || column == 38 || column == 39; }

// How the SELECT joins each table: the table's join column and the SELECT column on the
// other side of its ON clause; inner or left.
struct JoinSpec {
  const char* table;
  const char* key;
  int keyFrom;  // a column of the SELECT
  bool left;
};
constexpr JoinSpec kJoins[] = {
    {"TlAssembly", "MainTool", 0, true},          {"TlToolEndMill", "ID", 0, true},
    {"TlAssemblyItem", "ID", 0, false},           {"TlTool", "ID", 0, false},
    {"TlOpParams", "ID", 17, false},              {"TlMillingOpParams", "ID", 17, true},
    {"TlAssemblyComponent", "TlAssemblyItemId", 16, true},
};
constexpr const char* kDriver = "TlToolMill";

using Columns = std::array<const char*, kJoinedColumns>;

// "Table" and "Column" of a SELECT column "Table.Column".
QString tablePart(const Columns& columns, int column) {
  const char* name = columns[static_cast<std::size_t>(column)];
  const char* dot = std::strchr(name, '.');
  return dot ? QString::fromLatin1(name, static_cast<qsizetype>(dot - name)) : QString();
}
QString columnPart(const Columns& columns, int column) {
  const char* name = columns[static_cast<std::size_t>(column)];
  const char* dot = std::strchr(name, '.');
  return QString::fromLatin1(dot ? dot + 1 : name);
}

QString quoted(const QString& identifier) {
  QString q = identifier;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

class Statement {
 public:
  Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st_, nullptr) != SQLITE_OK)
      fail();
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  sqlite3_stmt* get() const { return st_; }

 private:
  [[noreturn]] void fail() const { throw JoinReadError(sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Texts and blobs of the cells, in blocks that never move.
class Arena {
 public:
  const char* copy(const void* data, int size) {
    const auto n = static_cast<std::size_t>(size);
    if (n > kBlock) {
      char* own = big_.emplace_back(std::make_unique<char[]>(n)).get();
      std::memcpy(own, data, n);
      return own;
    }
    if (blocks_.empty() || used_ + n > kBlock) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (n) std::memcpy(at, data, n);
    used_ += n;
    return at;
  }
  void clear() {
    if (blocks_.size() > 1) blocks_.erase(blocks_.begin() + 1, blocks_.end());
    big_.clear();
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;  // a block of its own for each larger value
  std::size_t used_ = 0;
};

Cell readCell(sqlite3_stmt* st, int i, Arena& arena) {
  Cell c;
  c.type = sqlite3_column_type(st, i);
  switch (c.type) {
    case SQLITE_INTEGER: c.integer = sqlite3_column_int64(st, i); break;
    case SQLITE_FLOAT: c.real = sqlite3_column_double(st, i); break;
    case SQLITE_TEXT: {
      const auto* p = sqlite3_column_text(st, i);
      c.size = sqlite3_column_bytes(st, i);
      c.bytes = arena.copy(p, c.size);
      break;
    }
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(st, i);
      c.size = sqlite3_column_bytes(st, i);
      c.bytes = arena.copy(p, c.size);
      break;
    }
    default: break;
  }
  return c;
}

// An id the join can compare by its bytes: a 16-byte blob; nullopt for null. False when
// the value is of another kind.
bool keyOf(const Cell& c, std::optional<Id>& key) {
  key.reset();
  if (c.type == SQLITE_NULL) return true;
  if (c.type != SQLITE_BLOB || c.size != 16) return false;
  Id id;
  std::memcpy(id.data(), c.bytes, id.size());
  key = id;
  return true;
}

// One step of the plan: the table searched and how its rows with one key follow each
// other (the index's further columns, then the rowid).
struct PlanStep {
  const JoinSpec* join = nullptr;
  QString index;    // the index the SELECT searches the table by
  QString orderBy;  // the ORDER BY that gives the index's order of equal keys
};

// The SELECT's plan as the join can follow it; nullopt when it cannot.
std::optional<std::vector<PlanStep>> followablePlan(sqlite3* db, const QString& select, const Columns& columns) {
  static const QRegularExpression scan(QStringLiteral("^SCAN (?:TABLE )?(\\w+)$"));
  static const QRegularExpression search(
      QStringLiteral("^SEARCH (?:TABLE )?(\\w+) USING (?:COVERING )?INDEX (\\S+) \\((\\w+)=\\?\\)( LEFT-JOIN)?$"));
  std::vector<QString> details;
  {
    Statement plan(db, QStringLiteral("EXPLAIN QUERY PLAN ") + select);
    while (plan.step())
      details.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3))));
  }
  if (details.size() != std::size(kJoins) + 1) return std::nullopt;
  const auto driver = scan.match(details.front());
  if (!driver.hasMatch() || driver.captured(1) != QLatin1String(kDriver)) return std::nullopt;

  std::vector<PlanStep> steps;
  std::vector<QString> seen{QLatin1String(kDriver)};
  for (std::size_t i = 1; i < details.size(); ++i) {
    const auto m = search.match(details[i]);
    if (!m.hasMatch()) return std::nullopt;
    const JoinSpec* join = nullptr;
    for (const JoinSpec& j : kJoins)
      if (m.captured(1) == QLatin1String(j.table)) join = &j;
    if (!join || m.captured(3) != QLatin1String(join->key) || m.hasCaptured(4) != join->left) return std::nullopt;
    // The key's other side comes from a table searched before.
    const QString from = tablePart(columns, join->keyFrom);
    if (std::find(seen.begin(), seen.end(), from) == seen.end()) return std::nullopt;
    seen.push_back(m.captured(1));

    // The index: the join column first; rows of one key in the order of its further
    // columns, then of the rowid.
    PlanStep step{join, m.captured(2), {}};
    QStringList order;
    bool first = true, rowid = false;
    Statement info(db, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoted(m.captured(2))));
    while (info.step()) {
      sqlite3_stmt* st = info.get();
      const int cid = sqlite3_column_int(st, 1);
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
      const bool desc = sqlite3_column_int(st, 3) != 0;
      const QString coll = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
      const bool key = sqlite3_column_int(st, 5) != 0;
      if (key) {
        if (cid < 0 || rowid) return std::nullopt;  // an expression, or a key after the rowid
        if (first) {
          if (name != QLatin1String(join->key) || desc) return std::nullopt;
        } else {
          if (coll != QLatin1String("BINARY") && coll != QLatin1String("NOCASE") && coll != QLatin1String("RTRIM"))
            return std::nullopt;
          order << quoted(name) + QStringLiteral(" COLLATE ") + coll + (desc ? QStringLiteral(" DESC") : QString());
        }
        first = false;
      } else {
        if (cid != -1 || rowid) return std::nullopt;  // only the rowid may follow the keys
        rowid = true;
      }
    }
    if (first || !rowid) return std::nullopt;
    order << QStringLiteral("rowid");
    step.orderBy = order.join(QStringLiteral(", "));
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

// --- the join ---

class ToolLibraryJoin {
 public:
  ToolLibraryJoin(sqlite3* db, const std::array<const char*, kJoinedColumns>& columns) : db_(db), columns_(columns) {}

  JoinOutcome run(const QString& select, const std::function<void(const JoinedRow&)>& give);

 private:
  // One searched table: the carried SELECT columns it holds, its rows' cells, and its
  // rows by key (first row, and the next row of the same key).
  struct Table {
    const JoinSpec* join = nullptr;
    std::vector<int> columns;  // SELECT columns, in the order of the cells of a row
    std::vector<Cell> cells;
    std::vector<std::uint32_t> next;
    IdIndex byKey;
    Arena arena;
  };
  static constexpr std::uint32_t kNone = UINT32_MAX;

  QString tableOf(int column) const { return tablePart(columns_, column); }
  QString columnOf(int column) const { return columnPart(columns_, column); }
  // SELECT columns (carried ones, and those other tables' keys come from) held by `table`.
  std::vector<int> columnsOf(const QString& table) const;
  bool read(Table& t, const PlanStep& step);
  // Throws JoinReadError when the index the SELECT would search the table by cannot be
  // read to its end or does not hold one entry per row with a key.
  void checkIndex(const PlanStep& step, std::size_t keysInTable) const;
  bool checkedKeys(const Table& t, std::size_t row) const;
  void join(std::size_t level);

  sqlite3* db_;
  const std::array<const char*, kJoinedColumns>& columns_;
  std::vector<Table> tables_;
  JoinedRow row_;
  const std::function<void(const JoinedRow&)>* give_ = nullptr;
  std::array<bool, kJoinedColumns> isKey_{};  // by SELECT column: some join takes its key from it
};

std::vector<int> ToolLibraryJoin::columnsOf(const QString& table) const {
  std::vector<int> out;
  for (int c = 0; c < kJoinedColumns; ++c) {
    if ((carried(c) || isKey_[static_cast<std::size_t>(c)]) && tableOf(c) == table) out.push_back(c);
  }
  return out;
}

bool ToolLibraryJoin::checkedKeys(const Table& t, std::size_t row) const {
  std::optional<Id> key;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    if (isKey_[static_cast<std::size_t>(t.columns[i])] && !keyOf(t.cells[row * t.columns.size() + i], key)) return false;
  }
  return true;
}

void ToolLibraryJoin::checkIndex(const PlanStep& step, std::size_t keysInTable) const {
  // The SELECT finds this table's rows through the index, the join reads the table
  // itself: the index is walked once, every entry in key order (a covering read that
  // must use it), so that a damaged page of it fails here as it would fail the SELECT,
  // and an index whose entries do not match the table's rows is found by their count.
  const QString key = quoted(QString::fromLatin1(step.join->key));
  Statement count(db_, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2 WHERE %3 IS NOT NULL")
                           .arg(quoted(QString::fromLatin1(step.join->table)), quoted(step.index), key));
  if (!count.step()) throw JoinReadError("database disk image is malformed");
  if (static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) != keysInTable)
    throw JoinReadError(QStringLiteral("database disk image is malformed (index %1 does not match its table)")
                            .arg(step.index)
                            .toStdString());
}

bool ToolLibraryJoin::read(Table& t, const PlanStep& step) {
  QStringList names{quoted(QString::fromLatin1(step.join->key))};
  for (int c : t.columns) names << quoted(columnOf(c));
  Statement st(db_, QStringLiteral("SELECT %1 FROM %2 NOT INDEXED ORDER BY %3")
                        .arg(names.join(QLatin1Char(',')), quoted(QString::fromLatin1(step.join->table)), step.orderBy));
  const std::size_t width = t.columns.size();
  std::optional<Id> key;
  std::vector<std::optional<Id>> keys;
  std::uint32_t row = 0;
  while (st.step()) {
    if (row == kNone - 1) return false;
    const Cell keyCell = readCell(st.get(), 0, t.arena);
    if (!keyOf(keyCell, key)) return false;
    keys.push_back(key);
    for (std::size_t i = 0; i < width; ++i) t.cells.push_back(readCell(st.get(), static_cast<int>(i) + 1, t.arena));
    if (!checkedKeys(t, row)) return false;
    ++row;
  }
  checkIndex(step, static_cast<std::size_t>(std::count_if(keys.begin(), keys.end(), [](const auto& k) { return k.has_value(); })));
  // Rows of one key chained in the table's order.
  t.next.assign(keys.size(), kNone);
  t.byKey.reserve(keys.size());
  for (std::uint32_t r = 0; r < keys.size(); ++r) {
    if (!keys[r]) continue;
    IdIndex::Slot& s = t.byKey.slot(*keys[r]);
    if (s.first == kNone) {
      s.id = *keys[r];
      s.first = r;
    } else {
      t.next[s.last] = r;
    }
    s.last = r;
  }
  return true;
}

void ToolLibraryJoin::join(std::size_t level) {
  if (level == tables_.size()) {
    (*give_)(row_);
    return;
  }
  Table& t = tables_[level];
  const std::size_t width = t.columns.size();
  std::optional<Id> key;
  keyOf(row_.cell(t.join->keyFrom), key);  // checked when it was read
  const std::uint32_t r0 = key ? t.byKey.find(*key) : kNone;
  std::uint32_t r = r0;
  if (r == kNone) {
    if (!t.join->left) return;
    for (int c : t.columns) row_.cells_[static_cast<std::size_t>(c)] = &JoinedRow::kNull;
    join(level + 1);
    return;
  }
  for (; r != kNone; r = t.next[r]) {
    const Cell* cells = t.cells.data() + static_cast<std::size_t>(r) * width;
    for (std::size_t i = 0; i < width; ++i) row_.cells_[static_cast<std::size_t>(t.columns[i])] = cells + i;
    join(level + 1);
  }
}

JoinOutcome ToolLibraryJoin::run(const QString& select, const std::function<void(const JoinedRow&)>& give) {
  const auto plan = followablePlan(db_, select, columns_);
  if (!plan) return JoinOutcome::NotApplicable;
  for (const JoinSpec& j : kJoins) isKey_[static_cast<std::size_t>(j.keyFrom)] = true;

  JoinedRow::Converter converter(db_);
  row_.converter_ = &converter;
  row_.cells_.fill(&JoinedRow::kNull);
  give_ = &give;

  tables_.resize(plan->size());
  for (std::size_t i = 0; i < plan->size(); ++i) {
    Table& t = tables_[i];
    t.join = (*plan)[i].join;
    t.columns = columnsOf(QString::fromLatin1(t.join->table));
    if (!read(t, (*plan)[i])) return JoinOutcome::NotApplicable;
  }

  // The driving table, in its own order, one row at a time.
  const std::vector<int> driverColumns = columnsOf(QLatin1String(kDriver));
  QStringList names;
  for (int c : driverColumns) names << quoted(columnOf(c));
  Statement st(db_, QStringLiteral("SELECT %1 FROM %2 NOT INDEXED").arg(names.join(QLatin1Char(',')), quoted(QLatin1String(kDriver))));
  std::vector<Cell> cells(driverColumns.size());
  Arena arena;
  std::optional<Id> key;
  while (st.step()) {
    arena.clear();
    for (std::size_t i = 0; i < driverColumns.size(); ++i) {
      cells[i] = readCell(st.get(), static_cast<int>(i), arena);
      if (isKey_[static_cast<std::size_t>(driverColumns[i])] && !keyOf(cells[i], key)) return JoinOutcome::NotApplicable;
      row_.cells_[static_cast<std::size_t>(driverColumns[i])] = &cells[i];
    }
    join(0);
  }
  return JoinOutcome::Read;
}

namespace {

// Ends the read transaction on every way out.
struct ReadTransaction {
  sqlite3* db;
  explicit ReadTransaction(sqlite3* d) : db(d) {
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) throw JoinReadError(sqlite3_errmsg(db));
  }
  ~ReadTransaction() { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
};

}  // namespace

JoinOutcome readJoined(sqlite3* db, const QString& select, const std::array<const char*, kJoinedColumns>& columns,
                       const std::function<void(const JoinedRow&)>& row) {
  // One snapshot of the file for every table read.
  ReadTransaction transaction(db);
  ToolLibraryJoin join(db, columns);
  return join.run(select, row);
}

}  // namespace tarvik::app
