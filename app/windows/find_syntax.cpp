/*
 * Turns the find box's text into three lists of case-insensitive patterns and tests a row's cells
 * against them. A minus word found in any cell rejects the row, and every plus word must be found
 * in some cell. When there are plain words, at least one of them must be found.
 */
#include "find_syntax.h"

namespace tarvik::app {
namespace {

// Escapes every other character; the pattern is not anchored, so it may match anywhere in a cell.
// "ab%c_" becomes "ab.*c.", which matches "xxabYYcZ". With dots matching everything, "%" and "_"
// also cross line breaks.
QRegularExpression wordPattern(const QString& word) {
  QString pattern;
  for (const QChar c : word) {
    if (c == QLatin1Char('%')) pattern += QStringLiteral(".*");
    else if (c == QLatin1Char('_')) pattern += QLatin1Char('.');
    else pattern += QRegularExpression::escape(QString(c));
  }
  return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
}

}  // namespace

FindQuery::FindQuery(const QString& text) {
  // Splits on plain spaces only; tabs stay inside a word.
  for (const QString& token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QChar first = token.front();
    const bool marked = first == QLatin1Char('+') || first == QLatin1Char('-');
    const QString word = marked ? token.mid(1) : token;
    if (word.isEmpty()) continue;  // a lone "+" or "-" asks for nothing
    // Unmarked words go to any_, "+" words to all_ and "-" words to none_.
    auto& list = !marked ? any_ : first == QLatin1Char('+') ? all_ : none_;
    list.push_back(wordPattern(word));
  }
}

// A word counts only when it matches within one cell; text running across two cells is not found.
bool FindQuery::found(const QRegularExpression& word, const QStringList& cells) {
  for (const QString& cell : cells)
    if (word.match(cell).hasMatch()) return true;
  return false;
}

bool FindQuery::matches(const QStringList& cells) const {
  // Exclusions are checked first, so a row holding a minus word fails however many other words it
  // contains.
  for (const auto& w : none_)
    if (found(w, cells)) return false;
  for (const auto& w : all_)
    if (!found(w, cells)) return false;
  // Without plain words, passing the plus and minus checks is enough; "+a -b" matches any row with
  // "a" and no "b".
  if (any_.empty()) return true;
  for (const auto& w : any_)
    if (found(w, cells)) return true;
  return false;
}

}  // namespace tarvik::app
