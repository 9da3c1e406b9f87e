#include "core/texts/caption_wrap.h"

#include "core/texts/hyphenation.h"

#include <QFontMetrics>
#include <algorithm>
#include <vector>

namespace tarvik::app {
namespace {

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

ItemCaption wrapCaption(const QString& caption, const QFont& font, int width, int maxLines,
                        const Hyphenator* hyphenation) {
  const QFontMetrics metrics(font);
  const auto fits = [&metrics, width](const QString& text) {
    return metrics.horizontalAdvance(text.trimmed()) <= width;
  };
  QStringList lines;
  std::vector<bool> brokenWord;  // per line: it ends inside a word (its hyphen is ours)
  QString line;
  bool cut = false;  // a word was cut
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
    // A word wider than a line is broken with a hyphen where the language's patterns
    // allow it, each line as full as they let it be; a word they do not break far enough
    // is cut with an ellipsis.
    const std::vector<qsizetype> places = hyphenation ? hyphenation->breaks(piece) : std::vector<qsizetype>();
    qsizetype done = 0;
    while (!fits(piece.mid(done))) {
      qsizetype take = 0;
      for (const qsizetype place : places) {
        if (place <= done) continue;
        if (!fits(piece.mid(done, place - done) + u'-')) break;
        take = place;
      }
      if (take == 0) {
        addLine(metrics.elidedText(piece.mid(done).trimmed(), Qt::ElideRight, width), false);
        cut = true;
        done = piece.size();
        break;
      }
      addLine(piece.mid(done, take - done) + u'-', true);
      done = take;
    }
    line = piece.mid(done);
  }
  if (!line.trimmed().isEmpty()) addLine(line.trimmed(), false);

  ItemCaption shown;
  maxLines = std::max(1, maxLines);
  if (lines.size() <= maxLines) {
    shown.lines = lines;
    shown.whole = !cut;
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

int captionWidth(const QStringList& captions, const QFont& font, int maxLines, const Hyphenator* hyphenation) {
  const QFontMetrics metrics(font);
  int widest = 1;
  for (const QString& caption : captions) widest = std::max(widest, metrics.horizontalAdvance(caption));
  const auto allWhole = [&](int width) {
    return std::all_of(captions.begin(), captions.end(), [&](const QString& caption) {
      return wrapCaption(caption, font, width, maxLines, hyphenation).whole;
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
