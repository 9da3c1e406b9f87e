// Loading host tool libraries (written by mchost) into the tool table.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app_test_support.h"
#include "core/tools/tool_library_loader.h"
#include "core/tools/tool_table.h"
#include "tarvik/test/library_select.h"
#include "tarvik/test/support.h"

// Values in failure messages: their type and text.
void PrintTo(const QVariant& v, std::ostream* os) {
  *os << (v.isValid() ? std::string(v.typeName()) + " " + v.toString().toStdString() : std::string("null"));
}

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using apptest::SqliteFile;

// Windows GUID layout (hex of the 16 bytes) -> braced upper-case text.
QString guidFromHex(const std::string& hex) {
  if (hex.size() != 32) return {};
  auto b = [&](int i) { return hex.substr(static_cast<std::size_t>(i) * 2, 2); };
  const std::string s = "{" + b(3) + b(2) + b(1) + b(0) + "-" + b(5) + b(4) + "-" + b(7) + b(6) +
                        "-" + b(8) + b(9) + "-" + b(10) + b(11) + b(12) + b(13) + b(14) + b(15) + "}";
  return QString::fromStdString(s);
}

// Where a field of the tool table comes from in the host's tables: the column that feeds
// it, in the row of the tool, of its assembly, of the assembly's holder or of the tool's
// operation parameters.
enum class Owner { Tool, Assembly, Holder, Params };
struct FieldSource {
  int field;
  Owner owner;
  const char* table;
  const char* column;
};
constexpr FieldSource kFieldSources[] = {
    {ToolField::TlTool_ID, Owner::Tool, "TlToolMill", "ID"},
    {ToolField::MfgToolCode, Owner::Tool, "TlToolMill", "MfgToolCode"},
    {ToolField::Chuck, Owner::Tool, "TlToolMill", "Chuck"},
    {ToolField::ToolNumber, Owner::Tool, "TlTool", "ToolNumber"},
    {ToolField::ToolStation, Owner::Tool, "TlTool", "ToolStation"},
    {ToolField::AsmName, Owner::Assembly, "TlAssembly", "Name"},
    {ToolField::ToolName, Owner::Tool, "TlAssemblyItem", "Name"},
    {ToolField::HolderName, Owner::Holder, "TlAssemblyItem", "Name"},  // its ninth column
    {ToolField::MCToolType, Owner::Tool, "TlToolMill", "MCToolType"},
    {ToolField::OverallDiameter, Owner::Tool, "TlToolMill", "OverallDiameter"},
    {ToolField::CornerRadius, Owner::Tool, "TlToolEndMill", "CornerRadius"},
    {ToolField::CuttingDepth, Owner::Tool, "TlToolMill", "CuttingDepth"},
    {ToolField::FluteCount, Owner::Tool, "TlToolMill", "FluteCount"},
    {ToolField::RadiusType, Owner::Tool, "TlToolEndMill", "TlRadiusType"},
    {ToolField::AsmID, Owner::Assembly, "TlAssembly", "ID"},
    {ToolField::HolderID, Owner::Assembly, "TlAssembly", "MainHolder"},
    {ToolField::OpParamsID, Owner::Tool, "TlToolMill", "TlOpParamsID"},
    {ToolField::TlManufacturerID, Owner::Tool, "TlAssemblyItem", "TlManufacturerID"},
    {ToolField::TlCoolantID, Owner::Params, "TlOpParams", "TlCoolantID"},
    {ToolField::MaterialSFMAdjust, Owner::Params, "TlOpParams", "MaterialSFMAdjust"},
    {ToolField::MaterialFPTAdjust, Owner::Params, "TlOpParams", "MaterialFPTAdjust"},
    {ToolField::FeedRate, Owner::Params, "TlOpParams", "FeedRate"},
    {ToolField::RetractRate, Owner::Params, "TlOpParams", "RetractRate"},
    {ToolField::SpindleSpeed, Owner::Params, "TlOpParams", "SpindleSpeed"},
    {ToolField::PlungeRate, Owner::Params, "TlOpParams", "PlungeRate"},
};

