#include "online/job_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <cmath>
#include <exception>

#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/cam_database.h"
#include "core/base/message_boxes.h"
#include "core/texts/text_table.h"
#include "core/tools/tool_table.h"
#include "core/base/wait_cursor.h"
#include "online/http_client.h"
#include "online/material_list.h"
#include "online/number_text.h"
#include "online/off_ui_thread.h"
#include "online/result_parser.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::online {

namespace proto = tarvik::protocol;

namespace {

const QString kEndProcText = QStringLiteral("EndProcText");
constexpr const char* kBrowserClass = "TWebClientForm";

QString now() { return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat); }

// A grid field in its text form: empty for null, numbers with the locale's decimal mark.
QString fieldText(const app::ToolRow& row, int field) {
  if (row.isNull(field)) return {};
  const QVariant& v = row[field];
  if (v.typeId() == QMetaType::Double) return QLocale().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
  return v.toString();
}

}  // namespace

OnlineJobRun::OnlineJobRun(JobRunSite& site, app::AppGlobals& globals, app::MessageBoxes& boxes,
                           SettingsProvider settings, OnlineState& state)
    : OnlineJobRun(site, globals, boxes,
                   std::make_unique<WebApiHolder>(globals, boxes, std::move(settings), state), nullptr) {}

OnlineJobRun::OnlineJobRun(JobRunSite& site, app::AppGlobals& globals, app::MessageBoxes& boxes,
                           WebApiHolder& webApi)
    : OnlineJobRun(site, globals, boxes, nullptr, &webApi) {}

OnlineJobRun::OnlineJobRun(JobRunSite& site, app::AppGlobals& globals, app::MessageBoxes& boxes,
                           std::unique_ptr<WebApiHolder> own, WebApiHolder* shared)
    : site_(site),
      globals_(globals),
      boxes_(boxes),
      ownApi_(std::move(own)),
      api_(shared ? *shared : *ownApi_),
      state_(api_.state()) {
  MqttEvents events;
  events.connected = [this](int code, const QString& name, bool session) { MQTTMQTTConnect(code, name, session); };
  events.subscribed = [this](std::int32_t packetId) { MQTTMQTTSubscribed(packetId); };
  events.published = [this](const QString& topic, const QString& text) {
    WSClientMessage(text);
    MQTTMQTTPublish(topic, text);
  };
  events.disconnected = [this](int code, const QString& name, const QString& reason) {
    MQTTMQTTDisconnect(code, name, reason);
  };
  events.error = [this](const QString& text) { WSClientError(text); };
  channel_.setEvents(std::move(events));
}

OnlineJobRun::~OnlineJobRun() { channel_.deactivate(1000); }

THttpClient& OnlineJobRun::webApi() { return api_.get(); }

THttpClient* OnlineJobRun::WebApi() const { return api_.current(); }

void OnlineJobRun::log(const QString& line) {
  if (!globals_.SessionLog) globals_.SessionLog.emplace();
  globals_.SessionLog->append(line);
}

QString OnlineJobRun::text(const QString& key, const QString& defaultText) const {
  return globals_.PrgText ? globals_.PrgText->Text(kEndProcText, key, defaultText) : defaultText;
}

void OnlineJobRun::setStatus(int icon, const std::optional<QString>& text) {
  if (text) globals_.StatusPanel.setText(*text);
  globals_.StatusIcon.setImageIndex(icon);
}

// --- the run ---

