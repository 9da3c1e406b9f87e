#pragma once
// What an installation of the host leaves on the machine.
#include <string>

namespace mcsdk {

// The host's version name, the name of its version subkey.
inline constexpr const char* kHostVersionName = "Mastercam 2020";

struct InstallResult {
  bool ok = false;
  std::string sharedDir;  // the shared data folder, ending with "/"
  std::string error;      // why it failed
};

// Writes the host's installation keys under HKEY_LOCAL_MACHINE
// "SOFTWARE\CNC Software, Inc.": LastInstalledVersion (REG_SZ, kHostVersionName),
// LicensingInstallLanguage (REG_DWORD, `languageId`), and in the subkey named by the
// version SharedDir (REG_SZ). Creates the shared folder (default: programDataDir()/
// "mchost/shared") with the manufacturers' catalogue
// "common/ToolData/DatabaseCatalog.tooldb" and a default library
// "mill/Tools/mill_mm.tooldb"; existing library files there are kept.
InstallResult installHost(const std::string& sharedDir = {}, unsigned languageId = 1031);

// The manufacturer names that the catalogue holds, in its order.
const char* const* catalogManufacturerNames(int* count);

}  // namespace mcsdk