// One column, by its name, of the first row whose key column holds this id (16 bytes as
// hex), read with bare sqlite3: null when there is no such row or the value is null; ids
// as braced text.
QVariant namedValue(sqlite3* db, const char* table, const char* column, const std::string& idHex,
                    const char* key = "ID") {
  if (idHex.size() != 32) return {};
  const std::string sql = std::string("SELECT ") + column + " FROM " + table + " WHERE " + key +
                          " = x'" + idHex + "' LIMIT 1";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return {};
  }
  QVariant out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    switch (sqlite3_column_type(st, 0)) {
      case SQLITE_NULL: break;
      case SQLITE_INTEGER: out = static_cast<qlonglong>(sqlite3_column_int64(st, 0)); break;
      case SQLITE_FLOAT: out = sqlite3_column_double(st, 0); break;
      case SQLITE_BLOB: {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
        std::string hex;
        for (int k = 0; k < sqlite3_column_bytes(st, 0); ++k) {
          static const char* digits = "0123456789ABCDEF";
          hex += digits[p[k] >> 4];
          hex += digits[p[k] & 15];
        }
        out = guidFromHex(hex);
        break;
      }
      default:
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                sqlite3_column_bytes(st, 0));
    }
  }
  sqlite3_finalize(st);
  return out;
}

// A braced id as the hex of its 16 bytes in the file (the first three fields reversed).
std::string hexOfGuid(const QString& guid) {
  const std::string g = guid.toStdString();
  if (g.size() != 38) return {};
  const std::string s = g.substr(1, 8) + g.substr(10, 4) + g.substr(15, 4) + g.substr(20, 4) + g.substr(25, 12);
  auto b = [&](int i) { return s.substr(static_cast<std::size_t>(i) * 2, 2); };
  return b(3) + b(2) + b(1) + b(0) + b(5) + b(4) + b(7) + b(6) + s.substr(16);
}

double numberOr0(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }

class ToolLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    library_ = root_.path() / "lib" / "mill_mm.tooldb";
    fs::create_directories(library_.parent_path());
    ASSERT_TRUE(apptest::writeSampleLibrary(library_, 20));
  }

  // Loads the library as a library table (no used lists).
  void loadLibrary(ToolTable& table) { tools_.load(path(library_), {}, {}, query_, &table); }
  static QString path(const fs::path& p) { return QString::fromStdString(p.string()); }

  // The fixed SELECT's rows straight from sqlite3 (the tests' own copy of the statement),
  // with ids as hex.
  std::vector<std::vector<std::string>> selectRows() {
    SqliteFile db(library_);
    return db.rows(test::kLibrarySelect);
  }

  // Row index in the table of the row whose AsmID (or, without assembly, tool id) is given.
  int findRow(const ToolTable& t, int field, const QString& value) {
    for (int i = 0; i < t.rowCount(); ++i)
      if (t.row(i).text(field) == value) return i;
    return -1;
  }

  test::TempRoot root_;
  fs::path library_;
  ToolLibrary tools_;
  ToolQuery query_;
};

TEST_F(ToolLoader, TheStatementIsTheFixedSelect) {
  EXPECT_EQ(toolLibrarySelect().toStdString(), std::string(test::kLibrarySelect));
}

// Every field holds the value of the host column that feeds it, looked up by its name in
// the row of the tool, its assembly, holder or parameters; the sample library's
// neighbouring values differ, so a field that takes its neighbour's column is caught.
TEST_F(ToolLoader, EveryFieldHoldsItsOwnColumnOfItsOwnRow) {
  ToolTable table;
  loadLibrary(table);
  const auto rows = selectRows();
  ASSERT_EQ(rows.size(), 22u);  // 20 tools, one without assembly per 10, one in two assemblies
  ASSERT_EQ(table.rowCount(), 22);
  EXPECT_EQ(table.current(), 0);
  SqliteFile db(library_);
  // The sample can tell these neighbours apart at all.
  ASSERT_EQ(db.scalar("SELECT count(*) FROM TlTool WHERE ToolNumber = ToolStation"), "0");
  ASSERT_EQ(db.scalar("SELECT count(*) FROM TlOpParams WHERE MaterialSFMAdjust = MaterialFPTAdjust"), "0");
  ASSERT_GT(std::stoi(db.scalar("SELECT count(DISTINCT RetractRate) FROM TlOpParams")), 5);
  sqlite3* h = db.handle();
  for (int i = 0; i < table.rowCount(); ++i) {
    SCOPED_TRACE(i);
    // The row's tool and assembly, in the database's order (positions 0 and 15).
    const auto& s = rows[static_cast<std::size_t>(i)];
    const std::string tool = s[0];
    const std::string assembly = s[15] == "NULL" ? "" : s[15];
    const std::string holder = hexOfGuid(namedValue(h, "TlAssembly", "MainHolder", assembly).toString());
    const std::string params = hexOfGuid(namedValue(h, "TlToolMill", "TlOpParamsID", tool).toString());
    const ToolRow& r = table.row(i);
    for (const FieldSource& f : kFieldSources) {
      const std::string& id = f.owner == Owner::Tool       ? tool
                              : f.owner == Owner::Assembly ? assembly
                              : f.owner == Owner::Holder   ? holder
                                                           : params;
      QVariant expected = namedValue(h, f.table, f.column, id);
      if (f.field == ToolField::HolderName && !expected.isValid()) expected = QString();  // none: empty
      EXPECT_EQ(r[f.field], toFieldValue(f.field, expected))
          << toolFieldDefs()[static_cast<std::size_t>(f.field)].name << " from " << f.table << "." << f.column;
    }
    // The worked-out fields.
    const double d = numberOr0(namedValue(h, "TlToolMill", "OverallDiameter", tool));
    const QVariant cscalar = namedValue(h, "TlAssemblyComponent", "CScalar", holder, "TlAssemblyItemId");
    EXPECT_DOUBLE_EQ(r.toDouble(ToolField::ToolProj),
                     numberOr0(namedValue(h, "TlToolMill", "OverallLength", tool)) - numberOr0(cscalar));
    EXPECT_DOUBLE_EQ(r.toDouble(ToolField::aeRough),
                     numberOr0(namedValue(h, "TlMillingOpParams", "StepoverRoughXY", params)) * d * 0.01);
    EXPECT_DOUBLE_EQ(r.toDouble(ToolField::apRough),
                     numberOr0(namedValue(h, "TlMillingOpParams", "StepoverRoughZ", params)) * d * 0.01);
    EXPECT_TRUE(r.isNull(ToolField::IsUsed));  // library table
    EXPECT_EQ(r.toInt(ToolField::MachineGroup), 1);
  }
}

