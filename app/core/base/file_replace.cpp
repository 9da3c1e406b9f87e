/*
 * Adapts the platform's checked file replacement to Qt types. The path becomes the local file-name
 * encoding, and each step's error text is kept as a QString.
 */
#include "core/base/file_replace.h"

#include <QFile>

namespace tarvik::app {

FileReplacement::FileReplacement(const QString& path, ReplaceOptions options)
    : file_(QFile::encodeName(path).toStdString(), options) {}

// Refreshes the error text after every step, whatever its outcome.
bool FileReplacement::step(bool ok) {
  error_ = QString::fromLocal8Bit(file_.errorString());
  return ok;
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error, ReplaceOptions options) {
  FileReplacement file(path, options);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error) *error = file.errorString();
  return false;
}

}  // namespace tarvik::app
