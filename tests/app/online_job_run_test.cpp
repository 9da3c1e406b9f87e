// The online job run end to end: the fake online service over HTTPS on 127.0.0.1, a real
// mosquitto broker (MQTT over a TLS WebSocket with the test CA) that the test publishes
// the job's end on, the real commands to the add-in over a small tool table, the own
// database, and windows of this process standing in for the add-in's notification window
// and the browser window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QUuid>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/cam_database.h"
#include "core/tools/tool_table.h"
#include "online/http_client.h"
#include "online/job_run.h"
#include "online_test_support.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/addin_channel.h"
#include "windows/addin_commands.h"

// Lets gtest print a QString operand of a failed EXPECT_EQ as quoted text rather than as raw
// bytes; it sits outside the namespaces so gtest finds it for QString.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tarvik::online {
namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;
using onlinetest::FakeService;
using onlinetest::Reply;

// Base path of every job request the tests script on the fake service and look up in its request
// log; the run must build the same path from the service address.
const std::string kApi = "/krevantservices/api/v2/";
// Two tool ids that differ only in the last digit. The two rows built in SetUp share every other
// field, so a change that reaches only the current row is visible against the other.
const QString kTool = "{11111111-0000-0000-0000-000000000001}";
const QString kOtherTool = "{11111111-0000-0000-0000-000000000002}";
// The topic given in the scripted creation reply; the broker helpers wait for a subscription on it
// and publish the job's end on it.
const char* kTopic = "jobs/J-1";

using onlinetest::Broker;
using onlinetest::waitUntil;

// The least that AddInCommands needs around it: one part table that is always the active grid,
// with its current row as the selection, and the two window handles held in plain fields that the
// job run can overwrite.
class CommandSiteOverTable : public app::CommandSite {
 public:
  // Opened here so that SetUp can append rows to it at once.
  CommandSiteOverTable() { part.open(); }
  app::GridSide activeGrid() const override { return app::GridSide::Part; }
  app::ToolTable& table(app::GridSide) override { return part; }
  // Only the current row counts as selected, so the selection written to the shared key names row
  // 0 once SetUp has made it current.
  std::vector<int> selectedRows(app::GridSide) const override { return {part.current()}; }
  // No library grid here: the library file is empty.
  QString libraryFile() const override { return {}; }
  pf::Hwnd mcClient() const override { return client; }
  void setMcClient(pf::Hwnd h) override { client = h; }
  pf::Hwnd mcHost() const override { return host; }
  void setMcHost(pf::Hwnd h) override { host = h; }
  QWidget* ownerWindow() const override { return nullptr; }
  void bringToFront() override {}

  app::ToolTable part;
  pf::Hwnd client = 0, host = 0;
};

// The windows around the job run: the real commands to the add-in over one part table.
class TestSite : public JobRunSite {
 public:
  // The commands get references to cmd and channel, which are declared before commands and so are
  // already built; the globals and boxes come from the fixture.
  TestSite(app::AppGlobals& globals, app::MessageBoxes& boxes) : commands(cmd, globals, boxes, channel) {}
  // Null means the part grid; a test points this at another table to play a user who went to
  // another grid during the job.
  app::ToolTable* activeTable() override { return active ? active : &cmd.part; }
  // A fresh SelectionInfo each time; the real command code writes the selection with the cutting
  // values carried into the shared key.
  bool writeSelectionWithCuttingData(const proto::CuttingCarried& carried) override {
    app::SelectionInfo info;
    return commands.WriteSelectionToRegistry(info, true, carried);
  }
  bool closeHostToolManager() override { return commands.CloseHostToolManager(); }
  bool addInReady() override { return commands.AddInReady(); }
  std::optional<std::int32_t> sendCreateTool() override { return commands.SendCreateTool(); }
  pf::Hwnd mcClient() const override { return cmd.client; }
  pf::Hwnd mcHost() const override { return cmd.host; }
  void setWindowHandles(pf::Hwnd client, pf::Hwnd host) override {
    cmd.client = client;
    cmd.host = host;
  }
  // Fixed machine group 2, which matches the rows' MachineGroup, the expected own-database group
  // and the machine group written into the tool record.
  std::int32_t selectedMachineGroup() const override { return 2; }
  app::CamDatabase* camDatabase() override { return &db; }
  // Keeps every request for inspection. The test's browser callback decides the outcome; with no
  // callback the result is false, as for a window closed without OK.
  bool showBrowser(const BrowserRequest& request) override {
    browserRequests.push_back(request);
    return browser ? browser() : false;
  }
  // The download runs first and the user's simulated action after it, so a command started in
  // whileChoosing meets the downloaded record; a toolGroup of nullopt plays a dialog closed with
  // no type chosen.
  std::optional<std::int32_t> chooseToolType(const std::function<void()>& download) override {
    download();
    if (whileChoosing) whileChoosing();
    return toolGroup;
  }
  // The hook runs before the step is recorded, so a test can read the service's request count at
  // the very moment the browser window is let go.
  void releaseBrowser() override {
    if (onRelease) onRelease();
    steps.push_back("release");
  }
  // Only counted: the tests check how often the part tools would be reloaded, not the reload
  // itself.
  void loadPartToolsSelectingNew() override { ++reloads; }
  // Caption, text and image joined with "|", plus an "alert" step, so a test can check the alert
  // against the release of the browser window.
  void showAlert(const QString& caption, const QString& text, int image) override {
    alerts.push_back(caption + "|" + text + "|" + QString::number(image));
    steps.push_back("alert");
  }
  void bringToFront() override {}

  CommandSiteOverTable cmd;
  app::ToolTable* active = nullptr;  // another grid the user went to; nullptr: the part grid
  app::AddInChannel channel;
  app::AddInCommands commands;
  app::CamDatabase db;
  std::function<bool()> browser;
  std::optional<std::int32_t> toolGroup = 3;
  std::function<void()> whileChoosing;  // what the user does while the dialog is open
  std::vector<BrowserRequest> browserRequests;
  std::vector<QString> alerts;
  std::vector<std::string> steps;     // the browser window's release and the alert, in order
  std::function<void()> onRelease;
  int reloads = 0;
};

// One CAMTABLE row as the tests compare it: the binary tool id turned to its text form, and only
// whether TS_JSON starts as a JSON list of objects.
struct Camrow {
  int status;
  QString article, toolId, camFile;
  int group;
  QString user;
  bool jsonIsList;
  friend bool operator==(const Camrow&, const Camrow&) = default;
};