TEST_F(ToolLoader, SpecialToolsOfTheSampleLibrary) {
  ToolTable table;
  loadLibrary(table);
  SqliteFile db(library_);

  // A tool without an assembly.
  const QString loneTool = guidFromHex(db.scalar(
      "SELECT hex(ID) FROM TlToolMill WHERE ID NOT IN (SELECT MainTool FROM TlAssembly) LIMIT 1"));
  const int lone = findRow(table, ToolField::TlTool_ID, loneTool);
  ASSERT_GE(lone, 0);
  const ToolRow& l = table.row(lone);
  EXPECT_TRUE(l.isNull(ToolField::AsmName));
  EXPECT_TRUE(l.isNull(ToolField::AsmID));
  EXPECT_TRUE(l.isNull(ToolField::HolderID));
  EXPECT_EQ(l.text(ToolField::HolderName), "");
  EXPECT_DOUBLE_EQ(l.toDouble(ToolField::ToolProj),
                   std::stod(db.scalar("SELECT OverallLength FROM TlToolMill WHERE hex(ID)='" +
                                       db.scalar("SELECT hex(ID) FROM TlToolMill WHERE ID NOT IN "
                                                 "(SELECT MainTool FROM TlAssembly) LIMIT 1") + "'")));

  // A tool in two assemblies gives two rows with their own assembly and holder.
  std::map<QString, std::set<QString>> holdersOfTool;
  for (int i = 0; i < table.rowCount(); ++i)
    holdersOfTool[table.row(i).text(ToolField::TlTool_ID)].insert(table.row(i).text(ToolField::HolderName));
  int twice = 0;
  for (const auto& [id, holders] : holdersOfTool)
    if (holders.size() == 2) {
      ++twice;
      EXPECT_EQ(*holders.begin(), "HSK63A ER32 collet chuck");
      EXPECT_EQ(*holders.rbegin(), "HSK63A ER32 collet chuck long");
    }
  EXPECT_EQ(twice, 2);

  // Tools without milling parameters (the drill family) have no rough widths or depths.
  const auto drills = db.rows(
      "SELECT hex(ID) FROM TlToolMill WHERE TlOpParamsID NOT IN (SELECT ID FROM TlMillingOpParams)");
  ASSERT_FALSE(drills.empty());
  for (const auto& d : drills) {
    const int i = findRow(table, ToolField::TlTool_ID, guidFromHex(d[0]));
    ASSERT_GE(i, 0);
    EXPECT_EQ(table.row(i).toDouble(ToolField::aeRough), 0.0);
    EXPECT_EQ(table.row(i).toDouble(ToolField::apRough), 0.0);
  }
}

