// mchost as a program: the test add-in driven by scripts and by another process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvik::test::run;
using tarvik::test::RunResult;

namespace {

fs::path mchost() { return tarvik::test::binDir() / "mchost"; }
// The fixture add-in is built into the test binary folder, not beside mchost.
fs::path fixtureAddIn() { return tarvik::test::testBinDir() / "libhost_ui_fixture_addin.so"; }

// Position of the first line (from `from` on) that starts with `prefix`, or npos.
std::size_t findLine(const std::string& output, const std::string& prefix, std::size_t from = 0) {
  // The first comparison is made at `from` itself, even in mid-line; after that only line starts
  // are checked.
  std::size_t at = from;
  while (at < output.size()) {
    if (output.compare(at, prefix.size(), prefix) == 0) return at;
    at = output.find('\n', at);
    // The last line has no newline, but it was already compared at its start.
    if (at == std::string::npos) break;
    ++at;
  }
  return std::string::npos;
}

// True when lines starting with each of `prefixes` appear in this order.
::testing::AssertionResult linesInOrder(const std::string& output, const std::vector<std::string>& prefixes) {
  std::size_t at = 0;
  for (const auto& p : prefixes) {
    std::size_t found = findLine(output, p, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "no line \"" << p << "\" (in order) in:\n" << output;
    }
    // The next prefix is searched only after the text just matched, so two equal prefixes need two
    // separate lines.
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

class host_ui_Mchost : public ::testing::Test {
 protected:
  fs::path writeScript(const std::string& text) {
    // The counter gives each script in a test its own file in the temporary root.
    fs::path path = root.path() / ("script" + std::to_string(++scripts) + ".txt");
    std::ofstream(path) << text;
    return path;
  }
  // Passing options replaces the default "--virtual-clock". The script and the add-in path are
  // appended, so the add-in is always the last argument.
  RunResult runScript(const std::string& text, std::vector<std::string> options = {"--virtual-clock"}) {
    options.push_back("--script");
    options.push_back(writeScript(text).string());
    options.push_back(fixtureAddIn().string());
    return run(mchost(), options, 60s);
  }

  tarvik::test::TempRoot root;
  int scripts = 0;
};

TEST_F(host_ui_Mchost, ScriptDrivesTheAddInsWindowOnTheVirtualClock) {
  // The timer interval is 100 ms, so "advance 99" leaves the window hidden and "advance 1" reaches
  // the first tick. Each tick lowers alpha by 50, from 255 through 205, 155, 105 and 55, and the
  // timer is killed after 55. Enter on OK posts wParam 1, tab moves focus from 2 to 1, and Escape
  // posts wParam 2. "send 0x402 5 6" answers 105 here, just as 7 8 answers 107 in the next test.
  RunResult r = runScript(R"(# the window is created hidden and shows at its first tick
advance 99
echo before the first tick
advance 1
key enter        # focus on OK: thread message 1
key tab
key enter        # focus on Cancel: the focus moves on instead
key escape
advance 300
call FixtureAdd 41
answer no
call FixtureAsk
send 0x402 5 6
new
close
)");
  // The script ends by itself, so the exit code is 0.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(linesInOrder(r.output, {
                  "window: created main hwnd=",
                  "addin: loaded ",
                  "window: created dialog-4100 hwnd=",
                  "window: alpha dialog-4100 255",
                  "window: text dialog-4100 18018 \"Fixture ready\"",
                  "window: moved dialog-4100 1600,80 129x52",
                  "window: timer dialog-4100 1 100",
                  "addin: m_open(0) -> 0",
                  "echo: before the first tick",
                  "window: shown dialog-4100",
                  "window: alpha dialog-4100 205",
                  "thread-msg: 0x8028 wParam=1 lParam=0",
                  "window: focus dialog-4100 2",
                  "window: focus dialog-4100 1",
                  "thread-msg: 0x8028 wParam=2 lParam=0",
                  "window: alpha dialog-4100 155",
                  "window: alpha dialog-4100 105",
                  "window: alpha dialog-4100 55",
                  "window: timer-killed dialog-4100 1",
                  "call: FixtureAdd(41) -> 42",
                  "msgbox: Keep the fixture? [yes/no -> no]",
                  "call: FixtureAsk(0) -> 7",
                  "fixture: message 5 6",
                  "send: 0x402 5 6 -> 105",
                  "part: new",
                  "notify: 6 -> 0",
                  "part: closed",
                  "notify: 3 -> 0",
                  "fixture: notify 38",
                  "window: destroyed dialog-4100",
                  "notify: 38 -> 0",
                  "addin: m_close(0) -> 0",
                  "addin: unloaded ",
              }));
  // Held back until the first tick; exactly one thread message per key.
  EXPECT_EQ(findLine(r.output, "window: shown"), findLine(r.output, "window: shown dialog-4100",
                                                          findLine(r.output, "echo: before")));
  // The search starts one character past the wParam=2 line so that line is not found again; any
  // later thread message would be an extra one.
  EXPECT_EQ(findLine(r.output, "thread-msg:", findLine(r.output, "thread-msg: 0x8028 wParam=2")+1),
            std::string::npos);
}

