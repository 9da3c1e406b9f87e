// The real libZor_AddIn.so as the host sees it: its entry points by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tarvik/test/support.h"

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
  for (int code : {3, 6, 38, 0}) EXPECT_EQ(entry("m_notify")(code), 0) << code;
  EXPECT_EQ(entry("m_main")(0), 0);
  EXPECT_EQ(entry("m_close")(0), 0);
}
