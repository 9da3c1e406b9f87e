#pragma once
// The main window's decisions and texts, apart from its widgets: the installation id, the
// texts of the application button and the logo's screen tip, the width of the material
// panel, the logo's address check and the language change.
#include <QString>
#include <array>

namespace tarvik::app {

struct AppGlobals;
class TMCDataModule;

// The installation id (local machine "Software\TarvikGroup\Orbendat", value InstanceID)
// in its braced upper-case text form; the all-zero id when the key or the value is
// missing or the text is no GUID.
QString ReadInstanceId();

// What the application button puts on the clipboard: the installation id, LF CR LF CR,
// the station name.
QString applicationButtonText(const QString& instanceId, const QString& stationName);

// The logo's screen tip description: the version, the station name and the installation
// id, one line each, red bold Segoe UI Semibold 12 pt (Qt rich text).
QString logoDescription(const QString& version, const QString& stationName, const QString& instanceId);

// The status bar's panel widths; FormResize gives the material panel (panel 3) the
// remaining width: its width + client width - the sum of all widths - 12, at least
// `materialMinWidth`.
inline constexpr int kStatusPanelCount = 5;
inline constexpr int kMaterialPanel = 3;
inline constexpr int kMaterialPanelMinWidth = 80;
int materialPanelWidth(const std::array<int, kStatusPanelCount>& widths, int clientWidth,
                       int materialMinWidth = kMaterialPanelMinWidth);

// Only http and https addresses with a host are opened by the logo.
bool isWebAddress(const QString& address);
// The dealer's home page the logo opens.
inline constexpr const char* kDealerHomePage = "https://www.tarvikgroup.com/";

// The language change after the dialog closed with OK: LanguageCode := code, then
// `Language` := code in the existing shared key (the key is not created), then the text
// table of that culture is loaded. The window retranslates itself when it succeeded.
struct LanguageChange {
  bool ok = false;
  QString error;  // why the value could not be written
};
LanguageChange ChangeLanguage(AppGlobals& globals, const QString& code);

}  // namespace tarvik::app
