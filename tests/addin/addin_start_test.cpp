// Whether a session start tells the running application or starts it shown, in this
// process: the add-in logs every start it makes on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "addin_module.h"
#include "fake_app_log.h"
#include "mcsdk/mcsdk.h"
#include "mcsdk/ui/host_loop.h"
#include "part_fixture.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/registry.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "zor_app_dlg.h"

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

void anchor() {}

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.ok());
    auto key = pf::RegKey::open(pf::Hive::LocalMachine, "Software\\TarvikGroup", pf::OpenMode::CreateOrOpen);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->setText("TarvikMcApp", zor_test::fakeAppProgram().string(), true), pf::RegStatus::Ok);
  }
  void TearDown() override { zor_test::FakeAppLog().closeAll(); }

  tarvik::test::TempRoot root_;
  mcsdk::ui::HostLoop loop_{true};
  zor::AddInModule module_{reinterpret_cast<const void*>(&anchor)};
  zor::ResourceScope resources_{module_.handle()};
};

}  // namespace

TEST_F(StartTest, ASessionTellsTheRunningApplicationOrStartsItShown) {
  const std::string started = "started " + zor_test::fakeAppProgram().string() + " as A StartApp\n";
  const struct Case {
    const char* name;
    bool initialised;  // ZorEntry ran: the window knows the application's class
    bool appRunning;
    bool posted;
    bool startedShown;
  } cases[] = {
      {"application running", true, true, true, false},
      {"no application", true, false, false, true},
      // Before ZorEntry the application's class is not known yet, so it is not found.
      {"session before the entry", false, true, false, true},
  };
  mcsdk::newPart();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> results;
    pf::Hwnd app = 0;
    if (c.appRunning) {
      app = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [&](const pf::Message& m) {
        if (m.message == proto::MSG_ADDIN_RESULT) results.push_back(proto::fromWParam(m.wParam));
        return pf::LResult{0};
      });
      ASSERT_NE(app, 0u);
    }
    zor::ZorAppDlg dlg;
    if (c.initialised) {
      // An application window while the entry runs, so that it starts none itself.
      const pf::Hwnd present = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [](const pf::Message&) {
        return pf::LResult{0};
      });
      dlg.InitAddInWindow();
      pf::destroyWindow(present);
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(dlg.StartSession(true), 0);  // the empty part has no machine group
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(started) != std::string::npos, c.startedShown) << log;
    EXPECT_EQ(log.find("as A StartAppSilent"), std::string::npos) << log;
    if (c.posted) {
      pf::pumpUntil([&] { return !results.empty(); }, 10000);
      EXPECT_EQ(results, std::vector<std::int32_t>{0});
    }
    if (app) pf::destroyWindow(app);
  }
}

TEST_F(StartTest, ASessionWhoseSharedKeyDoesNotOpenPostsZero) {
  // A part with two machine groups: a session publishes them and posts 1.
  std::string error;
  zor_test::buildPart({{{1, "Machine Group-1"}, {3, "Mill 3"}}, {{5, 1, true}, {7, 3, false}}},
                      (root_.path() / "part.mcam").string(), &error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<std::int32_t> results;
  const pf::Hwnd app = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [&](const pf::Message& m) {
    if (m.message == proto::MSG_ADDIN_RESULT) results.push_back(proto::fromWParam(m.wParam));
    return pf::LResult{0};
  });
  ASSERT_NE(app, 0u);
  zor::ZorAppDlg dlg;
  dlg.InitAddInWindow();
  EXPECT_EQ(dlg.StartSession(true), proto::RESULT_PART_CHANGED);
  ASSERT_TRUE(pf::pumpUntil([&] { return results.size() == 1; }, 10000));
  EXPECT_EQ(results[0], proto::RESULT_PART_CHANGED);

  // The user's registry store cannot be opened (a folder in its place): the part's tools
  // are saved, but nothing is published, so the session posts 0, not 1.
  namespace fs = std::filesystem;
  const fs::path store = pf::registryFile(pf::Hive::CurrentUser);
  const fs::path aside = store.string() + ".aside";
  fs::rename(store, aside);
  fs::create_directory(store);
  ASSERT_FALSE(pf::RegKey::open(pf::Hive::CurrentUser, proto::kSharedKeyPath, pf::OpenMode::CreateOrOpen));
  testing::internal::CaptureStderr();
  EXPECT_EQ(dlg.StartSession(true), proto::RESULT_PART_CHANGED_NO_GROUPS);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cannot open the shared key"), std::string::npos) << log;
  ASSERT_TRUE(pf::pumpUntil([&] { return results.size() == 2; }, 10000));
  EXPECT_EQ(results[1], proto::RESULT_PART_CHANGED_NO_GROUPS);

  fs::remove(store);
  fs::rename(aside, store);
  pf::destroyWindow(app);
}
