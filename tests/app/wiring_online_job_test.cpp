// The online job reached from the real main window (offscreen): its ribbon buttons go
// through the window's job site to the job run, against the fake online service over
// HTTPS, a real mosquitto broker (MQTT over a TLS WebSocket with the test CA), the own
// database, sample libraries loaded by the window, and windows of this process standing
// in for the add-in's notification window and the browser window. The tool-type dialog is
// the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/cam_database.h"
#include "core/data/data_module.h"
#include "core/tools/tool_table.h"
#include "online/http_client.h"
#include "online/material_list.h"
#include "online_test_support.h"
#include "online_ui/tool_type_dialog.h"
#include "tarvik/platform/messages.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/alert_manager.h"
#include "windows/main_window.h"
#include "windows/status_panel.h"
#include "windows/tool_table_form.h"
#include "wiring/online_job_site.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;
using onlinetest::waitUntil;

const std::string kApi = "/krevantservices/api/v2/";
const char* kTopic = "jobs/J-1";

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

class WiringOnlineJob : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    pump_ = std::make_unique<pf::QtMessagePump>();
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    certs_ = onlinetest::makeCertificates(root_.path() / "certs");
    service_ = std::make_unique<onlinetest::FakeService>(certs_.serverCert, certs_.serverKey);
    broker_ = std::make_unique<onlinetest::Broker>(root_.path(), certs_.serverCert, certs_.serverKey);
    ASSERT_TRUE(broker_->started());

    globals_.AppDir = qpath(root_.path() / "app") + "/";
    fs::create_directories(root_.path() / "app");
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    globals_.LanguageCode = "de-DE";
    globals_.CurrentMaterialId = 7;
    globals_.WindowsUserName = "tester";
    fs::create_directories(root_.path() / "shared/mill/Tools");
    fs::create_directories(root_.path() / "work");
    fs::create_directories(root_.path() / "common");
    dm_->DbConnect().open(qpath(root_.path() / "common") + "/");
    ASSERT_TRUE(apptest::writeSampleLibrary(root_.path() / "shared/mill/Tools/mill_mm.tooldb", 3));
    ASSERT_TRUE(apptest::writeSampleLibrary(root_.path() / "work/PartTools.ToolDb", 2));

    // The add-in's notification window: records the commands, answers the creation.
    addIn_ = pf::createWindow("ZorAppDlg", "Zor", [this](const pf::Message& m) {
      if (m.message == proto::MSG_ADDIN_COMMAND) commands_.push_back(proto::fromWParam(m.wParam));
      if (m.message == proto::MSG_CREATE_TOOL) ++createToolRequests_;
      return pf::LResult{0};
    });
    ASSERT_NE(addIn_, 0u);
    proto::PartRecord session;
    session.camFileName = "/parts/a.mcam";
    session.groups = std::vector<proto::MachineGroupEntry>{{1, "Machine Group-1"}};
    session.usedGuids = ";";
    session.usedGrps = ";";
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(proto::writePartRecord(*key, session), pf::RegStatus::Ok);
    ASSERT_EQ(proto::writeWindowHandles(*key, {addIn_, 0}), pf::RegStatus::Ok);

    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
    settings_.frontEndAddress = "https://front.test";
    settings_.caFile = QString::fromStdString(certs_.caCert.string());
    settings_.brokerPort = broker_->wssPort();
    settings_.timeoutMs = 20'000;
    onlinetest::scriptJob(*service_);

    // The machine's installation id, which the main window reads at its first show.
    auto machine = pf::RegKey::open(pf::Hive::LocalMachine, proto::kInstanceKeyPath, pf::OpenMode::CreateOrOpen);
    ASSERT_TRUE(machine);
    ASSERT_EQ(machine->setText("InstanceID", "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", true), pf::RegStatus::Ok);

    MainWindowServices services;
    services.chooseLibraryFile = [](QWidget*, const LibraryDialogTexts&) { return QString(); };
    services.chooseLanguage = [](QWidget*, AppGlobals&) { return false; };
    services.openAddress = [](const QUrl&) { return true; };
    window_ = std::make_unique<TZorMainForm>(globals_, *dm_, boxes_, std::move(services));
    webApi_ = std::make_shared<online::WebApiHolder>(globals_, boxes_, [this] { return settings_; }, state_);
    JobDialogs dialogs;
    dialogs.browser = [this](QWidget*, const online::BrowserRequest& request) {
      browserRequests_.push_back(request);
      if (duringBrowser_) duringBrowser_();
      return browserEndedByChannel();
    };
    commands_Object_ = new OnlineJobCommands(*window_, globals_, *dm_, boxes_, webApi_, std::move(dialogs));
    window_->firstShow(true);
    ASSERT_TRUE(waitUntil([&] { return window_->startTimerDone(); }));
    ASSERT_EQ(form().PartTable().rowCount(), 2);
    form().PartTable().setCurrent(0);
  }
  void TearDown() override {
    window_.reset();
    globals_.ZorMainForm = nullptr;
    pf::destroyWindow(addIn_);
  }

  TMcSqlForm& form() { return *window_->SqlForm(); }
  QToolButton* button(const char* name) { return window_->findChild<QToolButton*>(QString::fromLatin1(name)); }

  // The browser window: waits for the job's subscription, publishes the job's end on its
  // topic and closes with OK when the channel's message reached it.
  bool browserEndedByChannel() {
    std::vector<pf::WParam> notes;
    const pf::Hwnd browser = pf::createWindow("TWebClientForm", "browser", [&](const pf::Message& m) {
      if (m.message == proto::MSG_MQTT_NOTIFY) notes.push_back(m.wParam);
      return pf::LResult{0};
    });
    bool finished = false;
    if (waitUntil([&] { return webApi_->exists() && webApi_->current()->MqttData.Active; }) &&
        broker_->awaitSubscription(kTopic)) {
      EXPECT_TRUE(broker_->publish(kTopic, R"({"state":"done"})"));
      finished = waitUntil([&] { return !notes.empty(); }) && notes.front() == proto::MQTT_NOTIFY_FINISHED;
    }
    pf::destroyWindow(browser);
    return finished;
  }
  std::string logText() const {
    return globals_.SessionLog ? globals_.SessionLog->join("\n").toStdString() : std::string();
  }
  int camRows() {
    QSqlQuery q(dm_->DbConnect().connection());
    q.exec("SELECT COUNT(*) FROM CAMTABLE WHERE Status = 10");
    return q.next() ? q.value(0).toInt() : -1;
  }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  std::unique_ptr<pf::QtMessagePump> pump_;
  onlinetest::Certificates certs_;
  std::unique_ptr<onlinetest::FakeService> service_;
  std::unique_ptr<onlinetest::Broker> broker_;
  online::OnlineSettings settings_;
  online::OnlineState state_;
  std::shared_ptr<online::WebApiHolder> webApi_;
  std::unique_ptr<TZorMainForm> window_;
  OnlineJobCommands* commands_Object_ = nullptr;  // owned by the window
  std::vector<online::BrowserRequest> browserRequests_;
  pf::Hwnd addIn_ = 0;
  std::vector<std::int32_t> commands_;
  int createToolRequests_ = 0;
  std::function<void()> duringBrowser_;  // what happens while the browser window is open
};

