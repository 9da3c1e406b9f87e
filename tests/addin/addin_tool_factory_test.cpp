// The tool factory: a tool of every tool group from the record in the shared key, the
// geometry rules of the creators, the reading of the record and the rounding.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tarvik/platform/registry.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/protocol/tool_groups.h"
#include "tool_record_support.h"

namespace proto = tarvik::protocol;
using tool_test::baseRecord;
using tool_test::build;

namespace {

using ToolFactoryTest = tool_test::ToolTest;

// Returns null rather than throwing when the tool is not of class T; callers either assert on the
// result or use a null result to tell tool classes apart.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<TlTool>& tool) {
  return std::dynamic_pointer_cast<T>(tool);
}

// --- one row per tool group: class, tool type, family defaults, parameters, storage ---

TEST_F(ToolFactoryTest, EveryToolGroupBuildsItsClassAndStoresInALibrary) {
  // One expected tool per row; the same group may appear twice when radius1 alone picks a
  // different tool type, as group 13 does at 0.1 and 0.11.
  struct Row {
    int group;
    double radius1;
    const char* hostClass;
    int toolType;
    int cannedCycle;  // 0: the parameters the class comes with
  };
  // Group 13 keeps type 13 at radius 0.1 and takes type 19 at 0.11, so the cut lies just above
  // 0.1; groups 27 and 28 swap their types, and group 29 builds type 19.
  const Row rows[] = {
      {1, 0, "TlToolCenterDrill", 1, 0},  {2, 0, "TlToolDrill", 2, 0},
      {3, 0, "TlToolDrill", 3, 0},        {4, 0, "TlToolThreading", 4, 3},
      {5, 0, "TlToolThreading", 5, 3},    {6, 0, "TlToolReamer", 6, 4},
      {7, 0, "TlToolBoring", 7, 0},       {8, 0, "TlToolCounterBore", 8, 0},
      {9, 0, "TlToolDrill", 9, 0},        {10, 0, "TlToolEndmill", 10, 0},
      {11, 0, "TlToolEndmill", 11, 0},    {12, 0, "TlToolEndmill", 12, 0},
      {13, 0.1, "TlToolEndmill", 13, 0},  {13, 0.11, "TlToolEndmill", 19, 0},
      {14, 0, "TlToolSlotMill", 14, 0},   {15, 0, "TlToolEndmill", 15, 0},
      {16, 0, "TlToolEndmill", 16, 0},    {17, 0, "TlToolEndmill", 17, 0},
      {18, 0, "TlToolEndmill", 18, 0},    {19, 0, "TlToolEndmill", 19, 0},
      {21, 0, "TlToolEndmill", 21, 0},    {22, 0, "TlToolDrill", 22, 0},
      {23, 0, "TlToolFeedMill", 23, 0},   {24, 0, "TlToolThreading", 24, 0},
      {25, 0, "TlToolBarrelMill", 25, 0}, {26, 0, "TlToolBarrelMill", 26, 0},
      {27, 0, "TlToolBarrelMill", 28, 0}, {28, 0, "TlToolBarrelMill", 27, 0},
      {29, 0, "TlToolEndmill", 19, 0},
  };
  // Each row starts from a fresh base record, so a value set for one group never carries into the
  // next row.
  for (const Row& row : rows) {
    SCOPED_TRACE("group " + std::to_string(row.group) + " radius " + std::to_string(row.radius1));
    auto r = baseRecord(row.group);
    r.radius1 = row.radius1;
    // Zero edges makes the flute count come from the family default: 1 for the drill family and 2
    // for every other family, as checked below.
    r.countOfEdges = 0;
    // A successful build must show no message box, so the box count is taken before and compared
    // after.
    const auto before = boxes();
    auto tool = build(r);
    ASSERT_TRUE(tool);
    EXPECT_EQ(boxes(), before);
    // The factory must close the shared record key when it is done, even after a successful build.
    EXPECT_EQ(zor::OpenToolRecordKey(), nullptr);
    auto mill = as<TlToolMill>(tool);
    ASSERT_TRUE(mill);
    EXPECT_STREQ(mill->GetClassName(), row.hostClass);
    EXPECT_EQ(mill->GetMCToolType(), row.toolType);
    // The protocol's own group table must agree with the class and type the factory picked, so the
    // two cannot drift apart.
    const auto info = proto::toolGroupInfo(row.group, row.radius1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->hostClass, row.hostClass);
    EXPECT_EQ(info->mcToolType, row.toolType);
    // A tool is in the drill family exactly when its object is a TlToolDrill, which ties the class
    // to the protocol's family.
    const bool drill = as<TlToolDrill>(tool) != nullptr;
    EXPECT_EQ(drill, info->family == proto::ToolFamily::Drill);
    // The common setters.
    EXPECT_EQ(mill->GetFluteCount(), drill ? 1 : 2);
    EXPECT_EQ(mill->GetName(), "VHM Schaftfräser D10");
    EXPECT_EQ(mill->GetDescription(), "VHM Schaftfräser D10");
    EXPECT_EQ(mill->GetCatalogID(), "Krevant");
    EXPECT_EQ(mill->GetMfgToolCode(), "123-45");
    EXPECT_EQ(mill->GetToolNumber(), 0);
    EXPECT_EQ(mill->GetDiameterOffsetNum(), 1);
    EXPECT_EQ(mill->GetLengthOffsetNum(), 1);
    EXPECT_EQ(mill->GetOverallLength(), 72);
    EXPECT_EQ(mill->GetTruePhysicalLength(), 72);
    // Groups 12 and 16 get shoulder length 22 from the same base record that gives 30 to every
    // other group.
    EXPECT_EQ(mill->GetShoulderLength(), row.group == 12 || row.group == 16 ? 22 : 30);
    EXPECT_EQ(mill->GetToolMaterialCode(), 5);
    EXPECT_EQ(mill->GetToolMaterialName(), "HM");
    auto params = mill->GetOpParams();
    ASSERT_TRUE(params);
    auto holes = std::dynamic_pointer_cast<TlHolemakingOpParams>(params);
    // Only rows with a nonzero canned cycle demand hole-making parameters; rows with 0 keep
    // whatever parameters their class comes with.
    if (row.cannedCycle) {
      ASSERT_TRUE(holes);
      EXPECT_EQ(holes->GetCannedCycleType(), row.cannedCycle);
    }
    // Stored and read back unchanged.
    auto back = tool_test::storeAndReadBack(
        tool, root_.path() / ("group" + std::to_string(row.group) + ".tooldb"));
    // Each group writes its own library file, and the read-back tool must describe exactly like
    // the built one.
    ASSERT_TRUE(back);
    EXPECT_EQ(tool_test::describe(*back), tool_test::describe(*tool));
  }
}

