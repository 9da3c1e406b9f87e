#include "online/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvik::online {
namespace {

bool isHeader(const QString& line) {
  const QString t = line.trimmed();
  return t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'));
}

QString headerName(const QString& line) {
  const QString t = line.trimmed();
  return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
}

// The key of a "key=value" line, or a null text for other lines.
QString lineKey(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0 || isHeader(line)) return {};
  return line.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString singleLine(QString text) {
  for (QChar& c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator || c.unicode() == 0x85) {
      c = QLatin1Char(' ');
    }
  }
  return text;
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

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

// The bytes into a new file beside `path` (the old file's permissions, else the usual ones
// for a new file), put in its place without a flush to the disk.
bool replaceCached(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* error) {
  static std::atomic<unsigned> counter{0};
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = target + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(counter++) + ".tmp";
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  if (fd < 0) {
    if (error) *error = errnoText(errno);
    return false;
  }
  struct stat old {};
  bool ok = ::stat(target.constData(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
  for (qsizetype done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += n;
  }
  int code = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && !putInPlace(temp, target)) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    if (error) *error = errnoText(code);
  }
  return ok;
}

}  // namespace

std::optional<IniDocument> IniDocument::load(const QString& path, QString* error) {
  IniDocument doc;
  QFile file(path);
  if (!file.exists()) return doc;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  const QString text = QString::fromUtf8(file.readAll());
  doc.lines_ = text.split(QLatin1Char('\n'));
  for (QString& line : doc.lines_) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  if (!doc.lines_.isEmpty() && doc.lines_.last().isEmpty()) doc.lines_.removeLast();
  return doc;
}

qsizetype IniDocument::findSection(const QString& section) const {
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (isHeader(lines_[i]) && sameName(headerName(lines_[i]), section)) return i;
  }
  return -1;
}

qsizetype IniDocument::sectionEnd(qsizetype header) const {
  qsizetype i = header + 1;
  while (i < lines_.size() && !isHeader(lines_[i])) ++i;
  return i;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
  const qsizetype header = findSection(section);
  if (header < 0) return std::nullopt;
  const qsizetype end = sectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    const QString k = lineKey(lines_[i]);
    if (!k.isNull() && sameName(k, key)) {
      return lines_[i].mid(lines_[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    }
  }
  return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
  const QString line = key + QLatin1Char('=') + singleLine(value);
  qsizetype header = findSection(section);
  if (header < 0) {
    lines_.append(QLatin1Char('[') + section + QLatin1Char(']'));
    lines_.append(line);
    return;
  }
  qsizetype end = sectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    const QString k = lineKey(lines_[i]);
    if (!k.isNull() && sameName(k, key)) {
      lines_[i] = line;
      return;
    }
  }
  // After the section's last non-empty line, so that a blank line before the next
  // section stays where it is.
  while (end > header + 1 && lines_[end - 1].trimmed().isEmpty()) --end;
  lines_.insert(end, line);
}

bool IniDocument::save(const QString& path, bool ownerOnly, QString* error, Flush flush) const {
  QByteArray bytes;
  for (const QString& line : lines_) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  if (flush == Flush::Cache) return replaceCached(path, bytes, ownerOnly, error);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (ownerOnly) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace tarvik::online
