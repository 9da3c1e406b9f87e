#pragma once
// A second connection to the X display the tests run on: what the X server itself says
// about a process's top-level windows, and input sent to a window as a user would.
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace tarvik::displaytest {

struct XTopLevel {
  unsigned long id = 0;
  std::string title;   // _NET_WM_NAME (UTF-8), else WM_NAME
  bool viewable = false;  // mapped, and its parent (the root) is mapped
  std::string wmClass;    // WM_CLASS as stored: instance, NUL, class, NUL
  bool hasIcon = false;   // _NET_WM_ICON holds a picture
};

class XDisplay {
 public:
  XDisplay();  // the display named by DISPLAY
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  // The root's children whose _NET_WM_PID is `pid`.
  std::vector<XTopLevel> windowsOf(int pid);
  // Only the viewable ones.
  std::vector<XTopLevel> viewableWindowsOf(int pid);

  // Gives the window the input focus (what a click on it does) and sends it key presses
  // and releases: `text` of lower-case ASCII letters and digits, then the named keys.
  void focus(unsigned long window);
  void typeText(unsigned long window, const std::string& text);
  void pressReturn(unsigned long window);
  void pressEscape(unsigned long window);
  // The window manager's close request (WM_DELETE_WINDOW), as the title bar's close
  // button sends it.
  void requestClose(unsigned long window);

 private:
  void key(unsigned long window, unsigned long keysym);
  _XDisplay* dpy_ = nullptr;
};

}  // namespace tarvik::displaytest
