#pragma once
// Command 12: after an online job the application has written the selected row with its
// new cutting data into the shared key; this writes the article number, the name and the
// cutting data into the selected tool: the main tool of a part assembly, the main tool of
// a library assembly, or a library tool.
#include <cstdint>
#include <memory>

#include "mcsdk/TlObjects.h"

namespace zor {

// Reads the selection with its cutting data and updates the selected tool. 0 done (also
// for a selection kind it does not handle, and whatever the host answered to the update),
// -1 the shared key could not be opened, -2 the selected item (or its mill tool) was not
// found.
std::int32_t updateSelectionData();

// Writes cutting data into a mill tool's operation parameters: feed rate, plunge rate
// (`plunge`, or `feed` when it is 0) and spindle speed; for an end mill with milling
// parameters also the rough stepovers in percent of the diameter from the widths of cut
// `ae` and `ap` (micrometres), each only when it is not 0 and the diameter is above 0.
// A tool without operation parameters is left alone. A value of 2^31 or more (a negative
// `spindle`) is no value: the tool keeps its own (a plunge of 0 follows the feed, kept or
// not), so the two's complement of a negative number is never stored.
void ApplyCuttingData(const std::shared_ptr<TlToolMill>& tool, std::uint32_t feed, std::uint32_t plunge,
                      std::int32_t spindle, std::uint32_t ae, std::uint32_t ap);

}  // namespace zor
