// The host's dialogs, message boxes, resources and loop, in one process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcsdk/ui/host_loop.h"
#include "mcsdk/ui/host_ui.h"
#include "mcsdk/ui/mc_dialog.h"
#include "mcsdk/ui/message_box.h"
#include "mcsdk/ui/resources.h"
#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"

namespace platform = tarvik::platform;

namespace {

// Registered in SetUp and passed to ProbeDialog's constructor; the host's log lines name the
// window after it, as "dialog-500".
constexpr int kTemplate = 500;
// The control that DoDataExchange binds; it appears as 30 in the host's "text" log line.
constexpr int kStatus = 30;

// OK (tab stop, hidden), a text without tab stop, Cancel (tab stop), a status text.
DialogTemplate testTemplate(std::uint32_t style = WS_POPUP | WS_VISIBLE) {
  DialogTemplate t;
  t.id = kTemplate;
  t.style = style;
  t.x = 10;
  t.y = 20;
  t.cx = 100;
  t.cy = 50;
  // OK comes first with a tab stop but without WS_VISIBLE, so the focus test shows the first tab
  // stop wins even when hidden; the static with id 10 has no tab stop, so Tab skips it. The
  // geometry 10,20 and 100x50 gives the window rect {10, 20, 110, 70}.
  t.controls = {{IDOK, "button", "OK", 0, 0, 10, 10, WS_TABSTOP, 0},
                {10, "static", "label", 0, 0, 10, 10, WS_VISIBLE, 0},
                {IDCANCEL, "button", "Cancel", 0, 0, 10, 10, WS_TABSTOP | WS_VISIBLE, 0},
                {kStatus, "static", "ready", 0, 0, 10, 10, WS_VISIBLE, 0}};
  return t;
}

// Records what the host's virtual handlers saw.
class ProbeDialog : public MCDialog {
 public:
  ProbeDialog() : MCDialog(kTemplate) {}
  std::vector<std::string> calls;
  std::vector<std::uint64_t> ticks;
  // While set, OnWindowPosChanging strips SWP_SHOWWINDOW, so the host's show step is dropped and
  // the window stays hidden.
  bool holdShow = false;
  std::string status;
  std::function<void(std::uint64_t)> onTick;

 protected:
  bool OnInitDialog() override {
    calls.push_back("init");
    return true;
  }
  // UpdateData(false) copies status into the control and UpdateData(true) copies the control's
  // text back, as the data exchange test checks.
  void DoDataExchange(DataExchange& dx) override { DDX_Text(&dx, kStatus, status); }
  // Records which control had the focus when OK ran, so Enter can be traced to the focused button.
  void OnOK() override { calls.push_back("ok focus=" + std::to_string(GetFocusId())); }
  void OnCancel() override { calls.push_back("cancel"); }
  void OnTimer(std::uint64_t id) override {
    ticks.push_back(id);
    if (onTick) onTick(id);
  }
  void OnDestroy() override { calls.push_back("destroy"); }
  void PostNcDestroy() override { calls.push_back("post-nc-destroy"); }
  void OnWindowPosChanging(WindowPos& pos) override {
    if (holdShow) pos.flags &= ~SWP_SHOWWINDOW;
  }
};

class host_ui_Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every host log line lands in lines, where sawLine looks for it; TearDown removes the sink so
    // no later output reaches a finished fixture.
    mcsdk::ui::setOutput([this](const std::string& line) { lines.push_back(line); });
    // The module has to exist before templates can be registered for it; a null anchor makes the
    // init fail, as a later test checks.
    ASSERT_TRUE(AfxInitExtensionModule(module, &moduleAnchor));
    ASSERT_TRUE(AfxRegisterDialogTemplate(module.module, testTemplate()));
  }
  void TearDown() override {
    // Terminating the module drops its templates, and the forced message box answer is reset so it
    // cannot carry into the next test.
    AfxTermExtensionModule(module);
    mcsdk::ui::setMessageBoxAnswer(std::nullopt);
    mcsdk::ui::setOutput({});
  }
  bool sawLine(const std::string& text) const {
    for (const auto& l : lines) {
      if (l == text) return true;
    }
    return false;
  }

  tarvik::test::TempRoot root;
  static inline int moduleAnchor = 0;
  AfxExtensionModule module;
  std::vector<std::string> lines;
};

