// What finishes a built tool: operation parameters, coolant, manufacturer, profile
// drawing; and the emptying of a geometry level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "mcsdk/Install.h"
#include "mcsdk/ToolLibrarySystem.h"
#include "tool_params.h"
#include "tool_record_support.h"

namespace proto = tarvik::protocol;
using tool_test::baseRecord;
using tool_test::build;

namespace {

using ToolParamsTest = tool_test::ToolTest;

// Null when the built tool is not a mill, which each caller catches with an assert.
std::shared_ptr<TlToolMill> buildMill(const proto::ToolRecord& r) {
  return std::dynamic_pointer_cast<TlToolMill>(build(r));
}

// Feed and plunge on hole-making tools are rounded to three significant digits; the retract, speed
// and material pass through unchanged.
TEST_F(ToolParamsTest, HoleMakingRatesAreRoundedToThreeDigits) {
  struct Row {
    const char* what;
    int group;
    int speed;
    double pitch;
    int feed;
    int plunge;
    double expectedFeed;
    double expectedPlunge;
  };
  // A tap's feed is speed times pitch: 955 × 1.25 = 1193.75 gives 1190 and 318 × 1.75 = 556.5
  // gives 557; 95 × 0.5 = 47.5 ends up as 47.
  const Row rows[] = {
      {"tap M8", 4, 955, 1.25, 999, 999, 1190, 1190},
      {"tap M12 left", 5, 318, 1.75, 999, 999, 557, 557},
      {"tap 47.5 is cut to 47", 4, 95, 0.5, 999, 999, 47, 47},
      {"pitch exactly 0.1 takes the feed", 4, 1000, 0.1, 1234, 0, 1230, 1230},
      {"reamer", 6, 500, 0, 1234, 0, 1230, 1230},
      {"reamer with plunge", 6, 500, 0, 1234, 555, 1230, 555},
      {"reamer 1995", 6, 500, 0, 1995, 0, 2000, 2000},
  };
  // With pitch 0.1, and on the reamer, the record's feed 1234 is used and rounds to 1230; a plunge
  // of 0 then takes the feed, while 555 stays.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = baseRecord(row.group);
    r.spindleSpeed = row.speed;
    r.threadPitch = row.pitch;
    r.feedRate = row.feed;
    r.feedRateZ = row.plunge;
    r.retractZ = 5000;
    auto tool = buildMill(r);
    ASSERT_TRUE(tool);
    auto params = std::dynamic_pointer_cast<TlHolemakingOpParams>(tool->GetOpParams());
    ASSERT_TRUE(params);
    // Feed 999 on the taps is ignored because the speed and pitch decide.
    EXPECT_EQ(params->GetFeedRate(), row.expectedFeed);
    EXPECT_EQ(params->GetPlungeRate(), row.expectedPlunge);
    EXPECT_EQ(params->GetRetractRate(), 5000);
    EXPECT_EQ(params->GetSpindleSpeed(), row.speed);
    // Reamers get canned cycle 4 and taps 3.
    EXPECT_EQ(params->GetCannedCycleType(), row.group == 6 ? 4 : 3);
    EXPECT_TRUE(params->GetIsMetric());
    EXPECT_EQ(tool->GetToolMaterialCode(), 5);
    ASSERT_TRUE(params->GetCoolant());
    EXPECT_EQ(params->GetCoolant()->GetFloodState(), 1);
  }
}

