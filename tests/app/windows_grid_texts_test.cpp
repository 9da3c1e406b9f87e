// What the tool grids show: the column set, the number patterns, the pictures of the
// used mark and the tool types, and the machine-group gallery's items and choices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/tools/tool_table.h"
#include "windows/machine_group_gallery.h"
#include "windows/tool_grid_columns.h"

namespace tarvik::app {
namespace {

// Patterns work like format strings: a # digit vanishes where it would be a lone zero, so 0 gives
// an empty text and 0.5 gives .5, while a 0 digit stays, so 0.5 gives 0.5. The count of fraction
// places sets the rounding, so 12.34567 with three becomes 12.346, and trailing zeros drop, so 10
// stays 10. A value that rounds to zero is empty under # and a plain 0 without sign under 0. An
// empty pattern prints the value as it is.
TEST(GridTexts, NumberPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"#.###", 0, ""},           {"#.###", 0.5, ".5"},         {"#.###", 12.34567, "12.346"},
      {"#.###", 10, "10"},        {"#.###", -0.5, "-.5"},       {"#.###", 0.0001, ""},
      {"#.###", -0.0001, ""},     {"0.####", 0, "0"},           {"0.####", 1.23456, "1.2346"},
      {"0.####", 0.5, "0.5"},     {"0.####", -0.00001, "0"},    {"#.##", 25.0, "25"},
      {"#.##", 2.499, "2.5"},     {"0.###", 0.4, "0.4"},        {"0.###", 4, "4"},
      {"#", 0, ""},               {"#", 1234.4, "1234"},        {"#", 1234.6, "1235"},
      {"#", 8000, "8000"},        {"#", -0.2, ""},              {"", 75.25, "75.25"},
      {"", 0.1, "0.1"},
      // A tie of the exact value rounds away from zero; a value just off one rounds to it.
      {"#", 2.5, "3"},            {"#", -2.5, "-3"},            {"#", 1502.5, "1503"},
      {"#", 0.5, "1"},            {"#.##", 0.125, ".13"},       {"0.###", 12.0625, "12.063"},
      {"0.###", -0.0625, "-0.063"}, {"#.##", 1.005, "1"},       {"0.####", 0.00005, "0.0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
    EXPECT_EQ(formatNumber(QString::fromUtf8(c.pattern), c.value).toStdString(), c.text);
  }
  // A non-finite value does not follow the pattern: infinity comes back as the text inf.
  EXPECT_EQ(formatNumber("#.###", std::numeric_limits<double>::infinity()), "inf");
}

// The grid has 29 columns in the table's field order, and a field the grid leaves out, such as
// MachineGroup, has no column at all. Only 19 columns are Shown and 1 is Hidden, so the other 9
// carry some other ColumnShow value.
TEST(GridTexts, TheColumnSetFollowsTheToolTable) {
  const auto& columns = gridColumns();
  ASSERT_EQ(columns.size(), 29u);
  const int order[] = {ToolField::TlTool_ID, ToolField::IsUsed, ToolField::MfgToolCode, ToolField::Chuck,
                       ToolField::MCToolType, ToolField::ToolNumber, ToolField::ToolStation, ToolField::AsmName,
                       ToolField::ToolName, ToolField::HolderName, ToolField::OverallDiameter,
                       ToolField::CornerRadius, ToolField::CuttingDepth, ToolField::FluteCount,
                       ToolField::RadiusType, ToolField::ToolProj, ToolField::AsmID, ToolField::HolderID,
                       ToolField::OpParamsID, ToolField::TlManufacturerID, ToolField::TlCoolantID,
                       ToolField::MaterialSFMAdjust, ToolField::MaterialFPTAdjust, ToolField::aeRough,
                       ToolField::apRough, ToolField::FeedRate, ToolField::RetractRate, ToolField::PlungeRate,
                       ToolField::SpindleSpeed};
  for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i].field, order[i]) << i;
  EXPECT_EQ(gridColumnForField(ToolField::MachineGroup), nullptr);
  int shown = 0, hidden = 0;
  for (const GridColumnDef& c : columns) {
    shown += c.show == ColumnShow::Shown;
    hidden += c.show == ColumnShow::Hidden;
  }
  EXPECT_EQ(shown, 19);
  EXPECT_EQ(hidden, 1);  // ToolStation
  // Both lookups are dereferenced; the order check above has already proved that these fields have
  // columns.
  EXPECT_EQ(gridColumnForField(ToolField::ToolStation)->show, ColumnShow::Hidden);
  // The header caption of the used-mark column is not drawn.
  EXPECT_FALSE(gridColumnForField(ToolField::IsUsed)->captionDrawn);
}

