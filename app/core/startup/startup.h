#pragma once
// The main block of TarvikApp: start mode and access check, the per-user lock, the wait
// cursors, the data module, the main window and the message loop.
#include <functional>
#include <memory>

#include "tarvik/platform/messages.h"

class QIcon;
class QWidget;

namespace tarvik::app {

struct AppGlobals;
class TMCDataModule;
class MessageBoxes;

// What the main block needs of the application's main window "TZorMainForm".
class AppMainWindow {
 public:
  virtual ~AppMainWindow() = default;
  virtual QWidget& widget() = 0;
  virtual platform::Hwnd hwnd() const = 0;
  // The first show: shown maximized, or (silent start) kept hidden; arms the start timer.
  virtual void firstShow(bool showOnStart) = 0;
};

// Makes the main window once the data module exists. The executable passes the
// workbench window; without a factory the start-up window of this folder is used.
using MainWindowFactory =
    std::function<std::unique_ptr<AppMainWindow>(AppGlobals&, TMCDataModule&, MessageBoxes&)>;

// The program's picture: the icon of every window it shows (and of its task bar entry).
using ProgramIcon = std::function<QIcon()>;

// The name the desktop knows the program by: the X11 window class and instance
// ("WM_CLASS"), the application and desktop file name.
inline constexpr const char* kProgramName = "TarvikApp";

// Runs the application; the exit code of the process. 0 in every case the block ends by
// itself (a refused access entry and a handed-over second start included).
int runTarvikApp(int argc, char** argv, const MainWindowFactory& makeMainWindow = {},
                 const ProgramIcon& programIcon = {});

}  // namespace tarvik::app
