// The real libZor_AddIn.so as the host sees it: its entry points by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fake_app_log.h"
#include "mcsdk/ui/host_loop.h"
#include "mcsdk/ui/host_ui.h"
#include "mcsdk/ui/resources.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

using Entry = int (*)(int);

// An address in this program: the module of the host's own resources in these tests.
void hostAnchor() {}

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

// m_open finds the notification window's template in the add-in's own resources, ahead
// of a template with the same id in the module that is current, and gives the host back
// the resource module that was current before, also when the window cannot be made.
TEST_F(ExportsTest, OpenUsesTheAddInsResourcesAndRestoresTheCurrentModule) {
  mcsdk::ui::HostLoop loop(true);
  std::vector<std::uint32_t> app;
  const pf::Hwnd appWindow = recordingWindow(proto::kAppMainWindowClass, app);
  ASSERT_TRUE(appWindow);
  // Without its window the add-in does not know the application's window and starts it:
  // the stand-in, ended at the end.
  const zor_test::InstalledFakeApp fakeApp;
  AfxExtensionModule host;
  ASSERT_TRUE(AfxInitExtensionModule(host, AfxModuleOf(reinterpret_cast<const void*>(&hostAnchor))));
  DialogTemplate decoy;
  decoy.id = 29000;  // the add-in's template id
  decoy.className = "HostDecoy";
  ASSERT_TRUE(AfxRegisterDialogTemplate(host.module, decoy));

  enum class Current { Host, AddIn, None };
  const struct {
    const char* name;
    Current current;
    bool addInResources;  // false: the host dropped them (the window cannot be made)
  } cases[] = {
      {"the host's module is current", Current::Host, true},
      {"no module is current", Current::None, true},
      {"the add-in's module is current already", Current::AddIn, true},
      {"the add-in's resources are gone", Current::Host, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!handle_) handle_ = dlopen((tarvik::test::binDir() / "libZor_AddIn.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    const ModuleHandle addIn = AfxModuleOf(reinterpret_cast<const void*>(entry("m_open")));
    ASSERT_NE(addIn, nullptr);
    if (!c.addInResources) {
      // The host drops the add-in's resources, and its own decoy (re-registered empty), so
      // that no module has the template.
      AfxExtensionModule dropped{true, addIn};
      AfxTermExtensionModule(dropped);
      const ModuleHandle hostModule = host.module;
      AfxTermExtensionModule(host);
      ASSERT_TRUE(AfxInitExtensionModule(host, hostModule));
    }
    const ModuleHandle current = c.current == Current::Host ? host.module : c.current == Current::AddIn ? addIn : nullptr;
    AfxSetResourceHandle(current);

    EXPECT_EQ(entry("m_open")(0), 0);

    EXPECT_EQ(AfxGetResourceHandle(), current);
    EXPECT_EQ(pf::findWindow("HostDecoy"), 0u) << "never the other module's template";
    EXPECT_EQ(pf::findWindow("#32770") != 0, c.addInResources);
    EXPECT_EQ(entry("m_notify")(38), 0);  // the window goes
    AfxSetResourceHandle(nullptr);
    ASSERT_EQ(dlclose(handle_), 0);
    handle_ = nullptr;
  }
  AfxTermExtensionModule(host);
  pf::destroyWindow(appWindow);
}
