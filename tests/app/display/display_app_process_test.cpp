// The real TarvikApp on a real X display: a shown start maps its main window, a silent one
// maps nothing, both end on the close code with exit code 0; a start by hand shows the
// access dialog and nothing else, and only the right entry typed into it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "display_support.h"
#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"
#include "x_display.h"

namespace tarvik::app {
namespace {

using namespace std::chrono_literals;
using displaytest::waitFor;
using displaytest::XDisplay;
using displaytest::XTopLevel;
namespace fs = std::filesystem;

const std::string kMainTitle = "Tarvik Group Orbendat";
const std::string kPromptTitle = "StandAllone Orbendat";

fs::path app() { return test::binDir() / "TarvikApp"; }

platform::Hwnd mainWindow() { return platform::findWindow("TZorMainForm"); }

test::RunResult msg(const std::vector<std::string>& args) {
  return test::run(test::binDir() / "tarvik-msg", args, 60s);
}

// The real dialog, not the scripted prompt: TARVIK_ACCESS_PROMPT must not come from
// the environment the tests run in.
class DisplayAppProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    TARVIK_SKIP_WITHOUT_XVFB();
    ::unsetenv("TARVIK_ACCESS_PROMPT");
    ASSERT_TRUE(x.ok());
  }
  // The one viewable top-level window of `pid` titled `title`; 0 when there is none or
  // other windows of it are viewable too.
  unsigned long onlyViewable(int pid, const std::string& title) {
    const auto shown = x.viewableWindowsOf(pid);
    return shown.size() == 1 && shown.front().title == title ? shown.front().id : 0;
  }
  XDisplay x;
};

// The README's way: the hash goes in with tarvik-reg.
void installStandAlonePassword(const std::string& password) {
  const std::string hash = displaytest::yescryptHash(password);
  ASSERT_FALSE(hash.empty());
  const auto r = test::run(test::binDir() / "tarvik-reg",
                           {"add", "HKLM\\Software\\TarvikGroup\\Orbendat", "StandAlonePassword",
                            "REG_SZ", hash},
                           60s);
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(DisplayAppProcess, StartWordsMapTheMainWindowOrNothingAndTheCloseCodeEndsBoth) {
  const struct {
    const char* word;
    bool shown;
  } cases[] = {{"StartApp", true}, {"StartAppSilent", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    test::TempRoot root;
    test::Child child(app(), {c.word});
    ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
    ASSERT_TRUE(waitFor([] { return mainWindow() != 0; }));
    if (c.shown) {
      EXPECT_TRUE(waitFor([&] { return onlyViewable(child.pid(), kMainTitle) != 0; }))
          << child.output();
      EXPECT_TRUE(waitFor([] { return platform::isWindowVisible(mainWindow()); }));
    } else {
      // A message sent (not posted) returns after the application's loop handled it, so
      // the start behind it is done; nothing of the process is on the display.
      EXPECT_EQ(msg({"send", "TZorMainForm", "0", "0"}).exitCode, 0);
      EXPECT_TRUE(x.viewableWindowsOf(child.pid()).empty());
      EXPECT_FALSE(platform::isWindowVisible(mainWindow()));
      // The same window comes up on the first part code: the display shows what it maps.
      EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "1"}).exitCode, 0);
      EXPECT_TRUE(waitFor([&] { return onlyViewable(child.pid(), kMainTitle) != 0; }))
          << child.output();
    }
    EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
    EXPECT_EQ(child.wait(60s), 0) << child.output();
    EXPECT_TRUE(waitFor([] { return mainWindow() == 0; }));
  }
}

// Started as the add-in starts it (a placeholder as the program's first word), the main
// window is known to the desktop by the program's name and shows the program's picture.
TEST_F(DisplayAppProcess, TheMainWindowHasTheProgramsClassAndIcon) {
  test::TempRoot root;
  // "exec -a" keeps the process (and its pid) and gives it the add-in's first word.
  test::Child child("/bin/bash", {"-c", "exec -a A \"$0\" StartApp", app().string()});
  ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
  ASSERT_TRUE(waitFor([&] { return onlyViewable(child.pid(), kMainTitle) != 0; })) << child.output();
  const std::vector<XTopLevel> shown = x.viewableWindowsOf(child.pid());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].wmClass, std::string("TarvikApp\0TarvikApp\0", 20));
  EXPECT_TRUE(shown[0].hasIcon);
  EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
  EXPECT_EQ(child.wait(60s), 0) << child.output();
  EXPECT_TRUE(waitFor([] { return mainWindow() == 0; }));
}

TEST_F(DisplayAppProcess, AStartByHandShowsOnlyTheDialogAndOnlyTheRightEntryStarts) {
  enum class Answer { TypeAndReturn, Escape, CloseRequest };
  const std::string password = "geheim7";
  const struct {
    const char* name;
    bool installed;  // a StandAlonePassword hash of `password` exists
    std::vector<std::string> args;
    std::string typed;
    Answer answer;
    bool starts;
  } cases[] = {
      {"no password installed, an entry", false, {}, "geheim7", Answer::TypeAndReturn, false},
      {"no password installed, empty entry", false, {}, "", Answer::TypeAndReturn, false},
      {"no password installed, Escape", false, {}, "", Answer::Escape, false},
      {"no password installed, closed", false, {}, "", Answer::CloseRequest, false},
      {"wrong entry", true, {"startapp"}, "geheim", Answer::TypeAndReturn, false},
      {"right entry, Escape", true, {}, "geheim7", Answer::Escape, false},
      {"right entry, closed", true, {}, "geheim7", Answer::CloseRequest, false},
      {"right entry", true, {}, "geheim7", Answer::TypeAndReturn, true},
      {"start word second, right entry", true, {"x", "StartApp"}, "geheim7", Answer::TypeAndReturn,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempRoot root;
    if (c.installed) installStandAlonePassword(password);
    const auto before = apptest::snapshotTree(root.path());

    test::Child child(app(), c.args);
    unsigned long dialog = 0;
    ASSERT_TRUE(waitFor([&] { return (dialog = onlyViewable(child.pid(), kPromptTitle)) != 0; }))
        << child.output();
    EXPECT_EQ(mainWindow(), 0u);

    x.focus(dialog);
    switch (c.answer) {
      case Answer::TypeAndReturn:
        x.typeText(dialog, c.typed);
        x.pressReturn(dialog);
        break;
      case Answer::Escape:
        x.typeText(dialog, c.typed);
        x.pressEscape(dialog);
        break;
      case Answer::CloseRequest:
        x.typeText(dialog, c.typed);
        x.requestClose(dialog);
        break;
    }

    if (!c.starts) {
      EXPECT_EQ(child.wait(60s), 0) << child.output();
      EXPECT_EQ(child.output().find("main window"), std::string::npos) << child.output();
      EXPECT_EQ(mainWindow(), 0u);
      EXPECT_EQ(apptest::snapshotTree(root.path()), before);
      continue;
    }
    ASSERT_TRUE(child.waitForOutput("main window", 60s)) << child.output();
    EXPECT_NE(child.output().find("shown"), std::string::npos) << child.output();
    EXPECT_TRUE(waitFor([&] { return onlyViewable(child.pid(), kMainTitle) != 0; }))
        << child.output();
    EXPECT_EQ(msg({"post", "TZorMainForm", "0x401", "334"}).exitCode, 0);
    EXPECT_EQ(child.wait(60s), 0) << child.output();
  }
}

}  // namespace
}  // namespace tarvik::app
