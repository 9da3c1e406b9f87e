// The online job reached from the real main window (offscreen): its ribbon buttons go
// through the window's job site to the job run, against the fake online service over
// HTTPS, a real mosquitto broker (MQTT over a TLS WebSocket with the test CA), the own
// database, sample libraries loaded by the window, and windows of this process standing
// in for the add-in's notification window and the browser window. The tool-type dialog is
// the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app_test_support.h"
#include "core/app_globals.h"
#include "core/app_helpers.h"
#include "core/cam_database.h"
#include "core/data_module.h"
#include "core/tool_table.h"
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

    MainWindowServices services;
    services.chooseLibraryFile = [](QWidget*, const LibraryDialogTexts&) { return QString(); };
    services.chooseLanguage = [](QWidget*, AppGlobals&) { return false; };
    services.openAddress = [](const QUrl&) { return true; };
    window_ = std::make_unique<TZorMainForm>(globals_, *dm_, boxes_, std::move(services));
    webApi_ = std::make_shared<online::WebApiHolder>(globals_, boxes_, [this] { return settings_; }, state_);
    JobDialogs dialogs;
    dialogs.browser = [this](QWidget*, const online::BrowserRequest& request) {
      browserRequests_.push_back(request);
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
    if (waitUntil([&] { return webApi_->exists() && webApi_->current()->MqttData.Active; })) {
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
  EXPECT_EQ(window_->statusPanel(0)->toolTip(), "73");
  EXPECT_EQ(window_->statusPanel(1)->text(), "Daten vom Krevant erhalten, Vorgang abgeschlossen.");
  ASSERT_NE(form().alertWindow(), nullptr);
  EXPECT_EQ(form().alertWindow()->image(), 112);
  // The job was deleted; the material list would use the same client.
  EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), 1u);
  EXPECT_EQ(&webApi_->get(), commands_Object_->jobRun().WebApi());
  EXPECT_TRUE(boxes_.boxes.empty());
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
  for (int i = 0; i < form().PartTable().rowCount(); ++i) EXPECT_TRUE(form().PartTable().row(i).values == before[i].values) << i;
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
