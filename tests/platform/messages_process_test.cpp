// Window messages between real processes: tests/msg_owner owns a window in another
// process (with a plain poll loop, or a Qt event loop with --qt).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"

namespace tp = tarvik::platform;
using tarvik::test::Child;
using tp::Hwnd;
using tp::LResult;
using tp::Message;

namespace {

using namespace std::chrono_literals;
constexpr auto kGenerous = 60s;
constexpr int kGenerousMs = 60000;

// Messages msg_owner understands (see tests/platform/programs/msg_owner.cpp).
constexpr std::uint32_t kEcho = tp::WM_USER + 1;  // answers wParam * 1000 + lParam
constexpr std::uint32_t kPostBack = tp::WM_USER + 20;
constexpr std::uint32_t kPostedBack = tp::WM_USER + 21;
constexpr std::uint32_t kBlock = tp::WM_USER + 30;
constexpr std::uint32_t kDestroyAndStall = tp::WM_USER + 40;
constexpr std::uint32_t kFlood = tp::WM_USER + 60;

struct Owner {
  std::unique_ptr<Child> child;
  Hwnd hwnd = 0;
};

Owner startOwner(const std::vector<std::string>& args) {
  Owner o;
  o.child = std::make_unique<Child>(tarvik::test::testBinDir() / "msg_owner", args);
  EXPECT_TRUE(o.child->waitForOutput("ready 0x", kGenerous)) << o.child->output();
  std::string out = o.child->output();
  auto at = out.find("ready ");
  if (at != std::string::npos) o.hwnd = std::strtoull(out.c_str() + at + 6, nullptr, 16);
  EXPECT_NE(o.hwnd, 0u) << out;
  return o;
}

// Sends from another thread so that a send that hangs fails the test instead of holding
// it: the owner is then killed, which must end the send.
LResult sendGuarded(Hwnd h, std::uint32_t message, tp::WParam w, tp::LParam l, Owner& owner) {
  auto result = std::async(std::launch::async, [=] { return tp::sendMessage(h, message, w, l); });
  if (result.wait_for(kGenerous) != std::future_status::ready) {
    ADD_FAILURE() << "the send did not return";
    owner.child->kill();
  }
  return result.get();
}

class ProcessMessages : public ::testing::Test {
 protected:
  // The owners a test started are gone by now (killed when it ended, where they did not
  // end before); the runtime folder of this root is nobody's any more.
  ~ProcessMessages() override {
    std::error_code ec;
    std::filesystem::remove_all(tp::runtimeDir(), ec);
  }

