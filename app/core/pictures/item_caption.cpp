/*
 * Wraps item captions into lines and draws them under gallery pictures. wrapCaption packs break
 * pieces greedily into lines and hyphenates any word wider than a line. When that gives more lines
 * than allowed, it joins the overflow into an elided last line. captionWidth searches for the
 * narrowest width at which wrapCaption keeps every caption whole. PictureItemDelegate uses that
 * width in cellSize to size a list view's cells, then wraps each item's display text in paint and
 * draws it centred under the item's icon, with its own selection, hover and focus marks.
 */
#include "core/pictures/item_caption.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace tarvik::app {
namespace {

// Padding in pixels around the picture and the caption. cellSize, sizeHint, shownCaption and paint
// must all use the same value so that sizes and drawing agree.
constexpr int kPad = 3;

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
  // The text is trimmed, so a piece's trailing blank never makes a line too wide.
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
      // Looks back at most three places from filled. For "Werkzeughalter" with filled 9, at 9 is
      // the vowel "a", so no break. At 8, "h" is followed by "a", so take becomes 8, giving
      // "Werkzeug-" and "halter".
      for (qsizetype at = take; at > 2 && at + 4 > filled; --at) {
        if (at + 1 < piece.size() && isConsonant(piece[at]) && isVowel(piece[at + 1])) {
          take = at;
          break;
        }
      }
      // The true flag marks the hyphen as inserted here, so the cut-off path can take it out
      // again.
      addLine(piece.left(take) + u'-', true);
      piece = piece.mid(take);
    }
    // The rest of the piece opens the next line, and the pieces after it may still join that line.
    line = piece;
  }
  if (!line.trimmed().isEmpty()) addLine(line.trimmed(), false);

  ItemCaption shown;
  // A maxLines below 1 counts as 1.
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
    // Trimming removed the blanks between lines, so one is added back. Lines ending in "/" or "-"
    // join without a blank, and an inserted hyphen is dropped.
    rest += brokenWord[at] ? lines[i].chopped(1) : joined ? lines[i] : lines[i] + u' ';
  }
  shown.lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
  return shown;
}

int captionWidth(const QStringList& captions, const QFont& font, int maxLines) {
  const QFontMetrics metrics(font);
  // Starts at 1, so an empty list of captions still gives a width of 1.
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
    // Each probe wraps every caption, so the cost is the number of captions times about
    // log2(widest) wraps.
    if (allWhole(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return high;
}

void drawCaption(QPainter& painter, const QRect& area, const ItemCaption& caption) {
  const int lineHeight = painter.fontMetrics().height();
  // drawCaption uses only the area's left, top and width. Each line is one font height below the
  // last.
  QRect line(area.left(), area.top(), area.width(), lineHeight);
  for (const QString& text : caption.lines) {
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, text);
    line.translate(0, lineHeight);
  }
}

PictureItemDelegate::PictureItemDelegate(QSize pictureSize, int captionLines, QObject* parent)
    : QStyledItemDelegate(parent), pictureSize_(pictureSize), captionLines_(captionLines) {}

ItemCaption PictureItemDelegate::shownCaption(const QString& caption, const QFont& font, int width) const {
  return wrapCaption(caption, font, width - 2 * kPad, captionLines_);
}

QSize PictureItemDelegate::cellSize(const QListView& view, int leastWidth, int mostWidth) const {
  QStringList captions;
  if (const QAbstractItemModel* model = view.model())
    for (int row = 0; row < model->rowCount(); ++row) captions << model->index(row, 0).data().toString();
  const int needed = captionWidth(captions, view.font(), captionLines_) + 2 * kPad;
  // The caption width and the picture width plus padding set the least width, and leastWidth and
  // mostWidth bound it. A mostWidth below the caption width makes captions be cut.
  const int width = std::clamp(std::max(needed, pictureSize_.width() + 2 * kPad), leastWidth, mostWidth);
  // For a 64×64 picture and 2 caption lines of 15 px, the height is 3+64+3+30+3 = 103.
  return {width, kPad + pictureSize_.height() + kPad + captionLines_ * QFontMetrics(view.font()).height() + kPad};
}

QSize PictureItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Each item fills its cell, so that its caption has the cell's width.
  if (const auto* view = qobject_cast<const QListView*>(option.widget); view && view->gridSize().isValid())
    return view->gridSize();
  return {pictureSize_.width() + 2 * kPad,
          kPad + pictureSize_.height() + kPad + captionLines_ * option.fontMetrics.height() + kPad};
}

void PictureItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  // Inset by 1 px so that the marks of neighbouring cells do not touch.
  const QRect cell = option.rect.adjusted(1, 1, -1, -1);
  if (option.state.testFlag(QStyle::State_Selected)) {
    painter->setPen(QColor(0xFF, 0x70, 0x00));
    painter->setBrush(QColor(0xFF, 0xBC, 0x79));
    // The half-pixel inset puts the 1 px outline on pixel centres.
    painter->drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  } else if (option.state.testFlag(QStyle::State_MouseOver)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xFF, 0xE6, 0xC4));
    painter->drawRoundedRect(cell, 3, 3);
  }
  // An item without an icon keeps its caption in the same place below the empty picture area.
  const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) {
    const QRect picture(cell.left() + (cell.width() - pictureSize_.width()) / 2, cell.top() + kPad,
                        pictureSize_.width(), pictureSize_.height());
    icon.paint(painter, picture);
  }
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  const QRect captionArea(cell.left(), cell.top() + kPad + pictureSize_.height() + kPad, cell.width(),
                          cell.bottom() - cell.top());
  // The caption is wrapped at the full item width minus 2*kPad, then centred within the cell,
  // which is 2 px narrower.
  drawCaption(*painter, captionArea, shownCaption(index.data(Qt::DisplayRole).toString(), option.font,
                                                  option.rect.width()));
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    painter->setPen(QPen(QColor(0xFF, 0x70, 0x00), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(cell.adjusted(1, 1, -2, -2));
  }
  // Restores the pen, brush and font that were set above, so that later painting is unaffected.
  painter->restore();
}

}  // namespace tarvik::app
