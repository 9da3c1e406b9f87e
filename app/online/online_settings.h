#pragma once
// The client's settings: where the online service lives, the client credentials of its
// identity endpoint, an extra CA certificate file and the time limits. They live in a
// settings file that only its owner may read, because it holds the client secret.
#include <QString>
#include <optional>

namespace tarvik::online {

struct OnlineSettings {
  QString identityAddress;  // "https://host[:port]" of the identity endpoint
  QString serviceAddress;   // "https://host[:port]" of the programming interface
  QString frontEndAddress;  // "https://host[:port]" of the web front end
  QString clientId;
  QString clientSecret;     // never logged, shown or written anywhere else
  QString caFile;           // extra CA certificates (PEM) trusted besides the system's
  int connectTimeoutMs = 10'000;
  int timeoutMs = 60'000;   // whole request, redirects included
  int brokerPort = 443;     // port of the job's MQTT broker

  // Addresses: "https://" and a host with an optional port and nothing after it but an
  // optional "/". Throws OnlineError (Settings) naming the first setting that is wrong.
  void validate() const;
  // The address without its trailing "/".
  static QString withoutTrailingSlash(const QString& address);
};

// Where the settings file lives: "TarvikOnline.ini" in the user's configuration folder
// ($XDG_CONFIG_HOME/tarvik, else ~/.config/tarvik); below TARVIK_ROOT, R/config.
QString defaultSettingsPath();

// Reads and validates the settings file (section "Service"). Throws OnlineError
// (Settings) when it is missing, cannot be read, is not owned by the user, can be read or
// written by others, or holds a setting that is wrong.
OnlineSettings loadOnlineSettings(const QString& path = defaultSettingsPath());

// Writes the settings file for its owner only (mode 0600); the folder is created for the
// owner only when missing. Throws OnlineError (Settings) on failure.
void saveOnlineSettings(const OnlineSettings& settings, const QString& path = defaultSettingsPath());

}  // namespace tarvik::online
