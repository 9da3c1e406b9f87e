#include "core/texts/text_table.h"
#include "core/texts/hyphenation.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QDomProcessingInstruction>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>
#include <QXmlStreamReader>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "core/base/file_read.h"
#include "core/base/file_replace.h"
#include "core/texts/translate_adapter.h"
#include "core/texts/ui_kinds.h"

namespace tarvik::app {
namespace {

constexpr const char* DefaultLanguageCode = "de-DE";
constexpr const char* MainElement = "MAIN";
constexpr const char* ColumnElement = "COLUMN";
constexpr const char* ColumnSectionMark = "SPECIAL TEXT";
// The file's elements nest four deep (root, section, MAIN, component); deeper files are
// not read: a document parses in time that grows with the square of its depth, and
// writing one back nests a call per level.
constexpr int MaxElementDepth = 32;
// The window caption it had when the text table first saw it.
constexpr const char* OwnCaptionProperty = "tarvikOwnCaption";

bool IsAsciiLetterOrDigit(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Element and attribute names come from component names and keys: only names that XML
// allows, so that a saved file can always be read back.
bool IsXmlName(const QString& name) {
  if (name.isEmpty()) return false;
  if (!name.front().isLetter() && name.front() != u'_') return false;
  for (QChar c : name) {
    if (!c.isLetterOrNumber() && c != u'_' && c != u'-' && c != u'.') return false;
  }
  return true;
}

// A file name below the shared data folder: relative, without "..".
bool IsSafeRelativeName(const QString& fileName) {
  if (fileName.startsWith(u'/')) return false;
  const auto parts = fileName.split(u'/');
  return std::none_of(parts.begin(), parts.end(),
                      [](const QString& part) { return part == QLatin1String(".."); });
}

QString DefaultFileName(const QString& languageCode) {
  return "Language/" + languageCode + "_TarvikAppText.xml";
}

// True when no element of the text lies deeper than maxDepth levels. Read as a stream
// (no document is built); a text that is not well-formed is left to the parser to report.
bool NestsAtMost(const QByteArray& text, int maxDepth) {
  QXmlStreamReader reader(text);
  int depth = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        if (++depth > maxDepth) return false;
        break;
      case QXmlStreamReader::EndElement: --depth; break;
      default: break;
    }
  }
  return true;
}

QDomProcessingInstruction Declaration(QDomDocument& doc) {
  return doc.createProcessingInstruction("xml", R"(version="1.0" encoding="UTF-8")");
}

// Seeds new elements from the component's texts and applies existing ones to it.
class ElementSeeder final : public TextElementSink {
 public:
  ElementSeeder(TPelPrgText& table, QDomElement parent, TextTableLog log)
      : table_(table), parent_(std::move(parent)), log_(std::move(log)) {}

  void element(const QString& name, const std::vector<TextAttr>& attributes) override {
    if (!IsXmlName(name)) {
      log_("Text table: component \"" + name + "\" skipped, its name cannot be an element name");
      return;
    }
    bool created = false;
    QDomElement element = table_.FindOrAddNode(parent_, name, created);
    for (const TextAttr& attr : attributes) {
      // `current` is the component's own text. The component shows the file's text, else
      // its own one: never what another language's file put there before.
      if (created) {
        table_.WriteAttr(element, attr.attribute, attr.current);
        if (!attr.current.isEmpty()) attr.apply(attr.current);
      } else if (QString text; table_.ReadAttr(element, attr.attribute, text)) {
        if (text != attr.current) table_.NoteTranslatedText();
        attr.apply(text);
      } else if (!attr.current.isEmpty()) {
        attr.apply(attr.current);
      }
    }
  }

 private:
  TPelPrgText& table_;
  QDomElement parent_;
  TextTableLog log_;
};

}  // namespace

bool IsSafeCultureCode(const QString& code) {
  return std::all_of(code.begin(), code.end(),
                     [](QChar c) { return IsAsciiLetterOrDigit(c) || c == u'-'; });
}

TPelPrgText::TPelPrgText(QString commonDataDir, QString languageCode, QString fileName,
                         TextTableLog log)
    : commonDataDir_(std::move(commonDataDir)), log_(std::move(log)) {
  if (!log_) log_ = [](const QString& line) { qWarning().noquote() << line; };
  if (!commonDataDir_.isEmpty() && !commonDataDir_.endsWith(u'/')) commonDataDir_ += u'/';
  SetLanguageCode(languageCode);
  // The program's own texts are German: their patterns load from the start on (another
  // language's once its texts show).
  if (languageCode_.startsWith(QStringLiteral("de"))) loadHyphenation();
  SetFileName(fileName);
  LoadTextFile();
}

void TPelPrgText::log(const QString& line) const { log_(line); }