TEST_F(host_ui_Mchost, AnotherProcessPostsAndSendsWhileTheHostWaitsForInput) {
  // The main window's rectangle is given on the command line; it shows up in the log as
  // "rect=100,50 1280x720" and moves the dialog to 1060,80 instead of the script run's 1600,80.
  tarvik::test::Child host(mchost(), {"--main-window", "100,50,1280,720", fixtureAddIn().string()});
  ASSERT_TRUE(host.waitForOutput("addin: m_open(0) -> 0", 30s)) << host.output();
  // The add-in places its window by the owner's rectangle.
  EXPECT_TRUE(linesInOrder(host.output(), {"window: created main hwnd=", "window: moved dialog-4100 1060,80 129x52"}));
  EXPECT_NE(host.output().find(" rect=100,50 1280x720\n"), std::string::npos) << host.output();
  // Real-clock timers run while the host waits for its next command.
  ASSERT_TRUE(host.waitForOutput("window: shown dialog-4100", 30s)) << host.output();

  fs::path msg = tarvik::test::binDir() / "tarvik-msg";
  // A send prints the fixture's reply on stdout; a post prints nothing, so delivery is shown by
  // the fixture's log line.
  RunResult sent = run(msg, {"send", "HostUiFixtureDlg", "0x402", "7", "8"});
  EXPECT_EQ(sent.exitCode, 0) << sent.output;
  EXPECT_EQ(sent.output, "107\n");
  RunResult posted = run(msg, {"post", "HostUiFixtureDlg", "0x402", "9"});
  EXPECT_EQ(posted.exitCode, 0) << posted.output;
  // Posted with one number only, the message arrives with 0 as its second value.
  EXPECT_TRUE(host.waitForOutput("fixture: message 9 0", 30s)) << host.output();

  // The tool manager closes on WM_CLOSE from another process.
  host.write("tool-manager open\n");
  ASSERT_TRUE(host.waitForOutput("window: created tool-manager", 30s)) << host.output();
  // The window is found by the standard dialog class "#32770", narrowed by its title; 0x10 is
  // WM_CLOSE.
  RunResult closed = run(msg, {"post", "#32770", "--title", "Tool Manager", "0x10", "0"});
  EXPECT_EQ(closed.exitCode, 0) << closed.output;
  EXPECT_TRUE(host.waitForOutput("window: destroyed tool-manager", 30s)) << host.output();

  // The application brings the host's main window to the front.
  tarvik::platform::Hwnd mainWindow = tarvik::platform::findWindow("McHostMainWindow");
  // An answer of 0 means no window was found; the test stops there, since nothing could be brought
  // to the front.
  ASSERT_NE(mainWindow, 0u);
  ASSERT_TRUE(tarvik::platform::bringWindowToFront(mainWindow));
  EXPECT_TRUE(host.waitForOutput("window: front main", 30s)) << host.output();

  // Closing stdin ends the host normally, which unloads the add-in after it destroys its dialog.
  host.closeInput();
  EXPECT_EQ(host.wait(30s), 0) << host.output();
  EXPECT_TRUE(linesInOrder(host.output(), {"fixture: message 7 8", "fixture: message 9 0",
                                           "window: destroyed dialog-4100", "addin: unloaded "}));
}

TEST_F(host_ui_Mchost, FailuresGiveAClearErrorAndANonZeroExit) {
  fs::path notALibrary = root.path() / "notes.so";
  // A text file with a library suffix fails in the loader; only the message's fixed prefix is
  // checked.
  std::ofstream(notALibrary) << "plain text\n";
  // A real shared library that exports neither m_version nor m_open.
  fs::path platformLibrary = tarvik::test::binDir().parent_path() / "lib" / "libtarvik_platform.so";
  std::string addIn = fixtureAddIn().string();
  fs::path script = writeScript("echo first\nfrobnicate\necho never\n");

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string error;
  };
  // Exit code 2 marks a bad command line, and 1 any other failure. Only the FixtureLeak case runs
  // with --virtual-clock, which is why "advance" fails in the others. The version case expects the
  // add-in to answer 2200 when the host claims 2300.
  const Case cases[] = {
      {{(root.path() / "missing.so").string()}, "", 1, "error: cannot load add-in " + (root.path() / "missing.so").string() + ": no such file"},
      {{notALibrary.string()}, "", 1, "error: cannot load add-in " + notALibrary.string() + ": "},
      {{platformLibrary.string()}, "", 1, "is not an add-in: it has no m_version or m_open export"},
      {{"--host-version", "2300", addIn}, "", 1, "error: the add-in does not support host version 2300 (m_version answered 2200)"},
      {{"--script", script.string(), addIn}, "", 1, "error: line 2: unknown command \"frobnicate\""},
      {{addIn}, "call NoSuchExport\necho never\n", 1, "error: line 1: call: the add-in has no export NoSuchExport"},
      {{addIn}, "advance 10\n", 1, "error: line 1: advance: advance needs the virtual clock"},
      {{addIn}, "wait-window NoSuchClass 50\n", 1, "error: line 1: wait-window: no window of class \"NoSuchClass\" after 50 ms"},
      {{addIn}, "wait-modified 50\n", 1, "error: line 1: wait-modified: the part did not change within 50 ms"},
      {{addIn}, "wait-modified 50 later\n", 1, "error: line 1: wait-modified: the second word can only be \"save\""},
      {{addIn}, "pump ten\n", 1, "error: line 1: pump: the time in ms must be a whole number"},
      {{addIn}, "key enter\n", 1, "error: line 1: key: no visible add-in window takes the key"},
      {{addIn}, "notify\n", 1, "error: line 1: usage: notify N"},
      {{addIn}, "refuse-adds yes\n", 1, "error: line 1: refuse-adds: on or off, not \"yes\""},
      {{addIn}, "layer-import fail\n", 1, "error: line 1: layer-import: usage: layer-import ok | layer-import fail TEXT"},
      {{addIn}, "echo \"open\n", 1, "error: line 1: unterminated text in double quotes"},
      {{"--virtual-clock", addIn}, "call FixtureLeak\n", 1, "error: the add-in left 1 window(s) alive when it was unloaded"},
      {{"--script", (root.path() / "none.txt").string(), addIn}, "", 1, "error: cannot read the script "},
      {{}, "", 2, "error: no add-in library given"},
      {{"--bogus", addIn}, "", 2, "error: unexpected argument \"--bogus\""},
  };
  for (const auto& c : cases) {
    RunResult r = run(mchost(), c.args, 60s, {}, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.error), std::string::npos) << "expected \"" << c.error << "\" in:\n" << r.output;
    // Nothing after the failing line may run: every "echo never" must stay silent.
    EXPECT_EQ(r.output.find("echo: never"), std::string::npos) << r.output;
  }
}

