// The material list from the online service: groups and materials from a fake HTTPS
// service on 127.0.0.1 into the material table and the group list, reply texts, broken
// replies, one fetch per run and language, and the two cache files (written, missing,
// read back, broken).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonValue>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/material_table.h"
#include "online/http_client.h"
#include "online/material_list.h"
#include "online_test_support.h"
#include "tarvik/test/support.h"

// Lets gtest print QString values in failure messages as quoted UTF-8 text instead of raw bytes.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tarvik::online {
namespace {

namespace fs = std::filesystem;
using onlinetest::FakeService;
using onlinetest::Reply;

// Path prefix under which both the group and the material requests are scripted on the fake
// service and later counted.
const std::string kApi = "/krevantservices/api/v2/";

// A materials reply with `count` materials (ids from 1) in the group 1.1.
std::string materialsReply(int count) {
  // Each material gets the group id "1,1" and one DIN norm "M<i>", so material 101 carries "M101",
  // which the cache test reads back; a count of 0 gives an empty list.
  std::string body = R"({"materials":[)";
  for (int i = 1; i <= count; ++i) {
    // A comma goes only between items, so the JSON stays valid for any count.
    if (i > 1) body += ",";
    body += R"({"id":)" + std::to_string(i) + R"(,"materialgroupid":"1,1","norms":[{"id":"DIN","value":"M)" +
            std::to_string(i) + R"("}],"properties":[]})";
  }
  return body + "]}";
}

// A groups reply with `count` groups 1.1, 1.2, ...
std::string groupsReply(int count) {
  std::string body = R"({"materialgroups":[)";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) body += ",";
    // Group i gets the id "1.i" and the name "Gruppe i"; the cache test expects the first one
    // written as "1,1=Gruppe 1", with the dot turned into a comma.
    body += R"({"id":"1.)" + std::to_string(i) + R"(","name":"Gruppe )" + std::to_string(i) + R"("})";
  }
  return body + "]}";
}

// Each test gets a fresh temp root with its own certificates, its own fake HTTPS service and its
// own work and common directories, and empty lists that the loader fills.
class MaterialList : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    // Proxy variables are cleared so the client's requests go straight to the fake service on
    // 127.0.0.1.
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    certs_ = onlinetest::makeCertificates(root_.path() / "certs");
    service_ = std::make_unique<FakeService>(certs_.serverCert, certs_.serverKey);
    fs::create_directories(root_.path() / "work");
    fs::create_directories(root_.path() / "common");
    globals_.UserDataDir = QString::fromStdString((root_.path() / "work").string()) + "/";
    globals_.CommonDataDir = QString::fromStdString((root_.path() / "common").string()) + "/";
    // With "en-GB" the group request carries the query "lng=en", as the first test checks.
    globals_.LanguageCode = "en-GB";
    // Identity and service share one origin, so the token POST and the GETs reach the same fake
    // service.
    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
    settings_.clientId = "client";
    settings_.clientSecret = "secret";
    settings_.caFile = QString::fromStdString(certs_.caCert.string());
    settings_.timeoutMs = 20'000;
    // Every token request is answered with "tok-1", which the renewed group request must send as
    // its Bearer token.
    service_->script("POST", "/connect/Token", {Reply{200, R"({"access_token":"tok-1"})"}});
  }

  void script(const std::string& groups, const std::string& materials) {
    // The first request goes without a token: 401, then the renewed request.
    service_->script("GET", kApi + "materialgroups/", {Reply{401, ""}, Reply{200, groups}});
    // The materials are answered at once with 200; requestCount counts only these requests.
    service_->script("GET", kApi + "materials/", {Reply{200, materials}});
  }
  // A new loader per call, over the same globals and lists; the factory creates the HTTP client on
  // first use and keeps it in the fixture, so later loaders in one test share that client.
  MaterialListLoader loader() {
    MaterialListLoader l(globals_, lists_, boxes_, [this]() -> THttpClient& {
      if (!client_) client_ = std::make_unique<THttpClient>(globals_.UserDataDir, settings_, boxes_, state_, globals_);
      return *client_;
    });
    // Beeps are only counted; the first test expects exactly one, for a norm that names no table
    // field.
    l.setBeep([this] { ++beeps_; });
    return l;
  }
  fs::path common(const char* name) const { return root_.path() / "common" / name; }
  // Looks up the displayed text of one field, by field name, in the row whose MatId is matId.
  QString cell(int matId, const char* field) const {
    const app::MaterialTable& t = lists_.MatTable;
    return t.displayText(t.findRow(matId), t.fieldIndex(QString::fromUtf8(field)));
  }
  // Counts only the material fetches, since the one-fetch-per-run rule is checked on these.
  std::size_t requestCount() const { return service_->requestsTo("GET", kApi + "materials/").size(); }

  test::TempRoot root_;
  onlinetest::Certificates certs_;
  std::unique_ptr<FakeService> service_;
  app::AppGlobals globals_;
  OnlineSettings settings_;
  OnlineState state_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<THttpClient> client_;
  app::MaterialLists lists_;
  int beeps_ = 0;
};