TEST_F(host_ui_Dialog, CreatesFromTheTemplateOwnedByTheMainWindowAndHoldsBackTheShow) {
  ProbeDialog dialog;
  dialog.holdShow = true;
  // Without an argument Create uses the template id given to the constructor.
  ASSERT_TRUE(dialog.Create());
  Hwnd hwnd = dialog.GetSafeHwnd();
  ASSERT_NE(hwnd, 0u);
  EXPECT_EQ(dialog.GetOwner(), mcsdk::ui::mainWindow());
  EXPECT_EQ(dialog.calls, std::vector<std::string>{"init"});
  EXPECT_EQ(dialog.GetWindowRect(), (Rect{10, 20, 110, 70}));
  // The template is visible, but the dialog held the show back.
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_FALSE(platform::isWindowVisible(hwnd));
  // A live window already belongs to this object, so a second Create fails.
  EXPECT_FALSE(dialog.Create()) << "a second window for the same object";

  dialog.holdShow = false;
  // ShowWindow answers the previous visibility: false here because the window was hidden, true at
  // the SW_HIDE below because it was shown.
  EXPECT_FALSE(dialog.ShowWindow(SW_SHOWNA));
  EXPECT_TRUE(dialog.IsWindowVisible());
  EXPECT_TRUE(platform::isWindowVisible(hwnd));
  EXPECT_TRUE(sawLine("window: shown dialog-500"));

  Rect owner;
  ASSERT_TRUE(GetWindowRect(dialog.GetOwner(), &owner));
  EXPECT_EQ(owner, (Rect{0, 0, 1920, 1080}));
  // 1920 - 320 = 1600; SWP_NOSIZE keeps 100x50, so the rect becomes {1600, 80, 1700, 130}.
  ASSERT_TRUE(dialog.SetWindowPos(0, owner.right - 320, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(dialog.GetWindowRect(), (Rect{1600, 80, 1700, 130}));
  EXPECT_TRUE(sawLine("window: moved dialog-500 1600,80 100x50"));
  ASSERT_TRUE(dialog.ShowWindow(SW_HIDE));
  EXPECT_FALSE(platform::isWindowVisible(hwnd));
}

TEST_F(host_ui_Dialog, MissingTemplatesAndTheCurrentResourceModuleComeFirst) {
  ProbeDialog unknown;
  // An unknown template id fails the create and logs the reason.
  EXPECT_FALSE(unknown.Create(4711));
  EXPECT_TRUE(sawLine("window: create-failed dialog-4711 (no template 4711)"));

  // A second module with the same template id wins while it is the resource module.
  static int otherAnchor = 0;
  AfxExtensionModule other;
  ASSERT_TRUE(AfxInitExtensionModule(other, &otherAnchor));
  DialogTemplate t = testTemplate();
  t.caption = "other";
  ASSERT_TRUE(AfxRegisterDialogTemplate(other.module, t));
  // The fixture's module answers with its empty caption until the other module is made the
  // resource module.
  EXPECT_EQ(AfxFindDialogTemplate(kTemplate)->caption, "");
  AfxSetResourceHandle(other.module);
  EXPECT_EQ(AfxFindDialogTemplate(kTemplate)->caption, "other");
  // Terminating the current resource module clears the resource handle, and the lookup falls back
  // to the fixture's module.
  AfxTermExtensionModule(other);
  EXPECT_EQ(AfxGetResourceHandle(), nullptr);
  EXPECT_EQ(AfxFindDialogTemplate(kTemplate)->caption, "");

  AfxExtensionModule none;
  EXPECT_FALSE(AfxInitExtensionModule(none, nullptr));
  // Once its module is terminated, the anchor no longer names a registered module.
  EXPECT_FALSE(AfxRegisterDialogTemplate(&otherAnchor, t)) << "module no longer registered";
}

TEST_F(host_ui_Dialog, KeysAndNextControlMessagesMoveFocusAndReachOkAndCancel) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create());
  Hwnd hwnd = dialog.GetSafeHwnd();
  // The first tab stop takes the focus, hidden or not.
  EXPECT_EQ(dialog.GetFocusId(), IDOK);

  struct Step {
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
    int focusAfter;
    const char* call;  // nullptr: no handler call
  };
  // Each step gives a message, its arguments, the focused id expected afterwards and the one
  // handler call expected. Enter runs OnOK with whatever has the focus (IDOK is 1, IDCANCEL 2); a
  // shifted Tab goes backwards; WM_NEXTDLGCTL with lParam 0 moves forward on wParam 0 and back on
  // 1, and with lParam 1 wParam names the control. Escape and WM_CLOSE run OnCancel without moving
  // the focus.
  const Step steps[] = {
      {WM_KEYDOWN, VK_RETURN, 0, IDOK, "ok focus=1"},
      {WM_KEYDOWN, VK_TAB, 0, IDCANCEL, nullptr},  // the static without tab stop is skipped
      {WM_KEYDOWN, VK_TAB, 0, IDOK, nullptr},      // wraps around
      {WM_KEYDOWN, VK_TAB, 1, IDCANCEL, nullptr},  // backwards
      {WM_KEYDOWN, VK_RETURN, 0, IDCANCEL, "ok focus=2"},
      {WM_NEXTDLGCTL, 0, 0, IDOK, nullptr},
      {WM_NEXTDLGCTL, 1, 0, IDCANCEL, nullptr},
      {WM_NEXTDLGCTL, kStatus, 1, kStatus, nullptr},  // a named control
      {WM_KEYDOWN, VK_ESCAPE, 0, kStatus, "cancel"},
      {WM_CLOSE, 0, 0, kStatus, "cancel"},
  };
  for (const auto& step : steps) {
    // Cleared each step, so a step is judged only on the handler calls its own message caused.
    dialog.calls.clear();
    platform::sendMessage(hwnd, step.message, step.wParam, step.lParam);
    EXPECT_EQ(dialog.GetFocusId(), step.focusAfter) << step.message << " " << step.wParam;
    std::vector<std::string> expected;
    if (step.call) expected.push_back(step.call);
    EXPECT_EQ(dialog.calls, expected) << step.message << " " << step.wParam;
  }
}