TEST_F(host_ui_Mchost, SubcommandsWriteFilesThatTheScriptOpens) {
  fs::path part = root.path() / "sample.mcpart";
  RunResult install = run(mchost(), {"install"});
  EXPECT_EQ(install.exitCode, 0) << install.output;
  EXPECT_NE(install.output.find("install: shared folder "), std::string::npos) << install.output;
  // The workbench's language folder, which its application never creates.
  EXPECT_TRUE(fs::is_directory(root.path() / "public/Documents/Tarvik Group Orbendat/Language")) << install.output;
  RunResult library = run(mchost(), {"sample-library", (root.path() / "lib.tooldb").string(), "--tools", "5"});
  EXPECT_EQ(library.exitCode, 0) << library.output;
  EXPECT_TRUE(fs::exists(root.path() / "lib.tooldb"));
  RunResult sample = run(mchost(), {"sample-part", part.string(), "--tools", "4"});
  ASSERT_EQ(sample.exitCode, 0) << sample.output;

  RunResult r = runScript("open \"" + part.string() + "\"\ngroups\nops\nadd-op 2 Drill 1\nwait-modified 0 save\nset-group 3\ngroups\ntools\nopen \"" +
                          part.string() + "\"\nopen " + (root.path() / "nope.mcpart").string() + "\n");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(linesInOrder(r.output, {
                  "part: opened " + part.string(),
                  "group: 1 \"Machine Group-1\" parent=0 active",
                  "group: 3 \"Machine Group-3\" parent=0",
                  "op: #0 id=",
                  "op: added ",
                  "part: saved " + part.string(),
                  "group: 1 \"Machine Group-1\" parent=0\n",
                  "group: 3 \"Machine Group-3\" parent=0 active",
                  "tool: assembly slot=",
                  "part: opened " + part.string(),
                  "notify: 3 -> 0",  // the part that was open is closed
              }));
  EXPECT_NE(r.output.find("error: line 10: open: cannot open the part file"), std::string::npos) << r.output;

  RunResult help = run(mchost(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"wait-window CLASS MS", "tool-manager open|close", "--virtual-clock", "sample-part PATH", "thread-msg:",
                           "refuse-adds on|off", "layer-import ok | fail TEXT"}) {
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  }
}

// Drawings go on levels of the open part's geometry; a new part starts without them.
TEST_F(host_ui_Mchost, DrawingsGoOnLevels) {
  const fs::path drawing = root.path() / "holder.dxf";
  // By DXF group codes, a LINE from (0,0) to (5,0) and an ARC of radius 10 from 0 to 90 degrees,
  // both on layer 0.
  std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n"
                            "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                            "0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n50\n0\n51\n90\n"
                            "0\nENDSEC\n0\nEOF\n";
  RunResult r = runScript("draw \"" + drawing.string() + "\" 100000\nlevel 100000 hide\nlevel 2\nnew\n"
                          "level 100000\ndraw " + (root.path() / "missing.dxf").string() + " 1\n");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(linesInOrder(r.output, {
                  "geometry: 2 entities on level 100000",
                  "level: 100000 entities=2 visible=0",
                  "level: 2 entities=0 visible=1",
                  "part: new",
                  "level: 100000 entities=0 visible=1",
                  "error: line 6: draw: cannot read the drawing ",
              }))
      << r.output;
}

}  // namespace
