#pragma once
// The host application's interface: folders of the installation.
#include <string>

class CMastercamInterface {
 public:
  // Folder kinds. 3: the shared data folder, from the host's installation keys
  // (HKEY_LOCAL_MACHINE "SOFTWARE\CNC Software, Inc.", LastInstalledVersion, then the
  // version's subkey's SharedDir). The folder ends with "/"; empty when unknown.
  static constexpr int kSharedDataFolder = 3;
  std::string GetFolder(int kind) const;
};

CMastercamInterface& GetApp();
