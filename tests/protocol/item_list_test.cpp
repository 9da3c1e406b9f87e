// Item list files: what the application writes and how the add-in reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "tarvik/protocol/item_list.h"
#include "tarvik/test/support.h"

namespace tarvik::protocol {
namespace {

const std::string kA = "{AAAAAAAA-0000-0000-0000-000000000001}";
const std::string kT = "{BBBBBBBB-0000-0000-0000-000000000002}";
const std::string kU = "{CCCCCCCC-0000-0000-0000-000000000003}";

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(protocol_item_list, RowsBecomeAsmOrToolItemsAndEveryLineEndsWithCrLf) {
  const std::vector<ItemRow> rows = {
      {kT, kA},  // with assembly: the assembly's id
      {kU, ""},  // without: the tool's id
      {"", kA},  // no tool id: skipped
  };
  const auto items = itemsFromRows(rows);
  ASSERT_EQ(items, (std::vector<ListItem>{{ItemKind::Assembly, kA}, {ItemKind::Tool, kU}}));
  EXPECT_EQ(formatItemList(items), "ASM\r\n" + kA + "\r\nTOOL\r\n" + kU + "\r\n");
}

TEST(protocol_item_list, ParsesAsTheAddInReads) {
  const struct {
    const char* name;
    std::string text;
    std::vector<ListItem> items;
  } cases[] = {
      {"pairs", "ASM\r\n" + kA + "\r\nTOOL\r\n" + kT + "\r\n",
       {{ItemKind::Assembly, kA}, {ItemKind::Tool, kT}}},
      {"empty", "", {}},
      {"odd number of lines: last id empty", "TOOL\r\n" + kT + "\r\nASM\r\n",
       {{ItemKind::Tool, kT}, {ItemKind::Assembly, ""}}},
      {"lower-case asm is a tool", "asm\r\n" + kA + "\r\n", {{ItemKind::Tool, kA}}},
      {"any other kind is a tool", "ASM \r\n" + kA + "\r\nXYZ\r\n" + kT + "\r\n",
       {{ItemKind::Tool, kA}, {ItemKind::Tool, kT}}},
      {"last line without line end", "ASM\r\n" + kA, {{ItemKind::Assembly, kA}}},
      {"lone LF ends a line too", "ASM\n" + kA + "\n", {{ItemKind::Assembly, kA}}},
      {"blank kind line still counts", "\r\n" + kT + "\r\n", {{ItemKind::Tool, kT}}},
      {"CR inside a line stays", "ASM\r\r\n" + kA + "\r\n", {{ItemKind::Tool, kA}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseItemList(c.text), c.items);
  }
}

TEST(protocol_item_list, FileRoundTripReplacesAnOldList) {
  tarvik::test::TempRoot root;
  const auto file = root.path() / std::string(kToPartListFile);
  std::ofstream(file, std::ios::binary) << "old content that is longer than the new one\r\n\r\n\r\n";

  const std::vector<ListItem> items = {{ItemKind::Assembly, kA}, {ItemKind::Tool, kT}};
  std::string error;
  ASSERT_EQ(writeItemListFile(file, items, &error), ItemListWrite::Written) << error;
  EXPECT_EQ(slurp(file), formatItemList(items));
  EXPECT_EQ(readItemListFile(file), items);
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A file is taken as an item list only when an id line names an item; any other text
// (the add-in deletes a list after its pass) is no item list.
TEST(protocol_item_list, OnlyAFileThatNamesAnItemIsRead) {
  tarvik::test::TempRoot root;
  const std::string lower = "{aaaaaaaa-0000-0000-0000-000000000001}";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::vector<ListItem>> items;
  } cases[] = {
      {"an empty file", "", std::nullopt},
      {"blank lines", "\r\n\r\n\r\n", std::nullopt},
      {"a plain text", "Einkaufsliste\r\nMilch\r\nBrot\r\n", std::nullopt},
      {"kind lines with ids that are no ids", "ASM\r\n{not an id}\r\nTOOL\r\n" + kA.substr(1) + "\r\n", std::nullopt},
      {"a kind line alone", "ASM\r\n", std::nullopt},
      {"one item among lines that name nothing", "ASM\r\nx\r\nTOOL\r\n" + kT + "\r\n",
       std::vector<ListItem>{{ItemKind::Assembly, "x"}, {ItemKind::Tool, kT}}},
      {"an id in lower case", "ASM\r\n" + lower, std::vector<ListItem>{{ItemKind::Assembly, lower}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = root.path() / "list.DAT";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(readItemListFile(file), c.items);
  }
}

TEST(protocol_item_list, NoItemsWritesNoFile) {
  tarvik::test::TempRoot root;
  const auto file = root.path() / std::string(kAddToLibraryFile);
  EXPECT_EQ(writeItemListFile(file, {}), ItemListWrite::NothingToWrite);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A list that comes up short on the disk (as on a full disk; here the process's file size
// limit cuts the write) never takes the old list's place: the old list stays byte for
// byte, nothing is left beside it, and the caller learns why. Small and large lists, so
// that the cut falls both into the last write and into one in the middle.
TEST(protocol_item_list, AShortWriteLeavesTheOldListAsItWas) {
  tarvik::test::TempRoot root;
  const auto file = root.path() / std::string(kToPartListFile);
  const std::vector<ListItem> old = {{ItemKind::Tool, kT}};
  ASSERT_EQ(writeItemListFile(file, old), ItemListWrite::Written);
  const std::string before = slurp(file);
  constexpr std::size_t kLimit = 4096;
  for (const std::size_t count : {std::size_t{100}, std::size_t{5000}}) {
    SCOPED_TRACE(count);
    const std::vector<ListItem> items(count, ListItem{ItemKind::Assembly, kA});
    ASSERT_GT(formatItemList(items).size(), kLimit);
    std::string error;
    {
      tarvik::test::FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.set());
      EXPECT_EQ(writeItemListFile(file, items, &error), ItemListWrite::Failed);
    }
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(protocol_item_list, FailuresAreReported) {
  tarvik::test::TempRoot root;
  const auto file = root.path() / "missing-folder" / "ToPartList.DAT";
  std::string error;
  EXPECT_EQ(writeItemListFile(file, std::vector<ListItem>{{ItemKind::Tool, kT}}, &error),
            ItemListWrite::Failed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readItemListFile(file), std::nullopt);
}

}  // namespace
}  // namespace tarvik::protocol
