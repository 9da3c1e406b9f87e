/*
 * Keeps an ini file as its list of lines, without CR line ends and without a final empty line, and
 * scans those lines on every lookup. value and setValue find a section with findSection, bound it
 * with sectionEnd, then match keys trimmed and without regard to case. save joins the lines with
 * CRLF and hands the bytes to replaceFile.
 */
#include "online/ini_file.h"

#include <QFile>

#include "core/base/file_replace.h"

namespace tarvik::online {
namespace {

// A line is a header when, trimmed, it starts with '[' and holds a ']' anywhere; text after the
// ']' is ignored.
bool isHeader(const QString& line) {
  const QString t = line.trimmed();
  return t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'));
}

QString headerName(const QString& line) {
  const QString t = line.trimmed();
  // For " [Main] x" the trimmed text is "[Main] x", ']' is at 5, and mid(1, 4) gives "Main".
  return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
}

// The key of a "key=value" line, or a null text for other lines.
QString lineKey(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  // A header is never a key line, even with an '=' in it; a key line splits at its first '=', so
  // "a = b=c" has key "a" and value "b=c".
  if (eq < 0 || isHeader(line)) return {};
  return line.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString singleLine(QString text) {
  for (QChar& c : text) {
    // C0 controls, DEL, NEL and the Unicode line and paragraph separators all become blanks.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator || c.unicode() == 0x85) {
      c = QLatin1Char(' ');
    }
  }
  return text;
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
  // Text ending in "\n" splits into a last empty element; "a\n" gives ["a", ""], then ["a"], saved
  // again as "a\r\n".
  if (!doc.lines_.isEmpty() && doc.lines_.last().isEmpty()) doc.lines_.removeLast();
  return doc;
}

qsizetype IniDocument::findSection(const QString& section) const {
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    // The first header with a matching name wins; a later section with the same name is neither
    // read nor written.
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
  // The key is written untrimmed, as given; only the value is made single-line.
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
    // Every line ends in CRLF, whatever the loaded file used.
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  app::ReplaceOptions options;
  options.syncToDisk = flush == Flush::ToDisk;
  options.ownerOnly = ownerOnly;
  return app::replaceFile(path, bytes, error, options);
}

}  // namespace tarvik::online