TEST_F(ToolFactoryTest, GroupsWithoutACreatorBuildNothingAndSaySo) {
  // Group 0, the gap at 20, one past the last group, a negative and the most negative int all lack
  // a creator.
  for (int group : {0, 20, 30, -1, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(group);
    const auto before = boxes();
    EXPECT_FALSE(build(baseRecord(group)));
    // Exactly one box per failed build: no tool, the unknown-type message and a closed key.
    ASSERT_EQ(boxes(), before + 1);
    EXPECT_EQ(mcsdk::ui::messageBoxes().back().text, "Create a Tool:  Tooltype is unknown!");
    EXPECT_EQ(zor::OpenToolRecordKey(), nullptr);
  }
}

// A shared key that cannot be opened (its store is damaged): every value counts as
// absent, so the tool group is 0 and nothing is built, as for a group without a creator;
// no key stays open and the store is left as it is.
TEST_F(ToolFactoryTest, ASharedKeyThatCannotBeOpenedBuildsNothing) {
  // A first good build with machining group 3 fills the working record, so the later check can
  // show that none of it survives.
  auto record = baseRecord(10);  // a record that builds a flat end mill
  record.mcMachGroup = 3;
  ASSERT_TRUE(build(record));
  const std::filesystem::path store = tarvik::platform::registryFile(tarvik::platform::Hive::CurrentUser);
  const std::string damaged(4096, 'x');
  // Overwriting the store with 4096 bytes of filler makes the key impossible to open without
  // removing the store.
  std::ofstream(store, std::ios::binary | std::ios::trunc) << damaged;
  const auto before = boxes();

  // The factory is called directly, because build() would write a fresh record over the damaged
  // store.
  EXPECT_FALSE(zor::CreateToolFromRecord());

  ASSERT_EQ(boxes(), before + 1);
  EXPECT_EQ(mcsdk::ui::messageBoxes().back().text, "Create a Tool:  Tooltype is unknown!");
  EXPECT_EQ(zor::OpenToolRecordKey(), nullptr);
  // After the failed read the working record holds defaults: group 0, no article number, diameter
  // 0, machining group 1 and one edge, not the values 10 and 3 from before.
  const auto& copy = zor::WorkingToolRecord();
  EXPECT_EQ(copy.record.toolGroup, 0);
  EXPECT_EQ(copy.record.articleNo, "") << "nothing of the earlier record";
  EXPECT_EQ(copy.record.diameter1, 0);
  EXPECT_EQ(copy.record.mcMachGroup, 1);
  EXPECT_EQ(copy.record.countOfEdges, 1);
  // The catalogue id is not read from the record, so it stays "Krevant" even when nothing could be
  // read.
  EXPECT_EQ(copy.catalogId, "Krevant");
  std::ifstream in(store, std::ios::binary);
  // Reading must not repair or rewrite the store: the damaged bytes are still there, byte for
  // byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

// --- the creators' geometry rules ---

TEST_F(ToolFactoryTest, GeometryRules) {
  // Each row changes a few fields of a base record and then checks the geometry one creator
  // derives from them.
  struct Row {
    const char* what;
    std::function<void(proto::ToolRecord&)> set;
    std::function<void(const std::shared_ptr<TlTool>&)> check;
  };
  const Row rows[] = {
      {"tap: taper length, angles, pitch",
       [](auto& r) { r.toolGroup = 4; r.threadPitch = 1.5; },
       [](auto& t) {
         auto tap = as<TlToolThreading>(t);
         // A tap gets taper length 0.5, tip angle 180 and thread angle 60 whatever the record
         // says; only the pitch comes through.
         EXPECT_DOUBLE_EQ(tap->GetTaperLength(), 0.5);
         EXPECT_EQ(tap->GetTipAngle(), 180);
         EXPECT_EQ(tap->GetThreadAngle(), 60);
         EXPECT_EQ(tap->GetThreadPitch(), 1.5);
       }},
      {"reamer: chamfer length and tip angle",
       [](auto& r) { r.toolGroup = 6; r.angle1 = 45; },
       [](auto& t) {
         // The reamer's chamfer length is 1.0 while angle1 45 goes straight to the tip angle.
         EXPECT_DOUBLE_EQ(as<TlToolReamer>(t)->GetChamferLength(), 1.0);
         EXPECT_EQ(as<TlToolReamer>(t)->GetTipAngle(), 45);
       }},
      {"drill: tip angle, arbor stays the record's shank",
       [](auto& r) { r.toolGroup = 3; r.angle1 = 140; r.diamShank = 0; },
       [](auto& t) {
         EXPECT_EQ(as<TlToolDrill>(t)->GetTipAngle(), 140);
         // Unlike the end mill below, a drill keeps a shank of 0 as its arbor diameter instead of
         // taking the diameter.
         EXPECT_EQ(as<TlToolDrill>(t)->GetArborDiameter(), 0);
       }},
      {"end mill: shank 0 becomes the diameter",
       [](auto& r) { r.toolGroup = 10; r.diamShank = 0; },
       [](auto& t) { EXPECT_EQ(as<TlToolMill>(t)->GetArborDiameter(), 10); }},
      {"boring bar with radius",
       [](auto& r) { r.toolGroup = 7; r.radius1 = 0.4; r.angle1 = 30; },
       [](auto& t) {
         auto b = as<TlToolBoring>(t);
         // A boring bar ignores angle1 (tip angle 0) and takes radius 0.4 as a corner with radius
         // type 1; the next row shows 0.01 counts as no corner at all.
         EXPECT_EQ(b->GetTipAngle(), 0);
         EXPECT_EQ(b->GetCornerRadius(), 0.4);
         EXPECT_EQ(b->GetRadiusType(), 1);
       }},
      {"boring bar with radius 0.01: none",
       [](auto& r) { r.toolGroup = 7; r.radius1 = 0.01; },
       [](auto& t) {
         EXPECT_EQ(as<TlToolBoring>(t)->GetCornerRadius(), 0);
         EXPECT_EQ(as<TlToolBoring>(t)->GetRadiusType(), 0);
       }},
      {"counterbore: pilot",
       [](auto& r) { r.toolGroup = 8; r.radius1 = 0.2; r.diameter2 = 5.5; r.width = 3; },
       [](auto& t) {
         auto c = as<TlToolCounterBore>(t);
         EXPECT_EQ(c->GetCornerRadius(), 0.2);
         EXPECT_EQ(c->GetPilotDiameter(), 5.5);
         EXPECT_EQ(c->GetPilotLength(), 3);
       }},
      {"ball nose",
       [](auto& r) { r.toolGroup = 11; },
       [](auto& t) {
         // A ball nose takes half the base diameter of 10 as its corner radius, 5, with radius
         // type 3.
         EXPECT_EQ(as<TlToolEndmill>(t)->GetCornerRadius(), 5);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetRadiusType(), 3);
       }},
      {"chamfer mill, equal diameters",
       [](auto& r) { r.toolGroup = 12; r.diameter2 = 10; r.angle1 = 45; },
       [](auto& t) {
         auto e = as<TlToolEndmill>(t);
         // With diameter2 equal to the diameter of 10, the tip becomes 9.999, just under the
         // overall diameter, instead of equal to it.
         EXPECT_DOUBLE_EQ(e->GetTipDiameter(), 9.999);
         EXPECT_EQ(e->GetOverallDiameter(), 10);
         EXPECT_EQ(e->GetTaperAngle(), 45);
       }},
      {"chamfer mill, diameter limited by the cone",
       [](auto& r) {
         r.toolGroup = 12; r.diameter1 = 20; r.diameter2 = 2; r.angle1 = 45;
         r.cutLength = 5; r.ovLength = 4;
       },
       [](auto& t) {
         auto e = as<TlToolEndmill>(t);
         // The overall diameter is capped by the cone: tip 2 plus 2 × cut 5 × tan 45° gives 12,
         // below diameter1 20.
         EXPECT_NEAR(e->GetOverallDiameter(), 12, 1e-9);
         EXPECT_EQ(e->GetTipDiameter(), 2);
         EXPECT_EQ(e->GetTaperAngle(), 45);
         EXPECT_EQ(e->GetShoulderLength(), 5);
         // An overall length of 4, shorter than the cut length 5, is raised to 5 for the overall
         // length, while the true physical length keeps the 4.
         EXPECT_EQ(e->GetOverallLength(), 5);
         EXPECT_EQ(e->GetTruePhysicalLength(), 4);
       }},
      {"group 13 above 0.1 is a radius mill",
       [](auto& r) { r.toolGroup = 13; r.radius1 = 0.11; },
       [](auto& t) {
         // radius1 0.11 turns group 13 into type 19 with a corner of 0.11 and radius type 2; the
         // next row, with diameter 0.22, twice the radius, gets type 3, a full radius.
         EXPECT_EQ(as<TlToolEndmill>(t)->GetMCToolType(), 19);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetCornerRadius(), 0.11);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetRadiusType(), 2);
       }},
      {"group 13 above 0.1, full radius below 0.23",
       [](auto& r) { r.toolGroup = 13; r.radius1 = 0.11; r.diameter1 = 0.22; },
       [](auto& t) { EXPECT_EQ(as<TlToolEndmill>(t)->GetRadiusType(), 3); }},
      {"radius mill 0.05: no corner",
       [](auto& r) { r.toolGroup = 19; r.radius1 = 0.05; },
       [](auto& t) {
         // A radius mill with radius 0.05 gets no corner, radius type 0.
         EXPECT_EQ(as<TlToolEndmill>(t)->GetCornerRadius(), 0);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetRadiusType(), 0);
       }},
      {"slot mill with corner and shoulder arbor",
       [](auto& r) { r.toolGroup = 14; r.diamShoulder = 32; r.width = 4; r.radius1 = 0.5; },
       [](auto& t) {
         auto e = as<TlToolEndmill>(t);
         // A slot mill takes its arbor from the shoulder diameter 32, and its cutting depth from
         // the width 4.
         EXPECT_EQ(e->GetArborDiameter(), 32);
         EXPECT_EQ(e->GetCuttingDepth(), 4);
         EXPECT_EQ(e->GetCornerRadius(), 0.5);
         EXPECT_EQ(e->GetRadiusType(), 2);
       }},
      {"slot mill width not above radius: square corner, shank arbor",
       [](auto& r) { r.toolGroup = 14; r.diamShank = 0; r.width = 0.5; r.radius1 = 0.5; },
       [](auto& t) {
         auto e = as<TlToolEndmill>(t);
         // When the width 0.5 is not above the radius 0.5 the corner is square, and with no shank
         // the arbor falls back to the diameter 10.
         EXPECT_EQ(e->GetArborDiameter(), 10);
         EXPECT_EQ(e->GetCornerRadius(), 0);
         EXPECT_EQ(e->GetCornerType(), 0);
       }},
      {"form mill",
       [](auto& r) { r.toolGroup = 15; r.radius1 = 0.06; r.diameter2 = 8; },
       [](auto& t) {
         EXPECT_EQ(as<TlToolEndmill>(t)->GetCornerRadius(), 0.06);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetRadiusType(), 2);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetArborDiameter(), 8);
       }},
      {"dovetail",
       [](auto& r) { r.toolGroup = 16; r.diameter2 = 6; r.angle1 = 60; },
       [](auto& t) {
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTipDiameter(), 6);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTaperAngle(), 30);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetShoulderLength(), 22);
       }},
      {"taper mill",
       [](auto& r) { r.toolGroup = 17; r.diameter2 = 3; r.angle1 = 5; },
       [](auto& t) {
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTipDiameter(), 3);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTaperAngle(), 5);
       }},
      {"ball mill: shoulder from the diameter, tapered shank",
       [](auto& r) { r.toolGroup = 18; r.diamShoulder = 0; r.diamShank = 12; r.angle1 = 10; },
       [](auto& t) {
         auto e = as<TlToolEndmill>(t);
         // With no shoulder diameter given, the shoulder becomes 8.5 from the base diameter 10;
         // shank 12 then makes a taper.
         EXPECT_DOUBLE_EQ(e->GetShoulderDiameter(), 8.5);
         EXPECT_EQ(e->GetShankType(), 1);
         // The taper runs over half the diameter step, (12 − 8.5) / 2 = 1.75, divided by tan of
         // angle1 converted to radians.
         EXPECT_DOUBLE_EQ(e->GetTaperLength(), 1.75 / std::tan(10 * 0.0174532));
       }},
      {"ball mill: angle 80 gives no taper",
       [](auto& r) { r.toolGroup = 18; r.diamShoulder = 0; r.diamShank = 12; r.angle1 = 80; },
       [](auto& t) {
         // At 80 degrees the ball mill gets shank type 0 and no taper length, even with the same
         // shank and shoulder.
         EXPECT_EQ(as<TlToolEndmill>(t)->GetShankType(), 0);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTaperLength(), 0);
       }},
      {"engraving tool",
       [](auto& r) { r.toolGroup = 21; r.diameter2 = 0.2; r.angle1 = 60; },
       [](auto& t) {
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTipDiameter(), 0.2);
         EXPECT_EQ(as<TlToolEndmill>(t)->GetTaperAngle(), 30);
       }},
      {"high-feed mill without tip diameter",
       [](auto& r) { r.toolGroup = 23; r.diameter1 = 20; r.radius1 = 1; r.radius2 = 2; r.angle1 = 15; },
       [](auto& t) {
         auto f = as<TlToolFeedMill>(t);
         // Diameter 20 with radii 1 and 2 gives tip 19; both taper angles are 90 − angle1, 75 for
         // angle1 15.
         EXPECT_DOUBLE_EQ(f->GetTipDiameter(), 19);
         EXPECT_EQ(f->GetUpperRadius(), 1);
         EXPECT_EQ(f->GetLowerRadius(), 2);
         EXPECT_EQ(f->GetLowerTaperAngle(), 75);
         EXPECT_EQ(f->GetUpperTaperAngle(), 75);
       }},
      {"thread mill",
       [](auto& r) { r.toolGroup = 24; r.threadPitch = 2; r.normIdStr = "M"; },
       [](auto& t) {
         auto th = as<TlToolThreading>(t);
         // A thread mill gets tip angle 45, and norm "M" gives thread shape 1.
         EXPECT_EQ(th->GetTipAngle(), 45);
         EXPECT_EQ(th->GetThreadShape(), 1);
         EXPECT_EQ(th->GetThreadPitch(), 2);
       }},
      {"barrel cutter",
       [](auto& r) { r.toolGroup = 26; r.radius1 = 250; r.radius2 = 1.5; },
       [](auto& t) {
         auto b = as<TlToolBarrelMill>(t);
         // A barrel cutter takes radius1 250 as the profile radius and radius2 1.5 as the corner;
         // its barrel length of 22 comes from the base record.
         EXPECT_EQ(b->GetBarrelLength(), 22);
         EXPECT_EQ(b->GetProfileRadius(), 250);
         EXPECT_EQ(b->GetCornerRadius(), 1.5);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Group 0 alone builds nothing; every row sets its own group before the build.
    auto r = baseRecord(0);
    row.set(r);
    auto tool = build(r);
    ASSERT_TRUE(tool);
    row.check(tool);
  }
}