TEST_F(WiringOnlineJob, TechnologyButtonBringsTheResultIntoTheRowAndTellsTheAddIn) {
  const QString toolId = form().PartTable().row(0).text(ToolField::TlTool_ID);
  QToolButton* technology = button("btnTechnoKrevant");
  ASSERT_NE(technology, nullptr);
  technology->click();

  ASSERT_EQ(browserRequests_.size(), 1u) << logText();
  EXPECT_EQ(browserRequests_[0].frontEndAddress, "https://front.test");
  EXPECT_EQ(browserRequests_[0].jobId, "J-1");
  // The result in the row the job was started for.
  const ToolRow& row = form().PartTable().row(0);
  EXPECT_EQ(row.text(ToolField::TlTool_ID), toolId);
  EXPECT_EQ(row.text(ToolField::MfgToolCode), "ART-1");
  EXPECT_DOUBLE_EQ(row.toDouble(ToolField::FeedRate), 1200.0);
  EXPECT_EQ(row.toInt(ToolField::SpindleSpeed), 5000);
  EXPECT_EQ(camRows(), 1);
  // Command 12 reached the add-in's window.
  ASSERT_TRUE(waitUntil([&] { return !commands_.empty(); })) << logText();
  EXPECT_EQ(commands_, std::vector<std::int32_t>{proto::CMD_UPDATE_DATA});
  // The status bar shows the job's end; the alert is kept by the tool table window.
  EXPECT_EQ(window_->statusPanel(0)->pictureNumber(), 73);
  EXPECT_FALSE(window_->statusPanel(0)->picture().isNull());
  EXPECT_EQ(window_->statusPanel(1)->text(), "Daten vom Krevant erhalten, Vorgang abgeschlossen.");
  ASSERT_NE(form().alertWindow(), nullptr);
  EXPECT_EQ(form().alertWindow()->image(), 112);
  // The job was deleted; the material list would use the same client.
  EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), 1u);
  EXPECT_EQ(&webApi_->get(), commands_Object_->jobRun().WebApi());
  EXPECT_TRUE(boxes_.boxes.empty());
  // The job's input carried the machine's installation id, read by the main window.
  const auto inputs = service_->requestsTo("PUT", kApi + "jobs/J-1/input");
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(inputs[0].body.starts_with("instanceId=%7B0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D%7D&")) << inputs[0].body;
  // The channel's message is in the job log.
  EXPECT_NE(logText().find("WebSocket Message: {\"state\":\"done\"}"), std::string::npos) << logText();
}

