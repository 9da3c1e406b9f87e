// The browser window's decisions without a browser: the front end's address for a job,
// the home page that ends a job, the one navigation, the channel's messages, the texts
// when the browser cannot start, and the window's place in the registry.
#include <gtest/gtest.h>

#include <QStringList>

#include "browser_session.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace {

using tarvik::app::BrowserJob;
using tarvik::app::BrowserSession;

// The language tag is cut to its first part ("de-DE" gives lng=de); an empty job id gives the bare
// address, and a trailing slash on the address is not doubled.
TEST(FrontEndAddress, JobPageCarriesLanguageAndJobIdEncoded) {
  const struct {
    BrowserJob job;
    const char* expected;
  } cases[] = {
      {{"https://web.example", "de-DE", "4711"}, "https://web.example/?lng=de&jobid=4711"},
      {{"https://web.example", "en-US", ""}, "https://web.example"},
      {{"https://web.example/", "fr-FR", "J1"}, "https://web.example/?lng=fr&jobid=J1"},
      // A job id from the service's reply cannot add parameters or change the path.
      {{"https://web.example", "de-DE", "a&admin=1/../x#y"},
       "https://web.example/?lng=de&jobid=a%26admin%3D1%2F..%2Fx%23y"},
  };
  // Compared in fully encoded form, so the job id's '&', '=', '/' and '#' must show up
  // percent-encoded.
  for (const auto& c : cases)
    EXPECT_EQ(tarvik::app::frontEndJobUrl(c.job).toString(QUrl::FullyEncoded), c.expected) << c.expected;
}

// A home page has the same scheme, the same host in any case, the same effective port, no user
// info, and nothing after the root path; a query, path or fragment means the job is still open.
TEST(FrontEndAddress, OnlyTheBareHomePageEndsTheJob) {
  const QString address = "https://web.example";
  const struct {
    const char* current;
    bool home;
  } cases[] = {
      {"https://web.example/", true},
      {"https://WEB.example/", true},       // the browser reports hosts in lower case
      {"https://web.example:443/", true},   // and drops the default port
      {"https://web.example", true},
      {"https://web.example/?lng=de&jobid=1", false},
      {"https://web.example/jobs", false},
      {"https://web.example/#done", false},
      {"https://web.example:8443/", false},
      {"http://web.example/", false},
      {"https://web.example.evil/", false},
      {"https://user@web.example/", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarvik::app::isFrontEndHomePage(QUrl(c.current), address), c.home) << c.current;
  // An http address with an explicit port matches its own root as well.
  EXPECT_TRUE(tarvik::app::isFrontEndHomePage(QUrl("http://127.0.0.1:8080/"), "http://127.0.0.1:8080"));
  // A file URL never counts as the home page.
  EXPECT_FALSE(tarvik::app::isFrontEndHomePage(QUrl("file:///"), "file://"));
}

TEST(BrowserSession, NavigatesOnceAndLogsTheEvents) {
  QStringList log;
  // The callback collects each line the session logs, compared in order at the end.
  BrowserSession session({"https://web.example", "de-DE", "J7"}, [&](const QString& line) { log << line; });
  EXPECT_FALSE(session.InProcess());
  const auto first = session.Go2HomeUrl();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->toString(), "https://web.example/?lng=de&jobid=J7");
  EXPECT_TRUE(session.InProcess());
  // The refused second navigation adds no log line either, as the final comparison shows.
  EXPECT_FALSE(session.Go2HomeUrl().has_value()) << "each window navigates once";
  // Reaching the job page does not end the session; reaching the bare home page does.
  EXPECT_FALSE(session.SourceChanged(QUrl("https://web.example/?lng=de&jobid=J7")));
  EXPECT_TRUE(session.SourceChanged(QUrl("https://web.example/")));
  // The closed-channel notice neither finishes the session nor logs; only the finished notice
  // does, logging "Finish BrowserSession".
  EXPECT_FALSE(session.NotifyFromMQTT(tarvik::app::kMqttNotifyChannelClosed));
  EXPECT_TRUE(session.NotifyFromMQTT(tarvik::app::kMqttNotifyFinished));
  EXPECT_EQ(log, QStringList({"Navigate to =https://web.example/?lng=de&jobid=J7",
                              "Event SourceChanged to: https://web.example/?lng=de&jobid=J7",
                              "Event SourceChanged to: https://web.example/", "Finish BrowserSession"}));
}