// Tool-type codes map to a column picture and a caption: 27 and 28 share picture 26 and one
// caption, an unknown code such as 20 has no picture and its number as caption, and a null code
// has neither.
TEST(GridTexts, PicturesOfToolTypesAndUsedMarks) {
  struct TypeCase {
    QVariant code;
    std::optional<int> columnImage;
    const char* caption;
  } types[] = {
      {10, 0, "Schaftfräser"},  {4, 13, "Gewindebohrer Rechts"}, {5, 14, "Gewindebohrer Links"},
      {0, 19, "Benutzerdef. Werkzeug"}, {27, 26, "Linsenform"}, {28, 26, "Linsenform"},
      {20, std::nullopt, "20"}, {QVariant(), std::nullopt, ""},
  };
  for (const TypeCase& c : types) {
    SCOPED_TRACE(c.code.toString().toStdString());
    EXPECT_EQ(toolTypeColumnImage(c.code), c.columnImage);
    EXPECT_EQ(toolTypeCaption(c.code), QString::fromUtf8(c.caption));
  }
  // The gallery pictures of the two tap kinds are the other way round.
  for (const ToolTypeItem& item : toolTypeItems()) {
    // Only codes 4 and 5 are checked here; their gallery pictures 14 and 13 are the reverse of
    // their column pictures 13 and 14 above.
    if (item.code == 4) {
      EXPECT_EQ(item.image, 14);
    } else if (item.code == 5) {
      EXPECT_EQ(item.image, 13);
    }
  }

  // The used mark's picture depends on the grid: 1 and 2 give 51 and 52 in the part grid but 49
  // and 62 in the library grid, and 0 or null gives none.
  struct UsedCase {
    GridKind grid;
    QVariant used;
    std::optional<int> image;
  } used[] = {
      {GridKind::Part, 1, 51},    {GridKind::Part, 2, 52},    {GridKind::Library, 1, 49},
      {GridKind::Library, 2, 62}, {GridKind::Part, 0, std::nullopt}, {GridKind::Library, QVariant(), std::nullopt},
  };
  for (const UsedCase& c : used) EXPECT_EQ(usedMarkImage(c.grid, c.used), c.image) << c.used.toString().toStdString();

  // displayText goes through each field's column: RadiusType 2 becomes a named text, a zero
  // diameter and a null radius stay empty, a feed of 1200.4 is rounded to 1200, and a text field
  // passes unchanged.
  EXPECT_EQ(displayText(GridKind::Part, ToolField::RadiusType, 2), "Radius");
  EXPECT_EQ(displayText(GridKind::Part, ToolField::OverallDiameter, 0.0), "");
  EXPECT_EQ(displayText(GridKind::Part, ToolField::FeedRate, 1200.4), "1200");
  EXPECT_EQ(displayText(GridKind::Part, ToolField::SpindleSpeed, 8000), "8000");
  EXPECT_EQ(displayText(GridKind::Part, ToolField::MfgToolCode, QString("A-100")), "A-100");
  EXPECT_EQ(displayText(GridKind::Part, ToolField::CornerRadius, QVariant()), "");
}

// With no group or a single one the gallery has no items. With six, an all-groups item with
// picture 0 comes first, then one item per group whose picture counts up from 1 and stays at 4
// from the fourth group on.
TEST(GroupGallery, ItemsAndChoices) {
  const std::vector<TGroupRecord> none;
  const std::vector<TGroupRecord> one{{"Machine Group-1", 1}};
  EXPECT_TRUE(groupGalleryItems(none, "alle").empty());
  EXPECT_TRUE(groupGalleryItems(one, "alle").empty());
  std::vector<TGroupRecord> six;
  // Groups G1 to G6 carry the numbers 10 to 60, so a gallery index and a group number differ: G1
  // is index 1 and number 10.
  for (int i = 1; i <= 6; ++i) six.push_back({QString("G%1").arg(i), i * 10});
  const std::vector<GroupGalleryItem> items = groupGalleryItems(six, "alle");
  const std::vector<GroupGalleryItem> expected{{"alle", 0}, {"G1", 1}, {"G2", 2}, {"G3", 3},
                                               {"G4", 4},   {"G5", 4}, {"G6", 4}};
  EXPECT_EQ(items, expected);

  // A part table of 5 rows: groups 1, 10, 10, 20, 1.
  ToolTable table;
  table.open();
  for (int g : {1, 10, 10, 20, 1}) {
    ToolRow row;
    row.set(ToolField::MachineGroup, g);
    table.append(row);
  }
  struct Case {
    int index;
    std::optional<int> selected;
    const char* hint;
    int rows;
  } cases[] = {
      {1, 10, "G1: 2 Werkzeuge", 2}, {2, 20, "G2: 1 Werkzeuge", 1}, {3, 30, "G3: 0 Werkzeuge", 0},
      {0, 1, "5 Werkzeuge", 5},      {7, std::nullopt, "", 5},      {-1, std::nullopt, "", 5},
  };
  // chooseMachineGroup filters the table, so each case sees the rows the previous one left. G1
  // keeps the 2 rows of group 10 and G3 keeps none. Index 0 brings all 5 back, with number 1 and a
  // hint without a name. The out-of-range indices 7 and -1 give no choice and run last, so their 5
  // rows are the ones the all-groups choice left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const std::optional<GroupChoice> choice = chooseMachineGroup(c.index, six, table);
    ASSERT_EQ(choice.has_value(), c.selected.has_value());
    if (choice) {
      EXPECT_EQ(choice->selectedMachineGroup, *c.selected);
      EXPECT_EQ(choice->hint, QString::fromUtf8(c.hint));
    }
    EXPECT_EQ(table.recordCount(), c.rows);
  }
}

}  // namespace
}  // namespace tarvik::app