bool OnlineJobRun::RunOnlineJob(bool NewTool) {
  const std::weak_ptr<int> alive = life_;
  app::WaitCursorGuard cursor;
  setStatus(job_icon::Running);
  site_.repaint();
  bool result = false;
  try {
    if (StartOnlineSession(NewTool)) {
      const BrowserRequest request{OnlineSettings::withoutTrailingSlash(webApi().settings().frontEndAddress),
                                   globals_.LanguageCode, state_.CurrentJobId, webApi().settings().caFile};
      // A window done with OK may stay on screen while the result is taken; it goes when
      // the run is past it, whichever way.
      struct ReleaseBrowser {
        JobRunSite& site;
        std::weak_ptr<int> alive;
        ~ReleaseBrowser() {
          if (!alive.expired()) site.releaseBrowser();
        }
      } const release{site_, life_};
      const bool ok = showBrowser(request);
      if (alive.expired()) return false;
      if (ok) {
        // The window goes on painting while the result is fetched; the status says so.
        setStatus(job_icon::Running,
                  text(QStringLiteral("FetchData"), QStringLiteral("Daten werden vom Krevant geholt …")));
        site_.repaint();
        bool taken = false;
        for (int attempt = 0; attempt < kResultTries && !taken; ++attempt) {
          QCoreApplication::processEvents();
          if (alive.expired()) return false;
          if (partSessionEnded()) break;  // no further result request
          taken = TakeOnlineResult(NewTool);
          if (alive.expired()) return false;
          if (taken) break;
          site_.releaseBrowser();  // not through the waits
          app::WaitPumping(kResultPauseMs);
          if (alive.expired()) return false;
        }
        site_.releaseBrowser();
        if (taken && refused_ == Refusal::None && !partClosed_) {
          setStatus(job_icon::Success, text(QStringLiteral("Success"),
                                            QStringLiteral("Daten vom Krevant erhalten, Vorgang abgeschlossen.")));
          site_.showAlert(text(QStringLiteral("DataOK"), QStringLiteral("Daten verarbeitet !")),
                          globals_.StatusPanel.text(), job_icon::AlertImage);
          result = true;
        } else if (!showRefusal() && (taken || partClosed_ || !showServiceAnswer(job_icon::NoResult))) {
          setStatus(job_icon::NoResult,
                    text(QStringLiteral("WaitOfData"), QStringLiteral("Warte auf Daten aus dem Krevat")));
        }
      } else {
        setStatus(job_icon::Cancelled, text(QStringLiteral("JobFailed"), QStringLiteral("Krevant Job gescheitert")));
        site_.repaint();
      }
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("Job failed: ") + QString::fromUtf8(e.what()));
    setStatus(job_icon::Failed, text(QStringLiteral("ConnectFailed"), QStringLiteral("Keine Verbindung zum Krevant")));
    result = false;
  } catch (...) {
    setStatus(job_icon::Failed, text(QStringLiteral("ConnectFailed"), QStringLiteral("Keine Verbindung zum Krevant")));
    result = false;
  }
  if (!alive.expired()) channel_.deactivate(1000);
  return result;
}

QStringList OnlineJobRun::InputLines(const QString& jobName, const QString& articleNo, const QString& moduleId,
                                     std::uint32_t materialId) {
  QStringList lines{QStringLiteral("name=") + jobName};
  if (!articleNo.isEmpty()) {
    lines << QStringLiteral("toolId=") + articleNo;
    if (!moduleId.isEmpty()) lines << QStringLiteral("moduleId=") + moduleId;
  }
  lines << QStringLiteral("materialId=") + QString::number(materialId);
  return lines;
}

