#pragma once
// The program's way of replacing a file, for Qt's texts and byte arrays: the platform's
// checked replacement (tarvik/platform/file_replace.h), which the protocol's item lists
// use as well. The new content goes into a new file beside the old one, every write is
// checked, and only a file that received every byte takes the old one's place (in one
// rename). When anything fails (a full disk, a file size limit, no write access) the old
// file stays byte for byte, the new one is removed, and the caller gets the reason to log
// or show.
//
//   QString error;
//   if (!replaceFile(path, bytes, &error)) log(path + ": " + error);
//
//   FileReplacement file(path);               // content that arrives in pieces
//   bool ok = file.open() && file.write(piece) && ... && file.commit();
//   // file.errorString() says why; without commit() the old file stays.
#include <QByteArray>
#include <QString>

#include "tarvik/platform/file_replace.h"

namespace tarvik::app {

using ReplaceOptions = platform::ReplaceOptions;

class FileReplacement {
 public:
  explicit FileReplacement(const QString& path, ReplaceOptions options = {});
  // Without a successful commit() the new file is removed and the old one stays.
  ~FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // See platform::FileReplacement.
  bool open() { return step(file_.open()); }
  bool write(const char* data, qint64 size) {
    return step(file_.write(data, size > 0 ? static_cast<std::size_t>(size) : 0));
  }
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  bool commit() { return step(file_.commit()); }
  void cancel() { file_.cancel(); }

  // Why the last step failed (empty while nothing failed).
  const QString& errorString() const { return error_; }

 private:
  bool step(bool ok);

  platform::FileReplacement file_;
  QString error_;
};

// Replaces the file at path by one that holds bytes (see FileReplacement). false, with
// the reason in error, when the old file stayed.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                 ReplaceOptions options = {});

}  // namespace tarvik::app