// While the service holds the job's deletion (after the browser window has closed), the
// real main window answers a window message from another thread at once, and the job ends
// as ever once the service answers.
TEST_F(WiringOnlineJob, TheMainWindowAnswersWhileTheServiceHoldsTheJob) {
  service_->script("DELETE", kApi + "jobs/J-1", {onlinetest::Reply{204, "", "application/json", {}, /*block=*/true}});
  settings_.timeoutMs = 5'000;  // a window stuck in the request would answer after it
  const pf::Hwnd main = pf::findWindow("TZorMainForm");
  ASSERT_EQ(main, window_->hwnd());
  std::atomic<qint64> answeredMs = -1;
  std::atomic<bool> done = false;
  std::thread prober([&] {
    QElapsedTimer bound;
    bound.start();
    while (service_->requestsTo("DELETE", kApi + "jobs/J-1").empty() && bound.elapsed() < 30'000)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QElapsedTimer answer;
    answer.start();
    pf::sendMessage(main, pf::WM_USER + 700, 0, 0);
    answeredMs = answer.elapsed();
    service_->release();
    done = true;
  });
  button("btnTechnoKrevant")->click();
  EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  prober.join();
  EXPECT_GE(answeredMs.load(), 0);
  EXPECT_LT(answeredMs.load(), 500) << "the window answered only after the request";
  EXPECT_EQ(window_->statusPanel(1)->text(), "Daten vom Krevant erhalten, Vorgang abgeschlossen.") << logText();
  EXPECT_EQ(camRows(), 1);
}

TEST_F(WiringOnlineJob, AJobWhosePartSessionEndedWritesNothing) {
  const QString toolId = form().PartTable().row(0).text(ToolField::TlTool_ID);
  const QString article = form().PartTable().row(0).text(ToolField::MfgToolCode);
  const auto publishPart = [](const char* camFile, pf::WParam code, TZorMainForm& window) {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->setText("CamFileName", camFile, true), pf::RegStatus::Ok);
    window.WMAddInResult(code);
  };
  struct Case {
    const char* name;
    pf::WParam code;
    const char* camFile;  // published with the code
    bool ends;
  };
  const Case cases[] = {
      {"the part was closed (333)", proto::RESULT_HIDE_APPLICATION, "/parts/a.mcam", true},
      {"another part (1)", proto::RESULT_PART_CHANGED, "/parts/b.mcam", true},
      {"another part without groups (0)", proto::RESULT_PART_CHANGED_NO_GROUPS, "/parts/b.mcam", true},
      {"the same part again, other letter case (1)", proto::RESULT_PART_CHANGED, "/parts/A.mcam", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publishPart("/parts/a.mcam", proto::RESULT_PART_CHANGED, *window_);  // the job's part, before the job
    ASSERT_EQ(globals_.CurrentCamFile, "/parts/a.mcam");
    form().PartTable().setCurrent(0);
    boxes_.boxes.clear();
    commands_.clear();
    const std::size_t resultRequests = service_->requestsTo("GET", kApi + "jobs/J-1").size();
    duringBrowser_ = [&] { publishPart(c.camFile, c.code, *window_); };
    button("btnTechnoKrevant")->click();
    duringBrowser_ = nullptr;
    ASSERT_EQ(form().PartTable().row(0).text(ToolField::TlTool_ID), toolId);
    if (!c.ends) {
      EXPECT_TRUE(boxes_.boxes.empty());
      EXPECT_EQ(form().PartTable().row(0).text(ToolField::MfgToolCode), "ART-1");
      EXPECT_TRUE(waitUntil([&] { return !commands_.empty(); }));
      continue;
    }
    ASSERT_EQ(boxes_.boxes.size(), 1u) << "told once";
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, "Aktion abgebrochen !");
    EXPECT_EQ(boxes_.boxes[0].text, "Das Teil wurde geschlossen: keine Daten übernommen !");
    EXPECT_EQ(service_->requestsTo("GET", kApi + "jobs/J-1").size(), resultRequests) << "no result request";
    EXPECT_TRUE(service_->requestsTo("DELETE", kApi + "jobs/J-1").empty()) << "the job is kept";
    EXPECT_EQ(form().PartTable().row(0).text(ToolField::MfgToolCode), article);
    EXPECT_EQ(camRows(), 0);
    pf::pumpFor(0);  // hands on what the run posted before it ended
    pf::dispatchPending();
    EXPECT_TRUE(commands_.empty()) << "no command 12";
    EXPECT_NE(window_->statusPanel(0)->toolTip(), "73");
  }
}

