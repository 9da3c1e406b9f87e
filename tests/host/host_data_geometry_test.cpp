// The open part's geometry database: entities on levels, level visibility, drawings put
// on a level and read back as profiles.
#include <gtest/gtest.h>

#include <fstream>

#include "mcsdk/mcsdk.h"
#include "tarvik/test/support.h"

namespace {

// A line from (0,0) to (5,0), a closed square polyline of side 2 (four lines) and a
// quarter arc of radius 10.
const char* const kDrawing =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
    "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n"
    "0\nVERTEX\n8\n0\n10\n0\n20\n0\n"
    "0\nVERTEX\n8\n0\n10\n2\n20\n0\n"
    "0\nVERTEX\n8\n0\n10\n2\n20\n2\n"
    "0\nVERTEX\n8\n0\n10\n0\n20\n2\n"
    "0\nSEQEND\n8\n0\n"
    "0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n50\n0\n51\n90\n"
    "0\nENDSEC\n0\nEOF\n";

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { mcsdk::newPart(); }
  void TearDown() override { mcsdk::newPart(); }

  std::string drawing() {
    const auto path = root_.path() / "holder.dxf";
    std::ofstream(path) << kDrawing;
    return path.string();
  }

  static ent line(int level, double x) {
    ent e;
    e.id = kLineEntity;
    e.level = level;
    e.p1 = {x, 0, 0};
    e.p2 = {x, 1, 0};
    return e;
  }

  tarvik::test::TempRoot root_;
};

TEST_F(GeometryTest, EntitiesAreWalkedInOrderAndDeletedByEntry) {
  ent a = line(1, 1), b = line(2, 2), c = line(1, 3);
  ent arc;
  arc.id = kArcEntity;
  arc.level = 2;
  arc.radius = 4;
  const auto ea = store_ent(a), eb = store_ent(b), earc = store_ent(arc), ec = store_ent(c);
  EXPECT_TRUE(ea && ea < eb && eb < earc && earc < ec);

  auto walk = [](int mask) {
    std::vector<DB_LIST_ENT_PTR> seen;
    DB_LIST_ENT_PTR position = db_start();
    ent e;
    while (get_ent(&position, &e, 1, mask)) {
      EXPECT_EQ(position, e.eptr);
      seen.push_back(e.eptr);
    }
    return seen;
  };
  EXPECT_EQ(walk(0x1F1FFF), (std::vector<DB_LIST_ENT_PTR>{ea, eb, earc, ec}));
  EXPECT_EQ(walk(kArcEntity), (std::vector<DB_LIST_ENT_PTR>{earc}));
  EXPECT_EQ(walk(0), (std::vector<DB_LIST_ENT_PTR>{}));
  EXPECT_EQ(mcsdk::levelEntityCount(1), 2);

  bool deleted = false;
  EXPECT_TRUE(delete_ent(eb, true, false, true, &deleted, false));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(delete_ent(eb, true, false, true, &deleted, false));
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(delete_ent(0, true, false, true, &deleted, false));
  EXPECT_EQ(walk(0x1F1FFF), (std::vector<DB_LIST_ENT_PTR>{ea, earc, ec}));

  // Walking on from a deleted entity's entry finds the next one.
  DB_LIST_ENT_PTR position = eb;
  ent next;
  ASSERT_TRUE(get_ent(&position, &next, 1, 0x1F1FFF));
  EXPECT_EQ(next.eptr, earc);

  // A new part starts empty, and entries are never given twice.
  mcsdk::newPart();
  EXPECT_EQ(walk(0x1F1FFF), (std::vector<DB_LIST_ENT_PTR>{}));
  ent d = line(1, 4);
  EXPECT_GT(store_ent(d), ec);
  EXPECT_FALSE(delete_ent(ea, true, false, true, &deleted, false));
}

TEST_F(GeometryTest, LevelsAreVisibleUntilHidden) {
  EXPECT_TRUE(level_visible(100000));
  set_level_visible(100000, false);
  set_level_visible(100000, false);
  EXPECT_FALSE(level_visible(100000));
  EXPECT_TRUE(level_visible(1));
  set_level_visible(100000, true);
  EXPECT_TRUE(level_visible(100000));
  set_level_visible(7, false);
  mcsdk::newPart();
  EXPECT_TRUE(level_visible(7));
}

TEST_F(GeometryTest, ADrawingOnALevelIsImportedAsAProfile) {
  std::string error;
  ASSERT_EQ(mcsdk::drawDxfOnLevel(drawing(), 100000, &error), 6) << error;
  ent other = line(5, 9);
  store_ent(other);
  EXPECT_EQ(mcsdk::levelEntityCount(100000), 6);

  // Hidden or not, the level's lines and arcs come back in order, scaled.
  set_level_visible(100000, false);
  auto result = ToolProfileImporter::ImportFromLayer(100000, 2.0);
  ASSERT_EQ(result.status, 0) << result.errorText;
  // 1 line + 4 polyline sides + 9 chords of the quarter arc.
  ASSERT_EQ(result.profile.segments.size(), 14u);
  EXPECT_EQ(result.profile.segments[0], (TlProfileSegment{0, 0, 10, 0}));
  EXPECT_EQ(result.profile.segments[4], (TlProfileSegment{0, 4, 0, 0}));
  EXPECT_NEAR(result.profile.segments[5].x1, 20, 1e-9);
  EXPECT_NEAR(result.profile.segments[13].y2, 20, 1e-9);

  // The same drawing imported from its file gives the same outline.
  auto fromFile = ToolProfileImporter::ImportFromFile(drawing(), 2.0, true);
  EXPECT_EQ(fromFile.profile, result.profile);

  // An empty level is no error: an empty profile.
  auto empty = ToolProfileImporter::ImportFromLayer(3);
  EXPECT_EQ(empty.status, 0);
  EXPECT_TRUE(empty.profile.IsEmpty());
}

TEST_F(GeometryTest, AMissingOrEmptyDrawingStoresNothing) {
  // A text that is no drawing holds no lines or arcs.
  const auto notes = root_.path() / "notes.txt";
  std::ofstream(notes) << "not a drawing";
  std::string error;
  EXPECT_EQ(mcsdk::drawDxfOnLevel(notes.string(), 1, &error), 0);
  for (const auto& path : {root_.path() / "missing.dxf", root_.path()}) {
    SCOPED_TRACE(path.string());
    std::string error;
    EXPECT_EQ(mcsdk::drawDxfOnLevel(path.string(), 1, &error), -1);
    EXPECT_FALSE(error.empty());
  }
  DB_LIST_ENT_PTR position = db_start();
  EXPECT_FALSE(get_ent(&position, nullptr, 1, 0x1F1FFF));
}

}  // namespace
