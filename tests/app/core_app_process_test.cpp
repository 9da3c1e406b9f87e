// The real TarvikApp: start modes, the access prompt, hide and close through tarvik-msg,
// and a second start handed over to the running application.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <thread>

#include "app_test_support.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::map<std::string, std::string> kPromptOnStdin{{"TARVIK_ACCESS_PROMPT", "stdin"}};

fs::path app() { return test::binDir() / "TarvikApp"; }

// Waits for a condition with a generous limit (the machine may be loaded).
template <class F>
bool waitFor(F done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

platform::Hwnd mainWindow() { return platform::findWindow("TZorMainForm"); }

test::RunResult msg(const std::vector<std::string>& args) {
  return test::run(test::binDir() / "tarvik-msg", args, 30s);
}

void setPassword(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  ASSERT_NE(crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt), nullptr);
  crypt_data data{};
  const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
  ASSERT_NE(hash, nullptr);
  auto key = platform::RegKey::open(platform::Hive::LocalMachine, "Software\\TarvikGroup\\Orbendat",
                                    platform::OpenMode::CreateOrOpen);
  ASSERT_TRUE(key);
  key->setText("StandAlonePassword", hash, true);
}

TEST(AppProcess, ShownStartHidesOn333AndEndsOn334) {
  test::TempRoot root;
  test::Child child(app(), {"StartApp"});
  ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
  ASSERT_TRUE(waitFor([] { return mainWindow() != 0 && platform::isWindowVisible(mainWindow()); }))
      << child.output();

  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "333"}).exitCode, 0);
  EXPECT_TRUE(waitFor([] { return !platform::isWindowVisible(mainWindow()); }));
  EXPECT_TRUE(child.running());

  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
  EXPECT_EQ(child.wait(30s), 0) << child.output();
  EXPECT_TRUE(waitFor([] { return mainWindow() == 0; }));
  // The own database was created in the public documents folder.
  EXPECT_TRUE(fs::exists(root.path() / "public/Documents/Tarvik Group Orbendat/TG_DataBase.Db"));
}

TEST(AppProcess, SilentStartStaysHiddenUntilAPartCode) {
  test::TempRoot root;
  test::Child child(app(), {"StartAppSilent"});
  ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
  ASSERT_TRUE(waitFor([] { return mainWindow() != 0; }));
  EXPECT_FALSE(platform::isWindowVisible(mainWindow()));
  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "1"}).exitCode, 0);
  EXPECT_TRUE(waitFor([] { return platform::isWindowVisible(mainWindow()); }));
  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
  EXPECT_EQ(child.wait(30s), 0) << child.output();
}

TEST(AppProcess, StartByHandNeedsTheRightEntryAndARefusalWritesNothing) {
  test::TempRoot root;
  struct Case {
    const char* name;
    bool password;            // an installation hash exists
    const char* entry;        // nullptr: cancelled (end of input)
    std::vector<std::string> args{"startapp"};
  } refused[] = {
      {"no password installed", false, "secret"},
      {"wrong entry", true, "Secret"},
      {"cancelled", true, nullptr},
      // Qt's own options come before the start word: the word is not the first argument.
      {"toolkit option first", true, nullptr, {"-style", "fusion", "StartApp"}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    if (c.password) setPassword("secret");
    const auto before = apptest::snapshotTree(root.path());
    const auto r = test::run(app(), c.args, 60s, kPromptOnStdin,
                             c.entry ? std::string(c.entry) + "\n" : std::string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("main window"), std::string::npos) << r.output;
    EXPECT_EQ(apptest::snapshotTree(root.path()), before);
    EXPECT_EQ(mainWindow(), 0u);
  }

  setPassword("secret");
  test::Child child(app(), {}, kPromptOnStdin);
  child.write("secret\n");
  ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
  EXPECT_NE(child.output().find("shown"), std::string::npos);
  ASSERT_TRUE(waitFor([] { return mainWindow() != 0 && platform::isWindowVisible(mainWindow()); }));
  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
  EXPECT_EQ(child.wait(30s), 0) << child.output();
}

// No file can be made in the temporary folder (a file stands where it should be): the
// start ends with the text table's words, not the system's English.
TEST(AppProcess, ATemporaryFolderWithoutRoomEndsTheStartInTheProgramsWords) {
  test::TempRoot root;
  { std::ofstream(root.path() / "tmp") << "not a folder"; }
  const auto r = test::run(app(), {"StartApp"}, 60s);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("TarvikApp kann nicht gestartet werden ! Im temporären Ordner kann keine Datei "
                          "angelegt werden:\n" + (root.path() / "tmp").string()),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("main window"), std::string::npos) << r.output;
  EXPECT_EQ(mainWindow(), 0u);
}

TEST(AppProcess, ASecondStartIsHandedToTheRunningApplication) {
  test::TempRoot root;
  test::Child first(app(), {"StartAppSilent"});
  ASSERT_TRUE(first.waitForOutput("main window", 60s)) << first.output();
  const platform::Hwnd h = mainWindow();
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(platform::isWindowVisible(h));

  // A silent second start changes nothing; a shown one brings the running window up.
  auto second = test::run(app(), {"StartAppSilent"}, 60s);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.output.find("main window"), std::string::npos);
  EXPECT_FALSE(platform::isWindowVisible(h));

  second = test::run(app(), {"StartApp"}, 60s);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.output.find("main window"), std::string::npos);
  EXPECT_TRUE(waitFor([&] { return platform::isWindowVisible(h); }));
  EXPECT_EQ(mainWindow(), h);  // still the first one's window

  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
  EXPECT_EQ(first.wait(30s), 0) << first.output();
}

