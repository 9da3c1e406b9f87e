/*
 * Loads, checks and saves the client's settings, all kept in one INI section. loadOnlineSettings
 * first uses stat to require that the file exists, belongs to the effective user and grants no
 * group or other permission. It then reads the text settings, parses the three numeric ones with
 * defaults and ranges, and calls validate. saveOnlineSettings writes all nine keys and creates a
 * missing folder for its owner only. Every failure throws OnlineError of kind Settings.
 */
#include "online/online_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

#include "online/http_transport.h"
#include "online/ini_file.h"
#include "online/online_error.h"
#include "tarvik/platform/locations.h"

namespace tarvik::online {
namespace {

// Every key read and written lives in this one section.
const QString kSection = QStringLiteral("Service");

[[noreturn]] void settingsError(const QString& message) {
  throw OnlineError(OnlineError::Kind::Settings, message.toStdString());
}

void checkAddress(const char* name, const QString& address) {
  const QString text = OnlineSettings::withoutTrailingSlash(address);
  const auto origin = originOf(text.toStdString());
  const bool plain = origin && origin->scheme == "https" &&
                     !text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char('?')) &&
                     !text.contains(QLatin1Char('#')) &&
                     text.indexOf(QLatin1Char('/'), QStringLiteral("https://").size()) < 0;
  if (!plain) {
    settingsError(QStringLiteral("setting %1 must be \"https://\" and a host with an optional port, not \"%2\"")
                      .arg(QLatin1String(name), address));
  }
}

// A missing or empty key keeps the fallback; any other text must be a whole number within
// low..high, so "BrokerPort=0" throws.
int intSetting(const IniDocument& doc, const char* key, int fallback, int low, int high) {
  const auto text = doc.value(kSection, QLatin1String(key));
  if (!text || text->isEmpty()) return fallback;
  bool ok = false;
  const int value = text->toInt(&ok);
  if (!ok || value < low || value > high) {
    settingsError(QStringLiteral("setting %1 must be a whole number from %2 to %3")
                      .arg(QLatin1String(key)).arg(low).arg(high));
  }
  return value;
}

}  // namespace

QString OnlineSettings::withoutTrailingSlash(const QString& address) {
  QString text = address.trimmed();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

void OnlineSettings::validate() const {
  checkAddress("IdentityAddress", identityAddress);
  checkAddress("ServiceAddress", serviceAddress);
  // The front-end address is optional; an empty one is not checked.
  if (!frontEndAddress.isEmpty()) checkAddress("FrontEndAddress", frontEndAddress);
  // The numeric limits are checked for any OnlineSettings, not only loaded ones: a time limit of 0
  // or a port of 70000 throws.
  if (connectTimeoutMs <= 0 || timeoutMs <= 0) settingsError(QStringLiteral("time limits must be above 0"));
  if (brokerPort < 1 || brokerPort > 65535) settingsError(QStringLiteral("BrokerPort must be 1 to 65535"));
}

QString defaultSettingsPath() {
  const std::filesystem::path root = platform::overrideRoot();
  std::filesystem::path folder;
  if (!root.empty()) {
    folder = root / "config";
  } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    folder = std::filesystem::path(xdg) / "tarvik";
  } else {
    const char* home = std::getenv("HOME");
    // With HOME unset, the folder becomes the relative path ".config/tarvik".
    folder = std::filesystem::path(home ? home : "") / ".config" / "tarvik";
  }
  return QString::fromStdString((folder / "TarvikOnline.ini").string());
}

OnlineSettings loadOnlineSettings(const QString& path) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  // A file that stat cannot reach is reported as an unconfigured service before any reading is
  // tried.
  if (::stat(native.constData(), &info) != 0) {
    settingsError(QStringLiteral("the online service is not configured: %1 is missing").arg(path));
  }
  // Compared with the effective user id, so a file owned by another account is refused even if it
  // is readable.
  if (info.st_uid != ::geteuid()) {
    settingsError(QStringLiteral("%1 belongs to another user; it holds the client secret").arg(path));
  }
  // Any group or other bit fails: mode 0640 throws, 0600 passes.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    settingsError(QStringLiteral("%1 can be read or changed by other users; it holds the client "
                                 "secret (chmod 600)").arg(path));
  }
  QString error;
  const auto doc = IniDocument::load(path, &error);
  if (!doc) settingsError(QStringLiteral("%1 cannot be read: %2").arg(path, error));

  OnlineSettings s;
  // A missing key reads as an empty string; an empty required address then fails in validate.
  auto text = [&doc](const char* key) { return doc->value(kSection, QLatin1String(key)).value_or(QString()); };
  s.identityAddress = text("IdentityAddress");
  s.serviceAddress = text("ServiceAddress");
  s.frontEndAddress = text("FrontEndAddress");
  s.clientId = text("ClientId");
  s.clientSecret = text("ClientSecret");
  s.caFile = text("CaFile");
  // The fallbacks are the struct's initial values: 10000, 60000 and 443.
  s.connectTimeoutMs = intSetting(*doc, "ConnectTimeoutMs", s.connectTimeoutMs, 1, 3'600'000);
  s.timeoutMs = intSetting(*doc, "TimeoutMs", s.timeoutMs, 1, 3'600'000);
  s.brokerPort = intSetting(*doc, "BrokerPort", s.brokerPort, 1, 65535);
  // Runs after every field is filled, so the first setting that is wrong is the one named in the
  // error.
  s.validate();
  return s;
}

void saveOnlineSettings(const OnlineSettings& settings, const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  // Only a folder this call creates is set to 0700; an existing folder keeps its permissions.
  if (!QDir(folder).exists()) {
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner)) {
      settingsError(QStringLiteral("cannot create the folder %1").arg(folder));
    }
  }
  IniDocument doc;
  doc.setValue(kSection, QStringLiteral("IdentityAddress"), settings.identityAddress);
  doc.setValue(kSection, QStringLiteral("ServiceAddress"), settings.serviceAddress);
  doc.setValue(kSection, QStringLiteral("FrontEndAddress"), settings.frontEndAddress);
  doc.setValue(kSection, QStringLiteral("ClientId"), settings.clientId);
  doc.setValue(kSection, QStringLiteral("ClientSecret"), settings.clientSecret);
  doc.setValue(kSection, QStringLiteral("CaFile"), settings.caFile);
  doc.setValue(kSection, QStringLiteral("ConnectTimeoutMs"), QString::number(settings.connectTimeoutMs));
  doc.setValue(kSection, QStringLiteral("TimeoutMs"), QString::number(settings.timeoutMs));
  doc.setValue(kSection, QStringLiteral("BrokerPort"), QString::number(settings.brokerPort));
  QString error;
  // IniDocument writes the file for its owner only; its error text is passed into the exception.
  if (!doc.save(path, /*ownerOnly=*/true, &error)) {
    settingsError(QStringLiteral("cannot write %1: %2").arg(path, error));
  }
}

}  // namespace tarvik::online
