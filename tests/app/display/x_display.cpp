/*
 * Holds one Xlib connection, opened from DISPLAY, that has two jobs. It lists a process's
 * top-level windows from the properties set on the root's children, and it sends windows synthetic
 * key events and close requests. Each sending method ends with XSync, so its requests have reached
 * the server before it returns.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <stdexcept>

namespace tarvik::displaytest {
namespace {

// One property as bytes (format 8) or as 32-bit items (format 32, as longs).
bool readProperty(Display* dpy, Window w, Atom property, Atom type, std::string* bytes,
                  long* first) {
  // Offset and length are in 32-bit units, so at most 1024 of them are read. A property of another
  // type or format gives false. With format 32, Xlib hands the items back as longs, and only the
  // first one is taken.
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, property, 0, 1024, False, type, &actualType, &actualFormat,
                         &count, &after, &data) != Success)
    return false;
  bool found = false;
  if (data && actualType == type && count > 0) {
    if (bytes && actualFormat == 8) {
      bytes->assign(reinterpret_cast<const char*>(data), count);
      found = true;
    }
    if (first && actualFormat == 32) {
      *first = reinterpret_cast<const long*>(data)[0];
      found = true;
    }
  }
  // The buffer is freed whether or not it matched.
  if (data) XFree(data);
  return found;
}

}  // namespace

XDisplay::XDisplay() : dpy_(XOpenDisplay(nullptr)) {}

XDisplay::~XDisplay() {
  if (dpy_) XCloseDisplay(dpy_);
}

std::vector<XTopLevel> XDisplay::windowsOf(int pid) {
  std::vector<XTopLevel> out;
  if (!dpy_) return out;
  XSync(dpy_, False);
  Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
  unsigned int n = 0;
  // XQueryTree overwrites root. Only direct children of the root are examined.
  if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return out;
  const Atom netWmPid = XInternAtom(dpy_, "_NET_WM_PID", False);
  const Atom netWmName = XInternAtom(dpy_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
  const Atom netWmIcon = XInternAtom(dpy_, "_NET_WM_ICON", False);
  // A window may go away between the query and the reads: ignore those errors.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (unsigned int i = 0; i < n; ++i) {
    long owner = 0;
    if (!readProperty(dpy_, children[i], netWmPid, XA_CARDINAL, nullptr, &owner) || owner != pid)
      continue;
    XTopLevel t;
    t.id = children[i];
    if (!readProperty(dpy_, children[i], netWmName, utf8, &t.title, nullptr))
      readProperty(dpy_, children[i], XA_WM_NAME, XA_STRING, &t.title, nullptr);
    readProperty(dpy_, children[i], XA_WM_CLASS, XA_STRING, &t.wmClass, nullptr);
    long iconWidth = 0;
    // The first cardinal of _NET_WM_ICON is the icon's width, so a width above zero means the
    // property holds a picture.
    t.hasIcon = readProperty(dpy_, children[i], netWmIcon, XA_CARDINAL, nullptr, &iconWidth) && iconWidth > 0;
    XWindowAttributes a;
    // XGetWindowAttributes returns zero on failure, which leaves the window not viewable.
    t.viewable = XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable;
    out.push_back(t);
  }
  XSync(dpy_, False);
  XSetErrorHandler(previous);
  if (children) XFree(children);
  return out;
}

std::vector<XTopLevel> XDisplay::viewableWindowsOf(int pid) {
  std::vector<XTopLevel> out;
  for (const XTopLevel& t : windowsOf(pid))
    if (t.viewable) out.push_back(t);
  return out;
}

void XDisplay::focus(unsigned long window) {
  XSetInputFocus(dpy_, window, RevertToPointerRoot, CurrentTime);
  XSync(dpy_, False);
}

// One event is sent twice, first as a press and then as a release, with only its type changed. A
// keysym missing from the server's keymap has key code 0 and throws before anything is sent.
void XDisplay::key(unsigned long window, unsigned long keysym) {
  XKeyEvent e{};
  e.display = dpy_;
  e.window = window;
  e.root = DefaultRootWindow(dpy_);
  e.subwindow = None;
  e.time = CurrentTime;
  e.same_screen = True;
  e.keycode = XKeysymToKeycode(dpy_, keysym);
  if (e.keycode == 0) throw std::runtime_error("no key code for a key sym");
  e.type = KeyPress;
  XSendEvent(dpy_, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
  e.type = KeyRelease;
  XSendEvent(dpy_, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
  XSync(dpy_, False);
}

void XDisplay::typeText(unsigned long window, const std::string& text) {
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      throw std::invalid_argument("typeText takes lower-case letters and digits");
    key(window, static_cast<unsigned long>(c));  // their key syms are their ASCII codes
  }
}

void XDisplay::pressReturn(unsigned long window) { key(window, XK_Return); }
void XDisplay::pressEscape(unsigned long window) { key(window, XK_Escape); }

// With no event mask and no propagation, the server delivers the message to the client that
// created the window. l[0] carries the WM_DELETE_WINDOW atom, which marks the message as a close
// request.
void XDisplay::requestClose(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, window, False, NoEventMask, &e);
  XSync(dpy_, False);
}

}  // namespace tarvik::displaytest
