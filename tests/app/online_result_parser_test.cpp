// Reading the service's job result and tool properties into ToolTechRec, the numbers in
// its texts, and the tool-data record written from it into the shared key.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "online/number_text.h"
#include "online/online_error.h"
#include "online/result_parser.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"

// Lets gtest print QString values in failure messages as quoted UTF-8 text.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tarvik::online {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Integer reads and rounding clamp to these bounds instead of wrapping, except for full
// eight-digit hex.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

using Entries = std::vector<std::pair<const char*, const char*>>;

// Entries (key, value as JSON text) as the JSON list of "key"/"value" objects.
QString entryList(const Entries& entries) {
  QString values;
  // Values are inserted as raw JSON, so callers pass strings with their quotes and numbers
  // without.
  for (const auto& [key, value] : entries) {
    if (!values.isEmpty()) values += ',';
    values += QStringLiteral(R"({"key":"%1","value":%2})").arg(QLatin1String(key), QString::fromUtf8(value));
  }
  return '[' + values + ']';
}

// A job reply with one output.
QString jobReply(const Entries& entries) {
  // The single output's key "out" is not checked by any test here.
  return QStringLiteral(R"({"joboutputs":[{"key":"out","values":%1}]})").arg(entryList(entries));
}

QString propertiesReply(const Entries& entries, const char* classification = nullptr) {
  // The classification member is added only when one is given, and it goes before the properties
  // list.
  const QString head =
      classification ? QStringLiteral(R"("classification":"%1",)").arg(QLatin1String(classification)) : QString();
  return QStringLiteral(R"({%1"properties":%2})").arg(head, entryList(entries));
}

// Holds ParseJobOutput's count, the record, the drawing and property address lists, and the reply
// string the call rewrites.
struct Parsed {
  int count = 0;
  ToolTechRec data;
  QStringList dxf, props;
  QString rest;
};

Parsed parseJob(const QString& reply) {
  Parsed p;
  // ParseJobOutput takes the reply by reference and replaces it; after success it starts with
  // "[{", so the caller's text is copied first.
  p.rest = reply;
  p.count = ParseJobOutput(p.rest, p.data, p.dxf, p.props);
  return p;
}

// --- numbers ---

TEST(OnlineNumbers, NumbersAreReadByTheServicesGrammar) {
  // readNumber takes the longest leading decimal. Spaces and tabs are skipped, and a comma or a
  // second dot ends the number (" 12,5" is 12, "1.2.3" is 1.2). A lone "e" is dropped, and hex,
  // "inf" and "nan" give 0. Overflow gives ±infinity and underflow gives 0.
  const std::pair<const char*, double> cases[] = {
      {"12.5", 12.5},   {" 12,5", 12},    {"-3e2x", -300},   {"+4", 4},        {".5", 0.5},
      {"7.", 7},        {"1e", 1},        {"1e+2", 100},     {"abc", 0},       {"", 0},
      {"-", 0},         {"  -0.25mm", -0.25}, {"1.2.3", 1.2}, {"inf", 0},      {"nan", 0},
      {"1e400", kInf},  {"-1e400", -kInf}, {"1e-400", 0},    {"0x10", 0},      {"\t8", 8},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readNumber(QString::fromUtf8(text)), expected) << text;
}

TEST(OnlineNumbers, IntegersAreReadByTheServicesGrammar) {
  // readInteger skips spaces and takes a sign, reads hex after "$", "0x" or "X", and drops a
  // fraction. Decimals beyond 32 bits clamp to the int32 limits, eight hex digits wrap
  // ("$FFFFFFFF" is -1), and more hex digits clamp.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"42", 42},         {" -7x", -7},        {"$1F", 31},           {"0x10", 16},
      {"X10", 16},        {"-$10", -16},       {"$FFFFFFFF", -1},     {"12.9", 12},
      {"abc", 0},         {"", 0},             {"0", 0},              {"99999999999", kMax},
      {"-99999999999", kMin}, {"$1FFFFFFFF", kMax}, {"+5", 5},        {"0xg", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readInteger(QString::fromUtf8(text)), expected) << text;
}