bool OnlineJobRun::StartOnlineSession(bool NewTool) {
  if (!globals_.SessionLog) globals_.SessionLog.emplace();
  globals_.SessionLog->clear();
  log(QStringLiteral("start session: ") + now());
  refused_ = Refusal::None;
  resultRequested_ = false;
  partClosed_ = false;
  sessionEndsAtStart_ = site_.partSessionEnds();

  THttpClient& api = webApi();
  api.MqttData.Active = false;
  QString moduleId;
  if (NewTool) {
    jobTable_ = nullptr;
    jobToolId_.clear();
    state_.JobToolGuid = QUuid();
    state_.JobArticleNo.clear();
    state_.JobName = globals_.PrgText ? globals_.PrgText->Text(QStringLiteral("GenericText"), QStringLiteral("NewTool"),
                                                               QStringLiteral("Tarvik Group Orbendat: Neues Werkzeug"))
                                      : QStringLiteral("Tarvik Group Orbendat: Neues Werkzeug");
    api.ResetJobName();
  } else {
    app::ToolTable* table = site_.activeTable();
    if (!table || table->current() < 0 || table->current() >= table->rowCount()) {
      // A job for an existing tool needs a current row.
      boxes_.error(nullptr, QStringLiteral("TarvikApp"),
                   text(QStringLiteral("NoTool"), QStringLiteral("Bitte zuerst ein Werkzeug in der Tabelle wählen !")));
      setStatus(job_icon::Cancelled, text(QStringLiteral("JobFailed"), QStringLiteral("Krevant Job gescheitert")));
      return false;
    }
    const app::ToolRow& row = table->row(table->current());
    jobTable_ = table;
    jobToolId_ = row.text(app::ToolField::TlTool_ID);
    state_.JobToolGuid = QUuid(jobToolId_);
    state_.JobArticleNo = SplitArticleNo(row.text(app::ToolField::MfgToolCode), moduleId);
    state_.JobName = QStringLiteral("T") + fieldText(row, app::ToolField::ToolNumber) + QLatin1Char(' ') +
                     fieldText(row, app::ToolField::ToolName) + QStringLiteral(" Ø") +
                     fieldText(row, app::ToolField::OverallDiameter);
    if (api.LastArtNo != state_.JobArticleNo) api.ResetJobName();
  }

  const QStringList lines = InputLines(state_.JobName, state_.JobArticleNo, moduleId, globals_.CurrentMaterialId);
  api.FirstTime = true;
  bool accepted = false;
  {
    // The job's creation and input wait on the service off the user-interface thread; their
    // boxes come after.
    struct KeptBoxes {
      THttpClient& api;
      explicit KeptBoxes(THttpClient& a) : api(a) { api.keepBoxes(); }
      ~KeptBoxes() { api.showKeptBoxes(); }
    } const kept(api);
    const std::weak_ptr<int> alive = life_;
    runOffUiThread([&api, &lines, &accepted] { accepted = api.SetInputData(lines); });
    if (alive.expired()) return false;
  }
  if (accepted) {
    setStatus(job_icon::Waiting, text(QStringLiteral("WaitOfData"), QStringLiteral("Warte auf Daten aus dem Krevat")));
    log(QStringLiteral("Start internal WebBrowser and Navigate to =") +
        OnlineSettings::withoutTrailingSlash(api.settings().frontEndAddress) + QStringLiteral("/?jobid=") +
        state_.CurrentJobId);
    ConnectMqtt();
  } else if (!showServiceAnswer(job_icon::Failed)) {
    setStatus(job_icon::Failed, text(QStringLiteral("ConnectFailed"), QStringLiteral("Keine Verbindung zum Krevant")));
  }
  return accepted;
}

QString OnlineJobRun::SplitArticleNo(const QString& Code, QString& ModuleId) {
  QString s = Code;
  for (QChar& c : s) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  }
  const bool seventhIsG = s.size() >= 7 && s.at(6) == QLatin1Char('G');
  const qsizetype length = s.size();
  for (qsizetype i = 0; i < length; ++i) {
    const QChar c = s.at(i);
    if (c == QLatin1Char('_')) {
      ModuleId = s.mid(i + 1);
      return s.left(i);
    }
    if (c == QLatin1Char('.') && i + 1 > 6 && !seventhIsG) s[i] = QLatin1Char(',');
    else if (c == QChar(0x00D7)) s[i] = QLatin1Char('X');
  }
  return s;
}

QString OnlineJobRun::BrokerHost(const QString& url) {
  QString address = url.trimmed();
  if (!address.contains(QStringLiteral("://"))) address.prepend(QStringLiteral("wss://"));
  const QUrl parsed(address, QUrl::StrictMode);
  return parsed.isValid() ? parsed.host() : QString();
}

