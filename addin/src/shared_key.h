#pragma once
// Publishing the add-in's window handles in the shared key.
#include "tarvik/platform/messages.h"

namespace zor {

// Writes `McClient` (the add-in's window) and `McHost` (the host's main window) as
// REG_QWORD, creating the shared key when it is missing. False (and logged) when the key
// cannot be opened or a value not written.
bool registerWindowHandles(tarvik::platform::Hwnd client, tarvik::platform::Hwnd host);

}  // namespace zor
