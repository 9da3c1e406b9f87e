#pragma once
// The program's text table: one XML file per interface language with the texts of the
// windows' components (window sections), of the grid columns (grid sections) and the
// free texts that code shows (section "ADDITIVE"). Texts the file lacks are added with
// the text the program shows, so a language without a file grows into a German copy
// that a translator edits; the edited texts are applied on the next run.
//
// The data module creates the one instance after it has set the shared data folder
// and the interface language, and keeps it for the whole run. Only the UI thread uses it.
//
//   TPelPrgText text(commonDataDir, languageCode);     // loads the file at once
//   text.TranslateForm(window, true, {});              // seed or apply a window
//   text.TranslateGridView(tableView, {});             // seed or apply grid columns
//   QString msg = text.Text("GenericText", "Key", "Deutscher Text");
//   text.SaveIfModified();                             // when the main window closes
//   text.ChangeLanguage("en-US");                      // language dialog: reload, no save
#include <QDomDocument>
#include <QDomElement>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

class QAbstractItemView;
class QObject;
class QWidget;

namespace tarvik::app {

class Hyphenator;

// Receives one line for each event the user does not see otherwise (a text file that
// cannot be parsed, a failed save). The default writes a qWarning.
using TextTableLog = std::function<void(const QString& line)>;

// A culture code that may be part of a file path or an address: letters, digits and
// "-" only (the empty code too). Other codes are not used.
bool IsSafeCultureCode(const QString& code);

class TPelPrgText {
 public:
  // The root element of every text file.
  static constexpr const char* TextRootName = "TARVIK_APP_TEXT";
  // Section of the free texts under the root.
  static constexpr const char* AdditiveSection = "ADDITIVE";

  // commonDataDir: the shared data folder (CommonDataDir), with or without a trailing
  // "/". languageCode: the culture code (LanguageCode), e.g. "de-DE"; a code with
  // characters other than letters, digits and "-" is not used in a path (the text
  // table then uses "de-DE" and logs why). fileName: relative to commonDataDir; empty
  // means "Language/" + languageCode + "_TarvikAppText.xml". Loads the file at once.
  TPelPrgText(QString commonDataDir, QString languageCode, QString fileName = {},
              TextTableLog log = {});
  TPelPrgText(const TPelPrgText&) = delete;
  TPelPrgText& operator=(const TPelPrgText&) = delete;

  // (Re)loads the file; true when it existed. A fresh document holding only the root
  // element is begun when it does not. Unsaved changes of the previous document are
  // dropped; Modified() keeps its value. A file that cannot be parsed or has another
  // root element gives no texts (the defaults stay) and is never overwritten.
  bool LoadTextFile();

  // Saves atomically when Modified(); true when saved. A failure (no folder
  // "Language", no write access, a file that may not be overwritten) keeps the texts
  // in memory and Modified() set, so the next save tries again.
  bool SaveIfModified();

  // Seeds or applies the window's caption (withCaption) and its named components, in
  // the order of ownership. section empty: the window's objectName. Saves at the end
  // when a component text was written in this pass. Always true.
  bool TranslateForm(QWidget& window, bool withCaption, const QString& section = {});

  // Seeds or applies the captions and header hints of the view's columns (the model's
  // horizontal header; names from tarvik::ui::ColumnNameRole). The section is "GRID."
  // + section, or "GRID." + the view's objectName when section is empty. Does not save.
  void TranslateGridView(QAbstractItemView& view, const QString& section = {});

  // Free text: true when the file had the key; text then holds the stored value
  // (whatever its length). Otherwise the key is stored with text (the German default)
  // as its value, Modified() is set, text keeps the default, and the result is false.
  bool GetText(const QString& section, const QString& key, QString& text);
  // Convenience: the stored text, or defaultText.
  QString Text(const QString& section, const QString& key, const QString& defaultText);

  // Language dialog: switches to the file of languageCode and loads it without saving
  // the previous document first. Same as SetLanguageCode, SetFileName({}), LoadTextFile.
  bool ChangeLanguage(const QString& languageCode);

  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { fileName_ = fileName; }
  const QString& LanguageCode() const { return languageCode_; }
  void SetLanguageCode(const QString& languageCode);
  const QString& CommonDataDir() const { return commonDataDir_; }
  // The full path of the text file.
  QString FilePath() const;
  bool Modified() const { return modified_; }
  // False while the loaded file could not be used: no texts are read, written or saved
  // then (the file is kept as it is).
  bool HasRoot() const { return !root_.isNull(); }

  // Building blocks, used by the component adapters and the grid translation.
  // The child `sub` of the root's child `section` (each the first child of that name);
  // missing ones are added when create is set. Null when there is no root.
  QDomElement GetSectionNode(const QString& section, const QString& sub, bool create);
  // The parent's first child element named name; added as last child when missing
  // (created = true).
  QDomElement FindOrAddNode(QDomElement& parent, const QString& name, bool& created);
  // Writes a non-empty text; marks the pass written and the table modified.
  bool WriteAttr(QDomElement& element, const QString& attribute, const QString& text);
  // True when the attribute exists and holds at least two characters.
  bool ReadAttr(const QDomElement& element, const QString& attribute, QString& text) const;

  // The hyphenation patterns of the captions' language (null: it has none), loaded once per
  // language on a thread of their own (German ones from the table's creation on in a German start)
  // and kept until the language changes. Large pattern files take seconds: Hyphenation()
  // waits for them; WhenHyphenationLoaded calls `apply` with them on the UI thread once
  // they are loaded (at once when they are), while `context` lives (with the patterns of the
  // captions' language at that time, should it have changed meanwhile).
  std::shared_ptr<const Hyphenator> Hyphenation() const;
  // The language the captions are in: the table's language once its file gave a text other
  // than a component's own (German) one, else German. Its patterns hyphenate the captions
  // (German captions are never broken by another language's rules).
  QString CaptionLanguageCode() const;
  // A text of the file that differs from the component's own text was shown.
  void NoteTranslatedText();
  void WhenHyphenationLoaded(QObject* context,
                             std::function<void(std::shared_ptr<const Hyphenator>)> apply) const;

  // Whether a component text was written in the current TranslateForm pass.
  bool PassWritten() const { return passWritten_; }

 private:
  void log(const QString& line) const;
  void logSaveFailure(const QString& why);
  void beginEmptyDocument();

  QString commonDataDir_;
  QString languageCode_;
  QDomDocument doc_;
  QDomElement root_;
  bool modified_ = false;
  QString fileName_;
  bool passWritten_ = false;
  // A failed save was logged; logged again only after a success or a reload.
  bool saveFailureLogged_ = false;
  TextTableLog log_;
  // Begins the load of the language's patterns unless it has begun.
  void loadHyphenation() const;
  mutable QFuture<std::shared_ptr<const Hyphenator>> hyphenation_;
  mutable QString hyphenationCode_;  // the language hyphenation_ is loaded for
  mutable bool hyphenationBegun_ = false;
  bool holdsTranslation_ = false;  // see CaptionLanguageCode
  std::shared_ptr<char> alive_ = std::make_shared<char>();  // watched by pending applies
};

}  // namespace tarvik::app
