#pragma once
// Captions of gallery items under their pictures, so that items with long names can be
// told apart: a caption is wrapped over a few lines at blanks (and after "/" and "-"); a
// word wider than the line is broken inside, with a hyphen. Only a caption that needs more
// lines than it has is cut, with an ellipsis at the end of its last line.
#include <QFont>
#include <QString>
#include <QStringList>

namespace tarvik::app {

struct ItemCaption {
  QStringList lines;  // as drawn, one text per line
  bool whole = true;  // false: the caption was cut
};

// The caption as drawn in lines of `width` pixels, at most `maxLines` of them.
ItemCaption wrapCaption(const QString& caption, const QFont& font, int width, int maxLines);

// The least line width in which every caption fits whole in `maxLines` lines.
int captionWidth(const QStringList& captions, const QFont& font, int maxLines);

}  // namespace tarvik::app
