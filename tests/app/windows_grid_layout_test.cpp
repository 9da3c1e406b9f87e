// The grid layout file: what a store keeps and replaces, and what a restore reads back
// from files that are missing, foreign or damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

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

// What is no regular file of sane size is neither read (nothing waits on a pipe) nor
// replaced by a store: the grids keep their columns and the file stays as it is.
TEST(GridLayoutFile, UnreadableFilesAreNeitherReadNorReplaced) {
  test::TempRoot root;
  const fs::path file = root.path() / "DbGrid.cfg";
  const std::string stored = "[Main]\nVersion=1\n[Main.Column.A]\nIndex=3\nWidth=50\nVisible=0\n";
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(file); }},
      {"larger than 4 MiB",
       [&] { std::ofstream(file, std::ios::binary) << stored << std::string((4u << 20) + 1 - stored.size(), '\n'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file);
    c.make();
    const auto before = apptest::snapshotTree(root.path());
    const auto type = fs::symlink_status(file).type();
    EXPECT_EQ(GridLayoutFile::restore(qpath(file), "Main"), std::nullopt);
    QString error;
    EXPECT_FALSE(GridLayoutFile::store(qpath(file), "Main", {{"A", 1, 60, true}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fs::symlink_status(file).type(), type);
    EXPECT_EQ(apptest::snapshotTree(root.path()), before);
  }
  // Exactly 4 MiB is read.
  fs::remove_all(file);
  std::ofstream(file, std::ios::binary) << stored << std::string((4u << 20) - stored.size(), '\n');
  EXPECT_EQ(GridLayoutFile::restore(qpath(file), "Main"), (GridLayout{{"A", 3, 50, false}}));
}

}  // namespace
}  // namespace tarvik::app