// The face mill's angle: above 91 a back taper, above 2 and below 89 a widening cone,
// otherwise (2 or less, 89 to 91) a flat face with the corner radius taken off. A value
// equal to a threshold takes the flat branch. Diameter 50, no corner radius unless given.
TEST_F(ToolFactoryTest, FaceMillAngleThresholds) {
  // Angle, cut length and corner radius in; overall, tip and taper out, with the radius type that
  // decides whether the corner survives.
  const struct {
    double angle, cut, radius;
    double overall, tip, taper;
    int radiusType;
  } cases[] = {
      {1, 5, 0, 50, 50, 0, 1},
      {2, 5, 0, 50, 50, 0, 1},
      {2.5, 5, 0, 50, 50.436609429085124, 2.5, 1},
      {45, 5, 0, 50, 60, 45, 1},
      {88.5, 0.1, 0, 50, 57.63769185940493, 88.5, 1},
      {89, 5, 0, 50, 50, 0, 1},
      {90, 5, 0.05, 49.9, 50, 0, 2},
      {91, 5, 0.1, 49.8, 50, 0, 2},
      {91.5, 0.1, 0, 42.36230814059507, 50, 88.5, 1},
      {135, 5, 0, 40, 50, 45, 1},
  };
  // Example for 45: the cone widens the tip to 50 + 2 × 5 × tan 45° = 60; for 135 the back taper
  // gives the overall 50 − 2 × 5 × tan 45° = 40 with taper 45.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    auto r = baseRecord(13);
    r.diameter1 = 50;
    r.cutLength = c.cut;
    r.radius1 = c.radius;
    r.angle1 = c.angle;
    // Group 13 with radius1 no more than 0.1 stays a face mill of type 13, so the radii used here
    // keep it out of the radius mill branch.
    const auto e = as<TlToolEndmill>(build(r));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetMCToolType(), 13);
    // The cases at 88.5 and 91.5 use cut 0.1, so tan 88.5° × 0.2 stays near 7.64 and the results
    // stay finite and checkable.
    EXPECT_NEAR(e->GetOverallDiameter(), c.overall, 1e-9);
    EXPECT_NEAR(e->GetTipDiameter(), c.tip, 1e-9);
    EXPECT_NEAR(e->GetTaperAngle(), c.taper, 1e-9);
    EXPECT_EQ(e->GetRadiusType(), c.radiusType);
    // On the flat branch a corner radius comes off the diameter twice: 0.05 at 90 degrees gives
    // 49.9 with type 2; without a radius the type is 1 and no corner is stored.
    EXPECT_EQ(e->GetCornerRadius(), c.radiusType == 2 ? c.radius : 0);
  }
}

