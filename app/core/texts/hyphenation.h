#pragma once
// Where a word may be broken over two lines, by the hyphenation patterns of its language:
// libhyphen with the pattern files of the Debian hyphen-* packages
// (/usr/share/hyphen/hyph_<language>_<REGION>.dic). A language without a pattern file has
// no Hyphenator; its words are never broken.
//
//   auto hyphenator = Hyphenator::forCulture("de-DE");   // null: no patterns
//   hyphenator->breaks("Hochvorschubfräser");            // {4, 7, 12, 15}: Hoch-vor-schub-frä-ser
#include <QString>
#include <memory>
#include <vector>

struct _HyphenDict;

namespace tarvik::app {

class Hyphenator {
 public:
  // The folder of the pattern files the hyphen-* packages install.
  static QString patternFolder();
  // The pattern file of a culture code ("de-DE": "hyph_de_DE.dic", else "hyph_de.dic") in
  // `folder`; empty when there is none.
  static QString patternFile(const QString& cultureCode, const QString& folder = patternFolder());
  // The hyphenator of a culture code's patterns; null when it has none or they cannot be
  // read.
  static std::shared_ptr<const Hyphenator> forCulture(const QString& cultureCode,
                                                      const QString& folder = patternFolder());
  // Loads a pattern file; null when it cannot be read or its character set is unknown.
  static std::shared_ptr<const Hyphenator> load(const QString& file);

  ~Hyphenator();
  Hyphenator(const Hyphenator&) = delete;
  Hyphenator& operator=(const Hyphenator&) = delete;

  // The places inside `word` where a line may end with a hyphen: a place p puts
  // word.left(p) on the line. Letters count; a run of other characters (digits, signs)
  // is never broken. Ascending; empty for a word the patterns do not break.
  std::vector<qsizetype> breaks(const QString& word) const;

 private:
  struct Free {
    void operator()(_HyphenDict* dict) const;
  };
  Hyphenator(std::unique_ptr<_HyphenDict, Free> dict, QByteArray charset);
  // The places inside a run of letters.
  std::vector<qsizetype> runBreaks(const QString& run) const;

  std::unique_ptr<_HyphenDict, Free> dict_;
  QByteArray charset_;  // of the pattern file: words are handed over in it
};

}  // namespace tarvik::app
