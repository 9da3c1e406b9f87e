// The grid layout file: what a store keeps and replaces, and what a restore reads back
// from files that are missing, foreign or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_test_support.h"
#include "tarvik/test/support.h"
#include "windows/grid_layout.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(GridLayoutFile, StoreReplacesOnlyItsViewAndRestoreReadsItBack) {
  test::TempRoot root;
  const fs::path file = root.path() / "DbGrid.cfg";
  const GridLayout first{{"IsUsed", 1, 40, true}, {"MfgToolCode", 2, 130, true}, {"ToolStation", 6, 0, false}};
  const GridLayout second{{"MfgToolCode", 1, 99, true}};
  { std::ofstream(file) << "; kept\n[Other]\nx=1\n[Main.Column.Old]\nIndex=1\n[MainView]\ny=2\n"; }

  ASSERT_TRUE(GridLayoutFile::store(qpath(file), "Main", first));
  EXPECT_EQ(GridLayoutFile::restore(qpath(file), "Main"), first);
  ASSERT_TRUE(GridLayoutFile::store(qpath(file), "Main", second));
  EXPECT_EQ(GridLayoutFile::restore(qpath(file), "Main"), second);
  const std::string text = apptest::readFileBytes(file);
  EXPECT_EQ(text.rfind("; kept\n[Other]\nx=1\n[MainView]\ny=2\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Old"), std::string::npos) << text;
  EXPECT_EQ(GridLayoutFile::restore(qpath(file), "Other"), GridLayout{});
}

TEST(GridLayoutFile, MissingForeignAndDamagedFiles) {
  test::TempRoot root;
  const fs::path file = root.path() / "DbGrid.cfg";
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    std::optional<GridLayout> layout;
  } cases[] = {
      {"no file", nullptr, std::nullopt},
      {"no view section", "[Other]\nx=1\n", std::nullopt},
      {"entries that cannot be read are left out",
       "[Main]\r\nVersion=1\r\n[Main.Column.A]\r\nIndex=3\r\nWidth=50\r\nVisible=0\r\n"
       "[Main.Column.B]\nIndex=x\nWidth=5\nVisible=1\n[Main.Column.C]\nIndex=1\nWidth=-4\nVisible=1\n"
       "[Main.Column.D]\nWidth=5\nVisible=1\n[Main.Column.E]\nIndex=2\nWidth=7.5\nVisible=1\n",
       GridLayout{{"A", 3, 50, false}}},
      {"binary garbage", "\x01\x02[Main\n\xff\xfe", std::nullopt},
      {"another version", "[Main]\nVersion=2\n[Main.Column.A]\nIndex=3\nWidth=50\nVisible=0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (c.content) std::ofstream(file, std::ios::binary) << c.content;
    EXPECT_EQ(GridLayoutFile::restore(qpath(file), "Main"), c.layout);
  }

  // A file that cannot be written: false with the reason, nothing else happens.
  QString error;
  EXPECT_FALSE(GridLayoutFile::store(qpath(root.path() / "no/such/folder/DbGrid.cfg"), "Main", {}, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace tarvik::app