// Each test gets its own temporary root, certificates, fake HTTPS service, TLS WebSocket broker,
// globals, own database and a window of this process that the shared key names as the add-in's
// notification window.
class OnlineJobRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application must exist before the message pump, the SQL connection and the Qt
    // networking are used.
    apptest::ensureQtApp();
    pump_.emplace();
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    certs_ = onlinetest::makeCertificates(root_.path() / "certs");
    service_ = std::make_unique<FakeService>(certs_.serverCert, certs_.serverKey);
    broker_ = std::make_unique<Broker>(root_.path(), certs_.serverCert, certs_.serverKey);
    ASSERT_TRUE(broker_->started());

    fs::create_directories(root_.path() / "work");
    globals_.UserDataDir = QString::fromStdString((root_.path() / "work").string()) + "/";
    globals_.LanguageCode = "de-DE";
    globals_.CurrentCamFile = "/parts/p1.mcam";
    globals_.CurrentMaterialId = 7;
    globals_.WindowsUserName = "tester";
    // A fixed instance id, so everything the run derives from it is the same in every run.
    state_.InstanceId = QUuid("{12345678-9abc-def0-1234-56789abcdef0}");
    // The own database lives in root/common; the locked-database test opens TG_DataBase.Db in that
    // folder directly.
    site_.db.open(QString::fromStdString((root_.path() / "common").string()) + "/");

    // Identity and service share the fake's origin, so the token request and the job requests both
    // land in service_ and in its request log.
    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
    // Given with a trailing slash; the first test expects the browser request to carry the address
    // without it.
    settings_.frontEndAddress = "https://front.test/";
    settings_.caFile = QString::fromStdString(certs_.caCert.string());
    settings_.brokerPort = broker_->wssPort();
    settings_.timeoutMs = 20'000;

    // The add-in's notification window: it records the command of each MSG_ADDIN_COMMAND, answers
    // command 12 with updateAnswer_, and counts MSG_CREATE_TOOL, answering it with
    // createToolAnswer_; every other message gets 0.
    client_ = pf::createWindow("ZorAppDlg", "Zor", [this](const pf::Message& m) {
      if (m.message == proto::MSG_ADDIN_COMMAND) {
        commands_.push_back(proto::fromWParam(m.wParam));
        if (proto::fromWParam(m.wParam) == proto::CMD_UPDATE_DATA) return updateAnswer_;
      }
      if (m.message == proto::MSG_CREATE_TOOL) {
        ++createToolRequests_;
        return pf::LResult{createToolAnswer_};
      }
      return pf::LResult{0};
    });
    ASSERT_NE(client_, 0u);
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    // The shared key names client_ as the add-in's client window and 0 as its host, so commands to
    // the add-in reach the window above.
    ASSERT_EQ(proto::writeWindowHandles(*key, {client_, 0}), pf::RegStatus::Ok);

    // Default replies for job J-1; single tests override one request with service_->script for
    // their case.
    onlinetest::scriptJob(*service_);

    // The job's tool row: the lower-case article art-1 lets a test see the upper-cased article of
    // the result, and number 5, name and diameter 10.5 make the name sent with the job's input.
    app::ToolRow row;
    row.set(app::ToolField::TlTool_ID, kTool);
    row.set(app::ToolField::MfgToolCode, "art-1");
    row.set(app::ToolField::ToolNumber, 5);
    row.set(app::ToolField::ToolName, "Fräser");
    row.set(app::ToolField::OverallDiameter, 10.5);
    row.set(app::ToolField::MachineGroup, 2);
    // An apRough of 1.0 that a result of 2.5 visibly replaces.
    row.set(app::ToolField::apRough, 1.0);
    site_.cmd.part.append(row);
    // Copies every field of the first row but the id, so any change to it shows up against the
    // first row.
    app::ToolRow other = row;
    other.set(app::ToolField::TlTool_ID, kOtherTool);
    site_.cmd.part.append(other);
    site_.cmd.part.setCurrent(0);
  }
  void TearDown() override {
    // The run is dropped before the notification window is destroyed.
    run_.reset();
    pf::destroyWindow(client_);
  }

  OnlineJobRun& run() {
    // Built on first use, so a test can swap the service, the broker or the settings before it;
    // the lambda reads settings_ at each call, and after run_.reset() the next call builds a new
    // run on the current settings.
    if (!run_) run_ = std::make_unique<OnlineJobRun>(site_, globals_, boxes_, [this] { return settings_; }, state_);
    return *run_;
  }

  // A browser window that ends the job when the channel says so: it waits for the
  // subscription, publishes the end of the job on the job's topic and waits for the
  // channel's message to reach it.
  bool browserEndedByChannel() {
    std::vector<pf::WParam> notes;
    // Stands in for the browser window under its window class; the channel's MSG_MQTT_NOTIFY
    // values collect in notes.
    const pf::Hwnd window = pf::createWindow("TWebClientForm", "browser", [&](const pf::Message& m) {
      if (m.message == proto::MSG_MQTT_NOTIFY) notes.push_back(m.wParam);
      return pf::LResult{0};
    });
    // The run's own flag first, then the broker's view of the subscription: MQTT does not keep an
    // ordinary message for a topic nobody subscribes to yet, so publishing earlier could lose the
    // job's end.
    const bool subscribed = waitUntil([&] { return run().WebApi()->MqttData.Active; }) &&
                            broker_->awaitSubscription(kTopic);
    EXPECT_TRUE(subscribed) << logText();
    bool finished = false;
    if (subscribed) {
      EXPECT_TRUE(broker_->publish(kTopic, R"({"state":"done"})"));
      finished = waitUntil([&] { return !notes.empty(); });
    }
    pf::destroyWindow(window);
    // Exactly one FINISHED note; a channel that never told the window leaves notes empty and fails
    // here too.
    EXPECT_EQ(notes, std::vector<pf::WParam>{proto::MQTT_NOTIFY_FINISHED});
    return finished;
  }

  // A browser window that records the channel's messages while `during` runs.
  std::vector<pf::WParam> browserWindow(const std::function<void()>& during) {
    std::vector<pf::WParam> notes;
    const pf::Hwnd window = pf::createWindow("TWebClientForm", "browser", [&](const pf::Message& m) {
      if (m.message == proto::MSG_MQTT_NOTIFY) notes.push_back(m.wParam);
      return pf::LResult{0};
    });
    during();
    // Messages posted to the window while during ran are dispatched until none is left, bounded at
    // 1000 ms, so they reach notes before the window goes.
    waitUntil([] { return pf::dispatchPending() == 0; }, 1000);
    pf::destroyWindow(window);
    return notes;
  }
  // Also false before the run has made a session log.
  bool logHas(const QString& text) const { return globals_.SessionLog && globals_.SessionLog->join("\n").contains(text); }

  std::string logText() const {
    return globals_.SessionLog ? globals_.SessionLog->join("\n").toStdString() : std::string();
  }
  std::vector<Camrow> camRows() {
    std::vector<Camrow> rows;
    QSqlQuery q(site_.db.connection());
    // In insertion order, so a test comparing whole vectors sees rows in the order they were
    // written.
    q.exec("SELECT Status, VendorArtNo, CamToolId, CamFile, GroupNo, UserName, TS_JSON FROM CAMTABLE ORDER BY rowid");
    while (q.next()) {
      rows.push_back({q.value(0).toInt(), q.value(1).toString(), app::camToolIdText(q.value(2).toByteArray()),
                      q.value(3).toString(), q.value(4).toInt(), q.value(5).toString(),
                      q.value(6).toString().startsWith("[{")});
    }
    return rows;
  }
  const app::ToolRow& partRow(int i) const { return site_.cmd.part.row(i); }
  // The first row keeps its article, the own database has no job, the job stays on the
  // service and the add-in got no command.
  void expectNothingApplied() {
    EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), "art-1");
    EXPECT_TRUE(camRows().empty());
    EXPECT_TRUE(service_->requestsTo("DELETE", kApi + "jobs/J-1").empty());
    // Posted commands are delivered before commands_ is checked; without the pump a command
    // already posted but not yet delivered would go unseen.
    pf::pumpFor(0);
    pf::dispatchPending();
    EXPECT_TRUE(commands_.empty());
  }

  test::TempRoot root_;
  std::optional<pf::QtMessagePump> pump_;
  onlinetest::Certificates certs_;
  std::unique_ptr<FakeService> service_;
  std::unique_ptr<Broker> broker_;
  app::AppGlobals globals_;
  OnlineState state_;
  OnlineSettings settings_;
  apptest::RecordingMessageBoxes boxes_;
  // Declared after globals_ and boxes_, so both exist when the site's commands take references to
  // them.
  TestSite site_{globals_, boxes_};
  std::unique_ptr<OnlineJobRun> run_;
  pf::Hwnd client_ = 0;
  std::vector<std::int32_t> commands_;
  int createToolRequests_ = 0;
  pf::LResult createToolAnswer_ = 1;
  pf::LResult updateAnswer_ = 0;  // the add-in's answer to command 12
};

