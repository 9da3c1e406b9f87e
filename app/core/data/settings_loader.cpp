/*
 * Fills the globals at start-up in a fixed order. UserDataDir and AppDir come first, from the
 * documents folder and the argument. Next come the host's installation values from the
 * local-machine hive: install language, installed version and that version's shared folder. Last
 * comes the user's own Language value, which overrides any culture taken from the install
 * language. Read errors other than "not found" are thrown as RegistryReadError while the host
 * values are read. LoadSettings catches them in one place and shows one error box, and the globals
 * set before the throw keep their values.
 */
#include "core/data/settings_loader.h"

#include <QDebug>
#include <QFileInfo>
#include <array>
#include <string>
#include <utility>

#include "core/data/app_constants.h"
#include "core/data/app_globals.h"
#include "core/base/message_boxes.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/registry.h"

namespace tarvik::app {
namespace {

using platform::Hive;
using platform::OpenMode;
using platform::RegKey;
using platform::RegStatus;

// cultureForInstallLanguage searches this table in order and returns the first match. Two ids map
// to the same code.
constexpr std::array<std::pair<std::uint32_t, const char*>, 17> kInstallLanguages{{
    {1029, "cs-CZ"}, {1030, "da-DK"}, {1031, "de-DE"}, {1033, "en-GB"}, {1034, "es-ES"},
    {1035, "fi-FI"}, {1036, "fr-FR"}, {1038, "hu-HU"}, {1040, "it-IT"}, {1043, "nl-NL"},
    {1045, "pl-PL"}, {1048, "ro-RO"}, {1049, "ru-RU"}, {1053, "sv-SE"}, {1060, "sl-SI"},
    {2052, "zh-CN"}, {2067, "nl-NL"},
}};

struct RegistryReadError {
  std::string what;
};

// Values of another type or a store that cannot be read stop the host's settings.
void check(RegStatus status, std::string_view what) {
  // NotFound is a missing value, not an error. Each caller still tests for Ok before using the
  // value, so a missing value keeps the previous global or falls back to a default.
  if (status != RegStatus::Ok && status != RegStatus::NotFound)
    throw RegistryReadError{std::string(what) + ": " + platform::toString(status)};
}

void readHostSettings(AppGlobals& g) {
  RegStatus status = RegStatus::Ok;
  auto install =
      RegKey::open(Hive::LocalMachine, kHostInstallKey.toStdString(), OpenMode::OpenReadOnly, &status);
  if (!install) {
    // Without the host's key, the shared folder is the app's own folder. This relies on
    // LoadSettings setting AppDir before it calls readHostSettings.
    if (status == RegStatus::NotFound) {
      g.McSharedDir = g.AppDir;  // no host installed
      return;
    }
    throw RegistryReadError{"host key: " + std::string(platform::toString(status))};
  }

  std::uint32_t languageId = 0;
  status = install->readDwordChecked("LicensingInstallLanguage", languageId);
  check(status, "LicensingInstallLanguage");
  // An id outside kInstallLanguages leaves LanguageCode unchanged.
  if (status == RegStatus::Ok)
    if (auto culture = cultureForInstallLanguage(languageId)) g.LanguageCode = *culture;

  std::string version;
  status = install->readTextChecked("LastInstalledVersion", version);
  check(status, "LastInstalledVersion");
  // Without a stored version, the subkey of kDefaultHostVersion is the one opened.
  const QString versionName =
      status == RegStatus::Ok ? QString::fromStdString(version) : kDefaultHostVersion;

  // Cleared first, so a missing version key or SharedDir value leaves it empty rather than holding
  // AppDir or an earlier value. The version key is opened without a status, so failing to open it
  // throws nothing.
  g.McSharedDir.clear();
  auto versionKey = RegKey::open(Hive::LocalMachine,
                                 (kHostInstallKey + QLatin1Char('\\') + versionName).toStdString(),
                                 OpenMode::OpenReadOnly);
  if (versionKey) {
    std::string shared;
    status = versionKey->readTextChecked("SharedDir", shared);
    check(status, "SharedDir");
    if (status == RegStatus::Ok) g.McSharedDir = QString::fromStdString(shared);
  }
  // An empty McSharedDir stays empty here, because AddTrailingBackslash skips paths shorter than 3
  // characters.
  AddTrailingBackslash(g.McSharedDir);
}

void readUserLanguage(AppGlobals& g) {
  auto key = RegKey::open(Hive::CurrentUser, AppRegKey.toStdString(), OpenMode::OpenReadOnly);
  if (!key) return;
  auto language = key->readText("Language");
  if (!language) return;
  const QString code = QString::fromStdString(*language);
  // A rejected value is only logged, and LanguageCode keeps whatever the host's install language
  // gave.
  if (!isAcceptableLanguageCode(code)) {
    qWarning() << "Language value ignored, it holds characters other than letters, digits "
                  "and '-':" << code;
    return;
  }
  g.LanguageCode = code;
}

}  // namespace

std::optional<QString> cultureForInstallLanguage(std::uint32_t languageId) {
  for (const auto& [id, culture] : kInstallLanguages)
    if (id == languageId) return QString::fromLatin1(culture);
  return std::nullopt;
}

bool AddTrailingBackslash(QString& path) {
  // Examples: "C:" is left unchanged and returns false, "C:/x" becomes "C:/x/" and returns true,
  // and "C:/x/" is left unchanged.
  if (path.size() < 3 || path.endsWith(QLatin1Char('/'))) return false;
  path += QLatin1Char('/');
  return true;
}

bool isAcceptableLanguageCode(const QString& code) {
  for (const QChar c : code) {
    // The check compares UTF-16 code units against ASCII ranges, so letters such as "ä" are
    // rejected.
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    u == '-';
    if (!ok) return false;
  }
  return true;
}

bool LoadSettings(AppGlobals& g, MessageBoxes& boxes, const QString& appDir) {
  g.UserDataDir = QString::fromStdString(platform::userDocumentsDir().string()) + AppFolderName;
  g.AppDir = appDir;
  if (!g.AppDir.endsWith(QLatin1Char('/'))) g.AppDir += QLatin1Char('/');

  try {
    // Runs before readUserLanguage, so a stored user language replaces the host's culture.
    readHostSettings(g);
  } catch (const RegistryReadError& e) {
    qWarning("host registry: %s", e.what.c_str());
    boxes.error(nullptr, kRegistryErrorCaption, kRegistryErrorText);
  }
  // Runs even after a failed host read, so the user's language still applies.
  readUserLanguage(g);
  return QFileInfo::exists(g.AppDir + QStringLiteral("Zor_Localization.ini"));
}

}  // namespace tarvik::app
