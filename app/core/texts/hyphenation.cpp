#include "core/texts/hyphenation.h"

#include <hyphen.h>

#include <QFileInfo>
#include <QStringEncoder>
#include <cstdlib>
#include <utility>

namespace tarvik::app {

void Hyphenator::Free::operator()(_HyphenDict* dict) const {
  if (dict) hnj_hyphen_free(dict);
}

Hyphenator::Hyphenator(std::unique_ptr<_HyphenDict, Free> dict, QByteArray charset)
    : dict_(std::move(dict)), charset_(std::move(charset)) {}

Hyphenator::~Hyphenator() = default;

QString Hyphenator::patternFolder() { return QStringLiteral("/usr/share/hyphen"); }

QString Hyphenator::patternFile(const QString& cultureCode, const QString& folder) {
  // Only letters and one "-" make a culture code here: nothing else reaches a path.
  const QStringList parts = cultureCode.split(QLatin1Char('-'));
  if (parts.isEmpty() || parts.size() > 2) return {};
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 8) return {};
    for (const QChar c : part)
      if (c.unicode() > 0x7F || !c.isLetter()) return {};
  }
  QStringList names;
  if (parts.size() == 2) names << QStringLiteral("hyph_%1_%2.dic").arg(parts[0].toLower(), parts[1].toUpper());
  names << QStringLiteral("hyph_%1.dic").arg(parts[0].toLower());
  for (const QString& name : names) {
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

std::shared_ptr<const Hyphenator> Hyphenator::forCulture(const QString& cultureCode, const QString& folder) {
  const QString file = patternFile(cultureCode, folder);
  return file.isEmpty() ? nullptr : load(file);
}

std::shared_ptr<const Hyphenator> Hyphenator::load(const QString& file) {
  std::unique_ptr<_HyphenDict, Free> dict(hnj_hyphen_load(QFile::encodeName(file).constData()));
  if (!dict) return nullptr;
  const QByteArray charset = dict->utf8 ? QByteArray("UTF-8") : QByteArray(dict->cset);
  if (!QStringEncoder(charset.constData()).isValid()) {
    qWarning("TarvikApp: the hyphenation patterns %s use the unknown character set %s", qUtf8Printable(file),
             charset.constData());
    return nullptr;
  }
  return std::shared_ptr<const Hyphenator>(new Hyphenator(std::move(dict), charset));
}

std::vector<qsizetype> Hyphenator::breaks(const QString& word) const {
  std::vector<qsizetype> places;
  qsizetype at = 0;
  while (at < word.size()) {
    if (!word[at].isLetter()) {
      ++at;
      continue;
    }
    qsizetype end = at;
    while (end < word.size() && word[end].isLetter()) ++end;
    for (const qsizetype place : runBreaks(word.mid(at, end - at))) places.push_back(at + place);
    at = end;
  }
  return places;
}

std::vector<qsizetype> Hyphenator::runBreaks(const QString& run) const {
  std::vector<qsizetype> places;
  // The patterns are written in lower case; each letter is handed over alone, so that the
  // byte after which the patterns allow a break names the letter.
  QStringEncoder encoder(charset_.constData());
  QByteArray bytes;
  std::vector<qsizetype> letterEnd;  // per letter: the byte after it
  for (const QChar c : run) {
    const QByteArray letter = encoder.encode(QString(c.toLower()));
    if (encoder.hasError() || letter.isEmpty()) return places;  // a letter the patterns cannot hold
    bytes += letter;
    letterEnd.push_back(bytes.size());
  }
  if (bytes.size() < 2 || bytes.size() > 1000) return places;
  QByteArray hyphens(bytes.size() + 5, '\0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  // At least two letters before a break and three after it.
  const int failed = hnj_hyphen_hyphenate3(dict_.get(), bytes.constData(), static_cast<int>(bytes.size()),
                                           hyphens.data(), nullptr, &rep, &pos, &cut, 2, 3, 2, 2);
  // A file in UTF-8 marks its breaks per letter, any other per byte (at a letter's last).
  const bool perLetter = charset_ == "UTF-8";
  for (std::size_t i = 0; failed == 0 && i + 1 < letterEnd.size(); ++i) {
    const qsizetype last = perLetter ? static_cast<qsizetype>(i) : letterEnd[i] - 1;
    // A break that changes the spelling (a replacement) is not taken.
    if ((hyphens[last] & 1) && !(rep && rep[last])) places.push_back(static_cast<qsizetype>(i) + 1);
  }
  if (rep) {
    for (qsizetype i = 0; i < bytes.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return places;
}

}  // namespace tarvik::app