TEST(BrowserSession, AFrontEndThatIsNoWebAddressIsNotOpened) {
  // Each address is empty, lacks a scheme, or is not https.
  for (const char* address :
       {"", "file:///etc", "javascript:alert(1)", "web.example", "http://web.example", "http://10.1.2.3"}) {
    QStringList log;
    BrowserSession session({address, "de-DE", "J7"}, [&](const QString& line) { log << line; });
    EXPECT_FALSE(session.Go2HomeUrl().has_value()) << address;
    // A refused navigation still marks the session in process and logs exactly one line.
    EXPECT_TRUE(session.InProcess()) << address;
    ASSERT_EQ(log.size(), 1) << address;
    EXPECT_TRUE(log[0].startsWith("Navigate refused")) << address;
  }
}

TEST(BrowserSession, ABrowserThatCannotStartSaysWhy) {
  QStringList log;
  BrowserSession session({"https://web.example", "de-DE", ""}, [&](const QString& line) { log << line; });
  // The caller gets the user-facing text for the code, while the log keeps the code as a signed
  // decimal.
  EXPECT_EQ(session.WebViewFailed(static_cast<std::int32_t>(0x80070002u)),
            "Kann die Edge installation nicht finden ! Falsche Version installiert oder inkompatible zu "
            "dieser WebView2 SDK version ?");
  EXPECT_EQ(session.WebViewFailed(-1), "Kann Edge browser nicht initialisieren");
  // 0x80070002 read as a signed 32-bit value is -2147024894.
  EXPECT_EQ(log, QStringList({"Failed to initialise Edge browser control, ErrorCode#-2147024894",
                              "Failed to initialise Edge browser control, ErrorCode#-1"}));
  EXPECT_EQ(tarvik::app::webViewErrorCaption(), "Fehler bei Edge Initialisierung");
}

TEST(WindowPlacement, RoundTripsAndIgnoresUnusableValues) {
  tarvik::test::TempRoot root;
  const std::string key = "Software\\TarvikGroup\\Velomir\\WebBrowseForm";
  // Nothing has been saved under the key yet, so loading gives no value.
  EXPECT_FALSE(tarvik::app::loadWindowPlacement(key).has_value());
  // A negative left edge round-trips unchanged.
  ASSERT_TRUE(tarvik::app::saveWindowPlacement(key, {-20, 40, 900, 600, true}));
  const auto back = tarvik::app::loadWindowPlacement(key);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->left, -20);
  EXPECT_EQ(back->top, 40);
  EXPECT_EQ(back->width, 900);
  EXPECT_EQ(back->height, 600);
  EXPECT_TRUE(back->maximized);

  auto reg = tarvik::platform::RegKey::open(tarvik::platform::Hive::CurrentUser, key,
                                            tarvik::platform::OpenMode::OpenReadWrite);
  ASSERT_TRUE(reg.has_value());
  // Each round saves a good placement, then overwrites one value directly: a width of 0, a height
  // holding the unsigned form of -5, or a width of 100000 each make loading fail.
  for (const auto& [name, value] : {std::pair<const char*, std::uint32_t>{"Width", 0u},
                                    {"Height", static_cast<std::uint32_t>(-5)},
                                    {"Width", 100000u}}) {
    ASSERT_TRUE(tarvik::app::saveWindowPlacement(key, {10, 10, 800, 500, false}));
    ASSERT_EQ(reg->setDword(name, value), tarvik::platform::RegStatus::Ok);
    EXPECT_FALSE(tarvik::app::loadWindowPlacement(key).has_value()) << name << "=" << value;
  }
  ASSERT_TRUE(tarvik::app::saveWindowPlacement(key, {10, 10, 800, 500, false}));
  // Removing one value after a good save must also make loading fail.
  ASSERT_EQ(reg->remove("Top"), tarvik::platform::RegStatus::Ok);
  EXPECT_FALSE(tarvik::app::loadWindowPlacement(key).has_value()) << "a missing value";
}

}  // namespace
