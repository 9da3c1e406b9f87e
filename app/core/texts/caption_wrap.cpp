#include "core/texts/caption_wrap.h"

#include <QFontMetrics>
#include <algorithm>
#include <vector>

namespace tarvik::app {
namespace {

bool isVowel(QChar c) {
  return QStringLiteral("aeiouyäöüAEIOUYÄÖÜ").contains(c);
}

bool isConsonant(QChar c) { return c.isLetter() && !isVowel(c); }

// The caption cut into pieces after which a line may end: after a blank, "/" or "-".
QStringList breakPieces(const QString& caption) {
  QStringList pieces;
  QString piece;
  for (const QChar c : caption) {
    piece += c;
    if (c == u' ' || c == u'/' || c == u'-') {
      pieces << piece;
      piece.clear();
    }
  }
  if (!piece.isEmpty()) pieces << piece;
  return pieces;
}

}  // namespace

ItemCaption wrapCaption(const QString& caption, const QFont& font, int width, int maxLines) {
  const QFontMetrics metrics(font);
  const auto fits = [&metrics, width](const QString& text) {
    return metrics.horizontalAdvance(text.trimmed()) <= width;
  };
  QStringList lines;
  std::vector<bool> brokenWord;  // per line: it ends inside a word (its hyphen is ours)
  QString line;
  const auto addLine = [&lines, &brokenWord](const QString& text, bool broken) {
    lines << text;
    brokenWord.push_back(broken);
  };
  for (QString piece : breakPieces(caption.simplified())) {
    if (fits(line + piece)) {
      line += piece;
      continue;
    }
    if (!line.trimmed().isEmpty()) addLine(line.trimmed(), false);
    line.clear();
    // A word wider than a line is broken with a hyphen: as much as fits, moved back a
    // little to before a consonant that a vowel follows (a syllable's start, mostly), and
    // never leaving fewer than three letters on the next line.
    while (!fits(piece) && piece.trimmed().size() > 1) {
      qsizetype take = 1;
      while (take + 1 < piece.size() && fits(piece.left(take + 1) + u'-')) ++take;
      const qsizetype filled = take;
      while (take > 2 && piece.size() - take < 3) --take;
      for (qsizetype at = take; at > 2 && at + 4 > filled; --at) {
        if (at + 1 < piece.size() && isConsonant(piece[at]) && isVowel(piece[at + 1])) {
          take = at;
          break;
        }
      }
      addLine(piece.left(take) + u'-', true);
      piece = piece.mid(take);
    }
    line = piece;
  }
  if (!line.trimmed().isEmpty()) addLine(line.trimmed(), false);

  ItemCaption shown;
  maxLines = std::max(1, maxLines);
  if (lines.size() <= maxLines) {
    shown.lines = lines;
    return shown;
  }
  shown.whole = false;
  shown.lines = lines.mid(0, maxLines - 1);
  // The rest on the last line, cut where it ends (a broken word is whole again).
  QString rest;
  for (qsizetype i = maxLines - 1; i < lines.size(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    const bool joined = lines[i].endsWith(u'/') || lines[i].endsWith(u'-');
    rest += brokenWord[at] ? lines[i].chopped(1) : joined ? lines[i] : lines[i] + u' ';
  }
  shown.lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
  return shown;
}

int captionWidth(const QStringList& captions, const QFont& font, int maxLines) {
  const QFontMetrics metrics(font);
  int widest = 1;
  for (const QString& caption : captions) widest = std::max(widest, metrics.horizontalAdvance(caption));
  const auto allWhole = [&](int width) {
    return std::all_of(captions.begin(), captions.end(), [&](const QString& caption) {
      return wrapCaption(caption, font, width, maxLines).whole;
    });
  };
  // The least width found by halving: at the widest caption's width every caption fits.
  int low = 1;
  int high = widest;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (allWhole(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return high;
}

QStringList captionLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines) {
  QStringList lines;
  const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  maxLines = std::max(1, maxLines);
  const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
  QString line;
  for (qsizetype w = 0; w < words.size(); ++w) {
    const QString candidate = line.isEmpty() ? words[w] : line + QLatin1Char(' ') + words[w];
    if (fits(candidate)) {
      line = candidate;
      continue;
    }
    if (!line.isEmpty()) {
      // The word goes to the next line, when there is one; on the last line the rest is
      // cut.
      if (lines.size() + 1 == maxLines) {
        lines << metrics.elidedText(candidate, Qt::ElideRight, width);
        return lines;
      }
      lines << line;
      line = words[w];
      if (fits(line)) continue;
    }
    // A word wider than a whole line: cut.
    lines << metrics.elidedText(words[w], Qt::ElideRight, width);
    line.clear();
    if (lines.size() == maxLines) return lines;
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

}  // namespace tarvik::app
