/*
 * Reads a whole file only after checking, on the opened descriptor itself, that it is a regular
 * file within a size limit, and gives its bytes or nullopt with a reason. The descriptor is opened
 * without blocking and closed by a scope guard on every return. Because fstat runs on that same
 * descriptor, the file that was checked is the file that is read. The read loop grows its buffer
 * as needed but never holds more than one byte past the limit.
 */
#include "core/base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvik::app {
namespace {

// Owns one POSIX descriptor and closes it when the scope ends, so each early return in
// readRegularFile releases it; copying is deleted so no two owners close the same number.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Stores the reason only when the caller passed somewhere to put it, so each refusal is a single
// return.
std::optional<QByteArray> refuse(QString* error, const QString& why) {
  if (error) *error = why;
  return std::nullopt;
}

QString tooLarge(qint64 maxBytes) {
  return QStringLiteral("larger than %1 bytes").arg(maxBytes);
}

}  // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error) {
  // Without waiting: opening a named pipe for reading would block until a writer came.
  const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return refuse(error, QStringLiteral("not a regular file"));
  if (info.st_size > maxBytes) return refuse(error, tooLarge(maxBytes));

  // Read to the end, but never more than one byte past the limit (the file may grow).
  QByteArray bytes;
  // One byte beyond the reported size lets the loop see a file that grew after fstat; for example,
  // st_size 10 gives an 11-byte buffer, and reads of 10 bytes and then 0 end with done at 10.
  bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
  qsizetype done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done > maxBytes) return refuse(error, tooLarge(maxBytes));
      // For example, with maxBytes 100 and an 11-byte start, the buffer grows to 22, 44 and 88,
      // then to min(176, 101) = 101; when it fills at 101, the check above refuses.
      bytes.resize(std::min<qsizetype>(bytes.size() * 2, static_cast<qsizetype>(maxBytes) + 1));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
    if (n == 0) break;
    done += n;
  }
  // Catches a file that reached exactly maxBytes + 1 bytes and then hit end of file before the
  // buffer-full check ran again.
  if (done > maxBytes) return refuse(error, tooLarge(maxBytes));
  bytes.resize(done);
  return bytes;
}

}  // namespace tarvik::app