TEST_F(host_ui_Dialog, ControlTextsLayeredAlphaAndDataExchange) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // Alpha needs WS_EX_LAYERED; until that style is set the call fails and no alpha is reported.
  EXPECT_FALSE(dialog.SetLayeredWindowAttributes(0, 200, LWA_ALPHA)) << "not a layered window";
  EXPECT_FALSE(dialog.GetLayeredAlpha());
  dialog.ModifyStyleEx(0, WS_EX_LAYERED);
  EXPECT_TRUE(dialog.SetLayeredWindowAttributes(0, 200, LWA_ALPHA));
  EXPECT_EQ(dialog.GetLayeredAlpha(), 200);
  EXPECT_TRUE(sawLine("window: alpha dialog-500 200"));

  dialog.status = "Working \"now\"";
  EXPECT_TRUE(dialog.UpdateData(false));
  EXPECT_EQ(dialog.GetDlgItemText(kStatus), "Working \"now\"");
  // The log line escapes the double quotes of the control text with backslashes.
  EXPECT_TRUE(sawLine("window: text dialog-500 30 \"Working \\\"now\\\"\""));
  ASSERT_TRUE(dialog.SetDlgItemText(kStatus, "typed"));
  EXPECT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.status, "typed");
  // Id 999 is not in the template: setting its text fails and reading it gives no value.
  EXPECT_FALSE(dialog.SetDlgItemText(999, "x"));
  EXPECT_FALSE(dialog.GetDlgItemText(999));
}

TEST_F(host_ui_Dialog, DataExchangeWithAMissingControlFails) {
  class Broken : public MCDialog {
   public:
    Broken() : MCDialog(kTemplate) {}
    std::string value;
    void DoDataExchange(DataExchange& dx) override { DDX_Text(&dx, 999, value); }
  } dialog;
  ASSERT_TRUE(dialog.Create());
  // A data exchange naming a control the dialog lacks makes the whole UpdateData fail.
  EXPECT_FALSE(dialog.UpdateData(false));
}