TEST_F(OnlineJobRunTest, TheResultReachesTheRowTheOwnDatabaseAndTheHost) {
  // The job ends through the channel: the broker message, not the browser callback's own return,
  // tells the run the job is done.
  site_.browser = [this] { return browserEndedByChannel(); };
  ASSERT_TRUE(run().RunOnlineJob(false)) << logText();

  // The job's input.
  const auto inputs = service_->requestsTo("PUT", kApi + "jobs/J-1/input");
  ASSERT_EQ(inputs.size(), 1u);
  // The form-encoded input: the name built from tool number 5, the tool name and diameter 10.5,
  // then the upper-cased article and material 7.
  EXPECT_NE(inputs[0].body.find("&name=T5+Fr%C3%A4ser+%C3%9810.5&toolId=ART-1&materialId=7"), std::string::npos)
      << inputs[0].body;
  ASSERT_EQ(site_.browserRequests.size(), 1u);
  EXPECT_EQ(site_.browserRequests[0].jobId, "J-1");
  // The front-end address reaches the browser without the trailing slash given in SetUp.
  EXPECT_EQ(site_.browserRequests[0].frontEndAddress, "https://front.test");

  // The row of the job's tool; the other row stays as it was.
  const app::ToolRow& row = partRow(0);
  // The result's article ART-1 replaces art-1; the cutting values below are the ones the default
  // job script returns.
  EXPECT_EQ(row.text(app::ToolField::MfgToolCode), "ART-1");
  EXPECT_EQ(row.toDouble(app::ToolField::FeedRate), 1200.0);
  EXPECT_EQ(row.toInt(app::ToolField::SpindleSpeed), 5000);
  EXPECT_EQ(row.toDouble(app::ToolField::PlungeRate), 300.0);
  EXPECT_EQ(row.toDouble(app::ToolField::apRough), 2.5);
  EXPECT_EQ(row.toDouble(app::ToolField::aeRough), 3.0);
  EXPECT_EQ(partRow(1).text(app::ToolField::MfgToolCode), "art-1");

  // The own database, the job's deletion, the host.
  const Camrow expected{10, "ART-1", kTool, "/parts/p1.mcam", 2, "tester", true};
  // Status 10, the result's article, the row's tool id, the current CAM file, machine group 2 and
  // the Windows user; the TS_JSON column holds a list.
  EXPECT_EQ(camRows(), std::vector<Camrow>{expected});
  EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), 1u);
  // Delivers the posted command 12 to the notification window before commands_ is compared.
  pf::pumpFor(0);
  pf::dispatchPending();
  EXPECT_EQ(commands_, std::vector<std::int32_t>{proto::CMD_UPDATE_DATA});
  proto::SelectionRecord selection;
  {
    auto key = proto::openSharedKeyReadOnly();
    ASSERT_TRUE(key);
    proto::readSelection(*key, selection, true);
  }
  EXPECT_EQ(QString::fromStdString(selection.tGuid), kTool);
  EXPECT_EQ(QString::fromStdString(selection.articleNo), "ART-1");

  // One result request: the one started when the channel's message came. The browser
  // window goes before the alert shows.
  EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), 1u);
  // The browser window must be released before the alert shows, so the alert is not hidden behind
  // it.
  ASSERT_GE(site_.steps.size(), 2u);
  EXPECT_EQ(site_.steps[0], "release");
  EXPECT_EQ(site_.steps[1], "alert");

  // Status, alert, log, and the channel closed at the end.
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::Success);
  EXPECT_EQ(site_.alerts.size(), 1u);
  // The run closes the MQTT channel when the job ends.
  EXPECT_FALSE(run().channel().isActive());
  const QString log = globals_.SessionLog->join("\n");
  for (const char* line : {"start session: ", "MQTT Connected to HOST :127.0.0.1", "Subscribe Id: ",
                           "MQTT Message Finish: ", "      Topic=jobs/J-1"}) {
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
  }
  // Neither the broker password nor the access token is written to the session log.
  EXPECT_FALSE(log.contains("p-secret"));
  EXPECT_FALSE(log.contains("tok-1"));
  EXPECT_TRUE(boxes_.boxes.empty());

  // A second run for the same tool, part and article updates the same row.
  ASSERT_TRUE(run().RunOnlineJob(false)) << logText();
  EXPECT_EQ(camRows(), std::vector<Camrow>{expected});
  // Two creations: the first job was deleted after its result, so the second run opens a new job,
  // yet its result updates the same CAMTABLE row.
  EXPECT_EQ(service_->requestsTo("POST", kApi + "jobs/").size(), 2u);  // the first job was deleted
}

TEST_F(OnlineJobRunTest, WhenTheRowIsGoneNothingIsWrittenAndTheHostIsNotTold) {
  site_.browser = [this] {
    const bool finished = browserEndedByChannel();
    // The row goes while the browser is open, so by the time the result comes there is no row for
    // the job's tool.
    site_.cmd.part.removeRow(0);  // the part was reloaded without the job's tool
    return finished;
  };
  EXPECT_FALSE(run().RunOnlineJob(false)) << logText();
  // Only the other row is left, still with art-1.
  EXPECT_EQ(site_.cmd.part.rowCount(), 1);
  expectNothingApplied();
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::NoResult);
}

