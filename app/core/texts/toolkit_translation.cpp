/*
 * Swaps the Qt base-library translator that the application uses. load first removes and drops any
 * translator held and clears the file, then looks for a qtbase file for the culture in Qt's
 * translations folder. On success it installs that translator and keeps it.
 */
#include "core/texts/toolkit_translation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvik::app {

ToolkitTranslation::ToolkitTranslation() = default;

// The translator leaves the application as it is deleted.
ToolkitTranslation::~ToolkitTranslation() = default;

bool ToolkitTranslation::load(const QString& cultureCode) {
  // Removing first means a failed load leaves the toolkit in English, not in the previous
  // language.
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
  file_.clear();
  const QLocale culture(QString(cultureCode).replace(u'-', u'_'));
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // For "de_DE" this tries qtbase_de_DE.qm, then the more general qtbase_de.qm, with "_" joining
  // prefix and locale name.
  if (!translator->load(culture, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    qInfo().noquote() << "TarvikApp: no toolkit translation for" << cultureCode << "in" << folder
                      << "; the toolkit's dialogs and buttons stay English";
    return false;
  }
  file_ = translator->filePath();
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  translator_ = std::move(translator);
  return true;
}

}  // namespace tarvik::app