TEST_F(host_ui_Dialog, VirtualClockTimersFireInOrderAndDieWithTheWindow) {
  mcsdk::ui::HostLoop loop(true);
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // SetTimer returns the id it was given; id 0 is refused with 0.
  ASSERT_EQ(dialog.SetTimer(1, 30), 1u);
  ASSERT_EQ(dialog.SetTimer(2, 50), 2u);
  EXPECT_EQ(dialog.SetTimer(0, 10), 0u) << "timer id 0";
  std::string error;
  // The clock moves to 29, one short of timer 1's first tick at 30.
  ASSERT_TRUE(loop.advance(29, &error)) << error;
  EXPECT_TRUE(dialog.ticks.empty());
  // A timer that a tick sets fires within the same advance.
  dialog.onTick = [&](std::uint64_t id) {
    // ticks is pushed before onTick runs, so its size is 2 only at timer 2's first tick, at 50;
    // timer 3 then ticks every 10 from 60, and timer 2's second tick at 100 finds more ticks and
    // sets nothing.
    if (id == 2 && dialog.ticks.size() == 2) dialog.SetTimer(3, 10);
  };
  // 29 + 71 takes the clock to 100.
  ASSERT_TRUE(loop.advance(71, &error)) << error;  // now at 100
  // 30: 1; 50: 2 (sets 3); 60: 1, 3; 70: 3; 80: 3; 90: 1, 3; 100: 2, 3.
  EXPECT_EQ(dialog.ticks, (std::vector<std::uint64_t>{1, 2, 1, 3, 3, 3, 1, 3, 2, 3}));
  dialog.onTick = nullptr;

  dialog.ticks.clear();
  // Killing a timer succeeds once; the id is gone for the second call.
  ASSERT_TRUE(dialog.KillTimer(3));
  EXPECT_FALSE(dialog.KillTimer(3));
  ASSERT_TRUE(dialog.DestroyWindow());
  // Destruction runs OnDestroy, then PostNcDestroy; timers 1 and 2, still set, die with the
  // window, so the following 1000 brings no ticks.
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "destroy", "post-nc-destroy"}));
  ASSERT_TRUE(loop.advance(1000, &error));
  EXPECT_TRUE(dialog.ticks.empty());
  EXPECT_TRUE(sawLine("window: destroyed dialog-500"));

  // With false the loop runs on the real clock and refuses to advance, naming the virtual clock in
  // the error.
  mcsdk::ui::HostLoop realClock(false);
  EXPECT_FALSE(realClock.advance(10, &error));
  EXPECT_NE(error.find("virtual clock"), std::string::npos);
}

TEST_F(host_ui_Dialog, DestructionAndDialogsLeftBehindByAnUnloadedAddIn) {
  Hwnd first = 0;
  {
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.Create());
    first = dialog.GetSafeHwnd();
  }
  // Leaving the scope runs the destructor, which destroys the window.
  EXPECT_FALSE(platform::isWindow(first)) << "the destructor destroys the window";

  auto* left = new ProbeDialog;
  ASSERT_TRUE(left->Create());
  Hwnd leftHwnd = left->GetSafeHwnd();
  ASSERT_EQ(left->SetTimer(1, 10), 1u);
  ASSERT_EQ(mcsdk::ui::liveDialogs().size(), 1u);
  // With true only a visible dialog counts, so hiding the window makes the same call answer 0.
  EXPECT_EQ(mcsdk::ui::activeDialog(false), leftHwnd);
  EXPECT_EQ(mcsdk::ui::activeDialog(true), leftHwnd);
  left->ShowWindow(SW_HIDE);
  EXPECT_EQ(mcsdk::ui::activeDialog(true), 0u);

  lines.clear();
  // Each live dialog's window is destroyed without calling the object's handlers; the count of
  // destroyed dialogs is returned and each is logged.
  EXPECT_EQ(mcsdk::ui::abandonDialogs(), 1);
  EXPECT_FALSE(platform::isWindow(leftHwnd));
  EXPECT_EQ(lines, std::vector<std::string>{"window: destroyed dialog-500 (left alive by its add-in)"});
  EXPECT_TRUE(mcsdk::ui::liveDialogs().empty());
  EXPECT_EQ(left->calls, std::vector<std::string>{"init"}) << "the object was not touched";
  lines.clear();
  // The window is already gone, so deleting the object destroys nothing and logs nothing.
  delete left;  // its window is gone already: nothing more happens
  EXPECT_TRUE(lines.empty());
}

