// The host's output lines, main window, message boxes, thread messages, live dialogs and
// tool manager window.
#include "mcsdk/ui/host_ui.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <utility>

#include "mcsdk/ui/message_box.h"
#include "ui/ui_state.h"

namespace platform = tarvik::platform;

namespace mcsdk::ui {

namespace detail {

// One shared state, built on first use, holds the windows, dialogs, message boxes and output sink.
UiState& state() {
  static UiState instance;
  return instance;
}

// The list keeps registration order; activeDialog relies on it to find the most recent dialog.
void registerDialog(UIDialog* dialog, Hwnd hwnd, std::string name) {
  state().dialogs.push_back(LiveDialog{dialog, hwnd, std::move(name)});
}

// Only the first entry for `dialog` is removed; false means it was not registered.
bool unregisterDialog(const UIDialog* dialog) {
  auto& dialogs = state().dialogs;
  auto it = std::find_if(dialogs.begin(), dialogs.end(),
                         [dialog](const LiveDialog& d) { return d.dialog == dialog; });
  if (it == dialogs.end()) return false;
  dialogs.erase(it);
  return true;
}

}  // namespace detail

// Lowercase hexadecimal with no padding: 255 gives "0xff". Twenty-four characters hold the largest
// 64-bit value.
std::string hexText(std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  return "0x" + std::string(buffer, result.ptr);
}

using detail::state;

// --- output ---

void setOutput(OutputSink sink) { state().sink = std::move(sink); }

// Once a sink is set, it receives every line instead of stdout. Without one, each line is flushed
// at once so that a reader of the output sees it immediately.
void emitLine(const std::string& line) {
  auto& sink = state().sink;
  if (sink) {
    sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

// With `quotes` false, double quotes are kept as they are, as in message box lines; quoteText
// escapes them.
std::string escaped(std::string_view text, bool quotes) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"':
        out += quotes ? "\\\"" : "\"";
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string quoteText(std::string_view text) { return '"' + escaped(text, true) + '"'; }

// --- main window ---

void setMainWindowRect(const Rect& rect) { state().mainRect = rect; }

Rect mainWindowRect() { return state().mainRect; }

namespace {

// The format is "left,top WIDTHxHEIGHT".
std::string rectText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) +
         "x" + std::to_string(r.Height());
}

// The front, foreground and show requests that other processes send to a host window.
bool handleWindowRequest(Hwnd hwnd, const std::string& name, const platform::Message& m) {
  switch (m.message) {
    case platform::kMsgSetForeground:
      emitLine("window: foreground " + name);
      return true;
    case platform::kMsgBringToFront:
      // Bringing a hidden window to the front first makes it visible, and that is logged as a
      // separate line.
      if (!platform::isWindowVisible(hwnd)) {
        platform::setWindowVisible(hwnd, true);
        emitLine("window: shown " + name);
      }
      emitLine("window: front " + name);
      return true;
    case platform::kMsgShowWindow: {
      bool show = m.wParam != 0;
      // Visibility changes and is logged only when it differs from the request; a non-zero wParam
      // means show.
      if (platform::isWindowVisible(hwnd) != show) {
        platform::setWindowVisible(hwnd, show);
        emitLine(std::string("window: ") + (show ? "shown " : "hidden ") + name);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The window is created once and reused. A failed creation is not remembered, so the next call
// tries again.
Hwnd mainWindow() {
  auto& s = state();
  if (s.mainHwnd != 0) return s.mainHwnd;
  installThreadMessageHandler();
  Hwnd hwnd = platform::createWindow(kMainWindowClass, kMainWindowTitle, [](const platform::Message& m) -> LResult {
    if (handleWindowRequest(m.hwnd, "main", m)) return 0;
    // A close request on the main window is only logged; the window stays.
    if (m.message == WM_CLOSE) emitLine("window: close-request main");
    return 0;
  });
  if (hwnd == 0) {
    emitLine("error: the host's main window cannot be created: " + platform::lastError());
    return 0;
  }
  platform::setWindowVisible(hwnd, true);
  s.mainHwnd = hwnd;
  emitLine("window: created main hwnd=" + hexText(hwnd) + " rect=" + rectText(s.mainRect));
  return hwnd;
}

// --- message boxes ---

namespace {

struct ButtonName {
  int id;
  const char* name;
};
constexpr ButtonName kButtonNames[] = {{IDOK, "ok"},       {IDCANCEL, "cancel"}, {IDABORT, "abort"},
                                       {IDRETRY, "retry"}, {IDIGNORE, "ignore"}, {IDYES, "yes"},
                                       {IDNO, "no"}};

std::string buttonName(int id) {
  for (const auto& b : kButtonNames) {
    if (b.id == id) return b.name;
  }
  return std::to_string(id);
}

// Any type not listed, including plain OK, gives a single OK button.
std::vector<int> buttonsOf(std::uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

}  // namespace

void setMessageBoxAnswer(std::optional<int> answer) { state().messageBoxAnswer = answer; }

int showMessageBox(std::string_view text, std::uint32_t type) {
  return showMessageBox(text, type, {}, 0);
}

int showMessageBox(std::string_view text, std::uint32_t type, std::string_view caption,
                   Hwnd owner) {
  auto& s = state();
  std::vector<int> buttons = buttonsOf(type);
  // Bits 8 to 11 of `type` select the default button. For example, a yes/no/cancel box with 0x100
  // gives index 1, that is IDNO. An index past the buttons falls back to the first.
  std::size_t defaultIndex = (type >> 8) & 0xF;
  if (defaultIndex >= buttons.size()) defaultIndex = 0;
  int answer = buttons[defaultIndex];
  // A preset answer is used only when the box shows that button; otherwise the default button is
  // returned.
  if (s.messageBoxAnswer &&
      std::find(buttons.begin(), buttons.end(), *s.messageBoxAnswer) != buttons.end()) {
    answer = *s.messageBoxAnswer;
  }
  std::string names;
  for (int b : buttons) names += (names.empty() ? "" : "/") + buttonName(b);
  s.messageBoxes.push_back(
      MessageBoxRecord{std::string(text), type, answer, std::string(caption), owner});
  std::string line = "msgbox: " + escaped(text, false) + " [" + names + " -> " + buttonName(answer) + "]";
  if (!caption.empty()) line += " caption=" + quoteText(caption);
  emitLine(line);
  return answer;
}

const std::vector<MessageBoxRecord>& messageBoxes() { return state().messageBoxes; }

// --- thread messages ---

void installThreadMessageHandler() {
  // The flag makes repeated calls, from mainWindow or elsewhere, install the handler only once.
  auto& s = state();
  if (s.threadHandlerInstalled) return;
  s.threadHandlerInstalled = true;
  platform::setThreadMessageHandler([](const platform::Message& m) {
    state().threadMessages.push_back(m);
    emitLine("thread-msg: " + hexText(m.message) + " wParam=" + std::to_string(m.wParam) +
             " lParam=" + std::to_string(m.lParam));
  });
}

const std::vector<platform::Message>& threadMessages() { return state().threadMessages; }

// --- dialogs ---

std::vector<DialogInfo> liveDialogs() {
  // This is a copy: visibility is read at the time of the call.
  std::vector<DialogInfo> out;
  for (const auto& d : state().dialogs) {
    out.push_back(DialogInfo{d.hwnd, d.name, platform::isWindowVisible(d.hwnd)});
  }
  return out;
}

// The search runs from the most recently registered dialog backwards.
Hwnd activeDialog(bool visibleOnly) {
  const auto& dialogs = state().dialogs;
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
    if (!visibleOnly || platform::isWindowVisible(it->hwnd)) return it->hwnd;
  }
  return 0;
}

int abandonDialogs() {
  // The list is emptied before any window is destroyed, so unregisterDialog calls made while
  // destroying find nothing. The return value counts the dialogs that were still registered.
  auto dialogs = std::exchange(state().dialogs, {});
  for (const auto& d : dialogs) {
    platform::destroyWindow(d.hwnd);
    emitLine("window: destroyed " + d.name + " (left alive by its add-in)");
  }
  return static_cast<int>(dialogs.size());
}

// --- tool manager ---

namespace {
constexpr Rect kToolManagerRect{560, 240, 1360, 840};
}

bool openToolManager(std::string* error) {
  auto& s = state();
  // A stored handle is reused only while the platform still knows the window.
  if (s.toolManager != 0 && platform::isWindow(s.toolManager)) return true;
  Hwnd hwnd = platform::createWindow(kToolManagerClass, kToolManagerTitle, [](const platform::Message& m) -> LResult {
    if (handleWindowRequest(m.hwnd, "tool-manager", m)) return 0;
    if (m.message == WM_CLOSE) {
      platform::destroyWindow(m.hwnd);
      // The handle is cleared only if it is still the one stored, so a newer tool manager window
      // is left in place.
      if (state().toolManager == m.hwnd) state().toolManager = 0;
      emitLine("window: destroyed tool-manager");
    }
    return 0;
  });
  if (hwnd == 0) {
    if (error) *error = "the tool manager cannot be opened: " + platform::lastError();
    return false;
  }
  platform::setWindowVisible(hwnd, true);
  s.toolManager = hwnd;
  emitLine("window: created tool-manager hwnd=" + hexText(hwnd) + " class=" +
           quoteText(kToolManagerClass) + " title=" + quoteText(kToolManagerTitle));
  return true;
}

// A stale handle is cleared here too. The WM_CLOSE message goes through the window's handler,
// which destroys the window and logs it.
bool closeToolManager(std::string* error) {
  Hwnd hwnd = state().toolManager;
  if (hwnd == 0 || !platform::isWindow(hwnd)) {
    state().toolManager = 0;
    if (error) *error = "the tool manager is not open";
    return false;
  }
  platform::sendMessage(hwnd, WM_CLOSE, 0, 0);
  return true;
}

Hwnd toolManager() { return state().toolManager; }

}  // namespace mcsdk::ui

// --- SDK functions ---

int AfxMessageBox(std::string_view text, std::uint32_t type, std::uint32_t /*helpId*/) {
  return mcsdk::ui::showMessageBox(text, type);
}

// A string id with no text shows an empty message.
int AfxMessageBox(std::uint32_t stringId, std::uint32_t type, std::uint32_t /*helpId*/) {
  auto text = AfxLoadString(static_cast<int>(stringId));
  return mcsdk::ui::showMessageBox(text ? *text : std::string(), type);
}

int MessageBox(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t type) {
  return mcsdk::ui::showMessageBox(text, type, caption, owner);
}

// The topmost visible dialog has focus; with none, the main window does, and it is created if
// needed.
Hwnd GetFocus() {
  if (Hwnd dialog = mcsdk::ui::activeDialog(true)) return dialog;
  return mcsdk::ui::mainWindow();
}

Hwnd AfxGetMainWndHandle() { return mcsdk::ui::mainWindow(); }

// Only handles from this file are known: the main window's stored rectangle, the tool manager's
// fixed one, and each registered dialog's own rectangle. Any other handle gives false.
bool GetWindowRect(Hwnd hwnd, Rect* rect) {
  if (hwnd == 0 || rect == nullptr) return false;
  auto& s = mcsdk::ui::detail::state();
  if (hwnd == s.mainHwnd) {
    *rect = s.mainRect;
    return true;
  }
  if (hwnd == s.toolManager) {
    *rect = mcsdk::ui::kToolManagerRect;
    return true;
  }
  for (const auto& d : s.dialogs) {
    if (d.hwnd == hwnd) {
      *rect = d.dialog->GetWindowRect();
      return true;
    }
  }
  return false;
}
