// Windows and messages inside one process: handles, the queue, sends, thread messages,
// timers, the clock and finding windows.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"

namespace tp = tarvik::platform;
using tp::Hwnd;
using tp::Message;

namespace {

// Upper bound in ms for waits on real time and other threads; it only limits how long a broken
// test hangs.
constexpr int kGenerousMs = 30000;

// Polls with a zero timeout: true only when the wake descriptor is readable now, which the tests
// read as queued work pending; a poll error counts as not readable.
bool wakeFdReadable() {
  pollfd p{tp::wakeFd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

class LocalMessages : public ::testing::Test {
 protected:
  // Destroys the test's windows and returns to the real clock, then drains the queue with a no-op
  // thread handler before clearing it, since queued thread messages otherwise wait for whatever
  // handler a later test sets.
  ~LocalMessages() override {
    for (Hwnd h : windows_) tp::destroyWindow(h);
    tp::useVirtualClock(false);
    tp::setThreadMessageHandler([](const Message&) {});
    tp::dispatchPending();
    tp::setThreadMessageHandler(nullptr);
  }

  // A window that records what it receives and answers `result`.
  Hwnd make(const std::string& cls, const std::string& title = "", tp::LResult result = 0) {
    // The procedure records every message in received_ and answers result, so tests check
    // deliveries through received_ and messagesTo.
    Hwnd h = tp::createWindow(cls, title, [this, result](const Message& m) {
      received_.push_back(m);
      return result;
    });
    EXPECT_NE(h, 0u) << tp::lastError();
    windows_.push_back(h);
    return h;
  }

  std::vector<std::uint32_t> messagesTo(Hwnd h) const {
    std::vector<std::uint32_t> out;
    for (const auto& m : received_)
      if (m.hwnd == h) out.push_back(m.message);
    return out;
  }

  // Each test runs under its own root, still current while the destructor body destroys the
  // windows.
  tarvik::test::TempRoot root_;
  std::vector<Hwnd> windows_;
  std::vector<Message> received_;
};

TEST_F(LocalMessages, HandlesShareTheProcessPrefixAndAreNeverReused) {
  Hwnd a = make("A");
  Hwnd b = make("B");
  ASSERT_NE(a, b);
  // Handles carry the process in their upper 32 bits and a rising counter in the lower 32.
  EXPECT_EQ(a >> 32, b >> 32);
  EXPECT_LT(a & 0xffffffffu, b & 0xffffffffu);
  ASSERT_TRUE(tp::destroyWindow(a));
  Hwnd c = make("A");
  // A new window of the same class gets a fresh handle, and the old one stays invalid.
  EXPECT_NE(c, a);
  EXPECT_FALSE(tp::isWindow(a));
  EXPECT_TRUE(tp::isWindow(c));
}

TEST_F(LocalMessages, PostsWaitForTheLoopAndKeepTheirOrder) {
  Hwnd h = make("Q");
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER + 1, 7, -8));
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER + 2, 0xffffffffffffffffull, 0));
  // Posting only queues and wakes the descriptor; the procedure runs in dispatchPending, which
  // returns how many it delivered and, once drained, clears the wake.
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(wakeFdReadable());
  EXPECT_EQ(tp::dispatchPending(), 2);
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].hwnd, h);
  EXPECT_EQ(received_[0].message, tp::WM_USER + 1);
  EXPECT_EQ(received_[0].wParam, 7u);
  EXPECT_EQ(received_[0].lParam, -8);
  EXPECT_EQ(received_[1].wParam, 0xffffffffffffffffull);
  EXPECT_FALSE(wakeFdReadable());
}

TEST_F(LocalMessages, SendFromTheOwnerThreadIsADirectCallAlsoFromAProcedure) {
  Hwnd inner = make("Inner", "", -5);
  Hwnd outer = tp::createWindow("Outer", "", [inner](const Message& m) {
    // A send on the owner thread calls the procedure at once, nested sends too: inner answers -5
    // and outer multiplies by 10, giving -50; outer was not made by make, so received_ holds only
    // inner's message.
    return tp::sendMessage(inner, m.message, m.wParam, m.lParam) * 10;
  });
  windows_.push_back(outer);
  EXPECT_EQ(tp::sendMessage(outer, tp::WM_USER, 1, 2), -50);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].hwnd, inner);
}