// The thread shape comes only from an exact, case-sensitive match of the whole norm: "M" and "MF"
// give 1 and "TR" gives 2.
TEST_F(ToolFactoryTest, ThreadShapeFromTheNormExactly) {
  struct Row {
    const char* norm;
    bool absent;
    int shape;
  };
  // Lower case "m", a size suffix as in "M16", an empty norm, an absent value and a long
  // repetition of "TR" all give shape 0.
  const Row rows[] = {{"M", false, 1},  {"MF", false, 1}, {"TR", false, 2}, {"m", false, 0},
                      {"M16", false, 0}, {"", false, 0},   {"TR", true, 0},
                      {"TRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTR"
                       "TRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTR"
                       "TRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTR"
                       "TRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTRTR", false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.norm);
    auto r = baseRecord(24);
    r.normIdStr = row.norm;
    // The second argument names the values to leave out of the shared key, so "NormIdStr" tests an
    // absent norm, not an empty one.
    auto tool = build(r, row.absent ? std::vector<std::string_view>{"NormIdStr"}
                                    : std::vector<std::string_view>{});
    ASSERT_TRUE(tool);
    EXPECT_EQ(as<TlToolThreading>(tool)->GetThreadShape(), row.shape);
  }
}

// --- reading the record ---

TEST_F(ToolFactoryTest, ReadingRoundsLengthsAndAppliesDefaults) {
  struct Row {
    const char* what;
    std::function<void(proto::ToolRecord&)> set;
    std::vector<std::string_view> absent;
    std::function<void(const std::shared_ptr<TlTool>&)> check;
  };
  // These are written as doubles on purpose, to show the reader treats them like absent values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {"cut length rounded, projection from it",
       [](auto& r) { r.cutLength = 12.3456; r.projLength = 0; }, {},
       [](auto& t) {
         // 12.3456 rounds to four significant digits, 12.35; with projection 0 the shoulder length
         // takes the rounded cut length too.
         EXPECT_EQ(as<TlToolMill>(t)->GetCuttingDepth(), 12.35);
         EXPECT_EQ(as<TlToolMill>(t)->GetShoulderLength(), 12.35);
       }},
      {"projection kept", [](auto& r) { r.projLength = 40.04; }, {},
       [](auto& t) { EXPECT_EQ(as<TlToolMill>(t)->GetShoulderLength(), 40.04); }},
      {"flutes 3 on an end mill", [](auto& r) { r.countOfEdges = 3; }, {},
       [](auto& t) { EXPECT_EQ(as<TlToolMill>(t)->GetFluteCount(), 3); }},
      {"flutes absent on an end mill", [](auto&) {}, {"CountOfEdges"},
       [](auto& t) { EXPECT_EQ(as<TlToolMill>(t)->GetFluteCount(), 1); }},
      {"flutes absent on a drill", [](auto& r) { r.toolGroup = 3; }, {"CountOfEdges"},
       [](auto& t) { EXPECT_EQ(as<TlToolMill>(t)->GetFluteCount(), 1); }},
      {"flutes -5 on a drill", [](auto& r) { r.toolGroup = 3; r.countOfEdges = -5; }, {},
       [](auto& t) { EXPECT_EQ(as<TlToolMill>(t)->GetFluteCount(), 1); }},
      {"description of 100 bytes: the whole name, the description cut",
       [](auto& r) { r.description = std::string(100, 'd'); }, {},
       [](auto& t) {
         // The name keeps all 100 bytes while the description stops at 79.
         EXPECT_EQ(t->GetName(), std::string(100, 'd'));
         EXPECT_EQ(t->GetDescription(), std::string(79, 'd'));
       }},
      {"description of 79 bytes: both",
       [](auto& r) { r.description = std::string(79, 'd'); }, {},
       [](auto& t) { EXPECT_EQ(t->GetDescription(), std::string(79, 'd')); }},
      {"description of 300 bytes: both cut",
       [](auto& r) { r.description = std::string(300, 'd'); }, {},
       [](auto& t) {
         // At 300 bytes both are cut, the name at 255 and the description at 79.
         EXPECT_EQ(t->GetName(), std::string(255, 'd'));
         EXPECT_EQ(t->GetDescription(), std::string(79, 'd'));
       }},
      {"description of 140 umlauts: both cut at a whole character",
       [](auto& r) {
         r.description.clear();
         for (int i = 0; i < 140; ++i) r.description += "\xC3\x96";
       }, {},
       [](auto& t) {
         std::string name, description;
         // Two-byte letters cut at a whole character: 127 letters are 254 bytes, since 255 would
         // split one, and 39 letters are 78 bytes, not 79.
         for (int i = 0; i < 127; ++i) name += "\xC3\x96";
         for (int i = 0; i < 39; ++i) description += "\xC3\x96";
         EXPECT_EQ(t->GetName(), name);
         EXPECT_EQ(t->GetDescription(), description);
       }},
      {"absent texts are empty", [](auto&) {}, {"ToolMaterial", "Description"},
       [](auto& t) {
         // Absent texts give empty strings, while a text that is still present, the article
         // number, goes on into the manufacturer code.
         EXPECT_EQ(as<TlToolMill>(t)->GetToolMaterialName(), "");
         EXPECT_EQ(t->GetName(), "");
         EXPECT_EQ(t->GetMfgToolCode(), "123-45");
       }},
      {"non-finite doubles count as absent",
       [nan, inf](auto& r) {
         // On a chamfer mill NaN and infinities give zero lengths and a taper of 90, the default
         // for an absent angle, and the overall diameter stays finite.
         r.toolGroup = 12; r.cutLength = nan; r.diameter2 = inf; r.ovLength = -inf;
         r.angle1 = nan;
       }, {},
       [](auto& t) {
         auto e = as<TlToolEndmill>(t);
         EXPECT_EQ(e->GetCuttingDepth(), 0);
         EXPECT_EQ(e->GetShoulderLength(), 0);
         EXPECT_EQ(e->GetOverallLength(), 0);
         EXPECT_EQ(e->GetTaperAngle(), 90);
         EXPECT_TRUE(std::isfinite(e->GetOverallDiameter()));
       }},
      {"huge lengths stay finite",
       [](auto& r) { r.cutLength = DBL_MAX; r.projLength = DBL_TRUE_MIN; }, {},
       [](auto& t) {
         // Rounding leaves DBL_MAX and DBL_TRUE_MIN exactly as they are instead of overflowing or
         // flushing to zero.
         EXPECT_EQ(as<TlToolMill>(t)->GetCuttingDepth(), DBL_MAX);
         EXPECT_EQ(as<TlToolMill>(t)->GetShoulderLength(), DBL_TRUE_MIN);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row starts from a flat end mill, group 10, and only some rows switch the group.
    auto r = baseRecord(10);
    row.set(r);
    auto tool = build(r, row.absent);
    ASSERT_TRUE(tool);
    row.check(tool);
  }
}

