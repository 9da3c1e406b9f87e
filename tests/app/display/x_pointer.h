#pragma once
// The X server's pointer, driven through the XTEST extension as a user's mouse drives it:
// the server itself moves the pointer and presses the button, and every client gets the
// events a real mouse gives (motion, button press and release, the implicit grab). Its own
// connection to the display, so a thread of the test can drive the pointer while the
// application's thread serves its events (a drag runs a loop of its own).
#include <string>

struct _XDisplay;

namespace tarvik::displaytest {

class XPointer {
 public:
  XPointer();  // the display named by DISPLAY
  ~XPointer();
  XPointer(const XPointer&) = delete;
  XPointer& operator=(const XPointer&) = delete;

  // Empty when the display is open and has the XTEST extension; else why not.
  const std::string& whyNot() const { return whyNot_; }

  // Each returns once the server has carried the event out.
  void moveTo(int x, int y);  // root (screen) coordinates
  void pressLeft();
  void releaseLeft();

 private:
  _XDisplay* dpy_ = nullptr;
  std::string whyNot_;
};

}  // namespace tarvik::displaytest