TEST_F(LocalMessages, SendFromAnotherThreadRunsOnTheLoopThread) {
  std::thread::id handledOn;
  Hwnd h = tp::createWindow("Cross", "", [&](const Message& m) {
    handledOn = std::this_thread::get_id();
    return static_cast<tp::LResult>(m.wParam) + 1;
  });
  windows_.push_back(h);
  // The send blocks its thread until this thread runs the loop; pumpUntil serves the loop until
  // the future is ready or the time runs out, and 41 + 1 comes back computed on this thread.
  auto result = std::async(std::launch::async, [h] { return tp::sendMessage(h, tp::WM_USER, 41, 0); });
  ASSERT_TRUE(tp::pumpUntil(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      kGenerousMs));
  EXPECT_EQ(result.get(), 42);
  EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(LocalMessages, ANestedLoopInAProcedureHandlesEachMessageOnce) {
  std::vector<tp::WParam> order;
  Hwnd h = 0;
  h = tp::createWindow("Modal", "", [&](const Message& m) {
    order.push_back(m.wParam);
    if (m.wParam == 1) {  // like a modal dialog: post, then serve the loop inside
      tp::postMessage(h, tp::WM_USER, 3, 0);
      // The nested call delivers 2 and then 3, which was queued after it.
      tp::dispatchPending();
    }
    return 0;
  });
  windows_.push_back(h);
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER, 1, 0));
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER, 2, 0));
  // Both outer calls then find nothing left: each message ran once, in queue order 1, 2, 3.
  tp::dispatchPending();
  tp::dispatchPending();
  EXPECT_EQ(order, (std::vector<tp::WParam>{1, 2, 3}));
}

TEST_F(LocalMessages, MessagesForAWindowDestroyedWhileQueuedAreDropped) {
  Hwnd h = make("Doomed", "", 9);
  Hwnd other = make("Other");
  auto sent = std::async(std::launch::async, [h] { return tp::sendMessage(h, tp::WM_USER, 0, 0); });
  // The queued send wakes the loop; nothing else does yet.
  pollfd p{tp::wakeFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kGenerousMs), 1);
  // With the send queued, posts to h and other follow, then h is destroyed.
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER, 0, 0));
  ASSERT_TRUE(tp::postMessage(other, tp::WM_USER, 0, 0));
  ASSERT_TRUE(tp::destroyWindow(h));
  ASSERT_TRUE(tp::pumpUntil(
      [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      kGenerousMs));
  // The pending send ends with 0, not h's answer 9, and the post to h is dropped while the one to
  // other arrives.
  EXPECT_EQ(sent.get(), 0);
  EXPECT_TRUE(messagesTo(h).empty());
  EXPECT_EQ(messagesTo(other).size(), 1u);
}

TEST_F(LocalMessages, GoneAndUnknownHandlesGiveTheDocumentedAnswers) {
  Hwnd gone = make("Gone");
  ASSERT_TRUE(tp::destroyWindow(gone));
  const Hwnd ownPrefix = gone & 0xffffffff00000000ull;
  struct Case {
    const char* name;
    Hwnd hwnd;
  } cases[] = {
      {"handle 0", 0},
      {"destroyed window", gone},
      {"never created in this process", ownPrefix | 0xfffffff0u},
      {"a process that never existed", ~ownPrefix | 5},
  };
  // Cases: 0, a destroyed handle, an unused counter under this process's prefix, and a prefix with
  // every bit flipped; each call refuses, a send answers 0, and nothing gets queued.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(tp::isWindow(c.hwnd));
    EXPECT_FALSE(tp::windowInfo(c.hwnd).has_value());
    EXPECT_FALSE(tp::isWindowVisible(c.hwnd));
    EXPECT_FALSE(tp::postMessage(c.hwnd, tp::WM_USER, 1, 2));
    EXPECT_EQ(tp::sendMessage(c.hwnd, tp::WM_USER, 1, 2), 0);
    EXPECT_FALSE(tp::setForegroundWindow(c.hwnd));
    EXPECT_FALSE(tp::setTimer(c.hwnd, 1, 100));
    EXPECT_FALSE(tp::destroyWindow(c.hwnd));
    EXPECT_FALSE(tp::setWindowTitle(c.hwnd, "x"));
  }
  EXPECT_EQ(tp::dispatchPending(), 0);
}

