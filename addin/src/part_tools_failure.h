#pragma once
// A save of the part's tools that failed: why it failed, found out after the fact, and the
// note in the shared key that tells the application "PartTools.ToolDb" does not hold the
// part published with it, so that it never shows the file's old rows as that part.
#include <filesystem>

#include "tarvik/protocol/records.h"

namespace zor {

// Why the part's tools could not be saved at `path`, in this order: no file of the
// session's own there (a folder or a link), no room left on the disk, a file or folder
// that cannot be written, a file another program holds locked, else Other.
tarvik::protocol::PartToolsFailure DiagnosePartToolsFailure(const std::filesystem::path& path);

// Logs the failure with its cause and writes it as `PartToolsFailure` (a shared key that
// cannot be written is logged too).
void PublishPartToolsFailure(const std::filesystem::path& path, tarvik::protocol::PartToolsFailure failure);

}  // namespace zor
