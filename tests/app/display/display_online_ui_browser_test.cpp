// The browser window on a real X display with Qt WebEngine, against a small web front end
// on 127.0.0.1: it opens the job's page once, ends with OK when the front end is back on
// its home page or the job's channel says so, ends with Cancel from its button bar, keeps
// its place, refuses a page whose certificate nobody vouches for and shows one that the
// settings' CA file vouches for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app_test_support.h"
#include "browser_window.h"
#include "core/texts/text_table.h"
#include "display_support.h"
#include "online_test_support.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/test/support.h"

namespace tarvik::app {
namespace {

constexpr int kLimitMs = 90000;  // generous: the first page starts a whole browser

// The web front end: "/" is the home page, "/" with a job id the job's page.
class FakeFrontEnd {
 public:
  // Plain http by default; an https server is handed in.
  explicit FakeFrontEnd(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)), scheme_(dynamic_cast<httplib::SSLServer*>(server_.get()) ? "https" : "http") {
    // Every request to "/" is recorded by its target, meaning the path with its query, under the
    // mutex. The handler runs on the server's thread, while the test reads requests() and count()
    // on its own thread.
    server_->Get("/", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.target);
      }
      // A "jobid" parameter picks the job's page; its title, for example "Job J1", is what the
      // tests wait for through the form's statusText().
      const bool job = request.has_param("jobid");
      const std::string title = job ? "Job " + request.get_param_value("jobid") : "Krevant Home";
      const std::string page = "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
      // Home pages, and job pages while holdJobPage is false, go out whole in one response.
      if (!job || !holdJobPage) {
        response.set_content(page, "text/html");
        return;
      }
      // The page's beginning, then nothing until released: the page stays loading.
      response.set_chunked_content_provider("text/html", [this, page](size_t offset, httplib::DataSink& sink) {
        // The provider is first called with offset 0 and sends the first half. For a 100-byte page
        // that is bytes 0 to 49; the other 50 bytes follow only after `released` is set.
        if (offset == 0) return sink.write(page.data(), page.size() / 2);
        if (released) {
          sink.write(page.data() + page.size() / 2, page.size() - page.size() / 2);
          sink.done();
          return true;
        }
        // Returning is_writable() keeps the provider being called about every 10 ms for as long as
        // the client keeps the connection, so the page stays loading.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sink.is_writable();
      });
    });
    // A free port on the loopback address is chosen here, in the constructor, so address() is
    // complete as soon as the object exists.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Bound and listening already: requests wait until the loop accepts them.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~FakeFrontEnd() {
    // `released` is set before stop() so that a held job page finishes its provider call. Then the
    // server thread can leave listen_after_bind() and the join returns.
    released = true;
    server_->stop();
    thread_.join();
  }
  QString address() const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port_); }
  // Both flags are atomics because the test thread writes them and the server thread reads them
  // inside the content provider.
  std::atomic<bool> holdJobPage{false};  // the job's page stays loading until released
  std::atomic<bool> released{false};
  // The list is returned as a copy taken under the lock, so callers can iterate it while the
  // server keeps appending.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Only exact target matches count: "/?lng=de&jobid=J1" does not count as "/".
  int count(const std::string& target) {
    int n = 0;
    for (const std::string& r : requests()) n += r == target ? 1 : 0;
    return n;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  QString scheme_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Each test gets its own temporary root, a message pump, recorded message boxes instead of real
// ones, the form's log lines, and the dialog result once the form finishes.
class BrowserWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARVIK_SKIP_WITHOUT_XVFB();
    // The variable is set before ensureQtApp() creates or reuses the application.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // the tests may run as root
    apptest::ensureQtApp();
    // The pump is created after the Qt application exists, so posted platform messages such as
    // MSG_MQTT_NOTIFY reach the form during the Qt waits.
    pump_.emplace();
  }
  TWebClientForm::Env env() {
    TWebClientForm::Env e;
    e.boxes = &boxes_;
    // Every log line of the form is kept, so the tests can count exact lines or filter them by
    // prefix.
    e.log = [this](const QString& line) { log_ << line; };
    return e;
  }
  // Shows the window as the job run does (modal), without blocking the test.
  void openForm(TWebClientForm& form) {
    // open() returns at once; the `finished` signal stores the result, and waitForResult() polls
    // for it.
    QObject::connect(&form, &QDialog::finished, [this](int result) { result_ = result; });
    form.open();
  }
  bool waitForResult() {
    return QTest::qWaitFor([this] { return result_.has_value(); }, kLimitMs);
  }
  // Counts whole lines equal to `line`, not lines that contain it.
  int logCount(const QString& line) const { return static_cast<int>(log_.count(line)); }

  test::TempRoot root_;
  std::optional<platform::QtMessagePump> pump_;
  apptest::RecordingMessageBoxes boxes_;
  QStringList log_;
  std::optional<int> result_;
};

