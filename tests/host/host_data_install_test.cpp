// The host installation: its keys, the shared folder's libraries, and GetApp's folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "mcsdk/mcsdk.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using tarvik::platform::Hive;
using tarvik::platform::OpenMode;
using tarvik::platform::RegKey;

TEST(host_data_Install, WritesKeysCatalogueAndDefaultLibrary) {
  tarvik::test::TempRoot root;
  // Run in a fresh temporary root, GetApp reports folder 3 as empty; after installation the same
  // query must equal the returned shared folder.
  EXPECT_EQ(GetApp().GetFolder(3), "") << "no installation yet";

  // installHost gives back ok, an error text and the shared folder; the paths below are built by
  // appending relative parts to that folder, so it must end with a slash.
  auto result = mcsdk::installHost();
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_FALSE(result.sharedDir.empty());
  EXPECT_EQ(result.sharedDir.back(), '/');
  // rfind starting at position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(result.sharedDir.rfind(root.path().string(), 0), 0u) << "under TARVIK_ROOT";
  EXPECT_EQ(GetApp().GetFolder(3), result.sharedDir);
  EXPECT_EQ(GetApp().GetFolder(1), "");

  auto key = RegKey::open(Hive::LocalMachine, "SOFTWARE\\CNC Software, Inc.", OpenMode::OpenReadOnly);
  ASSERT_TRUE(key);
  std::string version;
  ASSERT_EQ(key->readTextChecked("LastInstalledVersion", version), tarvik::platform::RegStatus::Ok);
  EXPECT_EQ(version, mcsdk::kHostVersionName);
  std::uint32_t language = 0;
  ASSERT_EQ(key->readDwordChecked("LicensingInstallLanguage", language), tarvik::platform::RegStatus::Ok);
  EXPECT_EQ(language, 1031u);

  // The catalogue that the manufacturer lookup opens: shared folder + relative path.
  ToolLibrarySystem catalogue;
  ASSERT_TRUE(catalogue.OpenLibrary(GetApp().GetFolder(3) + "common/ToolData/DatabaseCatalog.tooldb"));
  std::vector<std::shared_ptr<TlManufacturer>> makers;
  ASSERT_TRUE(catalogue.GetAllTlManufacturers(makers));
  int count = 0;
  const char* const* names = mcsdk::catalogManufacturerNames(&count);
  // The catalogue's manufacturers must match the fixed name list one to one and in the same order;
  // checking the size first keeps the loop from indexing past either list.
  ASSERT_EQ(makers.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(makers[static_cast<std::size_t>(i)]->GetName(), names[i]);

  ToolLibrarySystem library;
  ASSERT_TRUE(library.OpenLibrary(result.sharedDir + "mill/Tools/mill_mm.tooldb"));
  std::vector<std::shared_ptr<TlAssembly>> assemblies;
  ASSERT_TRUE(library.GetAllTlAssemblies(assemblies));
  EXPECT_FALSE(assemblies.empty());

  // A second installation keeps the libraries as the user left them.
  ASSERT_TRUE(library.Delete(assemblies[0]));
  // The library is closed before the second installation and reopened after it, so the count below
  // is read from the file as installHost left it.
  library.CloseLibrary();
  ASSERT_TRUE(mcsdk::installHost().ok);
  ASSERT_TRUE(library.OpenLibrary(result.sharedDir + "mill/Tools/mill_mm.tooldb"));
  std::vector<std::shared_ptr<TlAssembly>> after;
  ASSERT_TRUE(library.GetAllTlAssemblies(after));
  // One assembly fewer than before shows the second installation kept the edited library instead
  // of writing it anew.
  EXPECT_EQ(after.size(), assemblies.size() - 1);
}
