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
// A box with a caption, owned by `owner` (0: the host's main window).
int MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
               std::uint32_t type = MB_OK);
// The window that has the keyboard focus: the newest visible dialog, else the host's main
// window.
Hwnd GetFocus();