TEST_F(OnlineJobRunTest, RepeatedMessagesOnTheTopicStartOneResultRequest) {
  // The result request is held by the service while five messages arrive: the window keeps
  // handling them (none waits for the request under way) and none starts another one.
  service_->script("GET", kApi + "jobs/J-1",
                   {Reply{200,
                          R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"ART-1"},)"
                          R"({"key":"process.m.n","value":"5000"},{"key":"process.m.vf","value":"1200"}]}]})",
                          "application/json", {}, /*block=*/true}});
  // Set whenever the held request is let go, by the test or by the watchdog.
  std::atomic<bool> released = false;
  std::mutex watchdogMutex;
  std::condition_variable watchdogWake;
  bool testDone = false;
  // If the UI thread waited on the held request, the test would block; after 60 s the watchdog
  // releases the service, and released then fails the check below.
  std::thread watchdog([&] {  // a UI thread stuck on the request would otherwise wait for ever
    std::unique_lock lock(watchdogMutex);
    // With the predicate, wait_for returns false only when the 60 s pass without testDone, so a
    // finished test never triggers the release.
    if (!watchdogWake.wait_for(lock, std::chrono::seconds(60), [&] { return testDone; })) {
      released = true;
      service_->release();
    }
  });
  std::vector<pf::WParam> notes;
  site_.browser = [&] {
    notes = browserWindow([&] {
      ASSERT_TRUE(waitUntil([&] { return run().WebApi()->MqttData.Active; })) << logText();
      ASSERT_TRUE(broker_->awaitSubscription(kTopic)) << logText();
      // Five messages while the result request is held; each is logged as "MQTT Message Finish: "
      // once handled.
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(broker_->publish(kTopic, QString::number(i)));
      EXPECT_TRUE(waitUntil([&] { return globals_.SessionLog->filter("MQTT Message Finish: ").size() == 5; }))
          << logText();
      // All five handled while released is still false shows that none waited for the held
      // request.
      EXPECT_FALSE(released) << "the messages were handled only after the request had ended";
      // The request goes out on a worker thread: it reaches the service in its own time.
      EXPECT_TRUE(waitUntil([&] { return !service_->requestsTo("GET", kApi + "jobs/J-1").empty(); }))
          << logText();
      // Five messages, still a single result request.
      EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), 1u);
      released = true;
      service_->release();
    });
    return true;
  };
  EXPECT_TRUE(run().RunOnlineJob(false)) << logText();
  {
    // testDone is set under the mutex so the watchdog cannot miss it between its check and its
    // wait; join ends the thread before the final checks.
    std::lock_guard lock(watchdogMutex);
    testDone = true;
  }
  watchdogWake.notify_all();
  watchdog.join();
  // Each of the five messages reached the browser window as one note.
  EXPECT_EQ(notes.size(), 5u);
  EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), 1u);
  EXPECT_EQ(partRow(0).toInt(app::ToolField::SpindleSpeed), 5000);
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::Success);
}

TEST_F(OnlineJobRunTest, ALockedOwnDatabaseAppliesNothing) {
  // Another connection holds an exclusive transaction on the own database for longer than
  // the application waits for it.
  const std::string file = (root_.path() / "common" / "TG_DataBase.Db").string();
  sqlite3* opened = nullptr;
  // A second connection of its own, outside the run's Qt connection, so its lock stands against
  // the run.
  const int rc = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(opened, &sqlite3_close);
  ASSERT_EQ(rc, SQLITE_OK);
  // BEGIN EXCLUSIVE takes the write lock at once and keeps it until the connection closes, longer
  // than the run waits for the database.
  ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const app::ToolRow before = partRow(0);
  site_.browser = [] { return true; };
  const bool taken = run().RunOnlineJob(false);
  // Closing the connection ends the open transaction and frees the database for the second run.
  other.reset();  // the transaction ends with the connection

  EXPECT_FALSE(taken);
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::Failed);
  EXPECT_EQ(globals_.StatusPanel.text(), "Daten konnten nicht gespeichert werden !");
  EXPECT_TRUE(logHas("the own database did not take the job")) << logText();
  // The grid row keeps its old values, no command 12 went out, the job stays.
  for (const int field : {app::ToolField::MfgToolCode, app::ToolField::FeedRate, app::ToolField::SpindleSpeed,
                          app::ToolField::PlungeRate, app::ToolField::aeRough, app::ToolField::apRough})
    EXPECT_EQ(partRow(0)[field].toString(), before[field].toString()) << "field " << field;
  EXPECT_TRUE(camRows().empty());
  pf::pumpFor(0);
  pf::dispatchPending();
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(service_->requestsTo("DELETE", kApi + "jobs/J-1").empty());
  // A database failure does not ask the service for the result again.
  EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), 1u) << "no further tries";
  // The job id stays in the state, so the next run on this tool takes the same job again instead
  // of opening a new one.
  EXPECT_EQ(state_.CurrentJobId, "J-1");

  // Once the database is free again, the next run on the same tool takes the kept job.
  ASSERT_TRUE(run().RunOnlineJob(false)) << logText();
  // Still the one creation: the second run reused the kept job.
  EXPECT_EQ(service_->requestsTo("POST", kApi + "jobs/").size(), 1u);
  EXPECT_EQ(camRows().size(), 1u);
  EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), "ART-1");
}

TEST_F(OnlineJobRunTest, ANewToolWithAnUnusableCuttingValueIsNotMade) {
  service_->script("GET", kApi + "jobs/J-1",
                   {Reply{200, R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"ART-1"},)"
                               R"({"key":"process.m.n","value":"5000"},{"key":"process.m.vf","value":"-1200"}]}]})"}});
  site_.browser = [] { return true; };
  // With true the run is for a new tool; false tells the caller to make no tool.
  EXPECT_FALSE(run().RunOnlineJob(true)) << logText();  // so the main window makes no tool
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::NoResult);
  EXPECT_EQ(globals_.StatusPanel.text(), "Ungültige Schnittdaten: keine Daten übernommen !");
  // The log names the field and the value that cannot be stored.
  EXPECT_TRUE(logHas("the cutting value FeedRate = -1200 cannot be stored")) << logText();
  EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), 1u) << "no further tries";
}

TEST_F(OnlineJobRunTest, RunsThatEndWithoutAResult) {
  struct Case {
    const char* name;
    int inputStatus;
    bool browserOk;
    int resultStatus;
    int icon;
    size_t browsers, resultRequests;
  };
  // Browser cancelled: one browser, no result request; input refused: no browser at all; result
  // failing: every one of kResultTries requests is made.
  for (const Case& c : {Case{"browser closed without OK", 200, false, 200, job_icon::Cancelled, 1, 0},
                        Case{"input refused", 500, false, 200, job_icon::Failed, 0, 0},
                        Case{"no result after every try", 200, true, 500, job_icon::NoResult, 1, kResultTries}}) {
    SCOPED_TRACE(c.name);
    // Each case starts with a new run and a new fake service whose origin the settings must
    // follow; clearing the job id stops a job kept by the previous case from being reused.
    run_.reset();
    service_ = std::make_unique<FakeService>(certs_.serverCert, certs_.serverKey);
    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
    site_.browserRequests.clear();
    state_.CurrentJobId.clear();
    service_->script("POST", "/connect/Token", {Reply{200, R"({"access_token":"tok-1","token_type":"Bearer"})"}});
    service_->script("POST", kApi + "jobs/", {Reply{200, R"({"id":"J-1","topic":"jobs/J-1","mqttUrl":"wss://127.0.0.1/"})"}});
    service_->script("PUT", kApi + "jobs/J-1/input", {Reply{c.inputStatus, ""}});
    service_->script("GET", kApi + "jobs/J-1", {Reply{c.resultStatus, ""}});
    site_.browser = [&] { return c.browserOk; };
    // The browser window is not kept through the waits between tries.
    std::optional<std::size_t> requestsAtRelease;
    // Records the result-request count only at the first release of the browser window.
    site_.onRelease = [&] {
      if (!requestsAtRelease) requestsAtRelease = service_->requestsTo("GET", kApi + "jobs/J-1").size();
    };
    EXPECT_FALSE(run().RunOnlineJob(false));
    site_.onRelease = nullptr;
    if (c.browsers > 0) {
      // Where results are requested, the browser window is released after the first request and is
      // not held through the waits between tries.
      EXPECT_EQ(requestsAtRelease, c.resultRequests > 0 ? 1u : 0u);
    }
    EXPECT_EQ(globals_.StatusIcon.imageIndex(), c.icon);
    EXPECT_EQ(site_.browserRequests.size(), c.browsers);
    EXPECT_FALSE(run().channel().isActive());
    EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), c.resultRequests);
    EXPECT_TRUE(camRows().empty());
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), "art-1");
  }
}