TEST_F(BrowserWindowTest, OpensTheJobPageOnceAndEndsWithOkBackOnTheHomePage) {
  FakeFrontEnd web;
  // The language "de-DE" reaches the front end as "lng=de" in the job page's query, as the
  // expected target shows.
  TWebClientForm form(nullptr, {web.address(), "de-DE", "J1"}, env());
  EXPECT_FALSE(form.InProcess());
  openForm(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.statusText() == "Job J1"; }, kLimitMs)) << log_.join("\n").toStdString();
  EXPECT_EQ(web.count("/?lng=de&jobid=J1"), 1);
  EXPECT_TRUE(form.InProcess());
  // Exactly one navigation is logged, with the full job address after "Navigate to =".
  EXPECT_EQ(logCount("Navigate to =" + web.address() + "/?lng=de&jobid=J1"), 1);

  // Another activation or a click on the home icon does not navigate again.
  QEvent activate(QEvent::WindowActivate);
  // A second activation and a click on the home icon both leave the navigation count at one.
  QApplication::sendEvent(&form, &activate);
  form.Go2HomeUrl();
  QCoreApplication::processEvents();
  EXPECT_EQ(logCount("Activate WebBrowser"), 1);
  EXPECT_EQ(log_.filter("Navigate to =").size(), 1);
  EXPECT_FALSE(result_.has_value()) << "the job's page does not end the job";

  // The user finishes in the front end, which returns to its home page.
  form.browser()->page()->runJavaScript(QStringLiteral("location.href = '/';"));
  // Returning to the home page is what ends the dialog here.
  ASSERT_TRUE(waitForResult()) << log_.join("\n").toStdString();
  EXPECT_EQ(*result_, QDialog::Accepted);
  // "/" was never requested before this point, so the count of one is this single return to the
  // home page.
  EXPECT_EQ(web.count("/"), 1);
  EXPECT_EQ(logCount("Event SourceChanged to: " + web.address() + "/"), 1);
  EXPECT_EQ(logCount("Finish BrowserSession"), 1);
  EXPECT_GE(logCount("Event EdgeBrowserNavigationCompleted "), 1);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(BrowserWindowTest, TheChannelsFinishClosesWithOkAndItsCloseChangesNothing) {
  FakeFrontEnd web;
  TWebClientForm form(nullptr, {web.address(), "en-US", "J2"}, env());
  openForm(form);
  // The form's native window is found by its class name, and it must be the same handle the form
  // reports.
  const platform::Hwnd hwnd = platform::findWindow("TWebClientForm");
  ASSERT_NE(hwnd, 0u);
  EXPECT_EQ(hwnd, form.hwnd());

  // The channel closed before any message came: the window stays.
  ASSERT_TRUE(platform::postMessage(hwnd, MSG_MQTT_NOTIFY, kMqttNotifyChannelClosed, 0));
  // A channel-closed notification posted before the job page loaded leaves the dialog open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return web.count("/?lng=en&jobid=J2") == 1; }, kLimitMs));
  // Calling NotifyFromMQTT directly with the same notification does not end it either.
  form.NotifyFromMQTT(kMqttNotifyChannelClosed);
  EXPECT_FALSE(result_.has_value());
  EXPECT_EQ(logCount("Finish BrowserSession"), 0);

  // The job is finished: OK, also while a page still loads.
  ASSERT_TRUE(platform::postMessage(hwnd, MSG_MQTT_NOTIFY, kMqttNotifyFinished, 0));
  // A finished notification ends the dialog with Accepted and logs the session's end once.
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(*result_, QDialog::Accepted);
  EXPECT_EQ(logCount("Finish BrowserSession"), 1);
}

