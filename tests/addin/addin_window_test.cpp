// The notification window in this process, on the host's virtual clock: placement, the
// fade, the host's notifications, Enter and Escape, the published handles, and the
// application's messages. A window of class "TZorMainForm" in this process stands in for
// the application and records what it receives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "addin_module.h"
#include "mcsdk/ui/host_loop.h"
#include "mcsdk/ui/host_ui.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "zor_app_dlg.h"

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// Its address is handed to module_ below; the function itself does nothing.
void anchor() {}

struct Received {
  std::uint32_t message;
  std::int32_t code;
  bool operator==(const Received&) const = default;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.ok());
    appWindow_ = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [this](const pf::Message& m) {
      received_.push_back({m.message, proto::fromWParam(m.wParam)});
      return pf::LResult{0};
    });
    ASSERT_NE(appWindow_, 0u);
  }
  void TearDown() override { pf::destroyWindow(appWindow_); }

  // Moves the virtual clock to `ms` after the start of the test.
  void advanceTo(std::uint32_t ms) {
    // The clock only moves forward; an earlier `ms` fails the test here instead of letting the
    // unsigned `ms - now_` wrap around.
    ASSERT_GE(ms, now_);
    std::string error;
    // The loop advances by the difference, so absolute times chain: advanceTo(150) then
    // advanceTo(300) advances 150 ms twice.
    ASSERT_TRUE(loop_.advance(ms - now_, &error)) << error;
    now_ = ms;
  }

  struct FadePoint {
    std::uint32_t ms;  // after `start`
    bool visible;
    int alpha;
  };
  // Points must come in increasing `ms`, because advanceTo cannot go back; each point checks
  // visibility and that a layered alpha exists and equals `alpha` exactly.
  void expectFade(const zor::ZorAppDlg& dlg, std::uint32_t start, const std::vector<FadePoint>& points) {
    for (const auto& p : points) {
      SCOPED_TRACE("at " + std::to_string(p.ms) + " ms");
      advanceTo(start + p.ms);
      EXPECT_EQ(dlg.IsWindowVisible(), p.visible);
      EXPECT_EQ(dlg.GetLayeredAlpha(), std::optional<std::uint8_t>(static_cast<std::uint8_t>(p.alpha)));
    }
  }

  // What the stand-in received: posts a marker and serves the loop until it arrives, so
  // that everything posted before is in.
  std::vector<Received> receivedSoFar() {
    const std::size_t before = received_.size();
    pf::postMessage(appWindow_, kMarker, 0, 0);
    // If the marker has not arrived within the 10000 ms given, the wait ends anyway and the check
    // below finds no marker to drop.
    pf::pumpUntil([&] { return received_.size() > before && received_.back().message == kMarker; }, 10000);
    auto got = received_;
    // Only the copy loses the marker; received_ keeps it, which is why tests clear received_ after
    // calling this.
    if (!got.empty() && got.back().message == kMarker) got.pop_back();
    return got;
  }

  // A user-range message number used only as the end-of-queue marker.
  static constexpr std::uint32_t kMarker = pf::WM_USER + 99;
  tarvik::test::TempRoot root_;
  mcsdk::ui::HostLoop loop_{true};
  zor::AddInModule module_{reinterpret_cast<const void*>(&anchor)};
  zor::ResourceScope resources_{module_.handle()};
  pf::Hwnd appWindow_ = 0;
  std::vector<Received> received_;
  // Virtual milliseconds already advanced since the test began.
  std::uint32_t now_ = 0;
};

}  // namespace

