/*
 * Reads one locale's key=value texts from an ini-style file into a hash and answers lookups by
 * text id with a fallback; lookups only use the file after a successful load.
 */
#include "core/texts/component_localizer.h"

#include <QStringList>
#include <optional>

#include "core/base/file_read.h"

namespace tarvik::app {
namespace {
QString languageName(int locale) {
  switch (locale) {
    case 1031: return QStringLiteral("German");
    case 1033: return QStringLiteral("English");
    default: return {};
  }
}
}  // namespace

bool ComponentLocalizer::load(const QString& path, int locale) {
  // A regular file of sane size only, read without waiting on it.
  const std::optional<QByteArray> bytes = readRegularFile(path, kMaxTextFileBytes);
  if (!bytes) return false;
  const QStringList wanted{QString::number(locale), languageName(locale)};
  QHash<QString, QString> texts;
  bool inSection = false;
  for (const QString& raw : QString::fromUtf8(*bytes).split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QString name = line.mid(1, line.size() - 2).trimmed();
      // A header matches by number or English name in any case, e.g. [german] for 1031; every
      // header resets inSection, and an empty name never matches.
      inSection = !name.isEmpty() && wanted.contains(name, Qt::CaseInsensitive);
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines without "=" and lines with an empty key ("=x" gives eq 0).
    if (eq <= 0) continue;
    // Only the key is trimmed; with a duplicate key the later line wins.
    texts.insert(line.left(eq).trimmed(), line.mid(eq + 1));
  }
  // State changes only once the whole file is parsed, so a failed read keeps the previous texts.
  texts_ = std::move(texts);
  locale_ = locale;
  active_ = true;
  return true;
}

QString ComponentLocalizer::text(const QString& id, const QString& fallback) const {
  if (!active_) return fallback;
  // A key without a text leaves the control's own text: a control never goes blank.
  const QString text = texts_.value(id);
  // A text of only blanks counts as missing.
  return text.trimmed().isEmpty() ? fallback : text;
}

}  // namespace tarvik::app