TEST_F(BrowserWindowTest, AWindowDoneWithOkStaysOnScreenUntilReleasedOrAnotherWindowShows) {
  FakeFrontEnd web;
  struct Case {
    const char* name;
    std::function<void(TWebClientForm&)> end;  // once the job's page shows
    int result;
    bool kept;
    bool byBox;  // kept: a box of the run shows, else the run releases the window
  };
  const auto finish = [](TWebClientForm& form) {
    platform::postMessage(form.hwnd(), MSG_MQTT_NOTIFY, kMqttNotifyFinished, 0);
  };
  // For each case: how the dialog ends, the result expected, whether the window is still visible
  // afterwards and, when it is, what hides it.
  const Case cases[] = {
      {"the channel's finish, then the run releases it", finish, QDialog::Accepted, true, false},
      {"the channel's finish, then a box shows", finish, QDialog::Accepted, true, true},
      {"Cancel", [](TWebClientForm& form) { form.reject(); }, QDialog::Rejected, false, false},
      {"hidden by the program", [](TWebClientForm& form) { form.hide(); }, QDialog::Rejected, false, false},
  };
  // Each case builds a new form on the same front end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWebClientForm form(nullptr, {web.address(), "de-DE", "J7"}, env());
    bool ended = false;
    QTimer driver;
    // This timer runs every 10 ms inside execKeepingWindow's loop. It calls the case's ending
    // once, the first time the job's page shows.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (ended || form.statusText() != "Job J7") return;
      ended = true;
      c.end(form);
    });
    driver.start(10);
    QTimer::singleShot(kLimitMs, &form, [&] { form.hide(); });  // a page that never came
    // This call blocks until the dialog ends. The single-shot hide makes sure it also returns when
    // the page never arrives; the `ended` check then fails the case.
    const int result = form.execKeepingWindow();
    driver.stop();
    ASSERT_TRUE(ended) << log_.join("\n").toStdString();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(form.isVisible(), c.kept);
    // Cancel and an external hide do not keep the window, so those cases stop here.
    if (!c.kept) continue;

    // Done: Cancel, the close box and Escape change nothing.
    form.reject();
    form.close();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(logCount("Finish BrowserSession"), 1);
    // Showing another top-level window hides the kept form. Without one, release() hides it.
    if (c.byBox) {
      QWidget box;
      box.setWindowTitle(QStringLiteral("box"));
      box.show();
      EXPECT_FALSE(form.isVisible()) << "gone before the box";
    } else {
      form.release();
      EXPECT_FALSE(form.isVisible());
    }
    // Clearing the log lets the next case count "Finish BrowserSession" from zero.
    log_.clear();
  }
}

TEST_F(BrowserWindowTest, CtrlRightClickOnTheStatusBarShowsTheButtonsAndCancelFails) {
  FakeFrontEnd web;
  TWebClientForm form(nullptr, {web.address(), "de-DE", "J3"}, env());
  openForm(form);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(form.buttonBar()->isVisible());
  // Only Ctrl together with the right button shows the button bar. A right click alone, or Ctrl
  // with the left button, does not.
  QTest::mouseClick(form.statusBar(), Qt::RightButton);
  EXPECT_FALSE(form.buttonBar()->isVisible()) << "a right click alone";
  QTest::mouseClick(form.statusBar(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(form.buttonBar()->isVisible()) << "Ctrl and the left button";
  QTest::mouseClick(form.statusBar(), Qt::RightButton, Qt::ControlModifier);
  ASSERT_TRUE(form.buttonBar()->isVisible());

  auto* cancel = form.buttonBar()->findChild<QToolButton*>("CancelBtn");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->toolTip(), "Krevant schließen");
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(*result_, QDialog::Rejected);
  // Cancel from the bar ends the dialog with Rejected and does not log the session's end.
  EXPECT_EQ(logCount("Finish BrowserSession"), 0);
}

// A hint written with a carriage return shows as two lines; the hint keeps its text.
TEST_F(BrowserWindowTest, TheBarsHintsBreakAtTheirCarriageReturn) {
  FakeFrontEnd web;
  TWebClientForm form(nullptr, {web.address(), "de-DE", ""}, env());
  const struct {
    const char* button;
    const char* hint;
    const char* shown;
  } cases[] = {{"IconWnd", "Startseite\r Krevant", "Startseite\n Krevant"},
               {"ReLoadJobs", "Job Auswahl starten:\r   Jobliste anzeigen", "Job Auswahl starten:\n   Jobliste anzeigen"},
               {"CancelBtn", "Krevant schließen", "Krevant schließen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = form.findChild<QToolButton*>(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip().toStdString(), c.hint);
    // The help event is sent directly to the button at point (2,2), given both locally and
    // globally, so QToolTip::text() holds the shown text right after the call returns.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), c.shown);
    // Hiding the tooltip lets the next button's text replace it instead of the old one lingering.
    QToolTip::hideText();
  }
}

TEST_F(BrowserWindowTest, OpensWhereItWasLastClosed) {
  FakeFrontEnd web;
  {
    TWebClientForm form(nullptr, {web.address(), "de-DE", ""}, env());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The move and resize happen after the window is exposed. The wait below allows for the window
    // system applying them later.
    form.move(130, 90);
    form.resize(700, 450);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.pos() == QPoint(130, 90) && form.size() == QSize(700, 450); },
                                kLimitMs));
    // The position and size are saved when the dialog is closed. The next form, built with the
    // same settings, opens there.
    form.reject();
  }
  TWebClientForm again(nullptr, {web.address(), "de-DE", ""}, env());
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.pos(), QPoint(130, 90));
  EXPECT_EQ(again.size(), QSize(700, 450));
}

