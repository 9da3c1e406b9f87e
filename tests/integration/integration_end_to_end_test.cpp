// End to end with the real processes: TarvikApp running silently, the host with the real
// add-in finds it, its sessions reach it and it loads the part's tools; the host's end
// closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host_script.h"
#include "tarvik/test/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvik::test::binDir;
using tarvik::test::Child;

// Generous: the machine may be loaded by other tests.
constexpr auto kWait = 60s;

TEST(EndToEnd, SessionsReachTheRunningApplicationAndTheHostsEndClosesIt) {
  tarvik::test::TempRoot root;
  const std::string shared = integration::installHost();
  ASSERT_FALSE(shared.empty());
  ASSERT_TRUE(integration::setInstalledApp((binDir() / "TarvikApp").string()));
  const fs::path first = root.path() / "first.mcam";
  const fs::path second = root.path() / "second.mcam";
  ASSERT_TRUE(integration::writeSamplePart(first, 6, 1));
  ASSERT_TRUE(integration::writeSamplePart(second, 4, 2));

  Child app(binDir() / "TarvikApp", {"StartAppSilent"}, {{"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_TRUE(app.waitForOutput("TarvikApp: main window", kWait)) << app.output();

  Child host(binDir() / "mchost", {(binDir() / "libZor_AddIn.so").string()});
  const std::string partTools = (root.path() / "home/Documents/Tarvik Group Orbendat/PartTools.ToolDb").string();
  const struct {
    const fs::path* part;
    int rows;
  } steps[] = {{&first, 6}, {&second, 4}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.part->string());
    host.write("open " + step.part->string() + "\nsession\n");
    const std::string loaded =
        "TarvikApp: part tools loaded: " + std::to_string(step.rows) + " rows from " + partTools;
    ASSERT_TRUE(app.waitForOutput(loaded, kWait)) << "application:\n" << app.output() << "\nhost:\n" << host.output();
  }
  // The library was opened once, at the first session; the second only reloaded the part.
  const std::string library = shared + "mill/Tools/mill_mm.tooldb";
  EXPECT_EQ(integration::countOf(app.output(), "TarvikApp: library loaded: "), 1) << app.output();
  EXPECT_EQ(integration::countOf(app.output(), " rows from " + library), 1) << app.output();
  EXPECT_EQ(integration::countOf(app.output(), "not loaded"), 0) << app.output();

  // The host's end: the add-in posts 334 and the application ends by itself.
  host.write("quit\n");
  host.closeInput();
  EXPECT_EQ(host.wait(kWait), 0) << host.output();
  EXPECT_EQ(app.wait(kWait), 0) << app.output();
  // The installation's language folder took the texts the application seeded at its close.
  const fs::path texts = root.path() / "public/Documents/Tarvik Group Orbendat/Language/de-DE_TarvikAppText.xml";
  EXPECT_TRUE(fs::is_regular_file(texts)) << app.output();
  EXPECT_EQ(integration::countOf(app.output(), " not saved ("), 0) << app.output();
  // The running application was found: the add-in started none.
  EXPECT_EQ(integration::countOf(host.output(), "Zor_AddIn: start"), 0) << host.output();
  EXPECT_EQ(integration::countOf(host.output(), "Zor_AddIn: cannot start"), 0) << host.output();
}

}  // namespace