// A text field of n characters keeps n characters, also when they take more bytes: the
// article number, chuck and holder name at their full size, read from the file.
TEST_F(ToolLoader, TextsOfTheirFieldSizeKeepEveryCharacter) {
  const std::string article = "A" + std::string(46, '7') + "\xC3\x98";  // 48 characters, 49 bytes
  const std::string chuck(128, 'C');
  const std::string name = "H" + std::string(62, 'x') + "\xC3\xA4";  // 64 characters
  {
    SqliteFile db(library_);
    db.exec("UPDATE TlToolMill SET MfgToolCode = '" + article + "', Chuck = '" + chuck + "';"
            "UPDATE TlAssemblyItem SET Name = '" + name + "';");
  }
  ToolTable table;
  loadLibrary(table);
  ASSERT_GT(table.rowCount(), 0);
  int holders = 0;
  for (int i = 0; i < table.rowCount(); ++i) {
    const ToolRow& row = table.row(i);
    EXPECT_EQ(row.text(ToolField::MfgToolCode), QString::fromStdString(article));
    EXPECT_EQ(row.text(ToolField::MfgToolCode).size(), 48);
    EXPECT_EQ(row.text(ToolField::Chuck), QString::fromStdString(chuck));
    EXPECT_EQ(row.text(ToolField::ToolName), QString::fromStdString(name));
    if (!row.text(ToolField::HolderID).isEmpty()) {
      ++holders;
      EXPECT_EQ(row.text(ToolField::HolderName), QString::fromStdString(name));
    }
  }
  EXPECT_GT(holders, 0);
}

