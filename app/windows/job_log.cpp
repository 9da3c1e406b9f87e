/*
 * Writes the job log lines to zorLog.txt and opens files through the desktop shell. SaveJobLog
 * tries the executable's folder first, then falls back to the work folder.
 */
#include "job_log.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "core/base/file_replace.h"

namespace tarvik::app {
namespace {

bool writeLog(const QString& path, const QStringList& lines, QString& error) {
  QByteArray bytes;
  // Every line, the last included, ends with CR LF; an empty list writes an empty file.
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  return replaceFile(path, bytes, &error);
}

}  // namespace

bool isLogSaveGesture(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  return button == Qt::RightButton && modifiers.testFlag(Qt::ControlModifier);
}

JobLogSave SaveJobLog(const QStringList& lines, const QString& appDir, const QString& workDir) {
  JobLogSave result;
  const QFileInfo app(appDir);
  // The application folder is tried only when it is an existing writable folder; a failed write
  // there falls through to the work folder.
  if (!appDir.isEmpty() && app.isDir() && app.isWritable()) {
    result.path = appDir + kJobLogFileName;
    if (writeLog(result.path, lines, result.error)) {
      result.saved = true;
      return result;
    }
  }
  result.path = workDir + kJobLogFileName;
  // With an empty work folder nothing is written. The path is then the bare file name and the
  // error replaces any from the first attempt.
  result.saved = !workDir.isEmpty() && writeLog(result.path, lines, result.error);
  if (workDir.isEmpty()) result.error = QStringLiteral("no work folder");
  return result;
}

bool DesktopShellOpener::open(const QString& path) {
  // fromLocalFile turns the path into a file URL for the desktop's handler.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tarvik::app