void TPelPrgText::SetLanguageCode(const QString& languageCode) {
  if (IsSafeCultureCode(languageCode)) {
    languageCode_ = languageCode;
    return;
  }
  log("Text table: language \"" + languageCode + "\" is not a culture code; \"" +
      DefaultLanguageCode + "\" is used");
  languageCode_ = DefaultLanguageCode;
}

QString TPelPrgText::FilePath() const {
  // Without the shared data folder there is no file (never one in the current folder).
  if (commonDataDir_.isEmpty()) return {};
  return commonDataDir_ + fileName_;
}

void TPelPrgText::beginEmptyDocument() {
  doc_ = QDomDocument();
  doc_.appendChild(Declaration(doc_));
  root_ = doc_.createElement(TextRootName);
  doc_.appendChild(root_);
}

bool TPelPrgText::LoadTextFile() {
  doc_ = QDomDocument();
  root_ = QDomElement();
  saveFailureLogged_ = false;
  holdsTranslation_ = false;

  fileName_.replace(u'\\', u'/');
  if (!fileName_.isEmpty() && !IsSafeRelativeName(fileName_)) {
    log("Text table: file name \"" + fileName_ + "\" leaves the data folder; the default is used");
    fileName_.clear();
  }
  if (fileName_.isEmpty()) fileName_ = DefaultFileName(languageCode_);

  const QString path = FilePath();
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    beginEmptyDocument();
    return false;
  }

  // From here on the file exists: whatever is wrong with it, no root is set, so it
  // gives no texts and is never saved over.
  // Only a regular file of sane size is read, without ever waiting on it (a named pipe in
  // its place would hold the start for good).
  QString error;
  const std::optional<QByteArray> bytes = readRegularFile(path, kMaxTextFileBytes, &error);
  if (!bytes) {
    log("Text table: " + path + " cannot be read (" + error +
        "); the program's own texts are used and the file is left unchanged");
    return true;
  }
  if (!NestsAtMost(*bytes, MaxElementDepth)) {
    log(QString("Text table: %1 nests its elements deeper than %2 levels; the program's own "
                "texts are used and the file is left unchanged")
            .arg(path)
            .arg(MaxElementDepth));
    return true;
  }
  int line = 0;
  int column = 0;
  if (!doc_.setContent(*bytes, &error, &line, &column)) {
    doc_ = QDomDocument();
    log(QString("Text table: %1 cannot be parsed (line %2, column %3: %4); the program's own "
                "texts are used and the file is left unchanged")
            .arg(path)
            .arg(line)
            .arg(column)
            .arg(error));
    return true;
  }
  const QDomElement top = doc_.documentElement();
  if (top.tagName() != QLatin1String(TextRootName)) {
    log("Text table: " + path + " has the root element \"" + top.tagName() + "\", not \"" +
        TextRootName + "\"; the program's own texts are used and the file is left unchanged");
    return true;
  }
  root_ = top;
  // The file is saved as UTF-8 whatever it declared.
  const QDomNode first = doc_.firstChild();
  if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == "xml")
    doc_.replaceChild(Declaration(doc_), first);
  else
    doc_.insertBefore(Declaration(doc_), first);
  return true;
}

void TPelPrgText::logSaveFailure(const QString& why) {
  if (saveFailureLogged_) return;
  saveFailureLogged_ = true;
  log("Text table: " + FilePath() + " not saved (" + why +
      "); the texts are kept for the next save");
}

bool TPelPrgText::SaveIfModified() {
  if (!modified_) return false;
  // A file that could not be used is never replaced by what we hold.
  if (root_.isNull()) return false;
  const QString path = FilePath();
  if (path.isEmpty()) {
    logSaveFailure("no data folder");
    return false;
  }
  const QFileInfo info(path);
  if (info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))) {
    logSaveFailure("the file is read-only");
    return false;
  }
  // Written to a new file beside it that takes its place only when complete: the old file
  // stays whole on any failure. The folder "Language" is never created here.
  QString error;
  if (!replaceFile(path, doc_.toByteArray(2), &error)) {
    logSaveFailure(error);
    return false;
  }
  modified_ = false;
  saveFailureLogged_ = false;
  return true;
}

bool TPelPrgText::ChangeLanguage(const QString& languageCode) {
  SetLanguageCode(languageCode);
  SetFileName({});
  return LoadTextFile();
}

QDomElement TPelPrgText::GetSectionNode(const QString& section, const QString& sub, bool create) {
  if (root_.isNull()) return {};
  QDomElement sectionNode = root_.firstChildElement(section);
  if (sectionNode.isNull()) {
    if (!create) return {};
    sectionNode = doc_.createElement(section);
    root_.appendChild(sectionNode);
  }
  QDomElement subNode = sectionNode.firstChildElement(sub);
  if (subNode.isNull() && create) {
    subNode = doc_.createElement(sub);
    sectionNode.appendChild(subNode);
  }
  return subNode;
}

