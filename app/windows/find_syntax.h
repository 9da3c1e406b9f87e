#pragma once
// The extended search syntax of a grid's find box. Words are separated by blanks:
//   word    a row matches when it contains any of the plain words (or there is none)
//   +word   the row must contain it as well
//   -word   the row must not contain it
// Within a word "%" stands for any run of characters and "_" for one character. Matching
// is case-insensitive and looks at each shown cell of the row on its own.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarvik::app {

class FindQuery {
 public:
  explicit FindQuery(const QString& text);
  // No word at all: every row matches.
  bool empty() const { return any_.empty() && all_.empty() && none_.empty(); }
  bool matches(const QStringList& cells) const;

 private:
  static bool found(const QRegularExpression& word, const QStringList& cells);
  std::vector<QRegularExpression> any_, all_, none_;
};

}  // namespace tarvik::app
