// The tool SELECT read table by table and joined in memory gives the rows the SELECT
// gives, in its order, and every column reads as sqlite3_column_* reads it; where it
// cannot follow the SELECT it says so, and the loader steps the SELECT itself.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app_test_support.h"
#include "core/tools/tool_library_join.h"
#include "core/tools/tool_library_loader.h"
#include "core/tools/tool_table.h"
#include "tarvik/protocol/host_id.h"
#include "tarvik/test/library_select.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using apptest::SqliteFile;

// The columns the loader reads.
const std::vector<int>& readColumns() {
  // Built once, on first call: columns 0 to 25 in order, then 38 and 39. A Rows entry is indexed
  // by position in this list, not by column number. Positions 0 to 25 match their column numbers,
  // which is why the test can use s[15] and s[22]. Column 38 sits at position 26.
  static const std::vector<int> columns = [] {
    std::vector<int> c;
    for (int i = 0; i < 26; ++i) c.push_back(i);
    c.push_back(38);
    c.push_back(39);
    return c;
  }();
  return columns;
}

// One column of one row as every sqlite3_column_* reads it.
struct Reading {
  // The defaults are what a NULL reads as, so a NULL column and a default Reading compare equal.
  int type = SQLITE_NULL;
  double real = 0;
  sqlite3_int64 integer = 0;
  QString text;
  std::string blob;
  int bytes = 0;
  // The defaulted comparison checks every field. A joined column must therefore match in its type,
  // both numeric conversions, its text, its blob and its byte count.
  bool operator==(const Reading&) const = default;
};

// GoogleTest finds this through argument lookup in this namespace. It is used for failure
// messages, and the blob is not printed.
void PrintTo(const Reading& r, std::ostream* os) {
  *os << "type " << r.type << ", real " << r.real << ", integer " << r.integer << ", text \"" << r.text.toStdString()
      << "\", " << r.bytes << " bytes";
}

using Rows = std::vector<std::vector<Reading>>;

// The reference rows: the tests' copy of the SELECT, stepped by sqlite3 itself.
Rows steppedRows(const fs::path& file) {
  SqliteFile db(file);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.handle(), test::kLibrarySelect, -1, &st, nullptr), SQLITE_OK);
  Rows rows;
  // If prepare failed, st stays null and no row is read. The EXPECT above records the failure, and
  // the caller's ASSERT_FALSE on empty rows stops the test.
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c : readColumns()) {
      Reading r;
      // The type is taken before any conversion, because the later sqlite3_column_* calls may
      // convert the stored value.
      r.type = sqlite3_column_type(st, c);
      // The blob is copied before the text call converts it, while its pointer and byte count
      // still describe the blob.
      if (r.type == SQLITE_BLOB)
        r.blob.assign(static_cast<const char*>(sqlite3_column_blob(st, c)),
                      static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
      r.real = sqlite3_column_double(st, c);
      r.integer = sqlite3_column_int64(st, c);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      r.text = QString::fromUtf8(text, sqlite3_column_bytes(st, c));
      // This is read after the text call, so it counts the bytes of the text form. A real, for
      // example, reports the length of its printed digits.
      r.bytes = sqlite3_column_bytes(st, c);
      row.push_back(r);
    }
  }
  sqlite3_finalize(st);
  return rows;
}

