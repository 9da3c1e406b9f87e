// The application's fixed SELECT over files the host writes: sample libraries and
// libraries saved from a part.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host_data_support.h"
#include "mcsdk/mcsdk.h"
#include "tarvik/test/support.h"

using namespace host_data_test;

namespace {

// The holder name as the application finds it: the ninth column of the TlAssemblyItem
// row whose id is the row's MainHolder.
std::map<std::vector<unsigned char>, std::string> itemNamesByColumn8(const std::string& path) {
  std::map<std::vector<unsigned char>, std::string> names;
  auto items = runQuery(path, "SELECT * FROM TlAssemblyItem");
  for (const auto& row : items.rows) names[blob(row[0])] = text(row[8]);
  return names;
}

class host_data_Select : public ::testing::Test {
 protected:
  tarvik::test::TempRoot root;
  std::string path = (root.path() / "lib.tooldb").string();
};

}  // namespace

TEST_F(host_data_Select, SampleLibraryAnswersTheFixedSelect) {
  const int tools = 30;  // three blocks: 3 tools without assembly, 3 in two assemblies
  ASSERT_TRUE(mcsdk::writeSampleLibrary(path, tools, 7));
  auto result = runQuery(path, kLibrarySelect);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.rows.size(), static_cast<std::size_t>(tools + 3));

  auto holderNames = itemNamesByColumn8(path);
  std::set<long long> toolTypes;
  int withoutAssembly = 0;
  std::map<std::vector<unsigned char>, int> rowsPerTool;
  for (const auto& row : result.rows) {
    ASSERT_EQ(row.size(), 42u);
    EXPECT_EQ(blob(row[0]).size(), 16u);
    toolTypes.insert(static_cast<long long>(number(row[8])));
    ++rowsPerTool[blob(row[0])];
    if (isNull(row[15])) {
      ++withoutAssembly;
      EXPECT_TRUE(isNull(row[16]));
      EXPECT_TRUE(isNull(row[14]));
      continue;
    }
    const std::string holder = holderNames[blob(row[16])];
    EXPECT_NE(holder.find("chuck"), std::string::npos) << holder;
    const double projection = number(row[7]) - number(row[14]);
    EXPECT_GT(projection, 0);
    EXPECT_LT(projection, number(row[7]));
    EXPECT_FALSE(isNull(row[17]));
    EXPECT_FALSE(isNull(row[19]));  // every tool's parameters have a coolant
  }
  EXPECT_EQ(withoutAssembly, 3);
  int twice = 0;
  for (const auto& [id, n] : rowsPerTool) twice += n == 2;
  EXPECT_EQ(twice, 3);
  // Every tool type of the tool groups 1..29 but 20 (groups 13 and 29 share 19 with
  // group 19; 27 and 28 swap).
  std::set<long long> expected;
  for (int t = 1; t <= 28; ++t)
    if (t != 20) expected.insert(t);
  EXPECT_EQ(toolTypes, expected);
}

TEST_F(host_data_Select, StepoversAndNumbersComeThroughAsStored) {
  auto tool = std::make_shared<TlToolEndmill>();
  tool->SetName("Cutter");
  tool->SetMCToolType(10);
  tool->SetOverallDiameter(10);
  tool->SetOverallLength(75);
  tool->SetMfgToolCode("007");  // looks like a number: must stay a text
  auto params = tool->GetMillingOpParams();
  ASSERT_TRUE(params);
  params->SetStepoverRoughXY(40);
  params->SetStepoverRoughZ(25);
  params->SetSpindleSpeed(8000);
  auto holder = std::make_shared<TlHolder>();
  holder->SetName("BT40 holder");
  holder->AddComponent("collet", 30);
  auto assembly = std::make_shared<TlAssembly>();
  assembly->SetName("T1");
  assembly->SetMainTool(tool);
  assembly->SetMainHolder(holder);

  ToolLibrarySystem lib;
  ASSERT_TRUE(lib.CreateNewLibrary(path));
  ASSERT_TRUE(lib.OpenLibrary(path));
  ASSERT_TRUE(lib.Add(assembly));
  lib.CloseLibrary();

  auto result = runQuery(path, kLibrarySelect);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.rows.size(), 1u);
  const Row& row = result.rows[0];
  EXPECT_EQ(text(row[1]), "007");
  EXPECT_EQ(text(row[5]), "T1");
  EXPECT_EQ(text(row[6]), "Cutter");
  EXPECT_DOUBLE_EQ(number(row[7]) - number(row[14]), 45.0);
  EXPECT_DOUBLE_EQ(number(row[38]) * number(row[9]) * 0.01, 4.0);  // 40 % of 10 mm
  EXPECT_DOUBLE_EQ(number(row[39]) * number(row[9]) * 0.01, 2.5);
  EXPECT_EQ(number(row[24]), 8000);
  EXPECT_EQ(itemNamesByColumn8(path)[blob(row[16])], "BT40 holder");
  // Ids in the Windows layout: the text's first field reversed.
  const std::string idText = tool->GetID().ToString();
  auto bytes = blob(row[0]);
  char first[9];
  std::snprintf(first, sizeof first, "%02X%02X%02X%02X", bytes[3], bytes[2], bytes[1], bytes[0]);
  EXPECT_EQ(idText.substr(1, 8), first);
}
