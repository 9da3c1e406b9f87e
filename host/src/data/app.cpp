/*
 * Finds the shared data folder from the local-machine registry. LastInstalledVersion under the
 * host key (or kHostVersionName when absent) names a subkey whose SharedDir holds the path. GetApp
 * hands out one lazily created instance.
 */
#include "mcsdk/App.h"

#include "host_keys.h"
#include "mcsdk/Install.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/registry.h"

// Any other kind, a missing key or an empty SharedDir yields an empty string. A found folder
// always ends in a slash.
std::string CMastercamInterface::GetFolder(int kind) const {
  using tarvik::platform::Hive;
  using tarvik::platform::OpenMode;
  using tarvik::platform::RegKey;
  if (kind != kSharedDataFolder) return {};
  auto key = RegKey::open(Hive::LocalMachine, mcsdk::detail::kHostKeyPath, OpenMode::OpenReadOnly);
  if (!key) return {};
  std::string version = key->readText("LastInstalledVersion").value_or(mcsdk::kHostVersionName);
  auto sub = RegKey::open(Hive::LocalMachine,
                          std::string(mcsdk::detail::kHostKeyPath) + "\\" + version,
                          OpenMode::OpenReadOnly);
  if (!sub) return {};
  std::string dir = sub->readText("SharedDir").value_or("");
  return dir.empty() ? dir : tarvik::platform::withTrailingSlash(dir);
}

CMastercamInterface& GetApp() {
  static CMastercamInterface app;
  return app;
}