// The names are split once from the statement's column list and kept in a static vector. The c_str
// pointers handed out stay valid, because the vector is never changed after it is filled.
std::array<const char*, kJoinedColumns> selectColumns() {
  // The column list of the tests' copy of the SELECT, "Table.Column".
  static std::vector<std::string> names;
  std::array<const char*, kJoinedColumns> out{};
  if (names.empty()) {
    std::string s = test::kLibrarySelect;
    // The text between the leading "SELECT " and the newline before FROM is kept.
    s = s.substr(7, s.find("\nFROM") - 7);
    std::size_t at = 0;
    // Using <= lets a final piece after the last comma be pushed too. For example, "a,b" gives "a"
    // and "b".
    while (at <= s.size()) {
      const std::size_t comma = s.find(',', at);
      names.push_back(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  // If the counts differ, the failure is recorded and the array slots past the parsed names stay
  // null.
  EXPECT_EQ(names.size(), out.size());
  for (std::size_t i = 0; i < out.size() && i < names.size(); ++i) out[i] = names[i].c_str();
  return out;
}

// Produces the same readings as steppedRows, but through readJoined's row callback. Each call
// appends one row to rows, and the outcome tells whether the join followed the SELECT.
JoinOutcome joinedRows(const fs::path& file, Rows& rows) {
  SqliteFile db(file);
  return readJoined(db.handle(), QString::fromUtf8(test::kLibrarySelect), selectColumns(), [&](const JoinedRow& in) {
    auto& row = rows.emplace_back();
    for (int c : readColumns()) {
      Reading r;
      r.type = in.type(c);
      if (r.type == SQLITE_BLOB)
        r.blob.assign(static_cast<const char*>(in.blob(c)), static_cast<std::size_t>(in.bytes(c)));
      r.real = in.real(c);
      r.integer = in.integer(c);
      r.text = in.text(c);
      r.bytes = in.bytes(c);
      row.push_back(r);
    }
  });
}

// A holder (that of the third assembly) with three components, inserted out of their
// position order.
#define THREE_COMPONENTS                                                                                  \
  "INSERT INTO TlAssemblyComponent (ID, TlAssemblyItemId, Position, Name, CScalar) "                     \
  "SELECT randomblob(16), TlAssemblyItemId, Position + 2, 'second', 21.5 FROM TlAssemblyComponent "      \
  "WHERE TlAssemblyItemId = (SELECT MainHolder FROM TlAssembly WHERE rowid = 3);"                         \
  "INSERT INTO TlAssemblyComponent (ID, TlAssemblyItemId, Position, Name, CScalar) "                     \
  "SELECT randomblob(16), TlAssemblyItemId, Position - 1, 'first', 11.5 FROM TlAssemblyComponent "       \
  "WHERE TlAssemblyItemId = (SELECT MainHolder FROM TlAssembly WHERE rowid = 3) AND Name <> 'second';"

// The cases run in the order of kCases. Each one's change is applied to a fresh sample library.
struct Case {
  const char* name;
  const char* change;  // SQL run on the sample library first
  JoinOutcome outcome;
};

// The 20-tool sample: a tool in two assemblies, tools without one, a holder with one
// component each.
const Case kCases[] = {
    {"the sample as written", "", JoinOutcome::Read},
    {"a holder with three components", THREE_COMPONENTS, JoinOutcome::Read},
    {"rows missing on inner and left sides",
     "DELETE FROM TlTool WHERE ID = (SELECT ID FROM TlToolMill WHERE rowid = 4);"
     "DELETE FROM TlOpParams WHERE ID = (SELECT TlOpParamsID FROM TlToolMill WHERE rowid = 6);"
     "DELETE FROM TlMillingOpParams WHERE ID = (SELECT TlOpParamsID FROM TlToolMill WHERE rowid = 8);"
     "DELETE FROM TlToolEndMill WHERE ID = (SELECT ID FROM TlToolMill WHERE rowid = 9);"
     "DELETE FROM TlAssemblyComponent WHERE TlAssemblyItemId = (SELECT MainHolder FROM TlAssembly WHERE rowid = 5);",
     JoinOutcome::Read},
    {"null keys", "UPDATE TlAssembly SET MainHolder = NULL WHERE rowid = 2; UPDATE TlAssembly SET MainTool = NULL WHERE rowid = 7;",
     JoinOutcome::Read},
    {"values of other types than their columns'",
     "UPDATE TlToolMill SET OverallDiameter = '12.5abc', MfgToolCode = x'41420043' WHERE rowid = 1;"
     "UPDATE TlOpParams SET FeedRate = x'3132', TlCoolantID = 42 WHERE rowid = 2;"
     "UPDATE TlTool SET ToolNumber = 3.7, ToolStation = 'st-9' WHERE rowid = 3;"
     "UPDATE TlAssemblyItem SET Name = x'414243' WHERE ID = (SELECT ID FROM TlToolMill WHERE rowid = 5);"
     "UPDATE TlAssembly SET ID = 1.5, Name = x'' WHERE rowid = 6;"
     "UPDATE TlMillingOpParams SET StepoverRoughXY = '40%', StepoverRoughZ = 1e300 WHERE rowid = 1;"
     "UPDATE TlAssemblyComponent SET CScalar = '7.5 mm' WHERE rowid = 2;",
     JoinOutcome::Read},
    // Ids the join does not compare itself, and plans it does not follow.
    {"an id stored as text", "UPDATE TlTool SET ID = 'tool-as-text' WHERE rowid = 2;", JoinOutcome::NotApplicable},
    {"an id of another length", "UPDATE TlAssembly SET MainHolder = x'0102' WHERE rowid = 2;",
     JoinOutcome::NotApplicable},
    {"no index on the assembly's main tool", "DROP INDEX TlAssembly_MainTool;", JoinOutcome::NotApplicable},
    {"components ordered by a descending position",
     THREE_COMPONENTS
     "DROP INDEX TlAssemblyComponent_Item; CREATE INDEX TlAssemblyComponent_Item ON TlAssemblyComponent "
     "(TlAssemblyItemId, Position DESC);",
     JoinOutcome::Read},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ToolLoaderJoin : public ::testing::TestWithParam<Case> {
 protected:
  // Each case starts from its own new 20-tool sample library under the temporary root.
  void SetUp() override {
    apptest::ensureQtApp();
    library_ = root_.path() / "join.tooldb";
    ASSERT_TRUE(apptest::writeSampleLibrary(library_, 20));
    // An empty change string leaves the sample as written.
    if (*GetParam().change) {
      SqliteFile db(library_);
      ASSERT_TRUE(db.exec(GetParam().change));
    }
  }
  test::TempRoot root_;
  fs::path library_;
};

TEST_P(ToolLoaderJoin, RowsAreTheSelectsInItsOrder) {
  const Rows stepped = steppedRows(library_);
  ASSERT_FALSE(stepped.empty());
  Rows joined;
  const JoinOutcome outcome = joinedRows(library_, joined);
  EXPECT_EQ(outcome, GetParam().outcome);
  // Only a Read outcome has rows to compare. The loader checks below run for every outcome,
  // including NotApplicable.
  if (outcome == JoinOutcome::Read) {
    ASSERT_EQ(joined.size(), stepped.size());
    for (std::size_t i = 0; i < stepped.size(); ++i)
      for (std::size_t c = 0; c < readColumns().size(); ++c)
        EXPECT_EQ(joined[i][c], stepped[i][c]) << "row " << i << ", column " << readColumns()[c];
  }

  // The loader gives the same rows either way, into a table and into the query.
  ToolLibrary tools;
  ToolQuery query;
  ToolTable table;
  const QString file = QString::fromStdString(library_.string());
  // The first load fills the table. The second, with no table, fills only the query. Both must
  // give the SELECT's row count.
  tools.load(file, {}, {}, query, &table);
  ASSERT_EQ(static_cast<std::size_t>(table.rowCount()), stepped.size());
  tools.load(file, {}, {}, query, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(query.size()), stepped.size());
  for (int i = 0; i < table.rowCount(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const auto& s = stepped[static_cast<std::size_t>(i)];
    // The tool and the assembly (column 15, which tells a tool's two assemblies apart).
    for (const int c : {0, 15}) {
      const Reading& id = s[static_cast<std::size_t>(c)];
      QString expected = id.text;
      // A 16-byte blob id is expected as hostIdFromBytes renders it, or as empty text if that
      // fails. Any other value, such as the text id 'tool-as-text', is expected as its text
      // reading.
      if (id.type == SQLITE_BLOB && id.bytes == 16) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(id.blob.data());
        expected = QString::fromStdString(protocol::hostIdFromBytes(std::span(b, 16)).value_or(""));
      }
      EXPECT_EQ(table.row(i).text(c), expected) << "column " << c;
      EXPECT_EQ(query.row(i).fields.text(c), expected) << "column " << c;
    }
    // The feed rate, a number read from the operation parameters.
    if (s[22].type != SQLITE_NULL) {
      // A null feed rate is skipped. Otherwise the table's number must equal
      // sqlite3_column_double's reading of column 22.
      EXPECT_DOUBLE_EQ(table.row(i).toDouble(ToolField::FeedRate), s[22].real);
    }
  }
}

// Test names keep only the letters and digits of a case's name. For example, "null keys" becomes
// "nullkeys".
INSTANTIATE_TEST_SUITE_P(Libraries, ToolLoaderJoin, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
});

}  // namespace
}  // namespace tarvik::app
