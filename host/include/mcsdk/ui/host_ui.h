#pragma once
// The host side of the user interface: where "window:", "msgbox:" and "thread-msg:"
// lines go, the main window, how message boxes are answered, the live dialogs, the tool
// manager window and the loop that serves window messages, timers and thread messages.
// Everything here runs on the host's user-interface thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcsdk/ui/win_types.h"

namespace mcsdk::ui {

// --- output ---
using OutputSink = std::function<void(const std::string& line)>;
// Where the host's lines go; the default writes each to standard output and flushes.
// An empty sink restores the default.
void setOutput(OutputSink sink);
void emitLine(const std::string& line);
// Text in double quotes with \", \\, \n, \r and \t escaped: how lines quote free text.
std::string quoteText(std::string_view text);
// "0x" and lower-case hexadecimal digits: how lines show handles and message numbers.
std::string hexText(std::uint64_t value);

// --- main window ---
inline constexpr std::string_view kMainWindowClass = "McHostMainWindow";
inline constexpr std::string_view kMainWindowTitle = "CAM Host";
// Before the main window exists: its rectangle (default 0, 0, 1920 x 1080).
void setMainWindowRect(const Rect& rect);
// The main window, created on first use; 0 when the platform refuses it.
Hwnd mainWindow();
Rect mainWindowRect();

// --- message boxes ---
struct MessageBoxRecord {
  std::string text;
  std::uint32_t type = 0;
  int answer = 0;
  std::string caption;  // empty for AfxMessageBox (the host's own caption)
  Hwnd owner = 0;       // 0 for AfxMessageBox (the main window)
};
// The answer every following box gives (IDOK, IDCANCEL, IDYES, IDNO, ...); nullopt, or an
// answer the box has no button for, gives the box's default button.
void setMessageBoxAnswer(std::optional<int> answer);
int showMessageBox(std::string_view text, std::uint32_t type);
// A box with its own caption and owner window; its line ends with ` caption="..."`.
int showMessageBox(std::string_view text, std::uint32_t type, std::string_view caption, Hwnd owner);
const std::vector<MessageBoxRecord>& messageBoxes();

// --- thread messages (0x8028 from dialogs and the like) ---
// Makes this thread's messages reach the host: each is reported as a "thread-msg: ..."
// line and recorded. Done by the main window and the loop; harmless to repeat.
void installThreadMessageHandler();
const std::vector<tarvik::platform::Message>& threadMessages();

// --- dialogs ---
struct DialogInfo {
  Hwnd hwnd = 0;
  std::string name;  // "dialog-<template id>"
  bool visible = false;
};
// Live dialog windows in creation order.
std::vector<DialogInfo> liveDialogs();
// The most recently created live dialog (a visible one when `visibleOnly`); 0 when none.
Hwnd activeDialog(bool visibleOnly);
// Destroys the windows (and timers) of dialogs that are still alive when their add-in has
// been unloaded, without touching the dialog objects, whose code may be gone. Reports each
// and returns how many there were.
int abandonDialogs();

// --- the tool manager dialog: class "#32770", title "Tool Manager"; closes on WM_CLOSE ---
inline constexpr std::string_view kToolManagerClass = "#32770";
inline constexpr std::string_view kToolManagerTitle = "Tool Manager";
// Opens it (an open one stays); false with a message when the platform refuses.
bool openToolManager(std::string* error);
// Closes it through WM_CLOSE; false when it is not open.
bool closeToolManager(std::string* error);
Hwnd toolManager();

}  // namespace mcsdk::ui
