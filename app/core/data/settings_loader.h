#pragma once
// Reading the settings at start: the host's installation keys (install language, version,
// shared folder) and the user's interface language from the shared key.
#include <QString>
#include <cstdint>
#include <optional>

namespace tarvik::app {

struct AppGlobals;
class MessageBoxes;

// The local-machine key of the host's installation and its values.
inline const QString kHostInstallKey = QStringLiteral("SOFTWARE\\CNC Software, Inc.");
inline const QString kDefaultHostVersion = QStringLiteral("Mastercam 2018");
inline const QString kRegistryErrorText = QStringLiteral("Problem: MasterCam Registry not readable");
inline const QString kRegistryErrorCaption = QStringLiteral("No Rights ?");

// The culture code of a Windows language id; nullopt for an id outside the map.
std::optional<QString> cultureForInstallLanguage(std::uint32_t languageId);

// Appends "/" and returns true when the path has at least 3 characters and does not end
// in "/"; otherwise leaves it unchanged and returns false.
bool AddTrailingBackslash(QString& path);

// A language value may become part of a file path and a URL: only letters, digits and
// "-" are accepted; an empty value is accepted as it is.
bool isAcceptableLanguageCode(const QString& code);

// Sets UserDataDir, AppDir (= appDir with a trailing "/"), McSharedDir and LanguageCode.
// An error while reading the host's keys shows the registry error box and keeps what
// was set so far. Returns whether "Zor_Localization.ini" exists in AppDir.
bool LoadSettings(AppGlobals& globals, MessageBoxes& boxes, const QString& appDir);

}  // namespace tarvik::app