// Milling keeps the feed 1234 unrounded, uses it as the plunge when the plunge is 0, and takes the
// default retract.
TEST_F(ToolParamsTest, MillingRatesAndStepovers) {
  struct Row {
    const char* what;
    double diameter;
    int ae;
    int ap;
    double xy;
    double z;
  };
  // Stepover = value / diameter × 0.1: ae 2500 on D10 gives 25; a zero value, no diameter or a
  // negative one leaves the host's 50.
  const Row rows[] = {
      {"D10 ae 2.5", 10, 2500, 0, 25, 50},
      {"D6 ap 1", 6, 0, 1000, 50, 1000.0 / 6 * 0.1},
      {"no diameter: host stepovers", 0, 2500, 1000, 50, 50},
      {"negative diameter: host stepovers", -4, 2500, 1000, 50, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row is a flat end mill of group 10, so only the diameter and the two stepovers vary.
    auto r = baseRecord(10);
    r.diameter1 = row.diameter;
    r.technoAe = row.ae;
    r.technoAp = row.ap;
    r.feedRate = 1234;
    r.feedRateZ = 0;
    // Code 0 would set every switch to 1; the host's own coolant has them at 0.
    r.coolantCode = 0;
    auto tool = buildMill(r);
    ASSERT_TRUE(tool);
    auto params = std::dynamic_pointer_cast<TlMillingOpParams>(tool->GetOpParams());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->GetFeedRate(), 1234);
    EXPECT_EQ(params->GetPlungeRate(), 1234);
    EXPECT_EQ(params->GetRetractRate(), proto::kDefaultRetractZ);
    EXPECT_EQ(params->GetSpindleSpeed(), 955);
    EXPECT_DOUBLE_EQ(params->GetStepoverRoughXY(), row.xy);
    EXPECT_DOUBLE_EQ(params->GetStepoverRoughZ(), row.z);
    // Milling parameters keep the host's coolant.
    ASSERT_TRUE(params->GetCoolant());
    // A freshly made coolant is the host's default, compared switch by switch.
    const TlCoolant hosts;
    for (int i = 0; i < TlCoolant::kSwitches; ++i) EXPECT_EQ(params->GetCoolant()->GetState(i), hosts.GetState(i));
    EXPECT_EQ(hosts.GetState(0), 0) << "a host default that code 0 would change";
  }
}

