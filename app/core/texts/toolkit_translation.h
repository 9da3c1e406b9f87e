#pragma once
// The toolkit's own texts (the file dialog's labels and columns, the standard buttons
// "Yes", "No", "Cancel" of message boxes) in the program's language: Qt's translation of
// its base library for the culture, from the translations that ship with Qt (Debian's
// qt6-translations-l10n). Without a translation for the culture they stay English.
#include <QString>
#include <memory>

class QTranslator;

namespace tarvik::app {

class ToolkitTranslation {
 public:
  ToolkitTranslation();
  ~ToolkitTranslation();
  ToolkitTranslation(const ToolkitTranslation&) = delete;
  ToolkitTranslation& operator=(const ToolkitTranslation&) = delete;

  // Replaces the translation in force by the one of `cultureCode` ("de-DE"); true when
  // one was found. The open windows are told (a language change event).
  bool load(const QString& cultureCode);
  // The file in force; empty while the toolkit speaks English.
  const QString& file() const { return file_; }

 private:
  std::unique_ptr<QTranslator> translator_;
  QString file_;
};

}  // namespace tarvik::app