TEST_F(OnlineJobRunTest, ANewToolIsMadeFromTheRecordInTheSharedKey) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> group;
    pf::LResult answer;
    // Another command to the add-in is under way when the tool type is chosen.
    bool busy;  // another command to the add-in is under way when the tool type is chosen
    bool created;
    int requests, reloads;
    std::vector<QString> boxes;  // captions
  };
  const QString cancelled = "Aktion abgebrochen !";
  const QString busy = "MasterCam ist noch beschäftigt !";
  for (const Case& c : {Case{"created", 3, 1, false, true, 1, 1, {}},
                        Case{"refused by the add-in", 3, -1, false, false, 1, 0, {cancelled}},
                        Case{"tool type not chosen", std::nullopt, 1, false, false, 0, 0, {}},
                        Case{"the add-in has not taken the previous command", 3, 1, true, false, 0, 0, {busy, cancelled}}}) {
    SCOPED_TRACE(c.name);
    run_.reset();
    boxes_.boxes.clear();
    site_.reloads = 0;
    createToolRequests_ = 0;
    site_.toolGroup = c.group;
    createToolAnswer_ = c.answer;
    {
      // Each case starts from a default tool record, so what is read back below is only what this
      // case wrote.
      auto key = proto::openSharedKeyForWrite();
      ASSERT_TRUE(key);
      proto::writeToolRecord(*key, proto::ToolRecord{});
    }
    site_.browser = [this] { return browserEndedByChannel(); };
    // The job for a new tool must end with a result first; it names no tool, so no tool guid is
    // kept.
    ASSERT_TRUE(run().RunOnlineJob(true)) << logText();
    EXPECT_EQ(state_.JobToolGuid, QUuid());
    // With busy, command 12 is started while the dialog is open, so the channel has not got its
    // answer when the tool is to be made.
    site_.whileChoosing = [&] {
      if (c.busy) {
        EXPECT_TRUE(site_.commands.SendUpdateData());
      }
    };
    EXPECT_EQ(run().CreateNewTool(), c.created);
    site_.whileChoosing = nullptr;
    EXPECT_EQ(createToolRequests_, c.requests);
    EXPECT_EQ(site_.reloads, c.reloads);
    std::vector<QString> captions;
    for (const auto& box : boxes_.boxes) captions.push_back(box.caption);
    EXPECT_EQ(captions, c.boxes);
    proto::ToolRecord record;
    {
      auto key = proto::openSharedKeyReadOnly();
      ASSERT_TRUE(key);
      proto::readToolRecord(*key, record);
    }
    // The record is written only when a type was chosen and the channel was free; then it holds
    // the chosen group and the site's machine group 2.
    const bool written = c.group && !c.busy;
    EXPECT_EQ(record.toolGroup, written ? *c.group : 0);
    EXPECT_EQ(record.mcMachGroup, written ? 2 : 1);
    // A new tool's job is not deleted, and no grid row or database row changes.
    EXPECT_TRUE(service_->requestsTo("DELETE", kApi + "jobs/J-1").empty());
    EXPECT_TRUE(camRows().empty());
    EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), "art-1");
    // Waits until the channel is free, so the next case does not start behind this case's command.
    ASSERT_TRUE(waitUntil([&] { return !site_.channel.busy(); }));
  }
  // The input of a new tool names no tool.
  const auto inputs = service_->requestsTo("PUT", kApi + "jobs/J-1/input");
  ASSERT_FALSE(inputs.empty());
  // The input of a new tool carries no toolId, only a fixed name and material 7.
  EXPECT_EQ(inputs[0].body.find("toolId="), std::string::npos);
  EXPECT_NE(inputs[0].body.find("&name=Tarvik+Group+Orbendat%3A+Neues+Werkzeug&materialId=7"), std::string::npos)
      << inputs[0].body;
}

// "Vorgang abgeschlossen" only when the add-in answered command 12 with success; otherwise
// the status says why the host did not take the data.
TEST_F(OnlineJobRunTest, TheResultIsDoneOnlyWhenTheAddInAnsweredCommand12) {
  struct Case {
    const char* name;
    pf::LResult answer;
    int icon;
    QString status;
  };
  // An answer of 0 is success; the two failure codes from the protocol give different icons and
  // status texts.
  for (const Case& c : {Case{"done", 0, job_icon::Success, "Daten vom Krevant erhalten, Vorgang abgeschlossen."},
                        Case{"item not found", proto::toLResult(proto::FAIL_NOT_FOUND), job_icon::Failed,
                             "Die Daten haben MasterCam nicht erreicht !"},
                        Case{"refused for another part", proto::toLResult(proto::FAIL_PART_CHANGED), job_icon::NoResult,
                             "Das Teil wurde gewechselt: bitte erneut versuchen !"}}) {
    SCOPED_TRACE(c.name);
    commands_.clear();
    site_.alerts.clear();
    updateAnswer_ = c.answer;
    site_.browser = [] { return true; };
    // The run counts as done only when command 12 was answered with 0.
    EXPECT_EQ(run().RunOnlineJob(false), c.answer == 0) << logText();
    EXPECT_EQ(commands_, std::vector<std::int32_t>{proto::CMD_UPDATE_DATA});
    EXPECT_EQ(globals_.StatusIcon.imageIndex(), c.icon);
    EXPECT_EQ(globals_.StatusPanel.text(), c.status);
    // The alert shows only on success.
    EXPECT_EQ(site_.alerts.size(), c.answer == 0 ? 1u : 0u);
    if (c.answer != 0) {
      // Any other answer is logged with its number.
      EXPECT_TRUE(logHas("command 12 answered " + QString::number(c.answer))) << logText();
    }
  }
}