// Each set bit i of the coolant code turns switch i off and each clear bit turns it on, across the
// ten switches.
TEST_F(ToolParamsTest, CoolantFromTheCodeOnADrill) {
  struct Row {
    std::int32_t code;
    std::vector<int> states;
  };
  // 0b1000000110 has bits 1, 2 and 9 set, so those three switches are 0; 1023 sets all ten, 1024
  // sets none of them, and −1 sets all.
  const Row rows[] = {
      {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {0b1000000110, {1, 0, 0, 1, 1, 1, 1, 1, 1, 0}},
      {1023, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1024, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {-1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // Group 3, a drill, so the code applies to hole-making parameters.
    auto r = baseRecord(3);
    r.coolantCode = row.code;
    r.feedRate = 1234;
    r.feedRateZ = 0;
    auto tool = buildMill(r);
    ASSERT_TRUE(tool);
    auto params = tool->GetOpParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->GetKind(), TlOpParams::Kind::Holemaking);
    // A drill's own parameters take the rates unrounded.
    EXPECT_EQ(params->GetFeedRate(), 1234);
    EXPECT_EQ(params->GetPlungeRate(), 1234);
    ASSERT_TRUE(params->GetCoolant());
    std::vector<int> states;
    for (int i = 0; i < TlCoolant::kSwitches; ++i) states.push_back(params->GetCoolant()->GetState(i));
    EXPECT_EQ(states, row.states);
    // Stored and read back with its coolant.
    auto back = tool_test::storeAndReadBack(tool, root_.path() / "drill.tooldb");
    ASSERT_TRUE(back);
    EXPECT_EQ(tool_test::describe(*back), tool_test::describe(*tool));
  }
  // The bit helper reads bit 31 as the sign bit: set gives 0, clear gives 1; position 32, past a
  // 32-bit code, gives 1.
  EXPECT_EQ(zor::CoolantStateFromBit(0x80000000, 31), 0);
  EXPECT_EQ(zor::CoolantStateFromBit(0x7FFFFFFF, 31), 1);
  EXPECT_EQ(zor::CoolantStateFromBit(-1, 32), 1);
}

// Parameters that are missing or lack a coolant object are never dereferenced.
TEST_F(ToolParamsTest, MissingParametersAndCoolantAreHandled) {
  // A drill whose parameters were removed, to show the helpers cope without them.
  auto drill = std::make_shared<TlToolDrill>();
  drill->SetOpParams(nullptr);
  zor::ApplyOpParams(drill);
  EXPECT_FALSE(drill->GetOpParams());
  EXPECT_EQ(drill->GetToolMaterialCode(), 5);
  // Milling parameters cannot be applied to a drill, and the helper says so with false.
  EXPECT_FALSE(zor::ApplyMillingParams(drill));

  // Code 1 sets only bit 0: flood off, mist on.
  zor::WorkingToolRecord().record.coolantCode = 1;
  auto params = std::make_shared<TlOpParams>();
  params->SetCoolant(nullptr);
  // A parameter object without a coolant gets one made for it before the code is applied.
  zor::ApplyCoolant(params);
  ASSERT_TRUE(params->GetCoolant());
  EXPECT_EQ(params->GetCoolant()->GetFloodState(), 0);
  EXPECT_EQ(params->GetCoolant()->GetMistState(), 1);
  // A null parameter object must pass without a crash.
  zor::ApplyCoolant(nullptr);
}

// Looks makers up by a part of their name, folding case in every script and treating composed and
// decomposed letters as the same.
TEST_F(ToolParamsTest, ManufacturerFromTheCatalogue) {
  // Without an installation there is no catalogue.
  EXPECT_FALSE(zor::FindManufacturer("Abc"));
  const mcsdk::InstallResult installed = mcsdk::installHost();
  ASSERT_TRUE(installed.ok) << installed.error;
  {
    // Makers whose names are not plain ASCII, after the installation's own.
    ToolLibrarySystem catalogue;
    // The catalogue is opened in its own block so it is closed again before the lookups read it.
    ASSERT_TRUE(catalogue.OpenLibrary(installed.sharedDir + zor::kCatalogueLibrary));
    for (const char* name : {"H\u00f6rmann Pr\u00e4zision", "\u00d8ster V\u00e6rkt\u00f8j", "\u00c9COLE Outils",
                             "Gro\u00dfe Stra\u00dfe", "\u041a\u0440\u0443\u0433 \u0424\u0440\u0435\u0437\u044b",
                             "I\u015f\u0131klar Tak\u0131m", "M\u00fcller Werkzeuge", "Zo\u0308llner Fr\u00e4sen"}) {
      auto maker = std::make_shared<TlManufacturer>();
      maker->SetID(TlID::NewID());
      maker->SetName(name);
      ASSERT_TRUE(catalogue.Add(maker)) << name;
    }
  }
  // Each brand with the maker it must find, or null when none may match.
  struct Row {
    const char* brand;
    const char* found;  // nullptr: none
  };
  // Any part of the name matches, so "AB" and "TOOLS" both find "Abc Tools"; an empty brand finds
  // nothing.
  const Row rows[] = {
      {"AB", "Abc Tools"},  {"Ab", "Abc Tools"},       {"abc tools", "Abc Tools"},
      {"TOOLS", "Abc Tools"}, {"NORVIK", "Norvik Cutting"}, {"", nullptr},
      {"Nobody", nullptr},
      // Case is folded for every script, not only for ASCII letters.
      {"h\u00f6rmann", "H\u00f6rmann Pr\u00e4zision"},
      {"H\u00d6RMANN", "H\u00f6rmann Pr\u00e4zision"},
      {"PR\u00c4ZISION", "H\u00f6rmann Pr\u00e4zision"},
      {"\u00f8ster", "\u00d8ster V\u00e6rkt\u00f8j"},
      {"V\u00c6RKT\u00d8J", "\u00d8ster V\u00e6rkt\u00f8j"},
      {"\u00e9cole", "\u00c9COLE Outils"},
      {"STRASSE", "Gro\u00dfe Stra\u00dfe"},  // full folding: "\u00df" is "ss"
      {"gro\u1e9ee", "Gro\u00dfe Stra\u00dfe"},  // the capital sharp s
      {"\u0444\u0440\u0435\u0437\u042b", "\u041a\u0440\u0443\u0433 \u0424\u0440\u0435\u0437\u044b"},
      // Upper case finds what folding misses: a dotless "\u0131" folds to itself.
      {"I\u015eIKLAR", "I\u015f\u0131klar Tak\u0131m"},
      {"\u0131\u015f\u0131klar", "I\u015f\u0131klar Tak\u0131m"},
      {"TAKIM", "I\u015f\u0131klar Tak\u0131m"},
      // Composed and decomposed letters are the same letter, on either side.
      {"Mu\u0308ller", "M\u00fcller Werkzeuge"},
      {"MU\u0308LLER", "M\u00fcller Werkzeuge"},
      {"Z\u00f6llner", "Zo\u0308llner Fr\u00e4sen"},
      {"Z\u00d6LLNER", "Zo\u0308llner Fr\u00e4sen"},
      {"fra\u0308sen", "Zo\u0308llner Fr\u00e4sen"},
      {"hormann", nullptr},  // a letter with a diaeresis is another letter
      {"Zollner", nullptr},
      {"\xff\xfe", nullptr},  // bytes that are no UTF-8 match nothing
  };
  // For a brand that must find nothing the loop goes on to the next row at once.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.brand);
    auto maker = zor::FindManufacturer(row.brand);
    if (!row.found) {
      EXPECT_FALSE(maker);
      continue;
    }
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->GetName(), row.found);
  }
  // Through the factory, and kept when the tool is stored.
  auto r = baseRecord(10);
  // Lower case "krevant" finds the catalogue maker, and the link survives storing the tool.
  r.zorBrand = "krevant";
  auto tool = build(r);
  ASSERT_TRUE(tool);
  ASSERT_TRUE(tool->GetManufacturer());
  EXPECT_EQ(tool->GetManufacturer()->GetName(), "Krevant");
  auto back = tool_test::storeAndReadBack(tool, root_.path() / "maker.tooldb");
  ASSERT_TRUE(back && back->GetManufacturer());
  EXPECT_EQ(back->GetManufacturer()->GetName(), "Krevant");
  // An empty brand leaves the tool without a manufacturer.
  r.zorBrand = "";
  tool = build(r);
  ASSERT_TRUE(tool);
  EXPECT_FALSE(tool->GetManufacturer());
}

