#pragma once
// The columns of the two tool grids (the part's tools and the library's tools), the
// tool-type gallery's items, and how a tool table value is displayed. Both grids have the
// same columns in the same order; the part grid's captions and header hints are the
// ones translated, the library grid copies them.
#include <QString>
#include <QVariant>
#include <Qt>
#include <array>
#include <optional>
#include <vector>

#include "core/tools/tool_table.h"

namespace tarvik::app {

// Which grid a column or value belongs to.
enum class GridKind { Part, Library };

// Whether a column is shown, hidden but offered in the column customization list, or
// never shown nor offered.
enum class ColumnShow { Shown, Hidden, Never };

// How a column draws its value.
enum class ColumnDisplay {
  Text,      // the value as text (a number pattern when one is given)
  Label,     // text, vertically centred, cut with an ellipsis
  UsedMark,  // image only: the used-by-an-operation mark
  ToolType,  // image of the host tool type
  EdgeType,  // image with a text: the radius type of the cutting edge
};

struct GridColumnDef {
  int field;              // ToolField position
  ColumnShow show;
  const char* caption;    // German caption (also the header hint's default source)
  const char* hint;       // German header hint
  ColumnDisplay display;
  const char* pattern;    // number pattern ("#.###", "0.####", "#"); empty: none
  bool headerImage;       // the header draws an image instead of the caption
  bool captionDrawn;      // false: the header draws nothing of the caption
  bool centredInPart;     // centred in the part grid
  int width;              // initial width in pixels
};

// The 29 columns in their order (every tool table field except MachineGroup).
const std::vector<GridColumnDef>& gridColumns();
// The column of a field; nullptr when the field has no column.
const GridColumnDef* gridColumnForField(int field);
// The column position of a field; -1 when none.
int gridColumnIndex(int field);

// One item of the tool-type gallery ToolGroup.
struct ToolTypeItem {
  const char* name;      // component name, "Grp1" .. "Grp27"
  const char* caption;   // German caption; the hint is the same text
  int code;              // the item's tag: the host tool type (MCToolType)
  int image;             // the item's picture in the tool-type images
  int columnImage;       // the picture the MCToolType column shows for this code
};
const std::array<ToolTypeItem, 27>& toolTypeItems();
// The picture the tool-type column shows for a host tool type; nullopt for codes
// without one (also for null).
std::optional<int> toolTypeColumnImage(const QVariant& mcToolType);
// The gallery caption of a host tool type (28 has no item: the caption of 27's picture).
QString toolTypeCaption(const QVariant& mcToolType);

// Images of the used mark: 1 used, 2 unused; the part grid and the library grid use
// different pictures of the 32-pixel list. nullopt for other values and null.
std::optional<int> usedMarkImage(GridKind grid, const QVariant& isUsed);

// Text of a cutting-edge radius type: 0 "Eckig", 1 "Fase", 2 "Radius", 3 "Vollradius";
// other values as their number, null empty.
QString edgeTypeText(const QVariant& radiusType);

// A number in a display pattern of the grids: "#" and "0" before the point (a "0" keeps
// a lone zero, a "#" drops it: "#.###" of 0.5 is ".5" and of 0 is ""), and after the
// point as many decimals as the pattern has digits, trailing zeros dropped. The
// decimal mark is always ".". An empty pattern gives up to 15 significant digits.
QString formatNumber(const QString& pattern, double value);

// The text a grid cell shows for a field's value (null gives "").
QString displayText(GridKind grid, int field, const QVariant& value);
// The text displayText gives for the value of `field` in `row` where it is a number of a
// column of texts (a double, or an integer), written into `out` as ASCII without a
// QString: its length (0 for null); -1 where only displayText gives it (a text, a
// picture column, a number only Qt's formatting writes).
int displayNumberChars(const ToolRow& row, int field, std::array<char, 64>& out);

}  // namespace tarvik::app