  tarvik::test::TempRoot root_;
};

TEST_F(ProcessMessages, PostAndSendReachTheOwnerWithTheirValues) {
  Owner o = startOwner({"Target"});
  // A post and then a send from one thread arrive in that order.
  ASSERT_TRUE(tp::postMessage(o.hwnd, kEcho, 5, -7));
  EXPECT_EQ(sendGuarded(o.hwnd, kEcho, 6, 0, o), 6000);
  std::string out = o.child->output();
  EXPECT_LT(out.find("msg 1025 5 -7"), out.find("msg 1025 6 0")) << out;
  struct Case {
    tp::WParam w;
    tp::LParam l;
    LResult expected;
  } cases[] = {
      {5, -7, 4993},
      {0xffffffffffffffffull, 0, -1000},  // a sign-extended -1 stays -1
      {3000000000ull, 1, 3000000000001ll},  // results are 64-bit
  };
  for (const auto& c : cases) EXPECT_EQ(sendGuarded(o.hwnd, kEcho, c.w, c.l, o), c.expected);
  EXPECT_TRUE(tp::isWindow(o.hwnd));
}

TEST_F(ProcessMessages, AClosedWindowAnswersZeroAtOnce) {
  // The window is destroyed and its owner no longer serves its loop: nobody could answer.
  Owner stalled = startOwner({"Stalled"});
  ASSERT_TRUE(tp::postMessage(stalled.hwnd, kDestroyAndStall, 0, 0));
  ASSERT_TRUE(stalled.child->waitForOutput("destroyed", kGenerous));
  // The window closed and its process ended normally.
  Owner ended = startOwner({"Ended"});
  ASSERT_TRUE(tp::postMessage(ended.hwnd, tp::WM_CLOSE, 0, 0));
  ASSERT_EQ(ended.child->wait(kGenerous), 0);

  for (Owner* o : {&stalled, &ended}) {
    EXPECT_FALSE(tp::isWindow(o->hwnd));
    EXPECT_EQ(sendGuarded(o->hwnd, kEcho, 1, 1, *o), 0);
    EXPECT_FALSE(tp::postMessage(o->hwnd, kEcho, 1, 1));
  }
}

TEST_F(ProcessMessages, ASendEndsWithZeroWhenTheOwnerIsKilledDuringIt) {
  Owner o = startOwner({"Victim"});
  auto result = std::async(std::launch::async, [&] { return tp::sendMessage(o.hwnd, kBlock, 0, 0); });
  ASSERT_TRUE(o.child->waitForOutput("busy", kGenerous));
  o.child->kill();
  ASSERT_EQ(result.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
  EXPECT_FALSE(tp::isWindow(o.hwnd));
}

TEST_F(ProcessMessages, AHandlerMayPostBackAndBringTheWaitingSenderToFront) {
  std::vector<Message> received;
  Hwnd mine = tp::createWindow("Sender", "", [&](const Message& m) {
    received.push_back(m);
    return 0;
  });
  ASSERT_NE(mine, 0u) << tp::lastError();
  Owner o = startOwner({"Helper"});
  // This thread serves no loop while the send waits.
  EXPECT_EQ(sendGuarded(o.hwnd, kPostBack, mine, 0, o), 1);
  auto has = [&](std::uint32_t message) {
    for (const auto& m : received)
      if (m.message == message) return true;
    return false;
  };
  ASSERT_TRUE(tp::pumpUntil([&] { return has(kPostedBack) && has(tp::kMsgBringToFront); }, kGenerousMs));
  EXPECT_EQ(received.front().message, kPostedBack);
  EXPECT_EQ(received.front().wParam, 42u);
  tp::destroyWindow(mine);
}

TEST_F(ProcessMessages, FindWindowSeesHiddenWindowsButNoneOfAnEndedProcess) {
  Owner hidden = startOwner({"TZorMainForm", "--title", "Silent"});
  Owner shown = startOwner({"Shown", "--visible"});
  EXPECT_EQ(tp::findWindow("TZorMainForm"), hidden.hwnd);
  EXPECT_EQ(tp::findWindow("TZorMainForm", "Silent"), hidden.hwnd);
  EXPECT_FALSE(tp::isWindowVisible(hidden.hwnd));
  EXPECT_TRUE(tp::isWindowVisible(shown.hwnd));
  auto info = tp::windowInfo(hidden.hwnd);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pid, hidden.child->pid());
  EXPECT_EQ(info->title, "Silent");

  hidden.child->kill();  // no chance to remove its entry
  EXPECT_EQ(tp::findWindow("TZorMainForm"), 0u);
  EXPECT_FALSE(tp::isWindow(hidden.hwnd));
  EXPECT_FALSE(tp::postMessage(hidden.hwnd, kEcho, 1, 1));
  EXPECT_EQ(sendGuarded(hidden.hwnd, kEcho, 1, 1, hidden), 0);
  // Its entry was cleaned up; the live process keeps its own.
  auto entries = tp::runtimeDir() / "windows";
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hidden.hwnd));
  EXPECT_FALSE(std::filesystem::exists(entries / name));
  EXPECT_EQ(tp::findWindow("Shown"), shown.hwnd);
}

TEST_F(ProcessMessages, AQtProgramServesPostAndSendOnItsEventLoop) {
  Owner o = startOwner({"QtTarget", "--qt"});
  ASSERT_TRUE(tp::postMessage(o.hwnd, kEcho, 8, 9));
  EXPECT_TRUE(o.child->waitForOutput("msg 1025 8 9", kGenerous)) << o.child->output();
  EXPECT_EQ(sendGuarded(o.hwnd, kEcho, 2, -3, o), 1997);
  ASSERT_TRUE(tp::postMessage(o.hwnd, tp::WM_CLOSE, 0, 0));
  EXPECT_EQ(o.child->wait(kGenerous), 0) << o.child->output();
}

TEST_F(ProcessMessages, PostsNeverBlockAndArriveInOrderWhileTheOwnerIsBusy) {
  // More posts than a socket buffer holds, sent while this process serves no loop.
  constexpr int kCount = 3000;
  std::vector<tp::WParam> got;
  Hwnd mine = tp::createWindow("Busy", "", [&](const Message& m) {
    if (m.message == kFlood) got.push_back(m.wParam);
    return 0;
  });
  ASSERT_NE(mine, 0u) << tp::lastError();
  Child flood(tarvik::test::testBinDir() / "msg_flood", {std::to_string(mine), std::to_string(kCount)});
  ASSERT_TRUE(flood.waitForOutput("posted " + std::to_string(kCount), kGenerous)) << flood.output();
  ASSERT_TRUE(tp::pumpUntil([&] { return got.size() >= kCount; }, kGenerousMs)) << got.size();
  EXPECT_EQ(flood.wait(kGenerous), 0);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], static_cast<tp::WParam>(i));
  tp::destroyWindow(mine);
}

}  // namespace