void OnlineJobRun::ConnectMqtt() {
  log(QStringLiteral("Activate MQTT: ") + now());
  channel_.deactivate(1000);
  THttpClient& api = webApi();
  MqttEndpoint endpoint;
  endpoint.host = BrokerHost(api.MqttData.Url);
  endpoint.port = api.settings().brokerPort;
  endpoint.path = QStringLiteral("/ws/mqtt");
  endpoint.user = api.MqttData.User;
  endpoint.password = api.MqttData.Pwd;
  endpoint.bearerToken = api.Token();
  endpoint.caFile = api.settings().caFile;
  QString error;
  if (!channel_.activate(endpoint, &error)) log(QStringLiteral("MQTT Failed: ") + error);
  if (channel_.isActive()) {
    log(QStringLiteral("MQTT Connected to HOST :") + endpoint.host);
  } else {
    log(QStringLiteral("Problem: NOT Connected to :") + endpoint.host);
  }
}

// --- channel events ---

void OnlineJobRun::MQTTMQTTConnect(int reasonCode, const QString& reasonName, bool sessionPresent) {
  log(QStringLiteral("#MQTT connected :          ReasonCode=") + QString::number(reasonCode));
  log(QStringLiteral("      ReasonName: ") + reasonName);
  log(QStringLiteral("      Session   : ") + QString::number(sessionPresent ? 1 : 0));
  tag_ = 0;
  if (!api_.exists()) return;
  // The channel counts as subscribed once the broker has taken the subscription: a
  // message published before that would never reach the job. A refused subscription is
  // reported like a failed connection (an error line; the job goes on without the channel).
  const std::int32_t id = channel_.subscribe(api_.current()->MqttData.Topic);
  api_.current()->MqttData.SubIdNo = id;
  log(QStringLiteral("Subscribe Id: ") + QString::number(id));
}

void OnlineJobRun::MQTTMQTTSubscribed(std::int32_t /*packetId*/) {
  if (api_.exists()) api_.current()->MqttData.Active = true;
}

void OnlineJobRun::MQTTMQTTPublish(const QString& topic, const QString& text) {
  // The window closes with OK and the run asks for the result next (unless the job's part
  // is gone): its request starts now, while the window closes and before the log is
  // written. One result request per job: later messages start none, and none waits for
  // the one under way.
  if (notifyBrowser(proto::MQTT_NOTIFY_FINISHED) && browserShown_ && !resultRequested_ && api_.exists() &&
      site_.partSessionEnds() == sessionEndsAtStart_) {
    resultRequested_ = true;
    api_.current()->PrefetchJobResult();
  }
  log(QStringLiteral("MQTT Message Finish: ") + now());
  log(QStringLiteral("  #MQTT Publish "));  // MQTT 3.1.1 publishes carry no response topic
  log(QStringLiteral("      Topic=") + topic);
  log(QStringLiteral("      Text =") + text);
  tag_ = 1;
}

void OnlineJobRun::MQTTMQTTDisconnect(int reasonCode, const QString& reasonName, const QString& reason) {
  log(QStringLiteral("#MQTT DisConnected:          ReasonCode=") + QString::number(reasonCode));
  log(QStringLiteral("      ResonName: ") + reasonName);
  log(QStringLiteral("      ResonStr : ") + reason);
  if (api_.exists()) api_.current()->MqttData.Active = false;
  if (tag_ == 0) notifyBrowser(proto::MQTT_NOTIFY_CLOSED);
}

void OnlineJobRun::WSClientError(const QString& text) { log(QStringLiteral("WebSocket Error: ") + text); }

void OnlineJobRun::WSClientMessage(const QString& text) { log(QStringLiteral("WebSocket Message: ") + text); }

bool OnlineJobRun::showBrowser(const BrowserRequest& request) {
  struct Shown {
    bool& flag;
    std::weak_ptr<int> alive;
    ~Shown() {
      if (!alive.expired()) flag = false;
    }
  };
  browserShown_ = true;
  const Shown shown{browserShown_, life_};
  return site_.showBrowser(request);
}

bool OnlineJobRun::notifyBrowser(platform::WParam wParam) {
  if (const platform::Hwnd browser = platform::findWindow(kBrowserClass)) {
    return platform::postMessage(browser, proto::MSG_MQTT_NOTIFY, wParam, 0);
  }
  return false;
}

// --- the result ---

