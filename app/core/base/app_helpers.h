#pragma once
// Small helpers several windows use: the version text, bringing a window to the front,
// a wait that keeps handling messages, and saving a resource into a temporary file.
#include <QString>
#include <stdexcept>
#include <string>

#include "tarvik/platform/messages.h"

class QWidget;

namespace tarvik::app {

// The executable's version, four decimal numbers joined by "." ("2020.2.10.26").
QString GetAppVersion();

// Restores or shows the window (also another process's) without waiting for its owner,
// then makes it the foreground window. Nothing happens when h is no window.
void BringWindowToFront(platform::Hwnd h);
// What the owner of a window does for such a request: restore or show, then raise.
void bringWidgetToFront(QWidget& window);
// Raise and activate only; shows nothing.
void makeWidgetForeground(QWidget& window);

// Returns after about `ms` milliseconds, having handled every message (Qt events and
// platform window messages) that arrived meanwhile. 0 or less handles what is waiting
// and returns. Re-enters the event loop: callers must tolerate their own handlers
// running in between.
void WaitPumping(int ms);

// No temporary file could be made or written in the user's temporary folder; the text is
// the system's message.
class TempFileError : public std::runtime_error {
 public:
  TempFileError(const std::string& why, QString folder) : std::runtime_error(why), folder_(std::move(folder)) {}
  const QString& folder() const { return folder_; }

 private:
  QString folder_;
};

// Writes the bytes of the resource ":/<type>/<name>" into a new file "~XXXXXX" in the
// user's temporary folder and returns its path. Throws TempFileError when no temporary
// file can be made or written, std::runtime_error when there is no such resource.
QString ResourceToTempFile(const QString& name, const QString& type);

}  // namespace tarvik::app