TEST_F(MaterialList, RepliesFillTheTableAndTheGroups) {
  // Group ids get their first dot turned into a comma ("1.2.3" gives "1,2.3"), names are trimmed
  // and unescaped, and a numeric id is taken as text. The id "12abc" is read as 12, so it and the
  // later "12" fill one row: the first sets the group 1,5, shown as "1.5", and the second adds its
  // DIN text while the earlier norm and property texts remain.
  script(R"({"materialgroups":[{"id":"1.1","name":" Stahl \/ unlegiert "},{"id":"1.2.3","name":"Guss"},)"
         R"({"id":2,"name":"Alu"}]})",
         R"({"materials":[)"
         R"({"id":"12abc","materialgroupid":"1,5","norms":[{"id":"AISI\/SAE","value":"304\/L"},)"
         R"({"id":"DIN EN","value":"X5CrNi18-10 und noch viel mehr Text"},{"id":"XYZ","value":"gone"}],)"
         R"("properties":[{"name":"Zugfestigkeit [N\/mm²]","value":520},{"name":"Härte","value":"\t180 HB\n"}]},)"
         R"({"id":3,"materialgroupid":2,"norms":[],"properties":[]},)"
         R"({"id":"12","materialgroupid":"9","norms":[{"id":"DIN","value":"1.4301"}],"properties":[]}]})");
  loader().LoadOnlineMaterials();

  EXPECT_TRUE(boxes_.boxes.empty());
  ASSERT_TRUE(lists_.MaterialGroups);
  EXPECT_EQ(*lists_.MaterialGroups, (QStringList{"1,1=Stahl / unlegiert", "1,2.3=Guss", "2=Alu"}));
  const app::MaterialTable& t = lists_.MatTable;
  ASSERT_EQ(t.rowCount(), 2);  // id 12 twice: one row
  EXPECT_EQ(t.value(0, 0).toInt(), 3);  // kept in the order of MatId
  EXPECT_EQ(t.value(1, 0).toInt(), 12);
  EXPECT_EQ(cell(12, "MatGrpId"), "1.5");  // the second occurrence keeps the group
  EXPECT_EQ(cell(3, "MatGrpId"), "2");
  EXPECT_EQ(cell(12, "AISI/SAE"), "304/L");
  EXPECT_EQ(cell(12, "DIN EN"), "X5CrNi18-10 und noch vie");  // 24 characters
  EXPECT_EQ(cell(12, "Zugfestigkeit [N/mm²]"), "520");
  EXPECT_EQ(cell(12, "Härte"), "180 HB");
  EXPECT_EQ(cell(12, "DIN"), "1.4301");  // the second occurrence's texts
  EXPECT_EQ(beeps_, 1);                  // "XYZ" names no field

  // Two group requests: the first is answered with 401, the second carries the token and the
  // language query.
  const auto groups = service_->requestsTo("GET", kApi + "materialgroups/");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].query, "lng=en");
  EXPECT_EQ(groups[1].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(requestCount(), 1u);
}

TEST_F(MaterialList, OneFetchPerRunAndLanguage) {
  script(groupsReply(3), materialsReply(3));
  // The second load in the same run sends no further material request.
  loader().LoadOnlineMaterials();
  loader().LoadOnlineMaterials();
  EXPECT_EQ(requestCount(), 1u);
  // A change of language empties the groups: the next choice fetches again.
  lists_.MaterialGroups->clear();
  loader().LoadOnlineMaterials();
  EXPECT_EQ(requestCount(), 2u);
  EXPECT_EQ(lists_.MatTable.rowCount(), 3);  // updated by MatId, never emptied
}