int OnlineJobRun::jobRow() const {
  if (!jobTable_ || jobToolId_.isEmpty()) return -1;
  for (int i = 0; i < jobTable_->rowCount(); ++i) {
    if (jobTable_->row(i).text(app::ToolField::TlTool_ID) == jobToolId_) return i;
  }
  return -1;
}

int OnlineJobRun::selectedJobRow(const QString& what) {
  const int row = jobRow();
  if (site_.activeTable() == jobTable_ && row >= 0) return row;
  refused_ = Refusal::NotSelected;
  log(what + QStringLiteral(": the tool ") + jobToolId_ + QStringLiteral(" is no longer the selection"));
  return -1;
}

bool OnlineJobRun::partSessionEnded() {
  if (site_.partSessionEnds() == sessionEndsAtStart_) return false;
  if (!partClosed_) {
    partClosed_ = true;
    log(QStringLiteral("Result not taken over: the part session of the job has ended"));
    boxes_.error(nullptr, text(QStringLiteral("ActionCancel"), QStringLiteral("Aktion abgebrochen !")),
                 text(QStringLiteral("PartClosed"), QStringLiteral("Das Teil wurde geschlossen: keine Daten übernommen !")));
  }
  return true;
}

bool OnlineJobRun::fetchResult(THttpClient& api) {
  bool fetched = false;
  runOffUiThread([&api, &fetched] {
    if (!api.GetJobResult(false)) return;
    QString properties = api.EtoolProperties(api.TS_JOB().ArticleId,
                                             api.EPropUrls.isEmpty() ? QString() : api.EPropUrls.first());
    api.ParseProperties(properties);
    fetched = true;
  });
  return fetched;
}

bool OnlineJobRun::showServiceAnswer(int icon) {
  const THttpClient* api = api_.current();
  if (!api || api->LastStatus < 400) return false;
  const QString line = ServiceAnswerText(globals_, api->LastStatus, api->LastReplyText);
  log(line);
  setStatus(icon, line);
  return true;
}

bool OnlineJobRun::showRefusal() {
  // Why a result was not taken over, in the status bar: image, text table section, key and
  // German default.
  struct Shown {
    Refusal refusal;
    int icon;
    const char* section;
    const char* key;
    const char* text;
  };
  static constexpr Shown kShown[] = {
      {Refusal::BadData, job_icon::NoResult, "EndProcText", "BadData", "Ungültige Schnittdaten: keine Daten übernommen !"},
      {Refusal::DbFailed, job_icon::Failed, "EndProcText", "DbFailed", "Daten konnten nicht gespeichert werden !"},
      {Refusal::AddInBusy, job_icon::NoResult, "MasterCam", "MsgBusy1", "MasterCam ist noch beschäftigt !"},
      {Refusal::NotSelected, job_icon::NoResult, "EndProcText", "NotSelected",
       "Das Werkzeug ist nicht mehr ausgewählt: keine Daten übernommen !"},
      {Refusal::PartChanged, job_icon::NoResult, "EndProcText", "PartChanged",
       "Das Teil wurde gewechselt: bitte erneut versuchen !"},
      {Refusal::HostRefused, job_icon::Failed, "EndProcText", "HostNotUpdated", "Die Daten haben MasterCam nicht erreicht !"},
  };
  for (const Shown& shown : kShown) {
    if (shown.refusal != refused_) continue;
    const QString defaultText = QString::fromUtf8(shown.text);
    setStatus(shown.icon, globals_.PrgText ? globals_.PrgText->Text(QString::fromLatin1(shown.section),
                                                                    QString::fromLatin1(shown.key), defaultText)
                                           : defaultText);
    return true;
  }
  return false;
}

