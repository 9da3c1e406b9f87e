#pragma once
// The one place where captions are wrapped over lines, by one of two rules:
//
// - gallery items (wrapCaption, captionWidth): captions under pictures, so that items with
//   long names can be told apart. A caption is wrapped at blanks (and after "/" and "-");
//   a word wider than the line is broken inside, with a hyphen, only where the hyphenation
//   patterns of the caption's language allow it (hyphenation.h; without patterns never),
//   else cut with an ellipsis. A caption that needs more lines than it has is cut, with an
//   ellipsis at the end of its last line.
// - grid headers (captionLines): whole words per line; a word wider than the line, and the
//   last line when words are left over, end with "…".
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace tarvik::app {

class Hyphenator;

struct ItemCaption {
  QStringList lines;  // as drawn, one text per line
  bool whole = true;  // false: the caption was cut
};

// Gallery items: the caption as drawn in lines of `width` pixels, at most `maxLines` of
// them; `hyphenation`: the patterns of the caption's language (null: none).
ItemCaption wrapCaption(const QString& caption, const QFont& font, int width, int maxLines,
                        const Hyphenator* hyphenation);

// Gallery items: the least line width in which every caption fits whole in `maxLines`
// lines.
int captionWidth(const QStringList& captions, const QFont& font, int maxLines, const Hyphenator* hyphenation);

// Grid headers: the lines of a caption in `width` pixels, at most maxLines.
QStringList captionLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines);

}  // namespace tarvik::app