// Every call reads afresh: what an earlier record held never leaks into the next tool.
TEST_F(ToolFactoryTest, AbsentValuesDoNotKeepAnEarlierRecord) {
  // The first record fills the working record with a pilot diameter, a material and machining
  // group 7.
  auto first = baseRecord(8);
  first.diameter2 = 6.6;
  first.toolMaterial = "HSS";
  first.mcMachGroup = 7;
  ASSERT_TRUE(build(first));
  EXPECT_EQ(zor::WorkingToolRecord().record.mcMachGroup, 7);
  // The same record again, with three values left out of the key: none of them may be filled from
  // the first call.
  auto tool = build(first, {"Diameter2", "ToolMaterial", "McMachGroup"});
  ASSERT_TRUE(tool);
  // Left out, the pilot diameter becomes 0, the material empty and the machining group 1, while
  // the article number still read gives "123-45".
  EXPECT_EQ(as<TlToolCounterBore>(tool)->GetPilotDiameter(), 0);
  EXPECT_EQ(as<TlToolCounterBore>(tool)->GetToolMaterialName(), "");
  EXPECT_EQ(zor::WorkingToolRecord().record.mcMachGroup, 1);
  EXPECT_EQ(zor::WorkingToolRecord().record.articleNo, "123-45");
}