// The table file is written only above 100 rows and the group file only with more than 9 groups;
// with 9 or fewer groups, an existing group file's lines replace the fetched groups.
TEST_F(MaterialList, CacheFilesFollowTheCounts) {
  struct Case {
    const char* name;
    int materials, groups;
    bool oldGroupsFile;
    bool tableSaved;
    QStringList groupsAfter;  // empty: the fetched ones
  };
  const Case cases[] = {
      {"100 rows, 10 groups", 100, 10, false, false, {}},
      {"101 rows", 101, 10, false, true, {}},
      {"9 groups, no file", 3, 9, false, false, {}},
      {"9 groups, file replaces them", 3, 9, true, false, {"7,1=Alt", "7,2=Älter"}},
      {"10 groups over an old file", 3, 10, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cache files are removed for each case, so only the old group file written just below
    // can be there beforehand.
    fs::remove(common("TG_Material.MDB"));
    fs::remove(common("MaterialGroups.dat"));
    // Written with CRLF line ends, the same form the loader writes.
    if (c.oldGroupsFile) std::ofstream(common("MaterialGroups.dat"), std::ios::binary) << "7,1=Alt\r\n7,2=Älter\r\n";
    // Fresh lists, so the counts checked are those of this case alone.
    lists_ = {};
    script(groupsReply(c.groups), materialsReply(c.materials));
    loader().LoadOnlineMaterials();
    EXPECT_EQ(fs::exists(common("TG_Material.MDB")), c.tableSaved);
    if (c.groupsAfter.isEmpty()) {
      EXPECT_EQ(lists_.MaterialGroups->size(), c.groups);
      EXPECT_EQ(fs::exists(common("MaterialGroups.dat")), c.groups > 9);
    } else {
      EXPECT_EQ(*lists_.MaterialGroups, c.groupsAfter);
    }
    if (c.groups > 9) {
      const std::string text = apptest::readFileBytes(common("MaterialGroups.dat"));
      // One "id=name" line per group, ended by CRLF: "1,1=Gruppe 1\r\n" is 14 bytes, so 19 bytes
      // reach "1,2=G" on the second line.
      EXPECT_EQ(text.substr(0, 19), "1,1=Gruppe 1\r\n1,2=G");
    }
    if (c.tableSaved) {
      // Reads the written file into a new table: all 101 rows under the standard fields, and
      // material 101 with its DIN text.
      app::MaterialTable back;
      back.loadFromFile(QString::fromStdString(common("TG_Material.MDB").string()));
      EXPECT_EQ(back.rowCount(), 101);
      EXPECT_EQ(back.fields(), app::MaterialTable::standardFields());
      EXPECT_EQ(back.displayText(back.findRow(101), back.fieldIndex("DIN")), "M101");
    }
  }
}

// Control characters in group ids and names become spaces, so each group stays one line in the
// list and in the file; "\r\n" turns into two spaces.
TEST_F(MaterialList, HostileGroupTextsKeepTheGroupFilesLines) {
  struct Case {
    const char* name;
    std::string idJson, nameJson;  // the first group's members as JSON
    QString line;                  // its line in the list and the file
  };
  const Case cases[] = {
      {"line break and an invented group", R"("1.1")", R"("Stahl\r\n9,9=Erfunden")", "1,1=Stahl  9,9=Erfunden"},
      {"line feed inside", R"("1.1")", R"("A\nB")", "1,1=A B"},
      {"tab and a C1 control", R"("1.1")", R"("A\tB\u0085C")", "1,1=A B C"},
      {"line break in the id", R"("1.1\r\n7")", R"("Guss")", "1,1  7=Guss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists_ = {};
    // The case's group comes first and nine more follow; ten groups are enough for the group file
    // to be written.
    std::string groups = R"({"materialgroups":[{"id":)" + c.idJson + R"(,"name":)" + c.nameJson + "}";
    for (int i = 2; i <= 10; ++i) groups += R"(,{"id":"2.)" + std::to_string(i) + R"(","name":"G)" + std::to_string(i) + R"("})";
    script(groups + "]}", materialsReply(1));
    loader().LoadOnlineMaterials();
    ASSERT_TRUE(lists_.MaterialGroups);
    ASSERT_EQ(lists_.MaterialGroups->size(), 10);
    EXPECT_EQ(lists_.MaterialGroups->front(), c.line);
    // Reading the file back must give the same ten lines, one per group.
    const QStringList back = app::loadMaterialGroups(QString::fromStdString(common("MaterialGroups.dat").string()));
    EXPECT_EQ(back, *lists_.MaterialGroups) << "one line per group, none added";
  }
}

// Every broken reply ends in one error box with the same caption and text, and whatever was read
// before the break stays in the lists.
TEST_F(MaterialList, BrokenRepliesShowTheErrorAndKeepWhatWasRead) {
  struct Case {
    const char* name;
    std::string groups, materials;
    int groupLines, rows;
  };
  // A complete material, so the cases where the second material is broken can show that the first
  // row is kept.
  const std::string good = R"({"id":1,"materialgroupid":"1.1","norms":[],"properties":[]})";
  const Case cases[] = {
      {"material without norms", groupsReply(2),
       R"({"materials":[)" + good + R"(,{"id":2,"materialgroupid":"1.1","properties":[]}]})", 2, 1},
      {"norm without value", groupsReply(2),
       R"({"materials":[)" + good + R"(,{"id":2,"materialgroupid":"1.1","norms":[{"id":"DIN"}],"properties":[]}]})",
       2, 1},
      {"group id no number", groupsReply(2),
       R"({"materials":[{"id":2,"materialgroupid":"x","norms":[],"properties":[]}]})", 2, 0},
      {"materials no JSON", groupsReply(2), "<html>", 2, 0},
      {"no materials member", groupsReply(2), R"({"items":[]})", 2, 0},
      {"groups no JSON", "oops", materialsReply(2), 0, 0},
      {"no groups member", R"({"materialgroupid":[]})", materialsReply(2), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists_ = {};
    // Boxes are cleared per case, so the count of one box belongs to this case.
    boxes_.boxes.clear();
    script(c.groups, c.materials);
    loader().LoadOnlineMaterials();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, "Problem mit Werkstoff !");
    EXPECT_EQ(boxes_.boxes[0].text, "Problem mit Anforderung der Materialgruppen !");
    // The cases expect a group list even when the group reply failed, then empty.
    EXPECT_EQ(lists_.MaterialGroups->size(), c.groupLines);
    EXPECT_EQ(lists_.MatTable.rowCount(), c.rows);
  }
}

TEST_F(MaterialList, UnreachableServiceTakesTheGroupsFromTheirFile) {
  std::ofstream(common("MaterialGroups.dat"), std::ios::binary) << "1,1=Stahl\r\n2,0=Alu\r\n";
  settings_.serviceAddress = settings_.identityAddress = "https://127.0.0.1:1";
  settings_.connectTimeoutMs = 2'000;
  loader().LoadOnlineMaterials();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  // After the error box, the groups come from the file, while no rows are added and no table file
  // is written.
  EXPECT_EQ(*lists_.MaterialGroups, (QStringList{"1,1=Stahl", "2,0=Alu"}));
  EXPECT_EQ(lists_.MatTable.rowCount(), 0);
  EXPECT_FALSE(fs::exists(common("TG_Material.MDB")));
}

// Rejected files: text that is not JSON, another format name, no fields, a row longer than the
// fields, and text in an integer field. Each throws MaterialFileError and leaves the one row and
// the standard fields in place; a missing file throws too.
TEST(MaterialTableFile, BrokenOrForeignFilesLeaveTheTableUnchanged) {
  test::TempRoot root;
  const fs::path file = root.path() / "TG_Material.MDB";
  app::MaterialTable table;
  table.appendRow(5, 1.1);
  const char* bodies[] = {
      "not json",
      R"({"format":"other","version":1,"fields":[],"rows":[]})",
      R"({"format":"TarvikMaterialTable","version":1,"fields":[],"rows":[]})",
      R"({"format":"TarvikMaterialTable","version":1,"fields":[{"name":"MatId","type":"integer"}],"rows":[[1,2]]})",
      R"({"format":"TarvikMaterialTable","version":1,"fields":[{"name":"MatId","type":"integer"}],"rows":[["x"]]})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    // The file is truncated so each body fully replaces the last.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
    EXPECT_THROW(table.loadFromFile(QString::fromStdString(file.string())), app::MaterialFileError);
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.fields(), app::MaterialTable::standardFields());
  }
  EXPECT_THROW(table.loadFromFile(QString::fromStdString((root.path() / "missing").string())),
               app::MaterialFileError);
}

// Names lose their backslashes while values keep them; values are trimmed and lose quotation
// marks, and values that are not strings give their JSON text, null as "null".
TEST(MaterialValueText, JsonTextsAsTheTableTakesThem) {
  struct Case {
    QJsonValue value;
    bool isName;
    QString text;
  };
  const Case cases[] = {
      {QJsonValue("AISI/SAE"), true, "AISI/SAE"},
      {QJsonValue("a\\b"), true, "ab"},
      {QJsonValue("a\\b"), false, "a\\b"},
      {QJsonValue(" 1/2\" Zoll\r\n"), false, "1/2 Zoll"},
      {QJsonValue(1.5), false, "1.5"},
      {QJsonValue(42), false, "42"},
      {QJsonValue(true), false, "true"},
      {QJsonValue(), false, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(materialValueText(c.value, c.isName), c.text);
}

}  // namespace
}  // namespace tarvik::online