TEST_F(host_ui_Dialog, AnExceptionInAHandlerIsReportedAndAnswersZero) {
  ProbeDialog dialog;
  // Handlers can be mapped before Create. The throwing handler's exception is caught, logged with
  // the message number in hex (WM_USER + 9 is 0x409) and answered with 0; the other doubles
  // wParam, so 21 gives 42.
  dialog.MapMessage(WM_USER + 9, [](WParam, LParam) -> LResult { throw std::runtime_error("boom"); });
  dialog.MapMessage(WM_USER + 8, [](WParam w, LParam) -> LResult { return static_cast<LResult>(w) * 2; });
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.SendMessage(WM_USER + 9), 0);
  EXPECT_TRUE(sawLine("error: dialog-500: message 0x409 failed: boom"));
  EXPECT_EQ(dialog.SendMessage(WM_USER + 8, 21), 42);
}

TEST_F(host_ui_Dialog, MessageBoxesAnswerAtOnceAndAreRecorded) {
  static int stringsAnchor = 0;
  AfxExtensionModule strings;
  ASSERT_TRUE(AfxInitExtensionModule(strings, &stringsAnchor));
  // String 3 comes from this module; id 4 is unregistered and shows an empty text in the log.
  ASSERT_TRUE(AfxRegisterString(strings.module, 3, "From the table"));

  struct Case {
    std::uint32_t type;
    std::optional<int> answer;
    int expected;
    const char* buttons;
  };
  // With no forced answer the default button answers: MB_DEFBUTTON2 picks the second button,
  // MB_DEFBUTTON3 the third, and a box with only two buttons falls back to the first. A forced
  // answer is used only when the box has that button.
  const Case cases[] = {
      {MB_OK, std::nullopt, IDOK, "ok -> ok"},
      {MB_YESNO | MB_ICONQUESTION, std::nullopt, IDYES, "yes/no -> yes"},
      {MB_YESNO | MB_DEFBUTTON2, std::nullopt, IDNO, "yes/no -> no"},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, std::nullopt, IDCANCEL, "yes/no/cancel -> cancel"},
      {MB_OKCANCEL | MB_DEFBUTTON3, std::nullopt, IDOK, "ok/cancel -> ok"},  // no third button
      {MB_YESNO, IDNO, IDNO, "yes/no -> no"},
      {MB_OK, IDNO, IDOK, "ok -> ok"},  // an answer the box has no button for
      {MB_RETRYCANCEL, IDCANCEL, IDCANCEL, "retry/cancel -> cancel"},
  };
  for (const auto& c : cases) {
    mcsdk::ui::setMessageBoxAnswer(c.answer);
    lines.clear();
    // The newline in the text appears in the log as the escape \n.
    EXPECT_EQ(AfxMessageBox("Line one\nline two", c.type), c.expected) << c.buttons;
    EXPECT_EQ(lines, std::vector<std::string>{std::string("msgbox: Line one\\nline two [") + c.buttons + "]"});
    EXPECT_EQ(mcsdk::ui::messageBoxes().back().answer, c.expected);
    EXPECT_EQ(mcsdk::ui::messageBoxes().back().type, c.type);
  }
  mcsdk::ui::setMessageBoxAnswer(std::nullopt);
  lines.clear();
  EXPECT_EQ(AfxMessageBox(3u), IDOK);
  EXPECT_EQ(AfxMessageBox(4u), IDOK);
  EXPECT_EQ(lines, (std::vector<std::string>{"msgbox: From the table [ok -> ok]", "msgbox:  [ok -> ok]"}));
  AfxTermExtensionModule(strings);

  // A box with its own caption and owner; without a dialog the main window has the focus.
  EXPECT_EQ(GetFocus(), AfxGetMainWndHandle());
  lines.clear();
  EXPECT_EQ(MessageBox(GetFocus(), "No file", "Problem \"Profile\"", MB_OK), IDOK);
  EXPECT_EQ(lines, (std::vector<std::string>{"msgbox: No file [ok -> ok] caption=\"Problem \\\"Profile\\\"\""}));
  EXPECT_EQ(mcsdk::ui::messageBoxes().back().caption, "Problem \"Profile\"");
  EXPECT_EQ(mcsdk::ui::messageBoxes().back().owner, AfxGetMainWndHandle());
}