// RoundSignificant keeps the given number of significant digits and rounds halves toward positive
// infinity.
TEST(addin_ToolFactory, RoundSignificant) {
  struct Row {
    double value;
    int digits;
    double expected;
  };
  // Worked cases: 1193.75 to three digits is 1190, 556.5 is 557, 1995 is 2000, and −123.45 to four
  // is −123.4 because the half goes up.
  const Row rows[] = {
      {0, 4, 0},
      {123.456, 4, 123.5},
      {3.14159, 4, 3.142},
      {1234.5, 4, 1235},
      {98765.4, 4, 98770},
      {99.996, 4, 100},
      {12.3456, 4, 12.35},
      {-123.45, 4, -123.4},  // halves go up
      {1193.75, 3, 1190},
      {556.5, 3, 557},
      {47.5, 3, 47.5},
      {1995, 3, 2000},
      {1e300, 4, 1e300},
      {1.23456e-300, 4, 1.235e-300},
      {DBL_MAX, 4, DBL_MAX},  // 1.798e308 is no double: the value stays
      {-DBL_MAX, 4, -DBL_MAX},
      {DBL_TRUE_MIN, 4, DBL_TRUE_MIN},
      {DBL_MIN, 4, 2.225e-308},
      {12.3456, 0, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " / " + std::to_string(row.digits));
    // With 0 digits the value is rounded as with one, so 12.3456 gives 10.
    EXPECT_DOUBLE_EQ(zor::RoundSignificant(row.value, row.digits), row.expected);
  }
  // NaN stays NaN and infinity stays infinity.
  EXPECT_TRUE(std::isnan(zor::RoundSignificant(std::nan(""), 4)));
  EXPECT_EQ(zor::RoundSignificant(HUGE_VAL, 4), HUGE_VAL);
}

}  // namespace