bool OnlineJobRun::TakeOnlineResult(bool NewTool) {
  if (!api_.exists() || partSessionEnded()) return false;
  THttpClient& api = *api_.current();
  const std::weak_ptr<int> alive = life_;
  // Taken for requested while the fetch runs: a message on the job's topic meanwhile
  // starts no second request on the same client.
  resultRequested_ = true;
  const bool fetched = fetchResult(api);
  if (alive.expired()) return false;
  if (!fetched) {
    resultRequested_ = false;
    return false;
  }
  // Cutting values the shared key cannot carry make the whole result unusable: nothing is
  // written anywhere and the job stays on the service.
  if (const auto fault = UnusableCuttingValue(api.TS_JOB())) {
    refused_ = Refusal::BadData;
    log(QStringLiteral("Result not taken over: the cutting value ") + fault->name + QStringLiteral(" = ") +
        QString::number(fault->value, 'g', 17) + QStringLiteral(" cannot be stored"));
    return true;
  }
  const auto& vals = api.TS_JOB().TechVal;
  // A value the result does not give leaves the host's (and the row's) value; a width or
  // depth of cut of 0 leaves the stepover. A result that gives none is of no use.
  const protocol::CuttingCarried carried = CarriedCuttingValues(api.TS_JOB());
  if (!carried.any()) {
    refused_ = Refusal::BadData;
    log(QStringLiteral("Result not taken over: the result holds no cutting value"));
    return true;
  }
  state_.JobArticleNo = api.TS_JOB().ArticleId;
  if (NewTool) return true;

  // The result belongs to the row the job was started for; when it is gone, nothing is
  // written and the host is not told.
  if (jobRow() < 0) {
    refused_ = Refusal::RowGone;
    log(QStringLiteral("Result not taken over: the tool ") + jobToolId_ + QStringLiteral(" is no longer in the grid"));
    boxes_.error(nullptr, text(QStringLiteral("ActionCancel"), QStringLiteral("Aktion abgebrochen !")),
                 text(QStringLiteral("ToolGone"),
                      QStringLiteral("Das Werkzeug des Jobs ist nicht mehr in der Tabelle: die Daten wurden nicht übernommen.")));
    return true;
  }

  // The host's tool manager may not stay open over the command.
  site_.closeHostToolManager();
  if (alive.expired()) return true;
  // Nothing is written unless the result can reach the host: its part is still the job's,
  // the job's row is the selection the command names, and the add-in is free for it.
  if (partSessionEnded()) return true;
  const int index = selectedJobRow(QStringLiteral("Result not taken over"));
  if (index < 0) return true;
  if (!site_.addInReady()) {
    if (alive.expired()) return true;
    refused_ = Refusal::AddInBusy;
    log(QStringLiteral("Result not taken over: the add-in has not taken the previous command yet"));
    return true;
  }

  app::ToolTable& table = *jobTable_;
  app::ToolRow row = table.row(index);
  const std::int32_t machineGroup = row.toInt(app::ToolField::MachineGroup);
  row.set(app::ToolField::MfgToolCode, state_.JobArticleNo);
  // The job's record keeps the article as the part holds it (its field's length).
  state_.JobArticleNo = row.text(app::ToolField::MfgToolCode);
  if (carried.feedRate) row.set(app::ToolField::FeedRate, vals[tv::FeedRate]);
  if (carried.spindleSpeed) row.set(app::ToolField::SpindleSpeed, roundToInt32(vals[tv::SpindleSpeed]));
  if (carried.feedRateZ)
    row.set(app::ToolField::PlungeRate, vals[tv::PlungeRate] > 1.0 ? vals[tv::PlungeRate] : vals[tv::FeedRate]);
  if (api.FirstTime && !api.TS_JOB().Description.isEmpty()) row.set(app::ToolField::ToolName, api.TS_JOB().Description);
  if (carried.technoAe) row.set(app::ToolField::aeRough, vals[tv::WidthOfCut]);
  if (carried.technoAp) row.set(app::ToolField::apRough, vals[tv::DepthOfCut]);

  // The own database first: when its record fails, the grid keeps its old values, the host
  // is not told and the job stays on the service.
  try {
    recordJob(machineGroup);
  } catch (const app::CamDatabaseError& e) {
    refused_ = Refusal::DbFailed;
    log(QStringLiteral("Result not taken over: the own database did not take the job: ") + QString::fromUtf8(e.what()));
    return true;
  }
  table.setRow(index, row);
  table.setCurrent(index);

  // A job that could not be deleted stays current: the next run on the article reuses it.
  bool deleted = false;
  try {
    runOffUiThread([&api, &deleted] { deleted = api.DeleteJob(); });
  } catch (const std::exception& e) {
    log(QStringLiteral("Job not deleted: ") + QString::fromUtf8(e.what()));
  }
  if (alive.expired()) return true;
  if (deleted) api.ResetJobName();

  // The events handled meanwhile may have changed the grid or the part.
  if (partSessionEnded()) return true;
  const int current = selectedJobRow(QStringLiteral("Host not updated"));
  if (current < 0) return true;
  jobTable_->setCurrent(current);
  if (!site_.writeSelectionWithCuttingData(carried)) {
    if (alive.expired()) return true;
    refused_ = Refusal::HostRefused;
    log(QStringLiteral("Host not updated: the selection could not be written"));
    return true;
  }
  const std::optional<std::int32_t> answer = site_.sendUpdateData();
  if (alive.expired()) return true;
  if (!answer || *answer != 0) {
    refused_ = answer && *answer == proto::FAIL_PART_CHANGED ? Refusal::PartChanged : Refusal::HostRefused;
    log(QStringLiteral("Host not updated: command 12 ") +
        (answer ? QStringLiteral("answered ") + QString::number(*answer) : QStringLiteral("was not sent")));
  }
  return true;
}