TEST_F(host_ui_Dialog, ThreadMessagesAndTheToolManagerReachTheHost) {
  mcsdk::ui::HostLoop loop(false);
  // A posted thread message is only handled, logged and recorded when the loop dispatches.
  ASSERT_TRUE(platform::postThreadMessage(0x8028, 2, 0));
  loop.dispatch();
  EXPECT_TRUE(sawLine("thread-msg: 0x8028 wParam=2 lParam=0"));
  ASSERT_FALSE(mcsdk::ui::threadMessages().empty());
  EXPECT_EQ(mcsdk::ui::threadMessages().back().message, 0x8028u);

  std::string error;
  // Closing before opening fails with this text.
  EXPECT_FALSE(mcsdk::ui::closeToolManager(&error));
  EXPECT_EQ(error, "the tool manager is not open");
  ASSERT_TRUE(mcsdk::ui::openToolManager(&error)) << error;
  // The manager is found by the standard dialog class name and its title.
  Hwnd manager = platform::findWindow("#32770", "Tool Manager");
  ASSERT_NE(manager, 0u);
  EXPECT_EQ(manager, mcsdk::ui::toolManager());
  // WM_CLOSE is posted, not sent, so messages must be pumped, with a limit of 10000, until the
  // window is gone; after that toolManager answers 0.
  ASSERT_TRUE(platform::postMessage(manager, WM_CLOSE, 0, 0));
  ASSERT_TRUE(platform::pumpUntil([&] { return !platform::isWindow(manager); }, 10000));
  EXPECT_TRUE(sawLine("window: destroyed tool-manager"));
  EXPECT_EQ(mcsdk::ui::toolManager(), 0u);
}

TEST(host_ui_Template, ReadsTheTextForm) {
  // The text form: the first statement is dialog ID X Y CX CY; # starts a comment outside double
  // quotes, so "#1" stays in the caption; style names join with | with or without spaces; a
  // control line is ID KIND "TEXT" X Y CX CY, then an optional style and extended style. Numbers
  // may be negative or hex, so the last control gets x -1 and cx 0x10, that is 16.
  const char* text = R"(# a template
dialog 29000 600 128 129 52
class "MyDlg"   # trailing comment
caption "Say \"hi\" #1"
style WS_POPUP|WS_VISIBLE|WS_BORDER|DS_SETFONT
exstyle WS_EX_TOPMOST | WS_EX_NOACTIVATE
font "Segoe UI" 11
control 1 button "OK" 9 44 36 6 WS_TABSTOP|BS_BITMAP
control 18018 static "ready..." 0 42 128 10 WS_VISIBLE|SS_CENTER|WS_GROUP WS_EX_TRANSPARENT
control 3 edit "" -1 0 0x10 10
)";
  std::string error;
  auto t = ParseDialogTemplate(text, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->id, 29000);
  EXPECT_EQ(t->className, "MyDlg");
  EXPECT_EQ(t->caption, "Say \"hi\" #1");
  EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT);
  EXPECT_EQ(t->exStyle, WS_EX_TOPMOST | WS_EX_NOACTIVATE);
  EXPECT_EQ(t->fontName, "Segoe UI");
  EXPECT_EQ(t->fontPoints, 11);
  EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{600, 128, 129, 52}));
  ASSERT_EQ(t->controls.size(), 3u);
  EXPECT_EQ(t->controls[1].id, 18018);
  EXPECT_EQ(t->controls[1].text, "ready...");
  EXPECT_EQ(t->controls[1].style, WS_VISIBLE | SS_CENTER | WS_GROUP);
  EXPECT_EQ(t->controls[1].exStyle, WS_EX_TRANSPARENT);
  EXPECT_EQ(t->controls[2].x, -1);
  EXPECT_EQ(t->controls[2].cx, 16);
}

TEST(host_ui_Template, ReportsTheLineThatCannotBeRead) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Errors start with "line N:", counting from 1; a text that never reaches a dialog statement
  // gets an error without a line number.
  const Case cases[] = {
      {"caption \"x\"\n", "line 1: the first statement must be \"dialog\""},
      {"dialog 1 0 0 10\n", "line 1: expected: dialog ID X Y CX CY"},
      {"dialog 1 0 0 10 10\nstyle WS_POPUP|WS_NOPE\n", "line 2: unknown style \"WS_NOPE\""},
      {"dialog 1 0 0 10 10\ncaption \"open\n", "line 2: unterminated text in double quotes"},
      {"dialog 1 0 0 10 10\ncontrol 1 button OK 0 0 1 1\n",
       "line 2: expected: control ID KIND \"TEXT\" X Y CX CY [STYLE [EXSTYLE]]"},
      {"dialog 1 0 0 10 10\nwidget 3\n", "line 2: unknown statement \"widget\""},
      {"# nothing\n", "no \"dialog\" statement"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDialogTemplate(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