namespace {

// --- bad input: every value the factory reads, one at a time, for every tool group ---

// The numbers of a described tool that are not finite ("inf", "-inf", "nan").
std::vector<std::string> nonFiniteNumbers(const std::string& description) {
  // Collects each whitespace-separated word that is "inf" or "nan", with or without a leading
  // minus; numbers joined to other text are not found.
  std::vector<std::string> found;
  std::istringstream words(description);
  for (std::string w; words >> w;) {
    // The stream never yields an empty word, so w[0] always exists.
    std::string bare = w[0] == '-' ? w.substr(1) : w;
    if (bare == "inf" || bare == "nan") found.push_back(w);
  }
  return found;
}

// One kind of tool: a tool group, with `Radius1` (the face mill's threshold) and `Angle1`
// below and above 90 degrees (the chamfer and face mill branches).
struct ToolKind {
  // 20 is skipped below because group 20 has no creator.
  int group;
  double radius1;
  double angle1;
};

// Groups 1 to 29 without 20 give 28 kinds at angle 10; three more cover angle 135 on groups 12 and
// 13 and group 13 with radius 0.5, 31 in all.
std::vector<ToolKind> everyKind() {
  std::vector<ToolKind> kinds;
  for (int g = 1; g <= 29; ++g)
    if (g != 20) kinds.push_back({g, 0, 10});
  kinds.push_back({12, 0, 135});
  kinds.push_back({13, 0, 135});
  kinds.push_back({13, 0.5, 10});
  return kinds;
}

// Named in CTest's listing by what it is, not by its bytes.
void PrintTo(const ToolKind& k, std::ostream* out) {
  *out << "group " << k.group << ", Radius1 " << k.radius1 << ", Angle1 " << k.angle1;
}

// A fixture parameterised by tool kind, so each kind runs the whole table of bad values as its own
// test.
class BadRecordTest : public tool_test::ToolTest, public ::testing::WithParamInterface<ToolKind> {};

// Passes when a bad value either yields a tool with only finite numbers or yields no tool together
// with a message box.
TEST_P(BadRecordTest, GivesAToolWithFiniteNumbersOrNone) {
  namespace pf = tarvik::platform;
  using Write = std::function<void(pf::RegKey&, std::string_view)>;
  struct Bad {
    const char* name;
    Write write;
  };
  // Each helper returns a writer that stores one bad value under whatever field name it is handed,
  // so the same list serves every field.
  const auto dbl = [](double v) { return [v](pf::RegKey& k, std::string_view n) { k.setDouble(n, v); }; };
  const auto dword = [](std::uint32_t v) { return [v](pf::RegKey& k, std::string_view n) { k.setDword(n, v); }; };
  const auto text = [](std::string v) { return [v](pf::RegKey& k, std::string_view n) { k.setText(n, v, true); }; };
  // Removing the value is treated like any other bad value.
  const Write absent = [](pf::RegKey& k, std::string_view n) { k.remove(n); };
  const double inf = std::numeric_limits<double>::infinity();
  // A text where a double is expected, signs, extremes, a subnormal and every non-finite double.
  const std::vector<Bad> numbers = {
      {"absent", absent},        {"a text", text("12,5")}, {"negative", dbl(-25)},
      {"zero", dbl(0)},          {"huge", dbl(DBL_MAX)},   {"huge negative", dbl(-DBL_MAX)},
      {"tiny", dbl(1e-310)},     {"infinite", dbl(inf)},   {"minus infinite", dbl(-inf)},
      {"not a number", dbl(std::numeric_limits<double>::quiet_NaN())},
  };
  // Integer values as raw 32-bit words: all bits, the sign bit alone and the largest positive
  // value.
  const std::vector<Bad> integers = {
      {"absent", absent},      {"a text", text("12")},         {"negative", dword(std::uint32_t(-1))},
      {"zero", dword(0)},      {"huge", dword(0x7FFFFFFF)},    {"most negative", dword(0x80000000)},
      {"all bits", dword(0xFFFFFFFF)},
  };
  // A number where a text is expected, an empty text and a 5000-byte text.
  const std::vector<Bad> texts = {
      {"absent", absent}, {"a number", dword(7)}, {"empty", text("")}, {"huge", text(std::string(5000, 'x'))},
  };
  // Every field the factory reads, each with the list of bad values that fits its type.
  const struct {
    const char* name;
    const std::vector<Bad>* values;
  } fields[] = {
      {"ArticleNo", &texts},     {"ToolMaterial", &texts},  {"ZOR_Brand", &texts},    {"ZOR_DxfFile", &texts},
      {"Description", &texts},   {"NormIdStr", &texts},     {"ToolGroup", &integers}, {"CoolantCode", &integers},
      {"CountOfEdges", &integers}, {"McMachGroup", &integers}, {"FeedRate", &integers}, {"FeedRateZ", &integers},
      {"RetractZ", &integers},   {"SpindleSpeed", &integers}, {"TechnoAe", &integers}, {"TechnoAp", &integers},
      {"CutLength", &numbers},   {"OV_Length", &numbers},   {"ProjLength", &numbers}, {"Diameter1", &numbers},
      {"DiamShoulder", &numbers}, {"DiamShank", &numbers},  {"Diameter2", &numbers},  {"Radius1", &numbers},
      {"Radius2", &numbers},     {"Width", &numbers},       {"ThreadPitch", &numbers}, {"Angle1", &numbers},
  };
  const ToolKind kind = GetParam();
  auto base = baseRecord(kind.group);
  base.radius1 = kind.radius1;
  base.angle1 = kind.angle1;
  base.diameter2 = 4;
  // Threading groups get a pitch of 1.25 and the rest 0, and nonzero ae and ap make the stepovers
  // be computed from the diameter.
  base.threadPitch = kind.group == 4 || kind.group == 5 || kind.group == 24 ? 1.25 : 0;
  base.technoAe = 2500;
  base.technoAp = 1000;
  base.normIdStr = "M";
  // The good record is written once; each field is then spoiled and restored in place.
  tool_test::writeRecord(base);
  auto key = proto::openSharedKeyForWrite();
  ASSERT_TRUE(key);
  for (const auto& field : fields) {
    // The good value is saved before any bad one is written, to restore it after this field.
    const auto good = key->get(field.name);
    for (const Bad& bad : *field.values) {
      SCOPED_TRACE(std::string(field.name) + " " + bad.name);
      // Each bad value replaces the last, so every build sees exactly one bad field.
      bad.write(*key, field.name);
      const auto before = boxes();
      const auto tool = zor::CreateToolFromRecord();
      // No tool is acceptable only together with a box, as for a group without a creator.
      if (!tool) {
        EXPECT_EQ(boxes(), before + 1) << "no tool without the box";
      } else {
        EXPECT_EQ(nonFiniteNumbers(tool_test::describe(*tool)), std::vector<std::string>{})
            << tool_test::describe(*tool);
      }
    }
    // A field that was absent from the good record is removed again, so the next field starts from
    // the good record.
    if (good) key->set(field.name, good->type, good->data);
    else key->remove(field.name);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfTool, BadRecordTest, ::testing::ValuesIn(everyKind()),
                         [](const ::testing::TestParamInfo<ToolKind>& info) {
                           const ToolKind& k = info.param;
                           // Names each instance from its group and the two variations, as in
                           // Group13WithRadius or Group12AngleAbove90.
                           return "Group" + std::to_string(k.group) + (k.radius1 > 0 ? "WithRadius" : "") +
                                  (k.angle1 > 90 ? "AngleAbove90" : "");
                         });

// The fault that was seen: a tiny diameter made an infinite stepover, which the library
// stored and the tool table showed as "Inf". The host's stepover stays instead.
TEST_F(ToolFactoryTest, ATinyDiameterKeepsTheHostsStepoverInTheLibrary) {
  auto r = baseRecord(10);
  // ae 2500 over diameter 1e-310 overflows to infinity, which the factory must not keep.
  r.diameter1 = 1e-310;
  r.technoAe = 2500;
  r.technoAp = 1000;
  const auto tool = build(r);
  ASSERT_TRUE(tool);
  const auto back = tool_test::storeAndReadBack(tool, root_.path() / "tiny.tooldb");
  ASSERT_TRUE(back);
  const auto params = std::dynamic_pointer_cast<TlMillingOpParams>(back->GetOpParams());
  ASSERT_TRUE(params);
  const TlMillingOpParams fresh;
  // The stored tool keeps the stepovers a freshly made parameter object has, for both XY and Z.
  EXPECT_EQ(params->GetStepoverRoughXY(), fresh.GetStepoverRoughXY());
  EXPECT_EQ(params->GetStepoverRoughZ(), fresh.GetStepoverRoughZ());
}

}  // namespace
