/*
 * Drives the X pointer through XTEST on a connection of its own. The constructor opens the display
 * and records in whyNot_ why it cannot be used. Each action does nothing unless whyNot_ is empty;
 * otherwise it sends one fake event and waits with XSync until the server has handled it.
 */
#include "x_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace tarvik::displaytest {

XPointer::XPointer() : dpy_(XOpenDisplay(nullptr)) {
  if (!dpy_) {
    const char* name = std::getenv("DISPLAY");
    whyNot_ = std::string("cannot open the display ") + (name ? name : "(DISPLAY not set)");
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  // The event, error and version values are not used; only whether the server has XTEST decides
  // whether whyNot_ stays empty.
  if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) whyNot_ = "the display has no XTEST extension";
}

XPointer::~XPointer() {
  if (dpy_) XCloseDisplay(dpy_);
}

void XPointer::moveTo(int x, int y) {
  if (!whyNot_.empty()) return;
  XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
  XSync(dpy_, False);
}

void XPointer::pressLeft() {
  if (!whyNot_.empty()) return;
  XTestFakeButtonEvent(dpy_, Button1, True, CurrentTime);
  XSync(dpy_, False);
}

void XPointer::releaseLeft() {
  if (!whyNot_.empty()) return;
  XTestFakeButtonEvent(dpy_, Button1, False, CurrentTime);
  XSync(dpy_, False);
}

}  // namespace tarvik::displaytest