TEST_F(WindowTest, CreatedHiddenAtTheHostsTopRightThenFadesOut) {
  zor::ZorAppDlg dlg;
  // InitAddInWindow returns 0 and creates the window hidden at full opacity 255, as the first fade
  // point checks.
  EXPECT_EQ(dlg.InitAddInWindow(), 0);
  ASSERT_NE(dlg.GetSafeHwnd(), 0u);
  const Rect host = mcsdk::ui::mainWindowRect();
  // The window sits 320 px in from the host window's right edge and 80 px from the top of the
  // screen.
  EXPECT_EQ(dlg.GetWindowRect().left, host.right - 320);
  EXPECT_EQ(dlg.GetWindowRect().top, 80);
  EXPECT_EQ(dlg.GetWindowRect().Width(), 129);
  // Control 18018 holds the startup text until ShowStatus replaces it.
  EXPECT_EQ(dlg.GetDlgItemText(18018), "Tarvik-Interface ready...");
  EXPECT_EQ(dlg.AppWindowClass(), "TZorMainForm");
  // The layered style is what lets GetLayeredAlpha report the fade.
  EXPECT_TRUE(dlg.GetExStyle() & WS_EX_LAYERED);

  // 150 ms ticks: shown at the first, 16 steps of 10 down to 95, which hides it.
  expectFade(dlg, 0,
             {{0, false, 255}, {149, false, 255}, {150, true, 245}, {300, true, 235},
              {2250, true, 105}, {2400, false, 95}, {6000, false, 95}});

  // The host's menu entry shows it at once, at the opacity left, with a slower fade.
  dlg.ShowStatus();
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_EQ(dlg.GetDlgItemText(18018), "Tarvik Group Krevant");
  // Ticks are now 500 ms apart and the first one restarts at 245: 500 ms gives 245, 7500 ms is 14
  // ticks later at 245 - 140 = 105, and 8000 ms reaches 95 and hides it. Until that first tick the
  // alpha stays at the 95 left from the first fade.
  expectFade(dlg, 6000,
             {{0, true, 95}, {499, true, 95}, {500, true, 245}, {7500, true, 105}, {8000, false, 95}});
}

// A ShowStatus before the first 150 ms tick keeps the window hidden through that tick at 255. It
// first appears on the 500 ms tick at 245 and has faded to 95 and hidden by 8000 ms.
TEST_F(WindowTest, TheMenuEntryBeforeTheFirstTickWaitsForIt) {
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  dlg.ShowStatus();
  EXPECT_FALSE(dlg.IsWindowVisible());
  expectFade(dlg, 0, {{150, false, 255}, {499, false, 255}, {500, true, 245}, {8000, false, 95}});
}

TEST_F(WindowTest, WithoutAWindowTheMenuEntryAndNotificationsDoNothing) {
  zor::ZorAppDlg dlg;
  dlg.ShowStatus();
  for (int code : {3, 6, 38}) dlg.OnHostNotify(code);
  EXPECT_EQ(dlg.GetSafeHwnd(), 0u);
  EXPECT_TRUE(receivedSoFar().empty());
}