TEST_F(LocalMessages, ThreadMessagesWaitForAHandler) {
  ASSERT_TRUE(tp::postThreadMessage(0x8028, 1, 0));
  ASSERT_TRUE(tp::postThreadMessage(0x8028, 2, 0));
  // Without a handler, thread messages stay queued and are neither counted nor dropped: both
  // arrive once a handler is set, with hwnd 0, in order.
  EXPECT_EQ(tp::dispatchPending(), 0);
  std::vector<Message> got;
  tp::setThreadMessageHandler([&](const Message& m) { got.push_back(m); });
  EXPECT_EQ(tp::dispatchPending(), 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, 0u);
  EXPECT_EQ(got[0].message, 0x8028u);
  EXPECT_EQ(got[0].wParam, 1u);
  EXPECT_EQ(got[1].wParam, 2u);
}

TEST_F(LocalMessages, FrontRequestsArriveAtTheProcedureLater) {
  Hwnd h = make("Front");
  ASSERT_TRUE(tp::setForegroundWindow(h));
  ASSERT_TRUE(tp::bringWindowToFront(h));
  // Both calls succeed at once but only queue kMsgSetForeground and kMsgBringToFront, delivered in
  // call order.
  EXPECT_TRUE(received_.empty());
  tp::dispatchPending();
  EXPECT_EQ(messagesTo(h), (std::vector<std::uint32_t>{tp::kMsgSetForeground, tp::kMsgBringToFront}));
}

TEST_F(LocalMessages, TimersFollowTheVirtualClock) {
  // On the virtual clock time moves only through advanceVirtualClock, so the trace is exact:
  // timers due at 100 and 250, and msUntilNextTimer is -1 when none is set.
  tp::useVirtualClock(true);
  Hwnd h = make("Timed");
  Hwnd other = make("Other");
  auto ticks = [&](std::uint64_t id) {
    int n = 0;
    for (const auto& m : received_) n += m.message == tp::WM_TIMER && m.wParam == id;
    return n;
  };
  EXPECT_EQ(tp::msUntilNextTimer(), -1);
  ASSERT_TRUE(tp::setTimer(h, 1, 100));
  ASSERT_TRUE(tp::setTimer(other, 2, 250));
  EXPECT_EQ(tp::msUntilNextTimer(), 100);

  tp::advanceVirtualClock(99);
  tp::dispatchPending();
  EXPECT_EQ(ticks(1), 0);
  tp::advanceVirtualClock(1);
  EXPECT_TRUE(wakeFdReadable());
  tp::dispatchPending();
  EXPECT_EQ(ticks(1), 1);
  // Timer 1 restarts from its tick at 100, so it is due at 200, before timer 2 at 250.
  EXPECT_EQ(tp::msUntilNextTimer(), 100);

  // A late loop gets one tick, not one per missed interval.
  tp::advanceVirtualClock(1000);
  // At 1100 both timers are several intervals late, yet each fires once.
  tp::dispatchPending();
  EXPECT_EQ(ticks(1), 2);
  EXPECT_EQ(ticks(2), 1);

  // Setting the same id again restarts it.
  tp::advanceVirtualClock(50);
  ASSERT_TRUE(tp::setTimer(h, 1, 100));
  // Restarted at 1150, timer 1 is due at 1250, so at 1210 it has not fired again.
  tp::advanceVirtualClock(60);
  tp::dispatchPending();
  EXPECT_EQ(ticks(1), 2);

  ASSERT_TRUE(tp::killTimer(h, 1));
  EXPECT_FALSE(tp::killTimer(h, 1));
  ASSERT_TRUE(tp::destroyWindow(other));  // takes timer 2 with it
  tp::advanceVirtualClock(10000);
  tp::dispatchPending();
  EXPECT_EQ(ticks(1), 2);
  EXPECT_EQ(ticks(2), 1);
  // No timer is left: one was killed, the other went with its window.
  EXPECT_EQ(tp::msUntilNextTimer(), -1);
}

