// The real add-in in the host program (mchost), with the TarvikApp stand-in as another
// process: starting the application, the session reaching it, the unload notice.
#include <gtest/gtest.h>

#include "fake_app_log.h"
#include "mcsdk/Samples.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
using tarvik::test::binDir;
using zor_test::FakeAppLog;
using zor_test::fakeAppProgram;

namespace {

// Runs mchost as a child process with the add-in's path as its argument and the script as input.
// The add-in starts the fake application as a separate process, and FakeAppLog collects its log
// lines.
class HostTest : public ::testing::Test {
 protected:
  // Closes every fake application still open, so none carries over into the next test.
  void TearDown() override { log_.closeAll(); }

  // Runs mchost with the add-in at `addin` and the script; its output.
  tarvik::test::RunResult runHost(const fs::path& addin, const std::string& script) {
    // Returns the child's exit code and captured output, waiting for it at most 60 seconds.
    return tarvik::test::run(binDir() / "mchost", {addin.string()}, std::chrono::seconds(60), {}, script);
  }
  static fs::path addin() { return binDir() / "libZor_AddIn.so"; }

  // Stores the application path as TarvikMcApp under LocalMachine in Software\TarvikGroup; the
  // start tests read their expected start path from this value.
  void setInstalledApp(const std::string& path) {
    auto key = pf::RegKey::open(pf::Hive::LocalMachine, "Software\\TarvikGroup", pf::OpenMode::CreateOrOpen);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->setText("TarvikMcApp", path, true), pf::RegStatus::Ok);
  }

  tarvik::test::TempRoot root_;
  FakeAppLog log_;
};

}  // namespace

TEST_F(HostTest, LoadingStartsTheApplicationSilentlyWhenNoneRuns) {
  setInstalledApp(fakeAppProgram().string());
  const auto host = runHost(addin(), "quit\n");
  EXPECT_EQ(host.exitCode, 0) << host.output;
  // "ready hwnd=" is logged once the fake application has its window. Exactly one start is logged,
  // and it is passed StartAppSilent.
  ASSERT_TRUE(log_.waitFor("ready hwnd=")) << host.output;
  const auto starts = log_.matching("start ");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find(" argv=A StartAppSilent"), std::string::npos) << starts[0];
}

// No path is stored in this test, so the start must use TarvikApp in the folder the add-in was
// loaded from, shown by the copy in a new folder.
TEST_F(HostTest, WithoutAnInstalledPathTheApplicationBesideTheAddInIsStarted) {
  const fs::path dir = root_.path() / "install";
  fs::create_directories(dir);
  fs::copy_file(addin(), dir / "libZor_AddIn.so");
  fs::copy_file(fakeAppProgram(), dir / "TarvikApp");

  const auto host = runHost(dir / "libZor_AddIn.so", "quit\n");
  EXPECT_EQ(host.exitCode, 0) << host.output;
  ASSERT_TRUE(log_.waitFor("ready hwnd=")) << host.output;
  const auto starts = log_.matching("start ");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find(" exe=" + (dir / "TarvikApp").string() + " argv=A StartAppSilent"), std::string::npos)
      << starts[0];
}

TEST_F(HostTest, ARunningApplicationIsNotStartedAgain) {
  // A start would fail on this path and be logged by the add-in while it loads.
  setInstalledApp((root_.path() / "missing" / "TarvikApp").string());
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "application running" : "no application");
    std::unique_ptr<tarvik::test::Child> app;
    if (running) {
      app = std::make_unique<tarvik::test::Child>(fakeAppProgram(), std::vector<std::string>{"manual"});
      ASSERT_TRUE(log_.waitFor("ready hwnd="));
    }
    const auto host = runHost(addin(), "quit\n");
    EXPECT_EQ(host.exitCode, 0) << host.output;
    EXPECT_EQ(host.output.find("cannot start") == std::string::npos, running) << host.output;
    // The cause must not repeat "cannot start" after the path.
    EXPECT_EQ(host.output.find("cannot start " + (root_.path() / "missing" / "TarvikApp").string() + ": cannot start"),
              std::string::npos)
        << "the cause is said once\n" << host.output;
  }
}

TEST_F(HostTest, ASessionReachesTheRunningApplicationAlsoWhileItHoldsTheFile) {
  const fs::path first = root_.path() / "first.mcam";
  const fs::path second = root_.path() / "second.mcam";
  ASSERT_TRUE(mcsdk::writeSamplePart(first.string(), 6, 1));
  ASSERT_TRUE(mcsdk::writeSamplePart(second.string(), 4, 2));
  // The application is started by the test, so the host's add-in must not start one; the final
  // check allows a single logged start.
  tarvik::test::Child app(fakeAppProgram(), {"manual", "--pdm", "--keep"});
  ASSERT_TRUE(log_.waitFor("ready hwnd="));

  // The second session rewrites "PartTools.ToolDb" while the application still holds the
  // first one open.
  const auto host = runHost(addin(),
                            "open " + first.string() + "\nsession\nwait-window ZorTestSessionRead1 30000\n"
                            "open " + second.string() + "\nsession\nwait-window ZorTestSessionRead2 30000\n"
                            "quit\n");
  EXPECT_EQ(host.exitCode, 0) << host.output;
  // Waits up to 30 seconds for the second "parttools" line, one per session; each session also
  // yields "result 1".
  ASSERT_TRUE(log_.waitFor("parttools ", std::chrono::seconds(30), 2)) << host.output;
  EXPECT_EQ(log_.matching("result 1").size(), 2u);

  const struct {
    fs::path part;
    std::size_t rows;
  } steps[] = {{first, 6}, {second, 4}};
  const auto sessions = log_.matching("session ");
  const auto partTools = log_.matching("parttools ");
  ASSERT_EQ(sessions.size(), 2u);
  ASSERT_EQ(partTools.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(steps[i].part.string());
    EXPECT_NE(sessions[i].find("CamFileName=" + steps[i].part.string() + " "), std::string::npos) << sessions[i];
    // Both sample parts are expected to expose groups 1 and 3 and to report GrpCount=2.
    EXPECT_NE(sessions[i].find(" GrpCount=2 groups=1:Machine Group-1,3:Machine Group-3, "), std::string::npos)
        << sessions[i];
    EXPECT_EQ(partTools[i], "parttools rows=" + std::to_string(steps[i].rows));
  }
  // Closing the host: the application is told to close, and unloading the add-in tells
  // the other program.
  EXPECT_TRUE(log_.waitFor("result 334"));
  EXPECT_TRUE(log_.waitFor("pdm message 1076 0"));
  EXPECT_EQ(log_.matching("start ").size(), 1u);  // only the one started here
}
