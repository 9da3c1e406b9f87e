/*
 * Builds the machine-group gallery's items from the part session's group records and applies a
 * click on one of them to the part table. groupGalleryItems puts an all-groups item at index 0
 * ahead of one item per group, so chooseMachineGroup maps a gallery index n above 0 to groups[n -
 * 1].
 */
#include "machine_group_gallery.h"

namespace tarvik::app {
namespace {

// The suffix of the gallery hints; fixed, not from the text table.
const QString kToolsSuffix = QStringLiteral(" Werkzeuge");
constexpr int kLastGroupImage = 4;

}  // namespace

std::vector<GroupGalleryItem> groupGalleryItems(const std::vector<TGroupRecord>& groups,
                                                const QString& allCaption) {
  std::vector<GroupGalleryItem> items;
  if (groups.size() < 2) return items;
  items.reserve(groups.size() + 1);
  items.push_back({allCaption, 0});
  int n = 0;
  for (const TGroupRecord& g : groups) {
    ++n;
    // The image is capped at kLastGroupImage: with six groups the images run 1, 2, 3, 4, 4, 4.
    items.push_back({g.Name, n < kLastGroupImage ? n : kLastGroupImage});
  }
  return items;
}

std::optional<GroupChoice> chooseMachineGroup(int index, const std::vector<TGroupRecord>& groups,
                                              ToolTable& partTable) {
  // An index equal to groups.size() is still valid, because item 0 shifts every group item up by
  // one.
  if (index < 0 || index > static_cast<int>(groups.size())) return std::nullopt;
  GroupChoice choice;
  if (index == 0) {
    partTable.cancelRange();
    choice.selectedMachineGroup = 1;
    // The count is read after cancelRange, so it counts the whole table rather than the last
    // restricted range.
    choice.hint = QString::number(partTable.recordCount()) + kToolsSuffix;
    return choice;
  }
  const TGroupRecord& group = groups[static_cast<std::size_t>(index - 1)];
  partTable.setMachineGroupRange(group.Group);
  choice.selectedMachineGroup = group.Group;
  choice.hint = group.Name + QStringLiteral(": ") + QString::number(partTable.recordCount()) + kToolsSuffix;
  return choice;
}

}  // namespace tarvik::app