// A language file that the text table cannot use, however hostile, neither stops nor
// holds the start: the main window comes as always, the program's own texts are used,
// one log line says why, and the file is never written (also not when the window
// closes).
TEST(AppProcess, HostileLanguageFilesNeitherStopNorHoldTheStart) {
  test::TempRoot root;
  const fs::path folder = root.path() / "public/Documents/Tarvik Group Orbendat/Language";
  const fs::path file = folder / "de-DE_TarvikAppText.xml";
  fs::create_directories(folder);
  const auto writeFile = [&](const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  const std::string open = "<?xml version=\"1.0\"?>\n<TARVIK_APP_TEXT>";
  const std::string close = "</TARVIK_APP_TEXT>\n";
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<Deep>";
  for (int i = 0; i < 5000; ++i) deep += "</Deep>";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* refusedAs;  // the reason the log gives: hostile files never reach the parser
  };
  const Case cases[] = {
      {"elements nested 5,000 deep", [&] { writeFile(open + deep + close); }, "nests its elements deeper than"},
      {"larger than 4 MiB", [&] { writeFile(open + close + std::string((4u << 20) + 1, ' ')); }, "(larger than"},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "(not a regular file)"},
      {"folder", [&] { fs::create_directory(file); }, "(not a regular file)"},
      {"another root element", [&] { writeFile("<OTHER><ADDITIVE/></OTHER>"); }, "has the root element \"OTHER\""},
      {"garbage", [&] { writeFile(std::string("\xff\xfe\x00<<TARVIK_APP_TEXT", 20)); }, "cannot be parsed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file);
    c.make();
    const auto type = fs::symlink_status(file).type();
    const auto before = apptest::snapshotTree(folder);

    test::Child child(app(), {"StartApp"});
    ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
    ASSERT_TRUE(waitFor([] { return mainWindow() != 0 && platform::isWindowVisible(mainWindow()); }));
    EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
    EXPECT_EQ(child.wait(30s), 0) << child.output();
    EXPECT_TRUE(waitFor([] { return mainWindow() == 0; }));

    EXPECT_NE(child.output().find("Text table: " + file.string() + " "), std::string::npos) << child.output();
    EXPECT_NE(child.output().find(c.refusedAs), std::string::npos) << child.output();
    EXPECT_EQ(fs::symlink_status(file).type(), type);
    EXPECT_EQ(apptest::snapshotTree(folder), before) << "the file was written";
  }
}

}  // namespace
}  // namespace tarvik::app

namespace tarvik::app {
namespace {

// The TarvikApp processes under the test's root.
std::vector<int> runningApps(const fs::path& root) {
  std::vector<int> apps;
  for (int pid : test::processesUnderRoot(root))
    if (test::executableOf(pid).filename() == "TarvikApp") apps.push_back(pid);
  return apps;
}

// A TarvikApp that the add-in started ends by itself once its host is gone, also when the
// host's close code never reached it (the host quit before the main window existed, or
// died); a TarvikApp started by hand stays.
TEST(AppProcess, AnApplicationTheAddInStartedEndsWithItsHost) {
  test::TempRoot root;
  {
    auto key = platform::RegKey::open(platform::Hive::LocalMachine, "Software\\TarvikGroup", platform::OpenMode::CreateOrOpen);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->setText("TarvikMcApp", app().string(), true), platform::RegStatus::Ok);
  }
  const std::map<std::string, std::string> offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
  const std::vector<std::string> addIn{(test::binDir() / "libZor_AddIn.so").string()};

  {
    SCOPED_TRACE("the host quits before the main window exists: its close code is lost");
    const auto host = test::run(test::binDir() / "mchost", addIn, 60s, offscreen, "quit\n");
    ASSERT_EQ(host.exitCode, 0) << host.output;
    ASSERT_NE(host.output.find("Zor_AddIn: started " + app().string() + " as A StartAppSilent"), std::string::npos)
        << host.output;
    EXPECT_TRUE(waitFor([&] { return runningApps(root.path()).empty(); }, 30s));
  }
  {
    SCOPED_TRACE("the host dies after the main window exists");
    test::Child host(test::binDir() / "mchost", addIn, offscreen);
    host.write("wait-window TZorMainForm 60000\necho up\n");
    ASSERT_TRUE(host.waitForOutput("echo: up", 60s)) << host.output();
    ASSERT_EQ(runningApps(root.path()).size(), 1u);
    host.kill();
    EXPECT_TRUE(waitFor([&] { return runningApps(root.path()).empty(); }, 30s));
    EXPECT_EQ(mainWindow(), 0u);
  }
  {
    SCOPED_TRACE("started by hand while the key still names the dead host");
    setPassword("secret");
    test::Child child(app(), {}, kPromptOnStdin);
    child.write("secret\n");
    ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
    // A watched application checks its host once before its loop runs and would end at
    // that check. Two requests that only a running loop carries out come after it: hidden
    // and shown again, the application still serves its window.
    const platform::Hwnd window = mainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(platform::postMessage(window, platform::kMsgShowWindow, 0, 0)) << platform::lastError();
    EXPECT_TRUE(waitFor([&] { return !platform::isWindowVisible(window); }));
    ASSERT_TRUE(platform::postMessage(window, platform::kMsgShowWindow, 1, 0)) << platform::lastError();
    EXPECT_TRUE(waitFor([&] { return platform::isWindowVisible(window); })) << child.output();
    EXPECT_TRUE(child.running());
    EXPECT_EQ(child.output().find("is gone: ending"), std::string::npos) << child.output();
    EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
    EXPECT_EQ(child.wait(30s), 0) << child.output();
  }
}

}  // namespace
}  // namespace tarvik::app
