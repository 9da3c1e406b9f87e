// Profiles from DXF drawings.
#include <gtest/gtest.h>

#include <fstream>

#include "mcsdk/mcsdk.h"
#include "tarvik/test/support.h"

TEST(host_data_Profile, ImportsLinesAndRejectsWhatIsNoDrawing) {
  tarvik::test::TempRoot root;
  const auto drawing = root.path() / "tool.dxf";
  std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n"
                            "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                            "0\nLINE\n8\n0\n10\n5\n20\n0\n11\n5\n21\n40\n"
                            "0\nENDSEC\n0\nEOF\n";
  auto result = ToolProfileImporter::ImportFromFile(drawing.string(), 2.0, true);
  ASSERT_EQ(result.status, 0) << result.errorText;
  ASSERT_EQ(result.profile.segments.size(), 2u);
  EXPECT_EQ(result.profile.segments[1], (TlProfileSegment{10, 0, 10, 80}));

  const auto empty = root.path() / "empty.dxf";
  std::ofstream(empty) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  const auto text = root.path() / "notes.txt";
  std::ofstream(text) << "not a drawing";
  for (const auto& path : {empty, text, root.path() / "missing.dxf"}) {
    SCOPED_TRACE(path.string());
    auto bad = ToolProfileImporter::ImportFromFile(path.string());
    EXPECT_NE(bad.status, 0);
    EXPECT_FALSE(bad.errorText.empty());
    EXPECT_TRUE(bad.profile.IsEmpty());
  }
}
