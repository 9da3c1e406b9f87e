// The add-in in the host publishes a part session; TarvikApp's loader reads it from the
// shared key and "PartTools.ToolDb" into its part table. The expected rows come from the
// host's own listing of the part in the same run.
#include <gtest/gtest.h>

#include <QStringList>
#include <chrono>
#include <filesystem>
#include <map>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/data/session_loader.h"
#include "host_script.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/test/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tarvik::app;
using tarvik::test::binDir;

TEST(PublishedSession, TheLoaderReadsThePartTheHostPublished) {
  tarvik::test::TempRoot root;
  tarvik::apptest::ensureQtApp();
  const std::string shared = integration::installHost();
  ASSERT_FALSE(shared.empty());
  // No application to tell: the add-in's starts fail and are only logged.
  ASSERT_TRUE(integration::setInstalledApp((root.path() / "absent/TarvikApp").string()));

  AppGlobals globals;
  tarvik::apptest::RecordingMessageBoxes boxes;
  TMCDataModule dataModule(globals, boxes, DataModuleOptions{QString::fromStdString((root.path() / "app").string())});
  QStringList log;
  SessionLoader loader(globals, dataModule, [&](const QString& l) { log << l; });

  const struct {
    const char* name;
    int tools;
    int seed;
  } parts[] = {{"six tools", 6, 1}, {"four tools", 4, 2}, {"eleven tools", 11, 3}};
  for (const auto& c : parts) {
    SCOPED_TRACE(c.name);
    const fs::path part = root.path() / (std::string("part-") + std::to_string(c.seed) + ".mcam");
    ASSERT_TRUE(integration::writeSamplePart(part, c.tools, c.seed));
    const auto host = tarvik::test::run(binDir() / "mchost", {(binDir() / "libZor_AddIn.so").string()}, 120s, {},
                                        "open " + part.string() + "\ntools\ngroups\nops\nsession\nquit\n");
    ASSERT_EQ(host.exitCode, 0) << host.output;
    ASSERT_NE(host.output.find("call: ZorStartSession(0) -> 0"), std::string::npos) << host.output;
    const integration::PartListing listing = integration::parseListing(host.output);
    ASSERT_EQ(listing.assemblies.size(), static_cast<std::size_t>(c.tools)) << host.output;

    log.clear();
    const PartLoadResult r = loader.LoadPartTools(false);
    ASSERT_EQ(r.status, LoadResult::Status::Loaded) << r.error.toStdString();
    EXPECT_EQ(r.file, globals.UserDataDir + "PartTools.ToolDb");
    EXPECT_EQ(globals.CurrentCamFile, QString::fromStdString(part.string()).toLower());
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], QString("TarvikApp: part tools loaded: %1 rows from %2").arg(c.tools).arg(r.file));

    // The machine groups: the part's top-level groups in the host's order.
    std::vector<TGroupRecord> groups;
    for (const auto& g : listing.topLevelGroups()) groups.push_back({QString::fromStdString(g.name), g.number});
    EXPECT_EQ(loader.Groups(), groups);

    // One row per assembly, marked as the host's operations and groups say.
    const ToolTable& table = loader.PartTable();
    ASSERT_EQ(table.rowCount(), c.tools);
    std::map<std::string, const integration::HostAssembly*> byId;
    for (const auto& a : listing.assemblies) byId[a.id] = &a;
    for (int i = 0; i < table.rowCount(); ++i) {
      const ToolRow& row = table.row(i);
      const std::string asmId = row.text(ToolField::AsmID).toStdString();
      SCOPED_TRACE(asmId);
      const auto it = byId.find(asmId);
      ASSERT_NE(it, byId.end());
      const integration::HostAssembly& a = *it->second;
      EXPECT_EQ(row.toInt(ToolField::ToolNumber), a.number);
      EXPECT_EQ(row.toInt(ToolField::IsUsed), listing.used(a) ? 1 : 2);
      EXPECT_EQ(row.toInt(ToolField::MachineGroup), integration::PartListing::shownGroup(a));
      byId.erase(it);  // every assembly exactly once
    }
  }

  // The library the host installed is the one a part code opens.
  const SessionLoadResult opened = loader.OpenToolLibrary(false);
  ASSERT_TRUE(opened.library);
  EXPECT_EQ(opened.library->status, LoadResult::Status::Loaded) << opened.library->error.toStdString();
  EXPECT_EQ(opened.library->file, QString::fromStdString(shared) + "mill/Tools/mill_mm.tooldb");
  EXPECT_GT(opened.library->rows, 0);
}

// The host's part changes after its session was published; a TarvikApp started then
// (shown, as a second start after the first one ended) shows the host's part as it is: the
// part opened, or no tools after a close or a new part.
TEST(PublishedSession, AStartAfterTheHostChangedItsPartShowsTheHostsPart) {
  tarvik::test::TempRoot root;
  ASSERT_FALSE(integration::installHost().empty());
  ASSERT_TRUE(integration::setInstalledApp((root.path() / "absent/TarvikApp").string()));
  const fs::path first = root.path() / "first.mcam";
  const fs::path second = root.path() / "second.mcam";
  ASSERT_TRUE(integration::writeSamplePart(first, 6, 1));
  ASSERT_TRUE(integration::writeSamplePart(second, 3, 2));
  const std::string partTools = (root.path() / "home/Documents/Tarvik Group Orbendat/PartTools.ToolDb").string();

  const struct {
    const char* name;
    std::string change;
    int rows;
  } cases[] = {
      {"another part opened", "open " + second.string() + "\n", 3},
      {"the part closed", "close\n", 0},
      {"a new part started", "new\n", 0},
      {"the part closed, then another opened", "close\nopen " + second.string() + "\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto host = tarvik::test::run(binDir() / "mchost", {(binDir() / "libZor_AddIn.so").string()}, 120s, {},
                                        "open " + first.string() + "\nsession\n" + c.change + "quit\n");
    ASSERT_EQ(host.exitCode, 0) << host.output;

    tarvik::test::Child app(binDir() / "TarvikApp", {"StartApp"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    const std::string loaded = "TarvikApp: part tools loaded: " + std::to_string(c.rows) + " rows from " + partTools;
    EXPECT_TRUE(app.waitForOutput(loaded, 60s)) << app.output();
    ASSERT_TRUE(app.waitForOutput("TarvikApp: main window", 60s)) << app.output();
    const tarvik::platform::Hwnd window = tarvik::platform::findWindow(tarvik::protocol::kAppMainWindowClass);
    ASSERT_NE(window, 0u);
    tarvik::platform::postMessage(window, tarvik::protocol::MSG_ADDIN_RESULT,
                                  tarvik::protocol::toWParam(tarvik::protocol::RESULT_CLOSE_APPLICATION), 0);
    EXPECT_EQ(app.wait(60s), 0) << app.output();
  }
}

}  // namespace