// A profile path must be longer than 5 characters to be tried; a missing or non-drawing file shows
// one "Problem Profile" box naming the path.
TEST_F(ToolParamsTest, ProfileDrawing) {
  // Short names are relative to the working folder.
  const auto previous = std::filesystem::current_path();
  // The short names below are resolved from the working folder, so it is set to the test's root
  // and set back at the end.
  std::filesystem::current_path(root_.path());
  const char* const drawing =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n0\nENDSEC\n0\nEOF\n";
  std::ofstream("a.dxf") << drawing;
  std::ofstream("ab.dxf") << drawing;
  std::ofstream("notes.txt") << "no drawing";
  struct Row {
    const char* path;
    bool imported;
    bool message;
  };
  // "a.dxf" has 5 characters and is skipped without a message, while "ab.dxf" with 6 is imported.
  const Row rows[] = {
      {"a.dxf", false, false},  // 5 characters: nothing
      {"ab.dxf", true, false},
      {"", false, false},
      {"missing.dxf", false, true},
      {"notes.txt", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto r = baseRecord(10);
    r.zorDxfFile = row.path;
    const auto before = boxes();
    auto tool = build(r);
    ASSERT_TRUE(tool);
    // The sample drawing holds one line, so an import gives one segment, display type 3 and a
    // custom tool.
    EXPECT_EQ(tool->GetStoredProfile().segments.size(), row.imported ? 1u : 0u);
    EXPECT_EQ(tool->GetDisplayType(), row.imported ? 3 : 0);
    EXPECT_EQ(tool->GetIsCustom(), row.imported);
    ASSERT_EQ(boxes(), before + (row.message ? 1 : 0));
    if (row.message) {
      const auto& box = mcsdk::ui::messageBoxes().back();
      EXPECT_EQ(box.caption, "Problem Profile");
      // The box must have an owner window, not 0.
      EXPECT_NE(box.text.find(row.path), std::string::npos) << box.text;
      EXPECT_NE(box.owner, 0u);
    }
    if (row.imported) {
      auto back = tool_test::storeAndReadBack(tool, root_.path() / "profile.tooldb");
      ASSERT_TRUE(back);
      EXPECT_EQ(back->GetStoredProfile(), tool->GetStoredProfile());
    }
  }
  // Restores the working folder so later tests resolve paths as before.
  std::filesystem::current_path(previous);
}

// DeleteLevelEntities removes every entity on one level, returns how many it removed and makes the
// level visible again.
TEST_F(ToolParamsTest, DeleteLevelEntitiesEmptiesOneLevel) {
  mcsdk::newPart();
  // Three lines go on level 100000 and one on level 5, so only 3 must go.
  for (int level : {100000, 5, 100000, 100000}) {
    ent e;
    e.id = kLineEntity;
    e.level = level;
    store_ent(e);
  }
  // The level is hidden first to show the deletion makes it visible again.
  set_level_visible(100000, false);
  EXPECT_EQ(zor::DeleteLevelEntities(100000), 3);
  EXPECT_TRUE(level_visible(100000));
  EXPECT_EQ(mcsdk::levelEntityCount(100000), 0);
  EXPECT_EQ(mcsdk::levelEntityCount(5), 1);
  // An empty level gives 0 removed and is still made visible.
  set_level_visible(7, false);
  EXPECT_EQ(zor::DeleteLevelEntities(7), 0);
  EXPECT_TRUE(level_visible(7));
  mcsdk::newPart();
}

}  // namespace
