/*
 * Installs the host: it makes the shared directory, writes two sample tool libraries into it
 * unless files are already there, then records the version, the language and the shared directory
 * under the host's registry key. Each step ends the install at its first failure, with
 * result.error set and ok false, and the later steps do not run. Libraries written before a
 * failure stay on disk. One random generator with a constant seed is shared by both library fills,
 * so the mill tools draw after the catalog's manufacturers and take their makers from that same
 * list.
 */
#include "mcsdk/Install.h"

#include <filesystem>
#include <functional>
#include <random>
#include <system_error>

#include "host_keys.h"
#include "sample_data.h"
#include "sqlite_db.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/registry.h"
#include "tooldb_codec.h"

namespace mcsdk {

namespace {

const char* const kCatalogManufacturers[] = {
    "Abc Tools", "Krevant", "Norvik Cutting", "Holmgard", "Tessmer Werkzeuge",
    "Orvane Precision", "Blaukamm", "Sirelli Utensili",
};

namespace fs = std::filesystem;

// Writes a library file when none is there; an existing one is kept as the user left it.
bool writeLibraryIfMissing(const fs::path& path, const std::function<bool(detail::Database&)>& fill,
                           std::string& error) {
  std::error_code ec;
  // Anything at the path counts as present and is kept as it is; an error from exists reads as
  // absent.
  if (fs::exists(path, ec)) return true;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  detail::Database db;
  // A failed open and a fill that returns false both give the same message.
  if (!db.open(path.string(), detail::Database::Mode::Create) || !detail::replaceContent(db, fill)) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

const char* const* catalogManufacturerNames(int* count) {
  if (count) *count = static_cast<int>(std::size(kCatalogManufacturers));
  return kCatalogManufacturers;
}

InstallResult installHost(const std::string& sharedDirIn, unsigned languageId) {
  using tarvik::platform::Hive;
  using tarvik::platform::OpenMode;
  using tarvik::platform::RegKey;
  InstallResult result;
  // An empty argument selects mchost/shared under the platform's program data directory.
  fs::path shared = sharedDirIn.empty() ? tarvik::platform::programDataDir() / "mchost" / "shared"
                                        : fs::path(sharedDirIn);
  std::error_code ec;
  fs::create_directories(shared, ec);
  if (ec) {
    result.error = "cannot create " + shared.string() + ": " + ec.message();
    return result;
  }
  shared = fs::absolute(shared, ec);
  // The registry value written below is this absolute path with a trailing slash.
  result.sharedDir = tarvik::platform::withTrailingSlash(shared.string());

  // The seed is constant, so the sample data depends only on the order in which it is drawn.
  std::mt19937_64 rng(0x5eed);
  auto makers = detail::sampleManufacturers(rng);
  if (!writeLibraryIfMissing(shared / "common" / "ToolData" / "DatabaseCatalog.tooldb",
                             [&](detail::Database& db) {
                               detail::ToolDbWriter writer(db);
                               for (const auto& m : makers)
                                 if (!writer.writeManufacturer(*m)) return false;
                               return true;
                             },
                             result.error))
    return result;
  if (!writeLibraryIfMissing(shared / "mill" / "Tools" / "mill_mm.tooldb",
                             [&](detail::Database& db) {
                               detail::ToolDbWriter writer(db);
                               // Six tools, one for each group number in this order and numbered 1
                               // to 6; each becomes an assembly that gets its ids before it is
                               // written.
                               static const int kGroups[] = {3, 10, 11, 19, 4, 6};
                               int number = 1;
                               for (int group : kGroups) {
                                 auto tool = detail::sampleTool(group, number++, rng, makers);
                                 auto a = detail::sampleAssembly(tool, false);
                                 detail::giveIds(*a, rng);
                                 if (!writer.writeAssembly(*a)) return false;
                               }
                               return true;
                             },
                             result.error))
    return result;

  tarvik::platform::RegStatus status{};
  // The host key is created when it is missing; the version key below is its subkey named
  // kHostVersionName.
  auto key = RegKey::open(Hive::LocalMachine, detail::kHostKeyPath, OpenMode::CreateOrOpen, &status);
  if (!key) {
    result.error = std::string("cannot open the host key: ") + tarvik::platform::toString(status);
    return result;
  }
  auto version = RegKey::open(Hive::LocalMachine,
                              std::string(detail::kHostKeyPath) + "\\" + kHostVersionName,
                              OpenMode::CreateOrOpen, &status);
  if (!version) {
    result.error = std::string("cannot open the version key: ") + tarvik::platform::toString(status);
    return result;
  }
  using tarvik::platform::RegStatus;
  // The writes short-circuit: after the first one that fails, the later values are not written,
  // but earlier ones stay.
  if (key->setText("LastInstalledVersion", kHostVersionName, true) != RegStatus::Ok ||
      key->setDword("LicensingInstallLanguage", languageId) != RegStatus::Ok ||
      version->setText("SharedDir", result.sharedDir, true) != RegStatus::Ok) {
    result.error = "cannot write the host's installation keys";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace mcsdk
