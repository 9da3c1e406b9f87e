#pragma once
// The add-in's resources: the notification window's dialog template and the string
// table, compiled into the library and registered with the host's class library when the
// library is loaded.
#include "mcsdk/ui/resources.h"

namespace zor {

inline constexpr int IDD_ZOR_APP_DLG = 29000;      // the notification window
inline constexpr int IDC_STATUS_LINE = 18018;      // its status text
inline constexpr int IDC_LOGO_PICTURE = 18008;     // its picture

// Registers the template and the strings for `module` (an initialised extension module).
// False, with `error` set, when the template text does not parse or the host refuses.
bool registerAddInResources(ModuleHandle module, std::string* error);

}  // namespace zor