TEST_F(WiringOnlineJob, APartClosedWhileTheToolTypeIsChosenGetsNoNewTool) {
  QTimer choose;
  QObject::connect(&choose, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<TMcGroupForm*>(w);
      if (!dialog || !dialog->isVisible() || dialog->isFinished()) continue;
      // The host closes the part while the user picks a kind and confirms it.
      window_->WMAddInResult(proto::RESULT_HIDE_APPLICATION);
      dialog->gallery()->setCurrentRow(0);
      emit dialog->gallery()->itemClicked(dialog->gallery()->item(0));
      dialog->okButton()->click();
    }
  });
  choose.start(20);
  button("CreateTool")->click();
  choose.stop();

  ASSERT_EQ(browserRequests_.size(), 1u) << logText();
  EXPECT_EQ(createToolRequests_, 0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Das Teil wurde geschlossen: keine Daten übernommen !");
  auto key = proto::openSharedKeyReadOnly();
  ASSERT_TRUE(key);
  proto::ToolRecord record;
  proto::readToolRecord(*key, record);
  EXPECT_EQ(record.toolGroup, 0) << "no tool-data record";
}

TEST_F(WiringOnlineJob, CancelledToolTypeDialogCreatesNothing) {
  const std::vector<ToolRow> before = [&] {
    std::vector<ToolRow> rows;
    for (int i = 0; i < form().PartTable().rowCount(); ++i) rows.push_back(form().PartTable().row(i));
    return rows;
  }();
  // Cancels the real tool-type dialog as soon as it shows.
  bool dialogSeen = false;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (auto* groups = dynamic_cast<TMcGroupForm*>(dialog); groups && groups->isVisible() && !groups->isFinished()) {
        dialogSeen = true;
        groups->cancelButton()->click();
      }
    }
  });
  cancel.start(20);
  QToolButton* create = button("CreateTool");
  ASSERT_NE(create, nullptr);
  create->click();
  cancel.stop();

  ASSERT_EQ(browserRequests_.size(), 1u) << logText();
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(createToolRequests_, 0);
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(boxes_.boxes.empty());  // silently
  ASSERT_EQ(form().PartTable().rowCount(), static_cast<int>(before.size()));
  for (int i = 0; i < form().PartTable().rowCount(); ++i) EXPECT_TRUE(form().PartTable().row(i) == before[i]) << i;
  EXPECT_EQ(camRows(), 0);
  EXPECT_TRUE(service_->requestsTo("DELETE", kApi + "jobs/J-1").empty());
  // No tool-data record went into the shared key.
  auto key = proto::openSharedKeyReadOnly();
  ASSERT_TRUE(key);
  proto::ToolRecord record;
  proto::readToolRecord(*key, record);
  EXPECT_EQ(record.toolGroup, 0);
}

}  // namespace
}  // namespace tarvik::app