TEST_F(BrowserWindowTest, TheHomeIconsMaximizeItemMaximizesTheWindowAndTheNextOpenKeepsIt) {
  FakeFrontEnd web;
  {
    TWebClientForm form(nullptr, {web.address(), "de-DE", ""}, env());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_FALSE(form.windowState().testFlag(Qt::WindowMaximized));
    auto* icon = form.findChild<QToolButton*>(QStringLiteral("IconWnd"));
    ASSERT_NE(icon, nullptr);
    QAction* maximize = nullptr;
    // The maximize entry is looked up by its text among the home icon's actions; if several match,
    // the last one is used.
    for (QAction* action : icon->actions())
      if (action->text() == QStringLiteral("Maximize")) maximize = action;
    ASSERT_NE(maximize, nullptr);
    maximize->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.windowState().testFlag(Qt::WindowMaximized); }, kLimitMs));
    // The maximized state set here is the one the next form opens with.
    form.reject();
  }
  TWebClientForm again(nullptr, {web.address(), "de-DE", ""}, env());
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(BrowserWindowTest, AFrontEndWhoseCertificateNobodyVouchesForIsNotShown) {
  const auto cert = root_.path() / "front.crt", key = root_.path() / "front.key";
  const auto made = test::run("/usr/bin/openssl",
                              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                               key.string(), "-out", cert.string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  FakeFrontEnd web(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
  TWebClientForm form(nullptr, {web.address(), "de-DE", "J4"}, env());
  openForm(form);
  // The refusal is logged, and the navigation still completes, without the job's page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log_.filter("Certificate refused: ").isEmpty(); }, kLimitMs))
      << log_.join("\n").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return logCount("Event EdgeBrowserNavigationCompleted ") >= 1; }, kLimitMs));
  // The handler recorded nothing, so the handshake was refused before any HTTP request reached the
  // server.
  EXPECT_TRUE(web.requests().empty()) << "no request reached the server";
  EXPECT_NE(form.statusText(), "Job J4");
  EXPECT_FALSE(result_.has_value());
}

