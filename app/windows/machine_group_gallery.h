#pragma once
// The machine-group gallery of the main window's ribbon, as the tool table window fills
// and answers it: which items it shows for the part session's groups, and what a click
// on an item does to the part table (restrict it to that group, or show all groups).
// Plain logic; the window draws the items and forwards the clicks.
#include <QString>
#include <optional>
#include <vector>

#include "core/data/session_loader.h"
#include "core/tools/tool_table.h"

namespace tarvik::app {

struct GroupGalleryItem {
  QString caption;
  int image = 0;  // picture in the 48-pixel images
  friend bool operator==(const GroupGalleryItem&, const GroupGalleryItem&) = default;
};

// The items for the groups: empty when there are fewer than two groups (the gallery is
// hidden); else the first item (allCaption, image 0, all groups) and one item per group
// in order, the n-th with image n up to 4 and image 4 for all later ones.
std::vector<GroupGalleryItem> groupGalleryItems(const std::vector<TGroupRecord>& groups,
                                                const QString& allCaption);

// What a click on gallery item `index` did.
struct GroupChoice {
  int selectedMachineGroup = 1;  // the group now chosen; 1: all groups
  QString hint;                  // the item's and the gallery's hint
};

// GroupGalleryItemClick on the part table: index 0 removes the restriction; index n
// restricts the table to the machine group of groups[n - 1]. nullopt (nothing changes)
// for an index that names no item.
std::optional<GroupChoice> chooseMachineGroup(int index, const std::vector<TGroupRecord>& groups,
                                              ToolTable& partTable);

}  // namespace tarvik::app
