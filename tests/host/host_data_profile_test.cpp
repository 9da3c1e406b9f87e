// Profiles from DXF drawings.
#include <gtest/gtest.h>

#include <fstream>

#include "mcsdk/mcsdk.h"
#include "tarvik/test/support.h"

TEST(host_data_Profile, ImportsLinesAndRejectsWhatIsNoDrawing) {
  tarvik::test::TempRoot root;
  const auto drawing = root.path() / "tool.dxf";
  // The temporary stream is closed at the end of this statement, so the whole drawing is on disk
  // before the import reads it.
  std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n"
                            "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                            "0\nLINE\n8\n0\n10\n5\n20\n0\n11\n5\n21\n40\n"
                            "0\nENDSEC\n0\nEOF\n";
  auto result = ToolProfileImporter::ImportFromFile(drawing.string(), 2.0, true);
  ASSERT_EQ(result.status, 0) << result.errorText;
  ASSERT_EQ(result.profile.segments.size(), 2u);
  // The second argument scales coordinates: the file's second line, from (5,0) to (5,40), must
  // come back as (10,0) to (10,80) with a factor of 2.0.
  EXPECT_EQ(result.profile.segments[1], (TlProfileSegment{10, 0, 10, 80}));

  const auto empty = root.path() / "empty.dxf";
  std::ofstream(empty) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  const auto text = root.path() / "notes.txt";
  std::ofstream(text) << "not a drawing";
  // An empty ENTITIES section, a plain text file and a missing path must each fail the same way: a
  // nonzero status, an error text and an empty profile.
  for (const auto& path : {empty, text, root.path() / "missing.dxf"}) {
    SCOPED_TRACE(path.string());
    auto bad = ToolProfileImporter::ImportFromFile(path.string());
    EXPECT_NE(bad.status, 0);
    EXPECT_FALSE(bad.errorText.empty());
    EXPECT_TRUE(bad.profile.IsEmpty());
  }
}

// Arc angles come from the file: whatever they hold, an arc gives at most one turn of
// chords (one chord per 10 degrees, rounded up).
TEST(host_data_Profile, ArcAnglesFromTheFileGiveAtMostOneTurn) {
  tarvik::test::TempRoot root;
  struct Case {
    const char* angle1;
    const char* angle2;
    std::size_t minChords;
    std::size_t maxChords;
  };
  // Each range leaves room for one chord either way of the rounding; the two huge cases only check
  // that the count stays between 2 and one full turn of 36 chords.
  const Case cases[] = {
      {"0", "90", 9, 10},         // a quarter
      {"350", "-350", 2, 3},      // 350 to 10 degrees, across 0
      {"0", "1e9", 28, 29},       // 1e9 degrees is 280 degrees
      {"-1e300", "1e300", 2, 36}, // a difference no double holds
      {"0", "1e300", 2, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.angle1) + " .. " + c.angle2);
    // Every case rewrites the same file, and the temporary stream has closed it before the import
    // runs.
    const auto drawing = root.path() / "arc.dxf";
    std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n"
                              "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                              "0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n50\n"
                           << c.angle1 << "\n51\n" << c.angle2 << "\n0\nENDSEC\n0\nEOF\n";
    auto result = ToolProfileImporter::ImportFromFile(drawing.string());
    ASSERT_EQ(result.status, 0) << result.errorText;
    // The leading LINE adds one segment, so the quarter arc must give 10 or 11 segments in all.
    EXPECT_GE(result.profile.segments.size(), 1 + c.minChords);
    EXPECT_LE(result.profile.segments.size(), 1 + c.maxChords);
  }
}