TEST_F(BrowserWindowTest, TheSettingsCaFileVouchesForTheFrontEndOfItsOwnHostOnly) {
  const onlinetest::Certificates certs = onlinetest::makeCertificates(root_.path() / "certs");
  const onlinetest::Certificates other = onlinetest::makeCertificates(root_.path() / "other", "Tarvik Other CA");
  struct Case {
    const char* name;
    std::filesystem::path cert, key, caFile;
    bool shown;
  };
  const Case cases[] = {
      {"signed by the CA of the file", certs.serverCert, certs.serverKey, certs.caCert, true},
      {"signed by it for another host", certs.wrongNameCert, certs.wrongNameKey, certs.caCert, false},
      {"signed by another CA", certs.serverCert, certs.serverKey, other.caCert, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // Each case gets its own server on a new port, using that case's certificate and key.
    FakeFrontEnd web(std::make_unique<httplib::SSLServer>(c.cert.c_str(), c.key.c_str()));
    TWebClientForm::Env e = env();
    // The CA file reaches the form through its environment, not through the system's certificate
    // store.
    e.caFile = QString::fromStdString(c.caFile.string());
    TWebClientForm form(nullptr, {web.address(), "de-DE", "J6"}, e);
    openForm(form);
    if (c.shown) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return form.statusText() == "Job J6"; }, kLimitMs)) << log_.join("\n").toStdString();
      EXPECT_EQ(web.count("/?lng=de&jobid=J6"), 1);
      EXPECT_TRUE(log_.filter("Certificate refused: ").isEmpty());
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !log_.filter("Certificate refused: ").isEmpty(); }, kLimitMs))
          << log_.join("\n").toStdString();
      ASSERT_TRUE(QTest::qWaitFor([&] { return logCount("Event EdgeBrowserNavigationCompleted ") >= 1; }, kLimitMs));
      EXPECT_TRUE(web.requests().empty()) << "no request reached the server";
      EXPECT_NE(form.statusText(), "Job J6");
    }
    form.reject();
  }
}

TEST_F(BrowserWindowTest, ABrowserThatDiesBeforeItsFirstPageIsReportedAndTheWindowStays) {
  FakeFrontEnd web;
  // The job's page stays loading, so the browser has not finished its first page when its render
  // process is killed.
  web.holdJobPage = true;
  TWebClientForm form(nullptr, {web.address(), "de-DE", "J5"}, env());
  openForm(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.browser()->page()->renderProcessPid() > 0; }, kLimitMs));
  // SIGKILL ends the render process at once. The form must report this as one error box and one
  // log line, and leave the dialog open.
  ASSERT_EQ(::kill(static_cast<pid_t>(form.browser()->page()->renderProcessPid()), SIGKILL), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.boxes.empty(); }, kLimitMs)) << log_.join("\n").toStdString();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, "Fehler bei Edge Initialisierung");
  EXPECT_EQ(boxes_.boxes[0].text, "Kann Edge browser nicht initialisieren");
  EXPECT_EQ(log_.filter("Failed to initialise Edge browser control, ErrorCode#").size(), 1);
  EXPECT_FALSE(result_.has_value()) << "the window stays open until the user closes it";
  EXPECT_TRUE(form.isVisible());
  form.reject();
  // The result is taken from result_ without a wait, so reject() emits `finished` before it
  // returns.
  EXPECT_EQ(*result_, QDialog::Rejected);
}

TEST_F(BrowserWindowTest, ItsCaptionAndHintsComeFromTheTextTable) {
  const QString dataDir = QString::fromStdString(root_.path().string()) + "/shared/";
  ASSERT_TRUE(QDir().mkpath(dataDir + "Language"));
  const QString file = dataDir + "Language/de-DE_TarvikAppText.xml";
  FakeFrontEnd web;
  {
    // The first form built with an empty language folder writes its default texts into the
    // language file, as the checks below show.
    TPelPrgText text(dataDir, "de-DE");
    TWebClientForm::Env e = env();
    e.text = &text;
    TWebClientForm form(nullptr, {web.address(), "de-DE", ""}, e);
  }
  QString stored = QString::fromUtf8(apptest::readFileBytes(file.toStdString()));
  for (const char* seeded : {"TWebClientForm", "Web Browser", "Krevant schließen", "Weiter...", "Zurück..."})
    EXPECT_TRUE(stored.contains(QString::fromUtf8(seeded))) << seeded;
  // Only the quoted "Web Browser" is replaced, so the caption changes while other text that
  // contains those words stays the same.
  stored.replace("Krevant schließen", "Close Krevant").replace("\"Web Browser\"", "\"Krevant\"");
  {
    // The file is truncated and rewritten, and closed at the end of this block, before a new text
    // table reads it.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(stored.toUtf8());
  }
  TPelPrgText text(dataDir, "de-DE");
  TWebClientForm::Env e = env();
  e.text = &text;
  // The form built with the reloaded table takes its caption and its Cancel hint from the edited
  // file.
  TWebClientForm form(nullptr, {web.address(), "de-DE", ""}, e);
  EXPECT_EQ(form.windowTitle(), "Krevant");
  auto* cancel = form.findChild<QToolButton*>("CancelBtn");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->toolTip(), "Close Krevant");
}

}  // namespace
}  // namespace tarvik::app
