#include "core/base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvik::app {
namespace {

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The file a replacement writes: a symbolic link stays and its target is replaced.
QByteArray replacedFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    return QFile::encodeName(target.isEmpty() ? info.symLinkTarget() : target);
  }
  return QFile::encodeName(path);
}

// Puts the file `temp` in the place of `target` at once. An existing target is exchanged
// with it and then removed: renaming over an existing file makes the file system write
// the new file's blocks out there and then (ext4 does, about 0.25 ms each time), which an
// exchange does not. Without a target, or where the file system cannot exchange, a rename.
bool putInPlace(const QByteArray& temp, const QByteArray& target) {
  if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
    ::unlink(temp.constData());  // the old content
    return true;
  }
  return ::rename(temp.constData(), target.constData()) == 0;
}

}  // namespace

FileReplacement::FileReplacement(const QString& path, ReplaceOptions options)
    : path_(path), options_(options) {}

FileReplacement::~FileReplacement() { cancel(); }

bool FileReplacement::fail(const QString& why) {
  failed_ = true;
  error_ = why;
  cancel();
  return false;
}

bool FileReplacement::failErrno(int code) { return fail(errnoText(code)); }

bool FileReplacement::open() {
  static std::atomic<unsigned> counter{0};
  cancel();
  failed_ = false;
  error_.clear();
  if (path_.isEmpty()) return fail(QStringLiteral("no file name"));
  target_ = replacedFile(path_);
  struct stat old {};
  const bool exists = ::stat(target_.constData(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return fail(QStringLiteral("not a regular file"));
  // A new name each time: two replacements of one file never share their new file.
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = target_ + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(counter++) + ".tmp";
    fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options_.ownerOnly ? 0600 : 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      const int code = errno;
      temp_.clear();
      return failErrno(code);
    }
  }
  const mode_t mode = options_.ownerOnly ? mode_t{0600} : old.st_mode & 07777;
  if ((options_.ownerOnly || exists) && ::fchmod(fd_, mode) != 0) return failErrno(errno);
  return true;
}

bool FileReplacement::write(const char* data, qint64 size) {
  if (failed_) return false;
  if (fd_ < 0) return fail(QStringLiteral("the file is not open"));
  for (qint64 done = 0; done < size;) {
    const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failErrno(errno);
    if (n == 0) return fail(QStringLiteral("the file takes no more bytes"));
    done += n;
  }
  return true;
}

bool FileReplacement::commit() {
  if (failed_) return false;
  if (fd_ < 0) return fail(QStringLiteral("the file is not open"));
  // A disk that fills up may refuse the blocks only now: the flush is checked too.
  if (options_.syncToDisk && ::fsync(fd_) != 0) return failErrno(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return failErrno(errno);
  if (!putInPlace(temp_, target_)) return failErrno(errno);
  temp_.clear();
  return true;
}

void FileReplacement::cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.isEmpty()) ::unlink(temp_.constData());
  temp_.clear();
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error, ReplaceOptions options) {
  FileReplacement file(path, options);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error) *error = file.errorString();
  return false;
}

}  // namespace tarvik::app