TEST(OnlineNumbers, RoundingToThirtyTwoBits) {
  // Halves go to the even neighbour (12.5 gives 12, 13.5 gives 14, -2.5 gives -2); values outside
  // int32 and infinities clamp, and NaN gives 0.
  const std::pair<double, std::int32_t> cases[] = {
      {12.5, 12},   {13.5, 14},   {800.5, 800}, {801.5, 802}, {-2.5, -2},
      {1e12, kMax}, {-1e12, kMin}, {kInf, kMax}, {-kInf, kMin}, {std::nan(""), 0},
      {2147483647.4, kMax}, {2147483647.6, kMax},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(roundToInt32(value), expected) << value;
}

// --- the job reply ---

TEST(OnlineJobReply, CountAndDerivedValues) {
  // Without a drawing entry nothing is derived from vc, n, fz and edges, as the second parse
  // shows.
  const std::vector<std::pair<const char*, const char*>> base = {
      {"process.milling.vc", "120"},       {"process.milling.n", "\"4000\""},
      {"process.milling.fz", "0.05"},      {"process.milling.edges", "4"},
      {"toolId", "\"T1\""},                {"moduleId", "\"M1\""},
      {"materialId", "\"7\""},             {"toolLabel", "\"Fräser\""},
  };
  auto withDxf = base;
  withDxf.push_back({"etool.geometry.dxf", "\"https://files.test/a.dxf\""});

  const Parsed full = parseJob(jobReply(withDxf));
  // Edges, the four ids and the label count as five; the drawing makes six.
  EXPECT_EQ(full.count, 6);  // vc, n and fz are taken but do not count
  // 9.55 is vc·1000/(π·n) = 120000/(π·4000) ≈ 9.549 rounded to two places, and 800 is n·fz·edges =
  // 4000·0.05·4.
  EXPECT_DOUBLE_EQ(full.data.TechVal[tv::Diameter], 9.55);
  EXPECT_DOUBLE_EQ(full.data.TechVal[tv::FeedRate], 800);
  EXPECT_DOUBLE_EQ(full.data.TechVal[tv::PlungeRate], 800);
  // ArticleId joins toolId and moduleId with "_", and MaterialID is read as an integer from the
  // text "7".
  EXPECT_EQ(full.data.ArticleId, "T1_M1");
  EXPECT_EQ(full.data.ModuleId, "M1");
  EXPECT_EQ(full.data.MaterialID, 7);
  EXPECT_EQ(full.data.Description, "Fräser");
  EXPECT_EQ(full.dxf, QStringList{"https://files.test/a.dxf"});
  // After success the reply string holds the output's values list.
  EXPECT_TRUE(full.rest.startsWith("[{")) << full.rest.toStdString();

  const Parsed fewer = parseJob(jobReply(base));
  EXPECT_EQ(fewer.count, 5);
  EXPECT_EQ(fewer.data.TechVal[tv::Diameter], 0);
  EXPECT_EQ(fewer.data.TechVal[tv::FeedRate], 0);
  EXPECT_EQ(fewer.data.TechVal[tv::PlungeRate], 0);
}

TEST(OnlineJobReply, EntriesAndTheValuesTheyFill) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> entries;
    std::function<void(const Parsed&)> check;
  };
  const Case cases[] = {
      {"feed and plunge rate from the reply",
       {{"process.m.vf", "500"}, {"process.m.vfk", "120"}, {"process.m.n", "1000"}, {"process.m.fz", "1"},
        {"process.m.edges", "2"}, {"process.m.ap", "1"}, {"process.m.ae", "2"}, {"process.m.md", "3"},
        {"process.m.pc", "4"}},
       [](const Parsed& p) {
         EXPECT_EQ(p.count, 5);
         // Feed and plunge rate come straight from vf and vfk here, with md and pc copied into the
         // job slots.
         EXPECT_EQ(p.data.TechVal[tv::FeedRate], 500);
         EXPECT_EQ(p.data.TechVal[tv::PlungeRate], 120);
         EXPECT_EQ(p.data.TechVal[tv::JobMd], 3);
         EXPECT_EQ(p.data.TechVal[tv::JobPc], 4);
       }},
      {"feed endings", {{"process.m.vfdw", "11"}}, [](const Parsed& p) { EXPECT_EQ(p.data.TechVal[tv::FeedRate], 11); }},
      {"speed ending ndw", {{"process.m.ndw", "900"}}, [](const Parsed& p) { EXPECT_EQ(p.data.TechVal[tv::SpindleSpeed], 900); }},
      {"dw halves, a later ae wins",
       {{"process.x.dw", "10"}, {"process.x.ae", "3"}},
       [](const Parsed& p) { EXPECT_EQ(p.data.TechVal[tv::WidthOfCut], 3); }},
      {"dw alone", {{"process.x.dw", "10"}}, [](const Parsed& p) {
         // dw 10 gives a width of cut of 10/2 = 5 and is not counted.
         EXPECT_EQ(p.data.TechVal[tv::WidthOfCut], 5);
         EXPECT_EQ(p.count, 0);
       }},
      {"l1 fills depth and cutting length", {{"process.x.l1", "20"}}, [](const Parsed& p) {
         // l1 fills the depth of cut only while no ap has set it.
         EXPECT_EQ(p.data.TechVal[tv::DepthOfCut], 20);
         EXPECT_EQ(p.data.TechVal[tv::CutLength], 20);
       }},
      {"l1 after ap fills only the cutting length", {{"process.x.ap", "2"}, {"process.x.l1", "20"}}, [](const Parsed& p) {
         EXPECT_EQ(p.data.TechVal[tv::DepthOfCut], 2);
         EXPECT_EQ(p.data.TechVal[tv::CutLength], 20);
       }},
      {"f, rchamfer, brand and cooling",
       {{"process.x.f", "0.1"}, {"process.x.rchamfer", "45"}, {"process.x.brand", "\"Tarvik\""}, {"process.x.cooling", "\"$0A\""}},
       [](const Parsed& p) {
         EXPECT_EQ(p.count, 2);
         EXPECT_EQ(p.data.TechVal[tv::FeedPerTooth], 0.1);
         EXPECT_EQ(p.data.TechVal[tv::Angle], 45);
         EXPECT_EQ(p.data.BrandStr, "Tarvik");
         // The cooling text "$0A" is read as hex, giving 10.
         EXPECT_EQ(p.data.CoolCode, 10);
       }},
      {"module before tool: the suffix is lost", {{"moduleId", "\"M1\""}, {"toolId", "\"T1\""}},
       [](const Parsed& p) { EXPECT_EQ(p.data.ArticleId, "T1"); }},
      {"an empty module adds nothing", {{"toolId", "\"T1\""}, {"moduleId", "\"\""}},
       [](const Parsed& p) { EXPECT_EQ(p.data.ArticleId, "T1"); }},
      {"slashes and backslashes", {{"toolId", R"("AB\/7\\X")"}, {"toolName.de", R"("a\/b\\c")"}},
       [](const Parsed& p) {
         // In JSON, "AB\/7\\X" is AB/7\X: the article id drops the backslash, while the
         // description from toolName.de keeps it.
         EXPECT_EQ(p.data.ArticleId, "AB/7X");
         EXPECT_EQ(p.data.Description, "a/b\\c");
       }},
      {"quotation marks are removed", {{"toolLabel", R"("12\" Fräser")"}},
       [](const Parsed& p) { EXPECT_EQ(p.data.Description, "12 Fräser"); }},
      {"a number value gives its text", {{"materialId", "12"}, {"process.x.ap", "0.5"}},
       [](const Parsed& p) {
         EXPECT_EQ(p.data.MaterialID, 12);
         EXPECT_EQ(p.data.TechVal[tv::DepthOfCut], 0.5);
       }},
      {"drawings are decoded, property addresses are not",
       {{"etool.g.dxf", R"("https:\/\/f.test\/a%20b+c%%d.dxf")"}, {"etool.p.properties", R"("https://f.test/p%20q")"},
        {"etool.other", "\"x%41\""}},
       [](const Parsed& p) {
         EXPECT_EQ(p.count, 2);
         // Drawing addresses have "%20" and "+" turned into spaces and "%%" into "%"; property
         // addresses are kept as sent, and "etool.other" is ignored.
         EXPECT_EQ(p.dxf, QStringList{"https://f.test/a b c%d.dxf"});
         EXPECT_EQ(p.props, QStringList{"https://f.test/p%20q"});
       }},
      {"unknown and empty keys are skipped", {{"", "1"}, {"other", "2"}, {"process.x.zz", "3"}},
       [](const Parsed& p) { EXPECT_EQ(p.count, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parseJob(jobReply(c.entries)));
  }
}

TEST(OnlineJobReply, RepliesThatAreNotJobResults) {
  const std::pair<QString, int> cases[] = {
      {"", kNoJson}, {"no json", kNoJson}, {"[1,2]", kNoJson}, {"{\"jobs\":[]}", kNoMember},
  };
  for (const auto& [reply, expected] : cases) {
    Parsed p;
    // Stale values set before the call must still be cleared when the reply is rejected.
    p.data.ArticleId = "old";
    p.dxf = {"old.dxf"};
    p.rest = reply;
    // Rejected replies return kNoJson or kNoMember and leave the reply string untouched.
    EXPECT_EQ(ParseJobOutput(p.rest, p.data, p.dxf, p.props), expected) << reply.toStdString();
    EXPECT_EQ(p.rest, reply);
    EXPECT_EQ(p.data, ToolTechRec{});  // reset all the same
    EXPECT_TRUE(p.dxf.isEmpty());
  }
}

// Each broken structure throws an OnlineError of kind Reply, including a drawing address with an
// invalid "%zz" escape.
TEST(OnlineJobReply, BrokenStructureEndsTheParse) {
  const std::pair<const char*, QString> cases[] = {
      {"outputs no list", R"({"joboutputs":{}})"},
      {"output without key", R"({"joboutputs":[{"values":[]}]})"},
      {"output without values", R"({"joboutputs":[{"key":"o"}]})"},
      {"values no list", R"({"joboutputs":[{"key":"o","values":"x"}]})"},
      {"entry without value", R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"T1"},{"key":"x"}]}]})"},
      {"bad escape in a drawing",
       R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"T1"},{"key":"etool.a.dxf","value":"a%zz"}]}]})"},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    Parsed p;
    p.rest = reply;
    try {
      ParseJobOutput(p.rest, p.data, p.dxf, p.props);
      ADD_FAILURE() << "parsed";
    } catch (const OnlineError& e) {
      EXPECT_EQ(e.kind(), OnlineError::Kind::Reply);
    }
    // Only cases whose first entry is toolId T1 can show what was read before the throw.
    if (reply.contains("T1")) {
      EXPECT_EQ(p.data.ArticleId, "T1");  // what was read stays
    }
  }
}