// The user went to another grid while the job ran: its row is not the selection command 12
// would name, so nothing is written and the job stays for the next run.
TEST_F(OnlineJobRunTest, AJobWhoseRowIsNoLongerTheSelectionWritesNothing) {
  app::ToolTable library;
  library.open();
  site_.browser = [&] {
    // The user moves to the library grid while the browser is open, so the row of the job is no
    // longer in the active grid.
    site_.active = &library;
    return true;
  };
  EXPECT_FALSE(run().RunOnlineJob(false)) << logText();
  // Back to the part grid before the part row is checked.
  site_.active = nullptr;
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::NoResult);
  EXPECT_EQ(globals_.StatusPanel.text(), "Das Werkzeug ist nicht mehr ausgewählt: keine Daten übernommen !");
  expectNothingApplied();
  // The job stays for the next run.
  EXPECT_EQ(state_.CurrentJobId, "J-1");
}

// An article longer than the part's field: the row, the job's record and the selection keep
// the part's 48 characters (never half a character), so the next job for the row finds
// its record.
TEST_F(OnlineJobRunTest, AnArticleLongerThanItsFieldIsKeptAsThePartHoldsIt) {
  const QString pair = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
  struct Case {
    const char* name;
    QString article;
    QString kept;
  };
  // The 68 and 200 character articles keep their first 48; in the third the pair of units is the
  // 48th character, so both units stay and the two C's go.
  for (const Case& c : {Case{"68 characters with umlauts", QString(68, QChar(0xD6)), QString(48, QChar(0xD6))},
                        Case{"200 characters", QString(200, 'A'), QString(48, 'A')},
                        Case{"a pair of units at the 48th character", QString(47, 'B') + pair + "CC",
                             QString(47, 'B') + pair}}) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so the count below only sees this case's record.
    QSqlQuery(site_.db.connection()).exec("DELETE FROM CAMTABLE");
    service_->script("GET", kApi + "jobs/J-1",
                     {Reply{200, R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":")" +
                                     c.article.toStdString() +
                                     R"("},{"key":"process.m.n","value":"5000"},{"key":"process.m.vf","value":"1200"}]}]})"}});
    // Two runs with the same long article: the second must find the record the first wrote under
    // the shortened article and update it.
    for (int run = 0; run < 2; ++run) {
      site_.browser = [] { return true; };
      ASSERT_TRUE(this->run().RunOnlineJob(false)) << logText();
    }
    EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), c.kept);
    const std::vector<Camrow> rows = camRows();
    ASSERT_EQ(rows.size(), 1u) << "the second job found the first one's record";
    EXPECT_EQ(rows[0].article, c.kept);
    proto::SelectionRecord selection;
    {
      auto key = proto::openSharedKeyReadOnly();
      ASSERT_TRUE(key);
      proto::readSelection(*key, selection, true);
    }
    EXPECT_EQ(QString::fromStdString(selection.articleNo), c.kept);
  }
}

// A refusal of the service is shown as its answer (status and text), not as a lost
// connection; the failed job creation's box carries it too.
TEST_F(OnlineJobRunTest, TheServicesRefusalIsShownAsItsAnswer) {
  struct Case {
    const char* name;
    Reply creation, input, result;
    int icon;
    QString status;
    std::vector<QString> boxes;  // caption + "|" + text
  };
  // Replies shared by the cases; each case replaces one of them with a refusal.
  const Reply created{200, R"({"id":"J-1","topic":"jobs/J-1","mqttUrl":"wss://127.0.0.1/"})"};
  const Reply accepted{200, ""};
  const Reply result{200, R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"ART-1"},)"
                          R"({"key":"process.m.n","value":"5000"}]}]})"};
  // The text shown is the JSON message or error field, or the plain body with its line breaks
  // turned into spaces; only the failed creation also opens a box, whose caption carries the
  // status code.
  const Case cases[] = {
      {"input answered 429", created, Reply{429, R"({"message":"too many jobs"})"}, result, job_icon::Failed,
       "Krevant antwortet mit Fehler 429: too many jobs", {}},
      {"input answered 500", created, Reply{500, "internal\r\ntrouble\n", "text/plain"}, result, job_icon::Failed,
       "Krevant antwortet mit Fehler 500: internal trouble", {}},
      {"creation answered 429", Reply{429, "too many jobs", "text/plain"}, accepted, result, job_icon::Failed,
       "Krevant antwortet mit Fehler 429: too many jobs",
       {"StatusCode=429|Fehler beim Job eröffnen !"}},
      {"result answered 503", created, accepted, Reply{503, R"({"error":"maintenance"})"}, job_icon::NoResult,
       "Krevant antwortet mit Fehler 503: maintenance", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.reset();
    boxes_.boxes.clear();
    // No job left from the previous case, so each case creates J-1 again.
    state_.CurrentJobId.clear();
    service_->script("POST", kApi + "jobs/", {c.creation});
    service_->script("PUT", kApi + "jobs/J-1/input", {c.input});
    service_->script("GET", kApi + "jobs/J-1", {c.result});
    site_.browser = [] { return true; };
    EXPECT_FALSE(run().RunOnlineJob(false)) << logText();
    EXPECT_EQ(globals_.StatusIcon.imageIndex(), c.icon);
    EXPECT_EQ(globals_.StatusPanel.text(), c.status);
    std::vector<QString> boxes;
    for (const auto& box : boxes_.boxes) boxes.push_back(box.caption + "|" + box.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(camRows().empty());
  }
}

// The job's requests wait on the service off the user-interface thread: while the service
// holds each of them, the window answers a window message at once, the status shows the
// wait, and the user's input waits until the step has ended.
TEST_F(OnlineJobRunTest, TheWindowAnswersWhileTheJobWaitsOnTheService) {
  // Records the key presses that reach it.
  struct InputRecorder : QObject {
    int keys = 0;
    // Counts each key press that reaches the object and hands every event on to QObject.
    bool event(QEvent* e) override {
      if (e->type() == QEvent::KeyPress) ++keys;
      return QObject::event(e);
    }
  } recorder;
  struct Seen {
    int icon = -1;
    QString status;
    int keysBefore = -1, keysAfter = -1;
  };
  std::optional<Seen> seen;
  // A private message number above WM_USER, so nothing else sends it to the window.
  constexpr std::uint32_t kProbe = pf::WM_USER + 700;
  // Stands in for the main window: on the probe it takes the current icon and status and tries to
  // deliver a key press, then answers 1 so the prober knows the probe was handled.
  const pf::Hwnd window = pf::createWindow("TZorMainForm", "Tarvik", [&](const pf::Message& m) {
    if (m.message != kProbe) return pf::LResult{0};
    Seen s;
    s.icon = globals_.StatusIcon.imageIndex();
    s.status = globals_.StatusPanel.text();
    s.keysBefore = recorder.keys;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&recorder, &key);
    // The key press goes to the recorder synchronously; keysAfter equal to keysBefore means it was
    // held back while the step runs.
    s.keysAfter = recorder.keys;
    seen = s;
    return pf::LResult{1};
  });
  ASSERT_NE(window, 0u);
  settings_.timeoutMs = 5'000;  // a window that waits on the request answers only after it

  const std::string result = R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"ART-1"},)"
                             R"({"key":"process.m.n","value":"5000"},{"key":"process.m.vf","value":"1200"}]}]})";
  struct Case {
    const char* name;
    std::string method, path;
    Reply held;
    int icon;
    QString status;
  };
  // Each case holds one request on the service: the input, the result or the deletion; the status
  // text is checked only where it is given.
  const Case cases[] = {
      {"the job's input", "PUT", kApi + "jobs/J-1/input", Reply{200, "", "application/json", {}, true},
       job_icon::Running, ""},
      {"the result", "GET", kApi + "jobs/J-1", Reply{200, result, "application/json", {}, true}, job_icon::Running,
       "Daten werden vom Krevant geholt …"},
      {"the deletion", "DELETE", kApi + "jobs/J-1", Reply{204, "", "application/json", {}, true}, job_icon::Running,
       "Daten werden vom Krevant geholt …"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.reset();
    seen.reset();
    recorder.keys = 0;
    globals_.StatusPanel.setText("");
    service_ = std::make_unique<FakeService>(certs_.serverCert, certs_.serverKey);
    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
    state_.CurrentJobId.clear();
    onlinetest::scriptJob(*service_);
    // This reply, held until release, replaces the scripted one for the case's request.
    service_->script(c.method, c.path, {c.held});
    site_.browser = [] { return true; };

    // Another thread asks the window once the service holds the request, then lets it go.
    std::atomic<qint64> answeredMs = -1;
    std::atomic<bool> proberDone = false;
    // Waits up to 20 s for the held request to reach the service, then times a synchronous probe
    // of the window and only then releases the request.
    std::thread prober([&] {
      QElapsedTimer bound;
      bound.start();
      while (service_->requestsTo(c.method, c.path).empty() && bound.elapsed() < 20'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      QElapsedTimer answer;
      answer.start();
      if (pf::sendMessage(window, kProbe, 0, 0) == 1) answeredMs = answer.elapsed();
      service_->release();
      proberDone = true;
    });
    const bool taken = run().RunOnlineJob(false);
    // A window that was stuck in the request answers the probe only now.
    EXPECT_TRUE(waitUntil([&] { return proberDone.load(); }));
    prober.join();
    EXPECT_TRUE(taken) << logText();
    EXPECT_GE(answeredMs.load(), 0);
    // The window answered while the request was still held, not after the release.
    EXPECT_LT(answeredMs.load(), 500) << "the window answered only after the request";
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->icon, c.icon);
    if (!c.status.isEmpty()) {
      EXPECT_EQ(seen->status, c.status);
    }
    EXPECT_EQ(seen->keysAfter, seen->keysBefore) << "the user's input waits";
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&recorder, &key);
    // recorder.keys was reset for the case and the probe's key was not counted, so this key press
    // is the first to arrive.
    EXPECT_EQ(recorder.keys, 1) << "input goes on after the step";
  }
  pf::destroyWindow(window);
}

