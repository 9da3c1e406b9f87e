// The real libZor_AddIn.so as the host sees it: its entry points by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "mcsdk/ui/host_loop.h"
#include "mcsdk/ui/host_ui.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

using Entry = int (*)(int);

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen((tarvik::test::binDir() / "libZor_AddIn.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  // A window of `className` in this process that records the messages it receives.
  pf::Hwnd recordingWindow(std::string_view className, std::vector<std::uint32_t>& received) {
    return pf::createWindow(className, "", [&received](const pf::Message& m) {
      received.push_back(m.message);
      return pf::LResult{0};
    });
  }
  Entry entry(const char* name) { return reinterpret_cast<Entry>(dlsym(handle_, name)); }

  tarvik::test::TempRoot root_;
  void* handle_ = nullptr;
};

}  // namespace

TEST_F(ExportsTest, TheHostFindsEveryEntryPoint) {
  for (const char* name : {"m_version", "m_open", "m_main", "m_notify", "m_close", "ZorEntry",
                           "ZorSaveAll", "ZorStartSession"})
    EXPECT_NE(entry(name), nullptr) << name;
  // Saving and closing are one function.
  EXPECT_EQ(entry("ZorSaveAll"), entry("m_close"));
  // Nothing of the add-in's inside leaks out.
  EXPECT_EQ(dlsym(handle_, "AddInWindow"), nullptr);
}

TEST_F(ExportsTest, VersionCheckAcceptsOnlyTheHostsMajorVersion) {
  const Entry version = entry("m_version");
  ASSERT_NE(version, nullptr);
  const struct {
    int given;
    int answer;
  } cases[] = {{2200, 2200}, {2250, 2250}, {2299, 2299}, {2199, 2200},
               {2300, 2200}, {0, 2200},    {-2250, 2200}, {-1, 2200}};
  for (const auto& c : cases) EXPECT_EQ(version(c.given), c.answer) << c.given;
}

TEST_F(ExportsTest, WithoutAWindowNotificationsAndTheMenuEntryAnswerZero) {
  mcsdk::ui::HostLoop loop(true);
  std::vector<std::uint32_t> app;
  const pf::Hwnd appWindow = recordingWindow(proto::kAppMainWindowClass, app);
  ASSERT_TRUE(appWindow);
  const std::size_t boxes = mcsdk::ui::messageBoxes().size();
  for (int code : {3, 6, 38, 0}) EXPECT_EQ(entry("m_notify")(code), 0) << code;
  EXPECT_EQ(entry("m_main")(0), 0);
  EXPECT_EQ(entry("m_close")(0), 0);
  std::string error;
  ASSERT_TRUE(loop.advance(1000, &error)) << error;  // anything posted has arrived by now
  EXPECT_EQ(app, std::vector<std::uint32_t>{}) << "nothing posted to the application";
  EXPECT_EQ(mcsdk::ui::messageBoxes().size(), boxes) << "no message box";
  EXPECT_EQ(pf::findWindow("#32770"), 0u) << "no notification window";
  pf::destroyWindow(appWindow);
}

TEST_F(ExportsTest, UnloadingTakesTheWindowAndItsTimersAlongAndTellsTheOtherProgram) {
  mcsdk::ui::HostLoop loop(true);
  std::vector<std::uint32_t> app, pdm;
  const pf::Hwnd appWindow = recordingWindow(proto::kAppMainWindowClass, app);  // no start
  const pf::Hwnd pdmWindow = recordingWindow(proto::kPdmWindowClass, pdm);
  ASSERT_TRUE(appWindow && pdmWindow);

  EXPECT_EQ(entry("m_open")(0), 0);
  auto key = proto::openSharedKeyReadOnly();
  ASSERT_TRUE(key);
  proto::WindowHandles handles;
  proto::readWindowHandles(*key, handles);
  ASSERT_TRUE(pf::isWindow(handles.mcClient));
  std::string error;
  ASSERT_TRUE(loop.advance(150, &error)) << error;  // the fade runs

  ASSERT_EQ(dlclose(handle_), 0);
  handle_ = nullptr;
  EXPECT_FALSE(pf::isWindow(handles.mcClient));
  EXPECT_TRUE(mcsdk::ui::liveDialogs().empty());
  ASSERT_TRUE(loop.advance(3000, &error)) << error;  // no tick reaches the unloaded code
  EXPECT_TRUE(pf::pumpUntil([&] { return !pdm.empty(); }, 10000));
  EXPECT_EQ(pdm, std::vector<std::uint32_t>{proto::MSG_ADDIN_UNLOADED});
}