void OnlineJobRun::recordJob(std::int32_t machineGroup) {
  app::CamDatabase* database = site_.camDatabase();
  if (!database || !database->isOpen()) throw app::CamDatabaseError("the own database is not open");
  database->saveJob(state_.JobArticleNo, app::camToolIdBlob(guidText(state_.JobToolGuid)), globals_.CurrentCamFile,
                    machineGroup, globals_.WindowsUserName, api_.current()->JobOutput());
}

// --- a new tool ---

bool OnlineJobRun::CreateNewTool() {
  const std::weak_ptr<int> alive = life_;
  const QString cancelText =
      text(QStringLiteral("Cancel"), QStringLiteral("Achtung: Es wurde kein neues Werkzeug erstellt !"));
  const QString cancelCaption = text(QStringLiteral("ActionCancel"), QStringLiteral("Aktion abgebrochen !"));
  try {
    if (partSessionEnded()) return false;
    THttpClient& api = webApi();
    const std::optional<std::int32_t> group = site_.chooseToolType([&] {
      try {
        api.DownloadDxfs(globals_.UserDataDir, false);
      } catch (const std::exception& e) {
        // The tool is made without a drawing.
        log(QStringLiteral("Profile download failed: ") + QString::fromUtf8(e.what()));
      }
    });
    if (alive.expired() || !group || partSessionEnded()) return false;
    // The add-in may not have taken the previous command: then nothing of this one is
    // written (the user is told why, and that no tool was made).
    if (!site_.addInReady()) {
      if (!alive.expired()) boxes_.error(nullptr, cancelCaption, cancelText);
      return false;
    }

    api.Save2Registry(*group, site_.selectedMachineGroup());
    proto::WindowHandles handles;
    if (std::optional<platform::RegKey> key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
    site_.setWindowHandles(handles.mcClient, handles.mcHost);

    app::BringWindowToFront(handles.mcHost);
    QCoreApplication::processEvents();
    // The dialog and the repaint processed messages: the part may have gone meanwhile.
    if (alive.expired() || partSessionEnded()) return false;
    const std::optional<std::int32_t> sent = site_.sendCreateTool();
    const std::int32_t r = sent.value_or(0);
    if (alive.expired()) return r > 0;
    site_.bringToFront();
    if (r > 0) {
      site_.loadPartToolsSelectingNew();
      return true;
    }
    boxes_.error(nullptr, cancelCaption, cancelText);
    return false;
  } catch (const std::exception& e) {
    log(QStringLiteral("New tool failed: ") + QString::fromUtf8(e.what()));
    if (!alive.expired()) boxes_.error(nullptr, cancelCaption, cancelText);
    return false;
  }
}

}  // namespace tarvik::online
