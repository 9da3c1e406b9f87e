#pragma once
// Saving the job log (SessionLog) as "zorLog.txt" and opening it: the gesture on the
// filter check box (a right press with Ctrl held), where the file goes (next to the
// executable when that folder is writable, else the work folder), its text (UTF-8,
// every line ending with CR LF, an existing file replaced) and the shell's "open".
#include <QString>
#include <QStringList>
#include <Qt>

namespace tarvik::app {

inline const QString kJobLogFileName = QStringLiteral("zorLog.txt");

// A press of the right mouse button with Ctrl held (other keys may be held too).
bool isLogSaveGesture(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

struct JobLogSave {
  bool saved = false;
  QString path;   // the file written (or the last one tried)
  QString error;  // why it could not be written
};

// Writes the lines into appDir + "zorLog.txt" when appDir is a writable folder, else
// (or when that write fails) into workDir + "zorLog.txt". Both folders end with "/".
JobLogSave SaveJobLog(const QStringList& lines, const QString& appDir, const QString& workDir);

// Opens a file with the desktop's default program ("open" in a normal window). Tests
// replace it.
class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  virtual bool open(const QString& path) = 0;
};

class DesktopShellOpener : public ShellOpener {
 public:
  bool open(const QString& path) override;
};

}  // namespace tarvik::app