// --- tool properties ---

TEST(OnlineProperties, PropertiesLaidOverTheJobData) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> entries;
    std::function<void(const ToolTechRec&)> check;
  };
  // ZEFP wins over ZEFF in either order, ZEFF alone sets the flutes, and "12,5" is read as 12
  // because the comma ends the number.
  const Case cases[] = {
      {"ZEFF then ZEFP", {{"ZEFF", "4"}, {"ZEFP", "3"}}, [](const ToolTechRec& d) { EXPECT_EQ(d.TechInt[ti::Flutes], 3); }},
      {"ZEFP then ZEFF", {{"ZEFP", "3"}, {"ZEFF", "4"}}, [](const ToolTechRec& d) { EXPECT_EQ(d.TechInt[ti::Flutes], 3); }},
      {"ZEFF alone", {{"ZEFF", "4"}}, [](const ToolTechRec& d) { EXPECT_EQ(d.TechInt[ti::Flutes], 4); }},
      {"L then RADW", {{"L", "50"}, {"RADW", "8"}}, [](const ToolTechRec& d) {
         EXPECT_EQ(d.TechVal[tv::CutLength], 50);
         EXPECT_EQ(d.TechVal[tv::Width], 8);
       }},
      {"decimal comma", {{"DC", "\"12,5\""}}, [](const ToolTechRec& d) { EXPECT_EQ(d.TechVal[tv::Diameter], 12); }},
      {"geometry keys",
       {{"A2", "1"}, {"BD", "2"}, {"DMM", "3"}, {"DCX", "4"}, {"DN", "5"}, {"KAPR", "6"}, {"THLGTH", "7"},
        {"LH", "8"}, {"LU", "9"}, {"LSD", "10"}, {"OAL", "11"}, {"PL", "12"}, {"RE", "13"}, {"TP", "14"},
        {"WT", "15"}, {"TD", "16"}},
       [](const ToolTechRec& d) {
         const std::pair<std::size_t, double> expected[] = {
             {tv::Diameter2, 1}, {tv::PropBD, 2}, {tv::ShankDiameter, 3}, {tv::PropDCX, 4},
             {tv::ShoulderDiameter, 5}, {tv::Angle, 6}, {tv::CutLength, 7}, {tv::PropLH, 8},
             {tv::ProjLength, 9}, {tv::NeckLength, 10}, {tv::OverallLength, 11}, {tv::PropPL, 12},
             {tv::CornerRadius, 13}, {tv::ThreadPitch, 14}, {tv::PropWT, 15}, {tv::Diameter, 16}};
         // Each of these sixteen keys fills its own slot.
         for (const auto& [index, value] : expected) EXPECT_EQ(d.TechVal[index], value) << index;
       }},
      {"other names of the same values",
       {{"DBC", "21"}, {"DCON", "22"}, {"E1", "23"}, {"LF", "25"}, {"LPR", "26"}, {"PRFRAD", "27"}},
       [](const ToolTechRec& d) {
         // A second set of keys lands in slots that other keys above also fill, so either name of
         // a value is taken.
         const std::pair<std::size_t, double> expected[] = {
             {tv::Diameter, 21}, {tv::ShankDiameter, 22}, {tv::Angle, 23},
             {tv::CutLength, 25}, {tv::ProjLength, 26}, {tv::CornerRadius, 27}};
         for (const auto& [index, value] : expected) EXPECT_EQ(d.TechVal[index], value) << index;
       }},
      {"SIG", {{"SIG", "118"}}, [](const ToolTechRec& d) { EXPECT_EQ(d.TechVal[tv::Angle], 118); }},
      {"texts and codes",
       {{"J22", R"("Schaft\/fräser")"}, {"SUBSTRATE", "\"HM\""}, {"THFT", "\"M\""}, {"CCMS", "\"HA\""},
        {"CNSC", "\"2\""}, {"CXSC", "3"}, {"unknown", "9"}},
       [](const ToolTechRec& d) {
         // J22 gives the description with its escaped slash undone; CNSC is read from text and
         // CXSC from a number, and the unknown key changes nothing.
         EXPECT_EQ(d.Description, "Schaft/fräser");
         EXPECT_EQ(d.ToolMaterial, "HM");
         EXPECT_EQ(d.NormStr, "M");
         EXPECT_EQ(d.ClampStr, "HA");
         EXPECT_EQ(d.TechInt[ti::CNSC], 2);
         EXPECT_EQ(d.TechInt[ti::CXSC], 3);
         EXPECT_EQ(d.ArticleId, "T1");  // the job's values stay
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolTechRec data;
    data.ArticleId = "T1";
    QString reply = propertiesReply(c.entries);
    // Success returns kPropertiesRead and rewrites the reply to the properties list.
    EXPECT_EQ(ParseToolProperties(reply, data), kPropertiesRead);
    EXPECT_TRUE(reply.startsWith("[")) << reply.toStdString();
    c.check(data);
  }
}

TEST(OnlineProperties, ClassificationOfSideMills) {
  struct Case {
    const char* classification;
    double widthOfCutBefore;
    std::int32_t toolType;
    double widthOfCut, depthOfCut;
  };
  // For "4000-82-1" with no width of cut set, the tool type becomes 14, the width of cut takes DC
  // (16) and the depth takes RADW (4); a width set beforehand, or another classification, leaves
  // all three unchanged.
  const Case cases[] = {
      {"4000-82-1", 0, 14, 16, 4},  // width of cut := diameter, depth := width
      {"4000-82-1", 2.5, 0, 2.5, 0},
      {"4000-82-2", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classification);
    ToolTechRec data;
    data.TechVal[tv::WidthOfCut] = c.widthOfCutBefore;
    QString reply = propertiesReply({{"DC", "16"}, {"RADW", "4"}}, c.classification);
    ParseToolProperties(reply, data);
    EXPECT_EQ(data.ClassDIN, c.classification);
    EXPECT_EQ(data.ToolTypeMC, c.toolType);
    EXPECT_EQ(data.TechVal[tv::WidthOfCut], c.widthOfCut);
    EXPECT_EQ(data.TechVal[tv::DepthOfCut], c.depthOfCut);
  }
}

TEST(OnlineProperties, RepliesThatAreNotProperties) {
  ToolTechRec data;
  QString reply = "nothing";
  // Text that is not JSON gives kNoJson; without a properties member the result is kNoMember, but
  // the classification is still stored.
  EXPECT_EQ(ParseToolProperties(reply, data), kNoJson);
  reply = R"({"classification":"4000-82-1"})";
  EXPECT_EQ(ParseToolProperties(reply, data), kNoMember);
  EXPECT_EQ(data.ClassDIN, "4000-82-1");
  reply = R"({"properties":[{"key":"DC"}]})";
  // An entry without a value, or properties that are not a list, throws.
  EXPECT_THROW(ParseToolProperties(reply, data), OnlineError);
  reply = R"({"properties":{"key":"DC","value":1}})";
  EXPECT_THROW(ParseToolProperties(reply, data), OnlineError);
}

// --- the tool-data record ---

class OnlineToolRecord : public ::testing::Test {
 protected:
  void SetUp() override { apptest::ensureQtApp(); }
  test::TempRoot root_;
};

TEST_F(OnlineToolRecord, DefaultsAndRoundingGoIntoTheSharedKey) {
  ToolTechRec data;
  data.ArticleId = "AB/7X_12";
  data.Description = "Fräser Ø10";
  data.ToolMaterial = "HM";
  data.BrandStr = "Tarvik";
  data.DxfFile = "/work/TmpDXF_1.dxf";
  data.NormStr = "M";
  data.MaterialID = 7;
  data.CoolCode = 3;
  data.TechInt[ti::Flutes] = 3;
  auto& tv = data.TechVal;
  tv[tv::CutSpeed] = 120.5;
  tv[tv::SpindleSpeed] = 4000.5;
  tv[tv::FeedRate] = 800.5;
  tv[tv::PlungeRate] = 801.5;
  tv[tv::WidthOfCut] = 0.0125;
  tv[tv::DepthOfCut] = 1.5;
  tv[tv::Diameter] = 10;
  tv[tv::ShankDiameter] = 6;
  tv[tv::CutLength] = 22;
  tv[tv::OverallLength] = 75;
  tv[tv::Diameter2] = 8;
  tv[tv::CornerRadius] = 0.5;
  tv[tv::ProjLength] = 30;
  tv[tv::NeckLength] = 18;
  tv[tv::Width] = 4;
  tv[tv::ThreadPitch] = 1.25;

  // Writes with tool group 13 and machine group 2, which come back as ToolGroup and McMachGroup.
  WriteToolRecord(data, 13, 2);
  // The defaults stay in the data.
  EXPECT_EQ(tv[tv::Angle], 180);
  EXPECT_EQ(tv[tv::Edges], 3);
  EXPECT_EQ(tv[tv::ShoulderDiameter], 6);

  auto key = protocol::openSharedKeyReadOnly();
  ASSERT_TRUE(key);
  using namespace protocol;
  EXPECT_EQ(readText(*key, value::ArticleNo), "AB/7X_12");
  EXPECT_EQ(readText(*key, value::Description), "Fräser Ø10");
  EXPECT_EQ(readText(*key, value::ToolMaterial), "HM");
  EXPECT_EQ(readText(*key, value::ZOR_Brand), "Tarvik");
  EXPECT_EQ(readText(*key, value::ZOR_DxfFile), "/work/TmpDXF_1.dxf");
  EXPECT_EQ(readText(*key, value::NormIdStr), "M");
  // Rates and speed are rounded half to even (800.5 gives 800, 801.5 gives 802, 4000.5 gives
  // 4000); ae and ap are scaled by 1000 first (0.0125 gives 12.5, then 12; 1.5 gives 1500).
  const std::pair<ValueName, std::int32_t> ints[] = {
      {value::ToolGroup, 13},    {value::McMachGroup, 2}, {value::ZOR_MatId, 7},
      {value::CoolantCode, 3},   {value::FeedRate, 800},  {value::FeedRateZ, 802},
      {value::RetractZ, 5000},   {value::SpindleSpeed, 4000}, {value::CountOfEdges, 3},
      {value::TechnoAe, 12},     {value::TechnoAp, 1500},
  };
  for (const auto& [name, expected] : ints) EXPECT_EQ(readInt32(*key, name), expected) << name.name;
  const std::pair<ValueName, double> doubles[] = {
      {value::Diameter1, 10}, {value::DiamShank, 6}, {value::DiamShoulder, 6}, {value::Angle1, 180},
      {value::CutLength, 22}, {value::OV_Length, 75}, {value::CutSpeedVc, 120.5}, {value::Radius2, 0},
      {value::Diameter2, 8}, {value::Radius1, 0.5}, {value::ProjLength, 30}, {value::NeckLength, 18},
      {value::Width, 4}, {value::ThreadPitch, 1.25},
  };
  // Doubles are stored as binary values and read back raw, so each must keep its exact value.
  for (const auto& [name, expected] : doubles) {
    EXPECT_EQ(key->readDoubleRaw(name.name), expected) << name.name;
    const auto stored = key->get(name.name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, platform::RegType::Binary) << name.name;
  }
}

TEST_F(OnlineToolRecord, ValuesBeyondThirtyTwoBitsAreKeptInRange) {
  ToolTechRec data;
  data.TechVal[tv::FeedRate] = 1e12;
  data.TechVal[tv::PlungeRate] = -kInf;
  data.TechVal[tv::SpindleSpeed] = std::nan("");
  data.TechVal[tv::WidthOfCut] = 1e9;  // x 1000 beyond 32 bits
  // Builds the record without writing it: 1e12 and -inf clamp, NaN gives 0, 1e9·1000 clamps to
  // kMax, no flutes gives 0 edges, and the angle still defaults to 180.
  const protocol::ToolRecord r = BuildToolRecord(data, 1, 1);
  EXPECT_EQ(r.feedRate, kMax);
  EXPECT_EQ(r.feedRateZ, kMin);
  EXPECT_EQ(r.spindleSpeed, 0);
  EXPECT_EQ(r.technoAe, kMax);
  EXPECT_EQ(r.countOfEdges, 0);
  EXPECT_EQ(r.angle1, 180);
}

}  // namespace
}  // namespace tarvik::online