QDomElement TPelPrgText::FindOrAddNode(QDomElement& parent, const QString& name, bool& created) {
  QDomElement node = parent.firstChildElement(name);
  created = node.isNull();
  if (created) {
    node = doc_.createElement(name);
    parent.appendChild(node);
  }
  return node;
}

bool TPelPrgText::WriteAttr(QDomElement& element, const QString& attribute, const QString& text) {
  if (text.isEmpty()) return false;
  element.setAttribute(attribute, text);
  passWritten_ = true;
  modified_ = true;
  return true;
}

bool TPelPrgText::ReadAttr(const QDomElement& element, const QString& attribute,
                           QString& text) const {
  if (!element.hasAttribute(attribute)) return false;
  text = element.attribute(attribute);
  return text.size() >= 2;
}

bool TPelPrgText::TranslateForm(QWidget& window, bool withCaption, const QString& section) {
  ui::markForm(window);
  const QString name = section.isEmpty() ? window.objectName() : section;
  if (!IsXmlName(name)) {
    if (HasRoot()) log("Text table: window \"" + name + "\" has no usable section name");
    return true;
  }
  QDomElement main = GetSectionNode(name, MainElement, true);
  if (main.isNull()) return true;

  if (withCaption) {
    // The window's own caption, kept from the first pass, seeds the file and is shown
    // where the file has none.
    QVariant own = window.property(OwnCaptionProperty);
    if (!own.isValid()) {
      own = window.windowTitle();
      window.setProperty(OwnCaptionProperty, own);
    }
    if (main.hasAttribute(AttrCaption)) {
      window.setWindowTitle(main.attribute(AttrCaption));
    } else {
      main.setAttribute(AttrCaption, own.toString());
      window.setWindowTitle(own.toString());
    }
  }
  passWritten_ = false;
  ElementSeeder sink(*this, main, log_);
  TranslateOwnedComponents(window, sink);
  if (passWritten_) SaveIfModified();
  return true;
}

void TPelPrgText::TranslateGridView(QAbstractItemView& view, const QString& section) {
  const QString name = section.isEmpty() ? view.objectName() : section;
  if (name.isEmpty() || !IsXmlName("GRID." + name)) return;
  QDomElement columns = GetSectionNode("GRID." + name, ColumnElement, true);
  if (columns.isNull()) return;
  columns.setAttribute(AttrCaption, ColumnSectionMark);
  ElementSeeder sink(*this, columns, log_);
  TranslateGridColumns(view, sink);
}

bool TPelPrgText::GetText(const QString& section, const QString& key, QString& text) {
  if (!IsXmlName(section) || !IsXmlName(key)) return false;
  QDomElement element = GetSectionNode(AdditiveSection, section, true);
  if (element.isNull()) return false;
  if (element.hasAttribute(key)) {
    text = element.attribute(key);
    return true;
  }
  element.setAttribute(key, text);
  modified_ = true;
  return false;
}

QString TPelPrgText::Text(const QString& section, const QString& key, const QString& defaultText) {
  QString text = defaultText;
  GetText(section, key, text);
  return text;
}

void TPelPrgText::NoteTranslatedText() { holdsTranslation_ = true; }

QString TPelPrgText::CaptionLanguageCode() const {
  return holdsTranslation_ ? languageCode_ : QString::fromLatin1(DefaultLanguageCode);
}

void TPelPrgText::loadHyphenation() const {
  const QString code = CaptionLanguageCode();
  if (hyphenationBegun_ && hyphenationCode_ == code) return;
  hyphenationBegun_ = true;
  hyphenationCode_ = code;
  hyphenation_ = QtConcurrent::run([code]() -> std::shared_ptr<const Hyphenator> {
    try {
      return Hyphenator::forCulture(code);
    } catch (const std::exception& e) {
      qWarning("TarvikApp: the hyphenation patterns of %s: %s", qUtf8Printable(code), e.what());
      return nullptr;
    }
  });
}

std::shared_ptr<const Hyphenator> TPelPrgText::Hyphenation() const {
  loadHyphenation();
  return hyphenation_.result();
}

void TPelPrgText::WhenHyphenationLoaded(QObject* context,
                                        std::function<void(std::shared_ptr<const Hyphenator>)> apply) const {
  loadHyphenation();
  if (hyphenation_.isFinished()) {
    apply(hyphenation_.result());
    return;
  }
  auto* watcher = new QFutureWatcher<std::shared_ptr<const Hyphenator>>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [this, context, watcher, apply = std::move(apply), code = hyphenationCode_,
                    alive = std::weak_ptr<char>(alive_)] {
                     watcher->deleteLater();
                     if (alive.expired()) return;
                     // The captions' language changed meanwhile: its own patterns apply.
                     if (CaptionLanguageCode() != code) {
                       WhenHyphenationLoaded(context, std::move(apply));
                       return;
                     }
                     apply(watcher->result());
                   });
  watcher->setFuture(hyphenation_);
}

}  // namespace tarvik::app
