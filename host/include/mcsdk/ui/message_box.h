#pragma once
// Message boxes through the host's user interface. The stand-in never blocks: each box is
// reported as a "msgbox: ..." line, recorded, and answered at once (see
// mcsdk::ui::setMessageBoxAnswer).
#include <cstdint>
#include <string_view>

#include "mcsdk/ui/win_types.h"

// Shows `text` with the buttons of `type` (MB_OK, MB_YESNO, ...); returns the button
// chosen (IDOK, IDYES, ...).
int AfxMessageBox(std::string_view text, std::uint32_t type = MB_OK, std::uint32_t helpId = 0);
// The same with a text from the string table (a missing string shows an empty text).
int AfxMessageBox(std::uint32_t stringId, std::uint32_t type = MB_OK,
                  std::uint32_t helpId = static_cast<std::uint32_t>(-1));
