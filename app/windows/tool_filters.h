#pragma once
// The side panel's filters of the tool table window: the filter record, how the range
// boxes' texts are read, the row test that both tool tables apply, and the state the
// panel's handlers move through (ToolFilterState). Plain code, no widgets: the panel
// (tool_filter_panel.h) only forwards the user's actions and shows the outcome.
#include <QString>
#include <string_view>
#include <vector>

#include "core/tools/tool_table.h"

namespace tarvik::app {

// The filter in force. Bounds in mm; Types holds a blank, then each checked tool-type
// code in decimal followed by a blank (" 10 11 "); the flags say which criterion counts.
struct TToolFilterRec {
  double DiamMin = 0;
  double DiamMax = 0;
  double CutMin = 0;
  double CutMax = 0;
  double RadMin = 0;
  double RadMax = 0;
  QString Types;
  bool DiamOn = false;
  bool CutOn = false;
  bool RadOn = false;
  bool TypesOn = false;
};

// The range a range box sets.
enum RangeFilterWhich : int { RangeDiameter = 0, RangeCuttingDepth = 1, RangeCornerRadius = 2 };

// Added to a lower bound and to the upper bound of a single number, so that a value typed
// as shown in the grid matches the stored double.
inline constexpr double kRangeTolerance = 0.00001;
// The upper bound of the form "a-".
inline constexpr double kRangeOpenEnd = 99999;

// A number from the start of a text, "." as decimal mark whatever the locale: optional
// blanks, an optional "+" or "-", digits, optionally "." and digits (".5" and "5." count),
// optionally "e" or "E" with an optional sign and digits. Reading stops at the first
// character that does not fit; the value read so far counts, nothing readable gives 0.
// A number beyond the double range gives an infinity of its sign, one below it 0.
double ReadFilterNumber(std::string_view text);

// Reads a range box's text into the range `which` names (bounds and flag); the result is
// the flag: false for an empty text (the range is off). An unknown `which` changes
// nothing and gives false. Forms: "n" (n ± tolerance), "-b" (0 .. b), "a-" (a − tolerance
// .. 99999), "a-b" (a − tolerance .. b).
bool ParseRangeFilter(TToolFilterRec& filter, int which, const QString& text);

// With `recompute` the flags follow the criteria first (a range is on when one of its
// bounds is not 0, the types when Types holds a code). True when any flag is on.
bool ToolFilterActive(TToolFilterRec& filter, bool recompute);

// No bounds, no types, no flag.
void ClearToolFilter(TToolFilterRec& filter);

// Types for these codes, in this order: " " and each code followed by " ".
QString ToolTypesText(const std::vector<int>& codes);

// The row test: false when the first criterion in force rejects the row (types, then
// diameter, cutting depth and corner radius; a missing value counts as 0).
bool ToolFilterAccepts(const TToolFilterRec& filter, const ToolRow& row);

// What the panel's handlers do to the filter and to the tables' filtering (both tables are
// filtered alike). Each operation returns whether the tables are filtered afterwards,
// which is also the state the check box "Filter" takes.
class ToolFilterState {
 public:
  // Tool-type items checked or unchecked: `checkedCodes` are the codes of all checked
  // items. The flags are recomputed.
  bool typesChanged(const std::vector<int>& checkedCodes);
  // A range box was validated with this text (empty when it holds nothing).
  bool rangeValidated(int which, const QString& text);
  // The check box was checked (the flags are recomputed; it stays checked only with a
  // criterion) or unchecked (the criteria are kept).
  bool filterBoxChanged(bool checked);
  // Everything cleared, nothing filtered.
  void reset();

  const TToolFilterRec& filter() const { return filter_; }
  bool filtered() const { return filtered_; }
  // The row test of a table: every row passes while nothing is filtered.
  bool accepts(const ToolRow& row) const { return !filtered_ || ToolFilterAccepts(filter_, row); }

 private:
  TToolFilterRec filter_;
  bool filtered_ = false;
};

}  // namespace tarvik::app
