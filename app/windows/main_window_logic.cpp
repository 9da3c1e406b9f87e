/*
 * Works out the main window's values that need no widgets. It reads the installation id, falling
 * back to a null id, and builds the application button and logo texts. It sizes the material panel
 * from the other panels' widths and checks the logo's address. It records a language change in
 * this order: first the globals, then the shared registry key, then the text table.
 */
#include "main_window_logic.h"

#include <QUrl>
#include <numeric>

#include "core/data/app_globals.h"
#include "core/texts/text_table.h"
#include "tarvik/protocol/host_id.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::app {

QString ReadInstanceId() {
  const std::optional<std::string> text = protocol::readInstanceId();
  // The null host id below is returned when nothing can be read or when normalizeHostId rejects
  // the text.
  if (text) {
    if (const std::optional<std::string> id = protocol::normalizeHostId(*text)) return QString::fromStdString(*id);
  }
  return QString::fromLatin1(protocol::kNullHostId.data(), static_cast<qsizetype>(protocol::kNullHostId.size()));
}

QString applicationButtonText(const QString& instanceId, const QString& stationName) {
  return instanceId + QStringLiteral("\n\r\n\r") + stationName;
}

QString logoDescription(const QString& version, const QString& stationName, const QString& instanceId) {
  return QStringLiteral("<div style=\"color:#FF0000;font-family:'Segoe UI Semibold';font-size:12pt;"
                        "font-weight:bold\">V%1<br>%2<br>%3</div>")
      .arg(version.toHtmlEscaped(), stationName.toHtmlEscaped(), instanceId.toHtmlEscaped());
}

int materialPanelWidth(const std::array<int, kStatusPanelCount>& widths, int clientWidth, int materialMinWidth) {
  const int sum = std::accumulate(widths.begin(), widths.end(), 0);
  // Panel 3 takes what the others leave, less 12. With widths {34, 520, 700, 400, 40} the sum is
  // 1694. A client width of 1900 gives 400 + 1900 − 1694 − 12 = 594. A client width of 1300 gives
  // −6, which is raised to the minimum of 80.
  const int width = widths[kMaterialPanel] + clientWidth - sum - 12;
  return width < materialMinWidth ? materialMinWidth : width;
}

bool isWebAddress(const QString& address) {
  // StrictMode refuses malformed text. The scheme is lowercased, so "HTTPS" also passes. An empty
  // host, as in "http:foo", is refused.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

LanguageChange ChangeLanguage(AppGlobals& globals, const QString& code) {
  LanguageChange result;
  // LanguageCode changes before the key is opened, so it keeps the new code even when a later step
  // fails and the result carries an error.
  globals.LanguageCode = code;
  platform::RegStatus status{};
  std::optional<platform::RegKey> key = protocol::openSharedKeyExisting(&status);
  if (!key) {
    result.error = QStringLiteral("Software\\TarvikGroup\\Orbendat: %1").arg(QString::fromUtf8(platform::toString(status)));
    return result;
  }
  status = protocol::writeText(*key, protocol::value::Language, code.toStdString(), protocol::Side::Application);
  if (status != platform::RegStatus::Ok) {
    result.error = QStringLiteral("Language: %1").arg(QString::fromUtf8(platform::toString(status)));
    return result;
  }
  // The text table switches culture only after the registry write succeeded; without a text table
  // this step is skipped.
  if (globals.PrgText) globals.PrgText->ChangeLanguage(code);
  result.ok = true;
  return result;
}

}  // namespace tarvik::app