TEST_F(WindowTest, NotificationsTellTheApplication) {
  struct Case {
    int code;
    std::vector<Received> posted;  // what the application receives, in order
    bool windowStays;
  };
  const Received foreground{pf::kMsgSetForeground, 0};
  // Codes 3 and 6 post result 333 and then the foreground request; 38 posts 334 and the request
  // and destroys the window; 0, 5 and 39 post nothing.
  const Case cases[] = {
      {3, {{proto::MSG_ADDIN_RESULT, 333}, foreground}, true},
      {6, {{proto::MSG_ADDIN_RESULT, 333}, foreground}, true},
      {0, {}, true},
      {5, {}, true},
      {39, {}, true},
      {38, {{proto::MSG_ADDIN_RESULT, 334}, foreground}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("notification " + std::to_string(c.code));
    zor::ZorAppDlg dlg;
    dlg.InitAddInWindow();
    // Drains whatever creating the window posted, so only the notification's own messages are
    // compared.
    receivedSoFar();
    received_.clear();
    dlg.OnHostNotify(c.code);
    EXPECT_EQ(receivedSoFar(), c.posted);
    EXPECT_EQ(dlg.GetSafeHwnd() != 0, c.windowStays);
  }
}

TEST_F(WindowTest, AfterShutdownNotificationsAreIgnoredAndAReopenShowsAtOnce) {
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  advanceTo(150);  // the first tick allowed showing
  const Hwnd first = dlg.GetSafeHwnd();
  // Notification 38 destroys the window; a 3 sent afterwards reaches nothing.
  dlg.OnHostNotify(38);
  ASSERT_EQ(dlg.GetSafeHwnd(), 0u);
  receivedSoFar();
  received_.clear();
  dlg.OnHostNotify(3);
  EXPECT_TRUE(receivedSoFar().empty());

  // A window created again after shutdown gets a new handle and is visible at once, with the same
  // placement and the 150 ms fade: 245 one tick after 150 ms, hidden at 95 by 2400 ms later.
  dlg.InitAddInWindow();
  EXPECT_NE(dlg.GetSafeHwnd(), first);
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_EQ(dlg.GetWindowRect().left, mcsdk::ui::mainWindowRect().right - 320);
  EXPECT_EQ(dlg.GetWindowRect().top, 80);
  expectFade(dlg, 150, {{150, true, 245}, {2400, false, 95}});
}

// A second InitAddInWindow keeps the same handle and leaves exactly one live dialog.
TEST_F(WindowTest, ASecondEntryKeepsTheOneWindow) {
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  const Hwnd hwnd = dlg.GetSafeHwnd();
  dlg.InitAddInWindow();
  EXPECT_EQ(dlg.GetSafeHwnd(), hwnd);
  EXPECT_EQ(mcsdk::ui::liveDialogs().size(), 1u);
}

// Leaving the inner scope destroys dlg; its window and its live-dialog entry must be gone.
TEST_F(WindowTest, TheObjectsEndDestroysTheWindowAndItsTimers) {
  Hwnd hwnd = 0;
  {
    zor::ZorAppDlg dlg;
    dlg.InitAddInWindow();
    hwnd = dlg.GetSafeHwnd();
  }
  EXPECT_FALSE(pf::isWindow(hwnd));
  EXPECT_TRUE(mcsdk::ui::liveDialogs().empty());
  advanceTo(3000);  // no timer of the gone window fires
}

// The registry is read after notification 38 has destroyed the window, so the values are shown to
// remain.
TEST_F(WindowTest, PublishesTheWindowHandlesWhichOutliveTheWindow) {
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  const Hwnd client = dlg.GetSafeHwnd();
  dlg.OnHostNotify(38);

  auto key = pf::RegKey::open(pf::Hive::CurrentUser, "Software\\TarvikGroup\\Orbendat", pf::OpenMode::OpenReadOnly);
  ASSERT_TRUE(key);
  const auto mcClient = key->get("McClient");
  const auto mcHost = key->get("McHost");
  ASSERT_TRUE(mcClient && mcHost);
  // Both handles are stored as QWORD values: McClient holds the add-in window, McHost the host's
  // main window.
  EXPECT_EQ(mcClient->type, pf::RegType::Qword);
  EXPECT_EQ(mcHost->type, pf::RegType::Qword);
  EXPECT_EQ(key->readQwordRaw("McClient"), client);
  EXPECT_EQ(key->readQwordRaw("McHost"), AfxGetMainWndHandle());
  EXPECT_EQ(dlg.HostWindow(), AfxGetMainWndHandle());
}

TEST_F(WindowTest, EnterAndEscapeTellTheHost) {
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  const auto before = mcsdk::ui::threadMessages().size();
  // With the focus on IDOK, Enter and then Escape each post one thread message (hwnd 0) of 0x8028,
  // with wParam 1 and 2 in that order.
  ASSERT_EQ(dlg.GetFocusId(), IDOK);
  dlg.SendMessage(WM_KEYDOWN, VK_RETURN);
  dlg.SendMessage(WM_KEYDOWN, VK_ESCAPE);
  // Enter with the focus elsewhere only moves the focus on.
  ASSERT_TRUE(dlg.GotoDlgCtrl(IDCANCEL));
  dlg.SendMessage(WM_KEYDOWN, VK_RETURN);
  EXPECT_NE(dlg.GetFocusId(), IDCANCEL);

  // A marker posted last: everything the keys posted is in when it arrives.
  pf::postThreadMessage(kMarker, 0, 0);
  const auto& got = mcsdk::ui::threadMessages();
  pf::pumpUntil([&] { return !got.empty() && got.back().message == kMarker; }, 10000);
  // The two key posts plus the marker; the Enter given while IDCANCEL had the focus posted
  // nothing.
  ASSERT_EQ(got.size(), before + 3);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(got[before + i].hwnd, 0u);
    EXPECT_EQ(got[before + i].message, 0x8028u);
    EXPECT_EQ(got[before + i].wParam, i + 1);
  }
}

TEST_F(WindowTest, UnknownCommandCodesAnswerZeroAndPostNothing) {
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  for (pf::WParam code : {pf::WParam{0}, pf::WParam{5}, pf::WParam{6}, pf::WParam{7}, pf::WParam{8}, pf::WParam{9},
                          pf::WParam{10}, pf::WParam{13}, (pf::WParam{1} << 32) | 1, ~pf::WParam{0}})
    EXPECT_EQ(pf::sendMessage(dlg.GetSafeHwnd(), proto::MSG_ADDIN_COMMAND, code, 0), 0) << code;
  EXPECT_EQ(receivedSoFar(), std::vector<Received>{});
  // MSG_CREATE_TOOL with wParam 1 is also answered with 0.
  EXPECT_EQ(pf::sendMessage(dlg.GetSafeHwnd(), proto::MSG_CREATE_TOOL, 1, 0), 0);
}