TEST_F(OnlineJobRunTest, TheChannelTellsTheBrowserWindowOnceAndOnlyWhatMatters) {
  struct Case {
    const char* name;
    bool publishFirst;
    std::vector<pf::WParam> expected;
  };
  for (const Case& c : {Case{"closed before any message", false, {proto::MQTT_NOTIFY_CLOSED}},
                        Case{"message, then closed", true, {proto::MQTT_NOTIFY_FINISHED}}}) {
    SCOPED_TRACE(c.name);
    run_.reset();
    // A fresh broker per case, because the case stops the broker it uses.
    broker_.reset();
    broker_ = std::make_unique<Broker>(root_.path(), certs_.serverCert, certs_.serverKey);
    ASSERT_TRUE(broker_->started());
    settings_.brokerPort = broker_->wssPort();
    std::vector<pf::WParam> notes;
    site_.browser = [&] {
      notes = browserWindow([&] {
        ASSERT_TRUE(waitUntil([&] { return run().WebApi()->MqttData.Active; })) << logText();
        if (c.publishFirst) {
          ASSERT_TRUE(broker_->awaitSubscription(kTopic)) << logText();
          ASSERT_TRUE(broker_->publish(kTopic, "x"));
          // The run has taken the message before the broker is stopped.
          ASSERT_TRUE(waitUntil([&] { return run().mqttTag() == 1; }));
        }
        broker_->stop();
        ASSERT_TRUE(waitUntil([&] { return logHas("#MQTT DisConnected:"); })) << logText();
        EXPECT_FALSE(run().WebApi()->MqttData.Active);
      });
      return false;  // the window ignores 2; here it ends by its close box
    };
    EXPECT_FALSE(run().RunOnlineJob(false));
    // A closed channel after a message gives only FINISHED; without a message it gives only
    // CLOSED.
    EXPECT_EQ(notes, c.expected);
    EXPECT_EQ(globals_.StatusIcon.imageIndex(), job_icon::Cancelled);
  }
}

TEST_F(OnlineJobRunTest, ABrokerWhoseCertificateDoesNotNameItIsRefusedAndTheJobGoesOn) {
  broker_.reset();
  // The broker's certificate comes from the test CA but does not name the host the run connects
  // to.
  broker_ = std::make_unique<Broker>(root_.path(), certs_.wrongNameCert, certs_.wrongNameKey);
  ASSERT_TRUE(broker_->started());
  settings_.brokerPort = broker_->wssPort();
  site_.browser = [this] {
    EXPECT_TRUE(waitUntil([&] { return logHas("WebSocket Error: "); })) << logText();
    EXPECT_FALSE(run().WebApi()->MqttData.Active);
    return true;  // the user ends the job in the front end
  };
  EXPECT_TRUE(run().RunOnlineJob(false)) << logText();
  EXPECT_FALSE(logHas("Subscribe Id: "));
  // Without the channel, the job is still taken once the user ends it in the front end.
  EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), "ART-1");
}

TEST_F(OnlineJobRunTest, TheChannelCountsAsSubscribedOnlyOnceTheBrokerTookTheSubscription) {
  struct Case {
    const char* name;
    std::optional<std::string> brokerTopics;  // what the broker lets clients subscribe to
    bool subscribed;
  };
  for (const Case& c : {Case{"taken", std::nullopt, true}, Case{"refused", std::string("other/#"), false}}) {
    SCOPED_TRACE(c.name);
    run_.reset();
    broker_.reset();
    // The job's broker login (user "u1", password "p-secret").
    const auto login = c.brokerTopics ? std::optional<onlinetest::BrokerLogin>({"u1", "p-secret"}) : std::nullopt;
    broker_ = std::make_unique<Broker>(root_.path(), certs_.serverCert, certs_.serverKey, login, c.brokerTopics);
    ASSERT_TRUE(broker_->started());
    settings_.brokerPort = broker_->wssPort();
    std::vector<pf::WParam> notes;
    site_.browser = [&] {
      notes = browserWindow([&] {
        ASSERT_TRUE(waitUntil([&] { return run().WebApi()->MqttData.Active || logHas("WebSocket Error: "); }))
            << logText();
        EXPECT_EQ(run().WebApi()->MqttData.Active, c.subscribed) << logText();
        if (c.subscribed) {
          // Subscribed means the broker has it: a message published now reaches the job.
          EXPECT_EQ(broker_->takenSubscriptions(kTopic), 1);
          ASSERT_TRUE(broker_->publish(kTopic, "x"));
          // The message published now arrives: the run's tag counts it.
          EXPECT_TRUE(waitUntil([&] { return run().mqttTag() == 1; })) << logText();
        } else {
          // Reported like a broker that cannot be reached: an error line, the job goes on.
          EXPECT_TRUE(logHas("WebSocket Error: subscription failed (128)")) << logText();
        }
      });
      return true;  // the user ends the job in the front end (or the message did)
    };
    EXPECT_TRUE(run().RunOnlineJob(false)) << logText();
    EXPECT_EQ(notes, c.subscribed ? std::vector<pf::WParam>{proto::MQTT_NOTIFY_FINISHED} : std::vector<pf::WParam>{});
    EXPECT_EQ(partRow(0).text(app::ToolField::MfgToolCode), "ART-1");
  }
}

