// Start modes, the access check and the decision what a start does.
#include <crypt.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/data/app_constants.h"
#include "app_test_support.h"
#include "core/startup/start_access.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

// Uses the "$y$" prefix with cost 0 and nullptr as the random source, so crypt_gensalt_rn supplies
// its own defaults; on failure it records a test failure and returns an empty string.
std::string yescryptHash(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt), nullptr);
  crypt_data data{};
  const char* h = crypt_rn(password.c_str(), salt, &data, sizeof data);
  EXPECT_NE(h, nullptr);
  return h ? std::string(h) : std::string();
}

// A nullopt entry acts as a cancelled prompt; asked, lastCaption and lastPrompt let a test check
// whether the prompt was shown and with which texts.
class FakePrompt : public AccessPrompt {
 public:
  explicit FakePrompt(std::optional<QString> entry) : entry_(std::move(entry)) {}
  std::optional<QString> ask(const QString& caption, const QString& prompt) override {
    ++asked;
    lastCaption = caption;
    lastPrompt = prompt;
    return entry_;
  }
  int asked = 0;
  QString lastCaption, lastPrompt;

 private:
  std::optional<QString> entry_;
};

// decideStart gets fakeHash as its hash source: an empty gHash reads as no setting, and gHashReads
// counts lookups so a test can prove that none happened.
std::string gHash;
int gHashReads = 0;
std::optional<std::string> fakeHash() {
  ++gHashReads;
  return gHash.empty() ? std::nullopt : std::optional<std::string>(gHash);
}

// Only an exact "StartApp" or "StartAppSilent" as the first argument skips the prompt; another
// case, a trailing space, an empty string or no argument all prompt. In the cases shown, a start
// allowed by the prompt is shown.
TEST(StartMode, FirstArgumentDecidesExactlyAndAloneWhetherThePromptShows) {
  gHash = yescryptHash("abc");
  struct Case {
    QStringList args;
    std::optional<QString> entry;  // what the prompt answers
    bool prompted, allowed, shown;
  } cases[] = {
      {{"A", "StartApp"}, std::nullopt, false, true, true},
      {{"A", "StartAppSilent"}, std::nullopt, false, true, false},
      {{"A", "startapp"}, QString("abc"), true, true, true},
      {{"A", "STARTAPPSILENT"}, QString("wrong"), true, false, false},
      {{"A", "Other", "StartApp"}, QString("abc"), true, true, true},
      {{"A"}, std::nullopt, true, false, false},                // cancelled
      {{"A", "StartApp "}, QString("ABC"), true, false, false}, // case-sensitive entry
      {{"A", ""}, QString("abc "), true, false, false},         // the whole entry counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    FakePrompt prompt(c.entry);
    // args[0] is the program, so for {"A", "Other", "StartApp"} firstArgument gives "Other", and a
    // later "StartApp" does not help.
    const StartDecision d = decideStart(firstArgument(c.args), prompt, &fakeHash);
    EXPECT_EQ(prompt.asked, c.prompted ? 1 : 0);
    EXPECT_EQ(d.StartAllowed, c.allowed);
    EXPECT_EQ(d.ShowOnStart, c.shown);
    if (c.prompted) {
      EXPECT_EQ(prompt.lastCaption, "StandAllone Orbendat");
      EXPECT_EQ(prompt.lastPrompt, "Passwort:");
    }
  }
}

// The prompt comes before the hash is read, so cancelling ends the decision without a single
// lookup.
TEST(StartMode, CancelledPromptReadsNoSetting) {
  gHash = yescryptHash("abc");
  gHashReads = 0;
  FakePrompt prompt(std::nullopt);
  EXPECT_FALSE(decideStart("x", prompt, &fakeHash).StartAllowed);
  EXPECT_EQ(gHashReads, 0);
}

// Matching needs a real crypt hash of the whole entry: an empty or clear-text stored value,
// crypt's "*0" token, or a hash with one extra character all reject even the right password.
TEST(StartMode, PasswordMatchesOnlyThroughAValidHash) {
  const std::string hash = yescryptHash("pw1");
  struct Case {
    std::string entry, stored;
    bool match;
  } cases[] = {
      {"pw1", hash, true},
      {"pw2", hash, false},
      {"", hash, false},
      {"pw1", "", false},          // absent or empty hash lets no entry in
      {"pw1", "pw1", false},       // a password in clear is no hash
      {"pw1", "*0", false},        // crypt's failure token
      {"pw1", hash + "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry + " / " + c.stored);
    EXPECT_EQ(passwordMatches(c.entry, c.stored), c.match);
  }
}

TEST(StartMode, StandAlonePasswordIsReadOnlyAsTextFromTheMachineKey) {
  test::TempRoot root;
  using platform::Hive;
  using platform::OpenMode;
  using platform::RegKey;
  // Every missing or unusable form below reads as nullopt: no key, no value, empty text, or a
  // DWORD value.
  EXPECT_EQ(readStandAlonePasswordHash(), std::nullopt);  // no key
  auto key = RegKey::open(Hive::LocalMachine, AppRegKey.toStdString(), OpenMode::CreateOrOpen);
  ASSERT_TRUE(key);
  EXPECT_EQ(readStandAlonePasswordHash(), std::nullopt);  // no value
  key->setText("StandAlonePassword", "", true);
  EXPECT_EQ(readStandAlonePasswordHash(), std::nullopt);  // empty
  key->setDword("StandAlonePassword", 7);
  EXPECT_EQ(readStandAlonePasswordHash(), std::nullopt);  // another type
  const std::string hash = yescryptHash("pw");
  key->setText("StandAlonePassword", hash, true);
  EXPECT_EQ(readStandAlonePasswordHash(), hash);
  // The current user's key does not count.
  auto user = RegKey::open(Hive::CurrentUser, AppRegKey.toStdString(), OpenMode::CreateOrOpen);
  ASSERT_TRUE(user);
  // With the machine value removed, the result is nullopt even though the user's hive holds a
  // valid hash, which shows that only the machine hive is read.
  key->remove("StandAlonePassword");
  user->setText("StandAlonePassword", hash, true);
  EXPECT_EQ(readStandAlonePasswordHash(), std::nullopt);
}

}  // namespace
}  // namespace tarvik::app
