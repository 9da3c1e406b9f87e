#pragma once
// The component localizer: replaces the grid and editor controls' own built-in texts by
// those of "Zor_Localization.ini" next to the executable, when that file exists. The file
// is an ini file with one section per locale, named by its number (e.g. [1031]) or by
// the language's English name ([German]); keys are the controls' text ids.
#include <QHash>
#include <QString>

namespace tarvik::app {

class ComponentLocalizer {
 public:
  // Reads the section of `locale` from the file and switches the localizer on. Any error
  // leaves it as it was and gives false (errors are ignored by the caller).
  bool load(const QString& path, int locale);
  bool active() const { return active_; }
  int locale() const { return locale_; }
  // The localized text of a control's text id, or fallback.
  QString text(const QString& id, const QString& fallback) const;

 private:
  bool active_ = false;
  int locale_ = 0;
  QHash<QString, QString> texts_;
};

}  // namespace tarvik::app
