#pragma once
// Finding, telling and starting TarvikApp, the desktop application the add-in works with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/platform/messages.h"

namespace zor {

// The application's main window: the first window of `windowClass`, found by class alone
// (a silent application is hidden); 0 when there is none or the class is empty.
tarvik::platform::Hwnd findApplicationWindow(std::string_view windowClass);

// Posts `message` with `code` (sign-extended) to the application's main window when
// `message` is not 0, then makes that window the foreground window in either case.
// False, and nothing posted, when the window does not exist.
bool postToApplication(std::string_view windowClass, std::uint32_t message, std::int32_t code);

// The application's executable: the installation's `TarvikMcApp` when the local-machine
// key holds it, else "TarvikApp" in `addinDir`, the folder the add-in library lies in.
std::filesystem::path applicationPath(const std::filesystem::path& addinDir);

// Starts `program` with `argv` (argv[0] only fills the program name's place), detached,
// without waiting, its environment marked as started by the add-in. A failed start is
// logged and otherwise ignored: the add-in never learns whether the application runs.
void launchProcess(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace zor
