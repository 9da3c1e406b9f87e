// The wrapping of gallery captions by the hyphenation patterns of the program's languages
// (libhyphen with the pattern files of the hyphen-* packages).
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "app_test_support.h"
#include "core/texts/caption_wrap.h"
#include "core/texts/hyphenation.h"
#include "core/texts/text_table.h"

namespace tarvik::app {
namespace {

QFont captionFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  return font;
}

// A caption in a width that holds its widest expected line and no more: a word is broken
// only where its language's patterns allow it, each line as full as they let it be.
TEST(CaptionWrap, WordsBreakOnlyWhereTheLanguageAllowsIt) {
  apptest::ensureQtApp();
  const struct Case {
    const char* culture;
    const char* caption;
    QStringList lines;
    bool whole;
  } cases[] = {
      {"de-DE", "Hochvorschubfräser", {"Hochvorschub-", "fräser"}, true},
      {"de-DE", "Gewindefräser", {"Gewinde-", "fräser"}, true},
      {"de-DE", "Bohrstange", {"Bohr-", "stange"}, true},
      {"de-DE", "Schwalbenschwanz", {"Schwalben-", "schwanz"}, true},
      {"de-DE", "Holzspiralbohrer", {"Holzspiral-", "bohrer"}, true},
      {"de-DE", "Fräser (Hochvorschubfräser)", {"Fräser", "(Hochvorschub-", "fräser)"}, true},
      // No patterns for Finnish: words break between words only; a longer word is cut.
      {"fi-FI", "Kierre jyrsin", {"Kierre", "jyrsin"}, true},
      {"fi-FI", "Kierrejyrsinterä", {"Kierrejyrsin-"}, false},  // shown as "Kierrejyrs…"
  };
  const std::shared_ptr<const Hyphenator> german = Hyphenator::forCulture(QStringLiteral("de-DE"));
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(Hyphenator::forCulture(QStringLiteral("fi-FI")), nullptr);
  const QFontMetrics metrics(captionFont());
  for (const Case& c : cases) {
    const Hyphenator* patterns = QString::fromLatin1(c.culture) == "de-DE" ? german.get() : nullptr;
    int width = 0;
    for (const QString& line : c.lines) width = std::max(width, metrics.horizontalAdvance(line));
    const ItemCaption shown = wrapCaption(QString::fromUtf8(c.caption), captionFont(), width, 3, patterns);
    const QString drawn = shown.lines.join('|');
    EXPECT_EQ(shown.whole, c.whole) << c.caption;
    if (c.whole)
      EXPECT_EQ(shown.lines, c.lines) << c.culture << " " << c.caption << ": " << drawn.toStdString();
    else  // the word is cut, never broken
      EXPECT_TRUE(shown.lines.size() == 1 && drawn.endsWith(u'…') && !drawn.contains(u'-')) << drawn.toStdString();
  }
}

// The pattern file of a culture code: the region's file, else the language's; none for a
// language without one, or for a code that is no culture code.
TEST(CaptionWrap, PatternFileOfACultureCode) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const char* name : {"hyph_de_DE.dic", "hyph_de.dic", "hyph_fr.dic", "hyph_sv_SE.dic"}) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const struct Case {
    const char* culture;
    const char* file;  // empty: none
  } cases[] = {
      {"de-DE", "hyph_de_DE.dic"}, {"de-AT", "hyph_de.dic"}, {"fr-FR", "hyph_fr.dic"},
      {"sv-SE", "hyph_sv_SE.dic"}, {"sv-FI", ""},           {"fi-FI", ""},
      {"zh-CN", ""},               {"", ""},                 {"../de-DE", ""},
      {"de-DE/x", ""},
  };
  for (const Case& c : cases) {
    const QString expected = *c.file ? folder.filePath(QString::fromLatin1(c.file)) : QString();
    EXPECT_EQ(Hyphenator::patternFile(QString::fromLatin1(c.culture), folder.path()), expected) << c.culture;
  }
  // A file that is no pattern file gives no hyphenator.
  QFile bad(folder.filePath(QStringLiteral("hyph_nl.dic")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  EXPECT_EQ(Hyphenator::forCulture(QStringLiteral("nl-NL"), folder.path()), nullptr);
}

// Every language of the program that the hyphen-* packages cover has its patterns, and
// the text table loads them once per language.
// A break falls after the letters the patterns name, in files of one byte a letter and in
// UTF-8 files (which mark breaks per letter) alike, accented letters before it included.
TEST(CaptionWrap, BreaksFallBetweenTheLettersThePatternsName) {
  struct Case {
    const char* culture;
    const char* word;
    std::vector<qsizetype> breaks;
  };
  for (const Case& c : {Case{"fr-FR", "électricité", {4, 7}}, Case{"de-DE", "Schwalbenschwanz", {6, 9}}}) {
    const auto patterns = Hyphenator::forCulture(QString::fromLatin1(c.culture));
    ASSERT_NE(patterns, nullptr) << c.culture;
    EXPECT_EQ(patterns->breaks(QString::fromUtf8(c.word)), c.breaks) << c.culture << " " << c.word;
  }
}

TEST(CaptionWrap, TheProgramsLanguagesHavePatternsLoadedOncePerLanguage) {
  for (const char* culture : {"de-DE", "cs-CZ", "da-DK", "en-GB", "es-ES", "fr-FR", "hu-HU", "it-IT", "nl-NL",
                              "pl-PL", "ro-RO", "ru-RU", "sl-SI", "sv-SE"}) {
    const auto patterns = Hyphenator::forCulture(QString::fromLatin1(culture));
    ASSERT_NE(patterns, nullptr) << culture;
    EXPECT_FALSE(patterns->breaks(culture == std::string("ru-RU") ? QStringLiteral("Сверлильный")
                                                                   : QStringLiteral("Hochvorschubfräser"))
                     .empty())
        << culture;
  }
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  TPelPrgText table(data.path(), QStringLiteral("de-DE"), {}, [](const QString&) {});
  const auto german = table.Hyphenation();
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(table.Hyphenation(), german);
  // A language whose file gave no text of its own shows the program's German captions:
  // German patterns break them (Swedish ones made "Schwal-bensch-wanz" of a German word).
  // Once the file's own texts show, its language's patterns do.
  table.ChangeLanguage(QStringLiteral("fi-FI"));
  EXPECT_EQ(table.CaptionLanguageCode(), QStringLiteral("de-DE"));
  EXPECT_EQ(table.Hyphenation(), german);
  table.NoteTranslatedText();
  EXPECT_EQ(table.CaptionLanguageCode(), QStringLiteral("fi-FI"));
  EXPECT_EQ(table.Hyphenation(), nullptr);
  table.ChangeLanguage(QStringLiteral("sv-SE"));
  EXPECT_EQ(table.CaptionLanguageCode(), QStringLiteral("de-DE"));
  const auto germanAgain = table.Hyphenation();
  ASSERT_NE(germanAgain, nullptr);
  EXPECT_EQ(germanAgain->breaks(QStringLiteral("Schwalbenschwanz")), german->breaks(QStringLiteral("Schwalbenschwanz")));
  table.NoteTranslatedText();
  EXPECT_NE(table.Hyphenation(), nullptr);
  EXPECT_NE(table.Hyphenation(), germanAgain);

  // Windows are handed the patterns once they are loaded: those of the captions' language
  // at that time, should it have changed meanwhile.
  apptest::ensureQtApp();
  QObject window;
  const auto pending = [&] { return !window.findChildren<QObject*>().isEmpty(); };
  const auto serveUntil = [&](const std::function<bool()>& done) {  // at most 60 s
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) {
      QEventLoop loop;
      QTimer::singleShot(20, &loop, &QEventLoop::quit);
      loop.exec();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
  };
  std::vector<std::shared_ptr<const Hyphenator>> applied;
  const auto apply = [&](std::shared_ptr<const Hyphenator> patterns) { applied.push_back(std::move(patterns)); };
  table.ChangeLanguage(QStringLiteral("de-DE"));
  table.WhenHyphenationLoaded(&window, apply);
  ASSERT_TRUE(serveUntil([&] { return !applied.empty() && !pending(); }));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], table.Hyphenation());
  EXPECT_NE(applied[0], nullptr);

  TPelPrgText other(data.path(), QStringLiteral("de-DE"), {}, [](const QString&) {});
  other.WhenHyphenationLoaded(&window, apply);  // the German patterns take seconds to load
  other.ChangeLanguage(QStringLiteral("fi-FI"));
  other.NoteTranslatedText();
  EXPECT_EQ(other.Hyphenation(), nullptr);
  ASSERT_TRUE(serveUntil([&] { return applied.size() == 2u && !pending(); }));
  EXPECT_EQ(applied[1], nullptr) << "the Finnish captions get no German patterns";
}

}  // namespace
}  // namespace tarvik::app