TEST_F(LocalMessages, TimersRunOnTheRealClockThroughTheWakeDescriptor) {
  Hwnd h = make("Real");
  // A 10 ms timer on the real clock; pumping until two ticks shows it repeats, and only id 7
  // arrives.
  ASSERT_TRUE(tp::setTimer(h, 7, 10));
  ASSERT_TRUE(tp::pumpUntil([&] { return messagesTo(h).size() >= 2; }, kGenerousMs));
  for (const auto& m : received_) EXPECT_EQ(m.wParam, 7u);
}

// findWindow matches class names ignoring case and titles exactly, with no title or an empty one
// matching any; hidden windows count and the earliest created wins.
TEST_F(LocalMessages, FindWindowSeesHiddenWindowsByClassAndTitle) {
  // The newline and backslash must survive storage, as windowInfo shows below.
  const std::string oddTitle = "line one\nline \\two";
  Hwnd first = make("TZorMainForm", "Main");
  Hwnd second = make("TZorMainForm", oddTitle);
  make("Other", "Main");
  struct Case {
    const char* cls;
    std::optional<std::string> title;
    Hwnd expected;
  } cases[] = {
      {"TZorMainForm", std::nullopt, first},  // hidden windows too; the first created
      {"tzormainform", std::nullopt, first},  // class names ignore case
      {"TZorMainForm", "", first},            // an empty title matches any
      {"TZorMainForm", oddTitle, second},
      {"TZorMainForm", "main", 0},  // titles do not
      {"Missing", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " / " + c.title.value_or("(none)"));
    EXPECT_EQ(tp::findWindow(c.cls, c.title ? std::optional<std::string_view>(*c.title) : std::nullopt),
              c.expected);
  }
  EXPECT_FALSE(tp::isWindowVisible(first));
  ASSERT_TRUE(tp::setWindowVisible(first, true));
  EXPECT_TRUE(tp::isWindowVisible(first));
  ASSERT_TRUE(tp::setWindowTitle(first, "Renamed"));
  EXPECT_EQ(tp::findWindow("TZorMainForm", "Renamed"), first);
  auto info = tp::windowInfo(second);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->className, "TZorMainForm");
  EXPECT_EQ(info->title, oddTitle);
  EXPECT_EQ(info->pid, static_cast<int>(::getpid()));
  ASSERT_TRUE(tp::destroyWindow(first));
  EXPECT_EQ(tp::findWindow("TZorMainForm"), second);
}

TEST_F(LocalMessages, AProcedureThatThrowsDoesNotStopTheLoop) {
  Hwnd h = tp::createWindow("Throws", "", [this](const Message& m) -> tp::LResult {
    if (m.wParam == 1) throw std::runtime_error("broken handler");
    received_.push_back(m);
    return 3;
  });
  windows_.push_back(h);
  // A throwing procedure makes a send answer 0; a post that throws still counts in
  // dispatchPending, and the next message is delivered.
  EXPECT_EQ(tp::sendMessage(h, tp::WM_USER, 1, 0), 0);
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER, 1, 0));
  ASSERT_TRUE(tp::postMessage(h, tp::WM_USER, 2, 0));
  EXPECT_EQ(tp::dispatchPending(), 2);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].wParam, 2u);
}

TEST_F(LocalMessages, ARuntimeFolderTooLongForASocketIsReported) {
  // Without TARVIK_ROOT the runtime folder comes from XDG_RUNTIME_DIR.
  std::filesystem::path longDir = root_.path() / std::string(110, 'r');
  std::filesystem::create_directories(longDir);
  const char* oldXdg = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, since setenv may invalidate the pointer getenv returned.
  std::string savedXdg = oldXdg ? oldXdg : "";
  ::setenv("XDG_RUNTIME_DIR", longDir.c_str(), 1);
  ::unsetenv("TARVIK_ROOT");
  Hwnd h = tp::createWindow("TooLong", "", [](const Message&) { return 0; });
  // Read before the environment is restored.
  std::string error = tp::lastError();
  if (oldXdg)
    ::setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TARVIK_ROOT", root_.path().c_str(), 1);
  // h is not in windows_, so it is destroyed here if creation succeeded anyway.
  if (h) tp::destroyWindow(h);
  EXPECT_EQ(h, 0u);
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

}  // namespace