TEST_F(ToolLoader, UsedAndMachineGroupMarksFollowThePartSessionLists) {
  ToolTable table;
  loadLibrary(table);
  // Two assemblies A and B and a tool without assembly.
  QString a, b;
  for (int i = 0; i < table.rowCount(); ++i) {
    const QString id = table.row(i).text(ToolField::AsmID);
    if (id.isEmpty()) continue;
    if (a.isEmpty()) a = id;
    else if (b.isEmpty() && id != a) b = id;
  }
  ASSERT_FALSE(b.isEmpty());
  const QString lower = a.toLower();

  struct Case {
    const char* name;
    QString usedGuids, usedGroups;  // as LoadPartTools hands them ("{}" appended)
    int usedA, usedB, usedOther;    // -1: null
    int groupA, groupB, groupOther;
  } cases[] = {
      // A used in group 1, B unused in group 2.
      {"example", ";" + a, ";" + b + "=2{}", 1, 2, 2, 1, 2, 1},
      {"A 3 then B 2", ";" + a + b, ";" + a + "=3" + b + "=2{}", 1, 1, 2, 3, 2, 1},
      {"lower-case ids do not match", ";" + lower, ";" + lower + "=3{}", 2, 2, 2, 1, 1, 1},
      {"no used tools", ";", ";{}", 2, 2, 2, 1, 1, 1},
      {"library", "", "", -1, -1, -1, 1, 1, 1},
      {"groups without used list", "", ";" + a + "=3{}", -1, -1, -1, 1, 1, 1},
      {"group 0 and no number", ";" + a, ";" + a + "=0" + b + "=x{}", 1, 2, 2, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools_.load(path(library_), c.usedGroups, c.usedGuids, query_, &table);
    for (int i = 0; i < table.rowCount(); ++i) {
      const ToolRow& r = table.row(i);
      const QString id = r.text(ToolField::AsmID);
      const int used = id == a ? c.usedA : id == b ? c.usedB : c.usedOther;
      const int group = id == a ? c.groupA : id == b ? c.groupB : c.groupOther;
      if (used < 0)
        EXPECT_TRUE(r.isNull(ToolField::IsUsed));
      else
        EXPECT_EQ(r.toInt(ToolField::IsUsed), used) << id.toStdString();
      EXPECT_EQ(r.toInt(ToolField::MachineGroup), group) << id.toStdString();
    }
  }
}

TEST_F(ToolLoader, ReloadReplacesRowsAndCancelsTheMachineGroupRange) {
  ToolTable table;
  loadLibrary(table);
  table.setMachineGroupRange(3);
  EXPECT_EQ(table.recordCount(), 0);
  int resets = 0;
  table.setListener([&](ToolTable::Change c, int) { resets += c == ToolTable::Change::Reset; });
  loadLibrary(table);
  EXPECT_EQ(table.rowCount(), 22);
  EXPECT_EQ(table.recordCount(), 22);
  EXPECT_FALSE(table.machineGroupRange());
  EXPECT_EQ(table.current(), 0);
  EXPECT_EQ(resets, 1);  // the grids were told once, after the fill
}

TEST_F(ToolLoader, UpdateToolRowCopiesTheQueryRowAndKeepsTheWorkedOutFields) {
  ToolTable table;
  loadLibrary(table);
  table.setCurrent(5);  // a tool in one assembly: its id finds this very row
  const ToolRow before = table.row(5);
  const QString id = before.text(ToolField::TlTool_ID);
  {
    SqliteFile db(library_);
    db.exec("UPDATE TlOpParams SET FeedRate = 1234.5 WHERE ID = (SELECT TlOpParamsID FROM TlToolMill "
            "WHERE hex(ID) = '" + db.scalar("SELECT hex(ID) FROM TlToolMill") + "')");
    db.exec("UPDATE TlToolMill SET MfgToolCode = 'NEW', OverallLength = OverallLength + 10");
    db.exec("UPDATE TlMillingOpParams SET StepoverRoughXY = 99");
    db.exec("UPDATE TlAssemblyItem SET Name = 'renamed' WHERE ItemClass = 'TlHolder'");
  }
  tools_.load(path(library_), {}, {}, query_, nullptr);  // query only
  EXPECT_EQ(table.rowCount(), 22);
  ASSERT_TRUE(query_.locate(id));
  UpdateToolRow(query_, table);
  const ToolRow& after = table.row(5);
  EXPECT_EQ(after.text(ToolField::MfgToolCode), "NEW");
  EXPECT_DOUBLE_EQ(after.toDouble(ToolField::ToolProj), before.toDouble(ToolField::ToolProj) + 10);
  EXPECT_EQ(after.text(ToolField::HolderName), before.text(ToolField::HolderName));
  EXPECT_EQ(after[ToolField::aeRough], before[ToolField::aeRough]);
  EXPECT_EQ(after[ToolField::MachineGroup], before[ToolField::MachineGroup]);
  // The copied fields are those of a full load, which the test above checks column by
  // column: the query's row lands in the same fields.
  ToolTable fresh;
  loadLibrary(fresh);
  ASSERT_EQ(fresh.row(5).text(ToolField::TlTool_ID), id);
  for (int f = 0; f < 26; ++f) {
    if (f == ToolField::HolderName) continue;
    EXPECT_EQ(after[f], fresh.row(5)[f]) << toolFieldDefs()[static_cast<std::size_t>(f)].name;
  }
}

TEST_F(ToolLoader, BadFilesAreReportedAndChangeNothing) {
  ToolTable table;
  loadLibrary(table);
  ASSERT_EQ(table.rowCount(), 22);
  tools_.close();

  const fs::path missing = root_.path() / "lib" / "missing.tooldb";
  const fs::path text = root_.path() / "lib" / "text.tooldb";
  { std::ofstream(text) << "this is no database, just text\n"; }
  const fs::path other = root_.path() / "lib" / "other.tooldb";
  {
    SqliteFile db(other, true);
    db.exec("CREATE TABLE Something (a INTEGER); INSERT INTO Something VALUES (1);");
  }
  for (const fs::path& f : {missing, text, other}) {
    SCOPED_TRACE(f.string());
    const auto before = apptest::snapshotTree(root_.path() / "lib");
    try {
      tools_.load(path(f), {}, {}, query_, &table);
      ADD_FAILURE() << "no error";
    } catch (const ToolLibraryError& e) {
      EXPECT_NE(std::string(e.what()).find(f.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(apptest::snapshotTree(root_.path() / "lib"), before);  // nothing created or changed
    EXPECT_EQ(table.rowCount(), 22);                                 // the rows stay
    EXPECT_FALSE(tools_.isConnected());
  }
  EXPECT_FALSE(fs::exists(missing));
}

// A load that fails after it began reading leaves the table and the query as they were,
// and the file is not put into WAL mode.
TEST_F(ToolLoader, ALoadThatFailsMidwayChangesNothing) {
  const fs::path damaged = root_.path() / "lib" / "damaged.tooldb";
  ASSERT_TRUE(apptest::writeDamagedLibrary(damaged, 400));
  const fs::path shortItems = root_.path() / "lib" / "short.tooldb";
  ASSERT_TRUE(apptest::writeSampleLibrary(shortItems, 20));
  {
    // TlAssemblyItem with the SELECT's columns only: no ninth column for the holder name.
    SqliteFile db(shortItems);
    db.exec("PRAGMA journal_mode=DELETE;"
            "CREATE TABLE Items AS SELECT ID, Name, TlManufacturerID, GeometryFile, IsCatalogItem FROM TlAssemblyItem;"
            "DROP TABLE TlAssemblyItem; ALTER TABLE Items RENAME TO TlAssemblyItem;");
  }
  ToolTable table;
  loadLibrary(table);
  ASSERT_EQ(table.rowCount(), 22);
  table.setCurrent(5);
  table.setMachineGroupRange(1);
  std::vector<QString> ids;
  for (int i = 0; i < table.rowCount(); ++i) ids.push_back(table.row(i).text(ToolField::TlTool_ID));
  ToolQuery query;
  tools_.load(path(library_), {}, {}, query, nullptr);
  ASSERT_EQ(query.size(), 22);
  query.next();

  struct Case {
    std::string name;
    fs::path file;
    bool intoTable;
  };
  std::vector<Case> cases{
      {"damaged page, into the table", damaged, true},
      {"damaged page, the query only", damaged, false},
      {"TlAssemblyItem without a ninth column", shortItems, true},
  };
  // A zeroed leaf page of an index the SELECT searches by: the load reads the tables
  // themselves, yet the file is damaged and refused as a whole.
  for (const char* index : {"sqlite_autoindex_TlTool_1", "sqlite_autoindex_TlAssemblyItem_1", "TlAssembly_MainTool",
                            "TlAssemblyComponent_Item", "sqlite_autoindex_TlOpParams_1",
                            "sqlite_autoindex_TlToolEndMill_1", "sqlite_autoindex_TlMillingOpParams_1"}) {
    const fs::path f = root_.path() / "lib" / (std::string(index) + ".tooldb");
    ASSERT_TRUE(apptest::writeSampleLibrary(f, 20));
    SqliteFile(f).exec("PRAGMA journal_mode=DELETE");
    ASSERT_TRUE(apptest::overwriteLeafPage(f, index, '\0'));
    EXPECT_NE(SqliteFile(f).scalar("PRAGMA integrity_check"), "ok") << index;
    cases.push_back({std::string("zeroed page of ") + index + ", into the table", f, true});
    cases.push_back({std::string("zeroed page of ") + index + ", the query only", f, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int resets = 0;
    table.setListener([&](ToolTable::Change change, int) { resets += change == ToolTable::Change::Reset ? 1 : 0; });
    EXPECT_THROW(tools_.load(path(c.file), {}, {}, c.intoTable ? query_ : query, c.intoTable ? &table : nullptr),
                 ToolLibraryError);
    table.setListener({});
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(table.rowCount(), 22);
    for (int i = 0; i < table.rowCount(); ++i) EXPECT_EQ(table.row(i).text(ToolField::TlTool_ID), ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(table.current(), 5);
    EXPECT_EQ(table.machineGroupRange(), 1);
    EXPECT_EQ(query.size(), 22);
    EXPECT_EQ(query.at(), 1);
    EXPECT_FALSE(tools_.isConnected());
    EXPECT_EQ(SqliteFile(c.file).scalar("PRAGMA journal_mode"), "delete");
  }
  // The library itself still loads.
  loadLibrary(table);
  EXPECT_EQ(table.rowCount(), 22);
}

TEST_F(ToolLoader, ALockedLibraryIsReportedAfterTheWait) {
  ToolTable table;
  loadLibrary(table);
  tools_.close();
  // Another process holds the file in a write transaction (rollback journal).
  SqliteFile other(library_);
  other.exec("PRAGMA journal_mode=DELETE");
  other.exec("BEGIN EXCLUSIVE; UPDATE TlTool SET ToolNumber = ToolNumber + 100;");
  EXPECT_THROW(tools_.load(path(library_), {}, {}, query_, &table), ToolLibraryError);
  EXPECT_EQ(table.rowCount(), 22);
  other.exec("ROLLBACK");
  loadLibrary(table);
  EXPECT_EQ(table.rowCount(), 22);
}

TEST_F(ToolLoader, CloseReleasesTheFileAndTheTablesKeepTheirRows) {
  ToolTable table;
  loadLibrary(table);
  EXPECT_TRUE(tools_.isConnected());
  // Loaded again, now in WAL mode: the close takes the log into the file and leaves
  // nothing of SQLite's beside it.
  loadLibrary(table);
  tools_.close();
  EXPECT_FALSE(tools_.isConnected());
  EXPECT_EQ(table.rowCount(), 22);
  EXPECT_FALSE(fs::exists(library_.string() + "-wal"));
  EXPECT_FALSE(fs::exists(library_.string() + "-shm"));
  // Nobody holds the file: another connection can take an exclusive lock at once. The
  // load left the library in WAL mode.
  SqliteFile other(library_);
  EXPECT_EQ(other.scalar("PRAGMA journal_mode"), "wal");
  sqlite3_busy_timeout(other.handle(), 0);
  EXPECT_TRUE(other.exec("BEGIN EXCLUSIVE; ROLLBACK;"));
}

// A write-ahead log of another library beside the library (files a user copied): the load
// fails, and neither the failed load nor anything after it writes the foreign log into the
// library. It stays byte for byte and sound, and loads once the log is gone.
TEST_F(ToolLoader, AWriteAheadLogOfAnotherLibraryNeverReachesTheLibrary) {
  const fs::path other = root_.path() / "other" / "mill_mm.tooldb";
  fs::create_directories(other.parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(other, 44));
  {
    // The other library's log with changes of many pages, left beside it uncheckpointed.
    SqliteFile db(other);
    db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    db.exec("UPDATE TlToolMill SET MfgToolCode = MfgToolCode || '-other-library';"
            "UPDATE TlAssemblyItem SET Name = Name || '-other-library';"
            "DELETE FROM TlAssembly WHERE rowid % 3 = 0;");
    int on = 1;
    ASSERT_EQ(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &on), SQLITE_OK);
  }
  const fs::path log = library_.string() + "-wal";
  ASSERT_TRUE(fs::exists(other.string() + "-wal"));
  ASSERT_TRUE(fs::exists(library_));
  const std::string library = apptest::readFileBytes(library_);
  fs::copy_file(other.string() + "-wal", log);

  ToolTable table;
  EXPECT_THROW(loadLibrary(table), ToolLibraryError);
  EXPECT_FALSE(tools_.isConnected());
  tools_.close();
  // Another load of the same files fails the same way.
  EXPECT_THROW(loadLibrary(table), ToolLibraryError);
  tools_.close();
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_TRUE(apptest::readFileBytes(library_) == library) << "the library changed";

  fs::remove(log);
  fs::remove(library_.string() + "-shm");
  EXPECT_EQ(SqliteFile(library_).scalar("PRAGMA integrity_check"), "ok");
  loadLibrary(table);
  EXPECT_EQ(table.rowCount(), 22);
}

// Makes a folder and the files in it unwritable for this process while it lives: by their
// modes, and where the process writes anyway (root) by the immutable attribute, as a
// read-only medium is. writable() tells whether that worked.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    for (const auto& entry : fs::directory_iterator(folder_)) files_.push_back(entry.path());
    for (const fs::path& f : files_) fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (writable()) {
      for (const fs::path& f : files_) setImmutable(f, true);
      setImmutable(folder_, true);
    }
  }
  ~ReadOnlyFolder() {
    setImmutable(folder_, false);
    for (const fs::path& f : files_) setImmutable(f, false);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& f : files_)
      fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool writable() const {
    if (::access(folder_.c_str(), W_OK) == 0) return true;
    for (const fs::path& f : files_)
      if (::access(f.c_str(), W_OK) == 0) return true;
    return false;
  }

 private:
  static void setImmutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }

  fs::path folder_;
  std::vector<fs::path> files_;
};

// A library on a medium that cannot be written loads, in either journal mode, and nothing
// is written beside it or into it.
TEST_F(ToolLoader, ALibraryOnAReadOnlyMediumLoadsReadOnly) {
  for (const char* mode : {"delete", "wal"}) {
    SCOPED_TRACE(mode);
    const fs::path folder = root_.path() / (std::string("medium-") + mode);
    const fs::path file = folder / "mill_mm.tooldb";
    fs::create_directories(folder);
    ASSERT_TRUE(apptest::writeSampleLibrary(file, 20));
    ASSERT_EQ(SqliteFile(file).scalar(std::string("PRAGMA journal_mode=") + mode), mode);
    ASSERT_EQ(apptest::snapshotTree(folder).size(), 1u) << "the library alone";
    const auto before = apptest::snapshotTree(folder);
    {
      ReadOnlyFolder medium(folder);
      if (medium.writable()) GTEST_SKIP() << "no folder can be made read-only for this process here";
      ToolTable table;
      EXPECT_NO_THROW(tools_.load(path(file), {}, {}, query_, &table));
      EXPECT_EQ(table.rowCount(), 22);
      EXPECT_TRUE(tools_.isConnected());
      tools_.close();
      EXPECT_EQ(apptest::snapshotTree(folder), before);
    }
    EXPECT_EQ(SqliteFile(file).scalar("PRAGMA journal_mode"), mode);
  }
}

TEST(ToolTableValues, ValuesAreStoredInTheirFieldsTypesAndSizes) {
  const QString wide70 = QString(70, QChar(u'ä'));
  const QString emoji = QString(63, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80");  // 65 units
  struct Case {
    int field;
    QVariant in, out;
  } cases[] = {
      // A narrow text of n characters keeps n characters, however many bytes they take.
      {ToolField::MfgToolCode, QString(48, 'a'), QString(48, 'a')},
      {ToolField::MfgToolCode, QString(60, 'a'), QString(48, 'a')},
      {ToolField::MfgToolCode, QString(60, QChar(u'ö')), QString(48, QChar(u'ö'))},
      {ToolField::MfgToolCode, QString(47, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b",
       QString(47, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80")},  // a pair is one character
      {ToolField::Chuck, QString(128, 'c'), QString(128, 'c')},
      {ToolField::HolderName, QString(65, 'h'), QString(64, 'h')},
      {ToolField::AsmName, wide70, QString(64, QChar(u'ä'))},
      {ToolField::AsmName, emoji, QString(63, 'x')},  // no half surrogate pair
      {ToolField::ToolNumber, qlonglong(5000000000LL), QVariant()},  // out of range: null
      {ToolField::ToolNumber, 12.5, 12},                             // half to even
      {ToolField::ToolNumber, 13.5, 14},
      {ToolField::IsUsed, 2, QVariant::fromValue(std::uint8_t{2})},
      {ToolField::IsUsed, 300, QVariant()},
      {ToolField::FeedRate, QVariant(), QVariant()},
      {ToolField::FeedRate, qlonglong(7), 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(toolFieldDefs()[static_cast<std::size_t>(c.field)].name) + " " +
                 c.in.toString().toStdString());
    EXPECT_EQ(toFieldValue(c.field, c.in), c.out);
    // A row stores the same, through set() and through the typed setter a load uses.
    ToolRow set, typed;
    set.set(c.field, c.in);
    EXPECT_EQ(set[c.field], c.out);
    switch (c.in.typeId()) {
      case QMetaType::QString: typed.setText(c.field, c.in.toString()); break;
      case QMetaType::Double: typed.setReal(c.field, c.in.toDouble()); break;
      case QMetaType::Int:
      case QMetaType::LongLong: typed.setInteger(c.field, c.in.toLongLong()); break;
      default: typed.setNull(c.field); break;
    }
    EXPECT_EQ(typed[c.field], c.out);
    EXPECT_TRUE(typed == set);
  }
  EXPECT_EQ(toolFieldIndex("MachineGroup"), 29);
  EXPECT_EQ(toolFieldDefs()[ToolField::MCToolType].alignment, Qt::AlignCenter);
}

// A GUID read from a library's 16 bytes is kept as bytes: it reads, compares and is found
// as its braced text, like the same id set as text.
TEST(ToolTableValues, AnIdKeptAsBytesActsAsItsText) {
  const unsigned char bytes[16] = {0x78, 0x56, 0x34, 0x12, 0xbc, 0x9a, 0xf0, 0xde,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  const QString text = QStringLiteral("{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  ToolRow fromBytes, fromText;
  fromBytes.setId(ToolField::AsmID, bytes);
  fromText.set(ToolField::AsmID, text);
  EXPECT_EQ(fromBytes.text(ToolField::AsmID), text);
  EXPECT_EQ(fromBytes[ToolField::AsmID], QVariant(text));
  EXPECT_TRUE(fromBytes.textIs(ToolField::AsmID, text));
  EXPECT_FALSE(fromBytes.textIs(ToolField::AsmID, text.toLower()));
  EXPECT_TRUE(fromBytes == fromText);
  fromText.set(ToolField::AsmID, text.toLower());
  EXPECT_FALSE(fromBytes == fromText);
  fromBytes.setNull(ToolField::AsmID);
  EXPECT_TRUE(fromBytes.isNull(ToolField::AsmID));
  EXPECT_TRUE(fromBytes.text(ToolField::AsmID).isEmpty());

  ToolTable table;
  table.open();
  ToolRow other;
  other.set(ToolField::AsmID, QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
  ToolRow found;
  found.setId(ToolField::AsmID, bytes);
  table.replaceRows({other, found});
  EXPECT_TRUE(table.locate(ToolField::AsmID, text));
  EXPECT_EQ(table.current(), 1);
  EXPECT_FALSE(table.locate(ToolField::AsmID, text.toLower()));
}

}  // namespace
}  // namespace tarvik::app