TEST_F(OnlineJobRunTest, TheChannelTrustsTheCaFileBesidesTheSystemsCertificates) {
  // A second CA stands in for one of the system's (SSL_CERT_DIR, as OpenSSL reads it).
  const onlinetest::Certificates other = onlinetest::makeCertificates(root_.path() / "other-ca", "Tarvik Other CA");
  const fs::path systemCerts = root_.path() / "system-certs", noCerts = root_.path() / "no-certs";
  fs::create_directories(systemCerts);
  fs::create_directories(noCerts);
  fs::copy_file(other.caCert, systemCerts / "other-ca.pem");
  // OpenSSL finds certificates in a folder through hash-named links, which rehash makes.
  const auto rehash = test::run("/usr/bin/openssl", {"rehash", systemCerts.string()}, std::chrono::seconds(60));
  ASSERT_EQ(rehash.exitCode, 0) << rehash.output;
  struct Case {
    const char* name;
    fs::path cert, key, systemFolder;
    bool connects;
  };
  const Case cases[] = {
      {"broker vouched for by the CA file", certs_.serverCert, certs_.serverKey, noCerts, true},
      {"broker vouched for by the system's certificates", other.serverCert, other.serverKey, systemCerts, true},
      {"broker vouched for by neither", other.serverCert, other.serverKey, noCerts, false},
  };
  // The environment value is saved here and restored after the cases.
  const QByteArray savedFolder = qgetenv("SSL_CERT_DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the run is rebuilt, so each case's new run meets this folder as the system's
    // certificates.
    qputenv("SSL_CERT_DIR", QByteArray::fromStdString(c.systemFolder.string()));
    run_.reset();
    broker_.reset();
    broker_ = std::make_unique<Broker>(root_.path(), c.cert, c.key);
    ASSERT_TRUE(broker_->started());
    settings_.brokerPort = broker_->wssPort();
    site_.browser = [&] {
      EXPECT_TRUE(waitUntil([&] { return run().WebApi()->MqttData.Active || logHas("WebSocket Error: "); }))
          << logText();
      EXPECT_EQ(run().WebApi()->MqttData.Active, c.connects) << logText();
      // Ends the job as cancelled: only whether the channel connected matters here.
      return false;
    };
    EXPECT_FALSE(run().RunOnlineJob(false));
  }
  if (savedFolder.isNull())
    qunsetenv("SSL_CERT_DIR");
  else
    qputenv("SSL_CERT_DIR", savedFolder);
}

TEST_F(OnlineJobRunTest, TheUpgradeRequestGoesToTheChannelPathWithTheToken) {
  // The fake service stands in for the broker: it records the websocket upgrade request
  // (mosquitto ignores path and header) and refuses it.
  settings_.brokerPort = service_->port();
  site_.browser = [this] {
    EXPECT_TRUE(waitUntil([&] { return logHas("WebSocket Error: "); })) << logText();
    return false;
  };
  EXPECT_FALSE(run().RunOnlineJob(false));
  const auto upgrades = service_->requestsTo("GET", "/ws/mqtt");
  ASSERT_EQ(upgrades.size(), 1u);
  // The job's access token goes as a bearer token in the upgrade request.
  EXPECT_EQ(upgrades[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(QString::fromStdString(upgrades[0].header("Upgrade")).toLower(), "websocket");
  EXPECT_EQ(upgrades[0].header("Sec-WebSocket-Protocol"), "mqtt");
}

// --- the texts the job is prepared from ---

TEST(OnlineJobTexts, ArticleNumbersAndModules) {
  struct Case {
    QString code, article, module;
  };
  // Traced from the cases: a to z are upper-cased; a dot becomes a comma when only digits stand
  // before it ("123456.7"), not when a letter does ("123456G.8"); text after "_" is the module; in
  // "a×b_x×y" the article turns to "AXB" while the module keeps its "×".
  const Case cases[] = {
      {"ab12.5", "AB12.5", ""},
      {"123456.7", "123456,7", ""},
      {"123456G.8", "123456G.8", ""},
      {"123456g.8", "123456G.8", ""},
      {"1234567.8_2.5", "1234567,8", "2.5"},
      {QString::fromUtf8("a×b_x×y"), "AXB", QString::fromUtf8("X×Y")},
      {"_ABC", "", "ABC"},
      {QString::fromUtf8("äb.c"), QString::fromUtf8("äB.C"), ""},  // only a to z change
      {"", "", ""},
  };
  for (const Case& c : cases) {
    QString module;
    // The article is returned and the module comes back through the out parameter.
    EXPECT_EQ(OnlineJobRun::SplitArticleNo(c.code, module), c.article) << c.code.toStdString();
    EXPECT_EQ(module, c.module) << c.code.toStdString();
  }
}

TEST(OnlineJobTexts, BrokerHostAndInputLines) {
  // Scheme, port and path are dropped; a URL without a scheme still gives its host, an empty one
  // gives an empty host.
  const std::pair<QString, QString> hosts[] = {
      {"wss://brokerhost/mqtt", "brokerhost"},
      {"wss://abc/x", "abc"},
      {"wss://broker.example.com:8443/ws", "broker.example.com"},
      {"broker.example.com/mqtt", "broker.example.com"},
      {"", ""},
  };
  for (const auto& [url, host] : hosts) EXPECT_EQ(OnlineJobRun::BrokerHost(url), host) << url.toStdString();

  // Without an article, the module is left out too; an empty module is left out on its own.
  EXPECT_EQ(OnlineJobRun::InputLines("T1", "", "M", 3), (QStringList{"name=T1", "materialId=3"}));
  EXPECT_EQ(OnlineJobRun::InputLines("T1", "A", "", 3), (QStringList{"name=T1", "toolId=A", "materialId=3"}));
  EXPECT_EQ(OnlineJobRun::InputLines("T1", "A", "M", 3),
            (QStringList{"name=T1", "toolId=A", "moduleId=M", "materialId=3"}));
}

}  // namespace
}  // namespace tarvik::online
