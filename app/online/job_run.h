#pragma once
// The online job run: one tool of the tool table window (or a tool that does not exist
// yet) goes to the online tool-selection service, the user works on it in the service's
// web front end, and the result comes back into the grid row, the own database
// (CAMTABLE) and the host (command 12, or a new tool through the tool-data record).
//
// OnlineJobRun holds the logic. What it needs of the windows (the active grid, the
// commands to the add-in, the browser window, the tool-type dialog, the part grid's
// reload, the alert) it reaches through JobRunSite, which the main window and the tool
// table window give and tests replace.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "online/mqtt_channel.h"
#include "online/online_settings.h"
#include "online/online_state.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"

namespace tarvik::app {
struct AppGlobals;
class CamDatabase;
class MessageBoxes;
class ToolTable;
}  // namespace tarvik::app

namespace tarvik::online {

class THttpClient;
class WebApiHolder;

// What the browser window is opened with.
struct BrowserRequest {
  QString frontEndAddress;  // no trailing "/"
  QString languageCode;
  QString jobId;
  QString caFile;  // CA certificates (PEM) trusted besides the system's; empty: none
};

class JobRunSite {
 public:
  virtual ~JobRunSite() = default;
  // The table of the grid that had the focus last; nullptr before any grid had it.
  virtual app::ToolTable* activeTable() = 0;
  // The active table's current row with its cutting data as the selection in the shared
  // key (WriteSelectionToRegistry); the values `carried` leaves out go as no value (the
  // host keeps its own). Also reads McClient and McHost. False: nothing written.
  virtual bool writeSelectionWithCuttingData(const protocol::CuttingCarried& carried) = 0;
  // Command 12 (CMD_UPDATE_DATA) for the selection just written, waited for: the add-in's
  // answer (0 done; 0 also from a window that is gone), or nullopt when nothing was sent
  // (the add-in had not taken the previous command: the user was told).
  virtual std::optional<std::int32_t> sendUpdateData() {
    return protocol::fromLResult(platform::sendMessage(mcClient(), protocol::MSG_ADDIN_COMMAND,
                                                       protocol::toWParam(protocol::CMD_UPDATE_DATA), 0));
  }
  // False, and the user told so, while the add-in has not taken the previous command
  // (nothing of a new command may be written then).
  virtual bool addInReady() { return true; }
  // MSG_CREATE_TOOL for the tool-data record just written, waited for: the add-in's result
  // (signed low 32 bits; 0 from a window that is gone), or nullopt when nothing was sent
  // (the add-in had not taken the previous command: the user was told).
  virtual std::optional<std::int32_t> sendCreateTool() {
    return protocol::fromLResult(
        platform::sendMessage(mcClient(), protocol::MSG_CREATE_TOOL, protocol::CREATE_TOOL_WPARAM, 0));
  }
  // Asks the host's tool manager dialog to close (CloseHostToolManager).
  virtual bool closeHostToolManager() = 0;
  virtual platform::Hwnd mcClient() const = 0;
  virtual platform::Hwnd mcHost() const = 0;
  virtual void setWindowHandles(platform::Hwnd mcClient, platform::Hwnd mcHost) = 0;
  // The machine group chosen last in the group gallery (SelectedMachineGroup).
  virtual std::int32_t selectedMachineGroup() const = 0;
  // The own database; nullptr when it is not open.
  virtual app::CamDatabase* camDatabase() = 0;
  // Shows the browser window modally; true when it closed with OK. A window that closed
  // with OK may stay on screen, done, until releaseBrowser().
  virtual bool showBrowser(const BrowserRequest& request) = 0;
  // Takes the window of the last showBrowser() off the screen.
  virtual void releaseBrowser() {}
  // Shows the tool-type dialog modeless, runs `download` while it is open, waits until
  // it is hidden; the chosen tool group, or nullopt when it did not end with OK.
  virtual std::optional<std::int32_t> chooseToolType(const std::function<void()>& download) = 0;
  // Reloads the part grid and selects the new tool (LoadPartTools with true).
  virtual void loadPartToolsSelectingNew() = 0;
  // An alert window (kept as AlertWindow).
  virtual void showAlert(const QString& caption, const QString& text, int image) = 0;
  // Brings the tool table window to the front.
  virtual void bringToFront() = 0;
  // The main window repaints (the status bar follows the globals).
  virtual void repaint() {}
  // How often the host's part session has ended so far (codes 333 and 334, a part code for
  // another part file); a change since the job began means its part is gone.
  virtual std::uint64_t partSessionEnds() const { return 0; }
};

// Status images of the job (panel 0).
namespace job_icon {
inline constexpr int Running = 74;
inline constexpr int Waiting = 7;
inline constexpr int Failed = 70;
inline constexpr int NoResult = 71;
inline constexpr int Success = 73;
inline constexpr int Cancelled = 75;
inline constexpr int AlertImage = 112;
}  // namespace job_icon

inline constexpr int kResultTries = 5;
inline constexpr int kResultPauseMs = 300;

class OnlineJobRun {
 public:
  using SettingsProvider = std::function<OnlineSettings()>;

  // With a REST client of its own: `settings` is asked when the client is created (first
  // use); it may throw OnlineError, which the run reports as a failed connection.
  OnlineJobRun(JobRunSite& site, app::AppGlobals& globals, app::MessageBoxes& boxes,
               SettingsProvider settings, OnlineState& state = onlineState());
  // With the program's one REST client (shared with the material list); the job state is
  // the holder's. `webApi` outlives the run.
  OnlineJobRun(JobRunSite& site, app::AppGlobals& globals, app::MessageBoxes& boxes, WebApiHolder& webApi);
  ~OnlineJobRun();
  OnlineJobRun(const OnlineJobRun&) = delete;
  OnlineJobRun& operator=(const OnlineJobRun&) = delete;

  // One job from start to end; true when the result was taken over.
  bool RunOnlineJob(bool NewTool);
  // Prepares the job, sends its input and opens the channel; true when accepted.
  bool StartOnlineSession(bool NewTool);
  // Fetches and parses the result; for an existing tool updates its row, CAMTABLE and the
  // host. True when a result was there.
  bool TakeOnlineResult(bool NewTool);
  // Tool-type dialog, profile download, tool-data record, creation by the add-in.
  bool CreateNewTool();
  // Configures and activates the channel for the job's broker.
  void ConnectMqtt();

  // The normalised article number of a grid article code, and its module id (set only
  // when the code has a "_").
  static QString SplitArticleNo(const QString& Code, QString& ModuleId);
  // The broker's host from the job's broker address; empty when it names none.
  static QString BrokerHost(const QString& url);
  // The input lines of a job.
  static QStringList InputLines(const QString& jobName, const QString& articleNo,
                                const QString& moduleId, std::uint32_t materialId);

  // The channel's events (run on the user-interface thread).
  void MQTTMQTTConnect(int reasonCode, const QString& reasonName, bool sessionPresent);
  // The broker took the job's subscription.
  void MQTTMQTTSubscribed(std::int32_t packetId);
  void MQTTMQTTPublish(const QString& topic, const QString& text);
  void MQTTMQTTDisconnect(int reasonCode, const QString& reasonName, const QString& reason);
  void WSClientError(const QString& text);
  void WSClientMessage(const QString& text);

  THttpClient* WebApi() const;
  MqttChannel& channel() { return channel_; }
  // 0 after the broker confirmed the connection, 1 after a message on the job's topic.
  int mqttTag() const { return tag_; }

 private:
  OnlineJobRun(JobRunSite& site, app::AppGlobals& globals, app::MessageBoxes& boxes,
               std::unique_ptr<WebApiHolder> own, WebApiHolder* shared);
  THttpClient& webApi();
  void log(const QString& line);
  QString text(const QString& key, const QString& defaultText) const;
  void setStatus(int icon, const std::optional<QString>& text = std::nullopt);
  // The row of the job's tool in the active table (by its tool id); -1 when it is gone.
  int jobRow() const;
  // The job's row while the active grid is still the job's table (the row is then the
  // selection that command 12 names); otherwise -1: refused, logged after `what`.
  int selectedJobRow(const QString& what);
  void recordJob(std::int32_t machineGroup);
  // The run's browser window, modal; true when it closed with OK.
  bool showBrowser(const BrowserRequest& request);
  // True when the message was posted to a browser window.
  bool notifyBrowser(platform::WParam wParam);
  // True when the part session the job began with has ended; the first time in a run the
  // user is told with an error box.
  bool partSessionEnded();

  JobRunSite& site_;
  app::AppGlobals& globals_;
  app::MessageBoxes& boxes_;
  std::unique_ptr<WebApiHolder> ownApi_;  // only without a shared client
  WebApiHolder& api_;
  OnlineState& state_;
  MqttChannel channel_;
  int tag_ = 0;
  bool browserShown_ = false;  // the run waits in its browser window
  app::ToolTable* jobTable_ = nullptr;  // the table of the job's tool (lives with the window)
  QString jobToolId_;                   // the job's tool id as the grid holds it
  // Why a result that came was not taken over (or did not reach the host).
  enum class Refusal { None, RowGone, BadData, DbFailed, AddInBusy, NotSelected, HostRefused, PartChanged };
  // The status of a refused result; false for none.
  bool showRefusal();
  // The result, the tool's properties: requests off the user-interface thread. False when
  // no result was there.
  bool fetchResult(THttpClient& api);
  // The service's refusal in the status bar (icon `icon`); false when the last request
  // got no status of 400 or more.
  bool showServiceAnswer(int icon);
  Refusal refused_ = Refusal::None;
  // The job's result request was started (or the result taken): messages on the job's
  // topic after that start none.
  bool resultRequested_ = false;
  std::uint64_t sessionEndsAtStart_ = 0;  // the site's partSessionEnds() when the job began
  bool partClosed_ = false;               // the job's part session ended; the user was told
  // Expires with this object: the waits (browser, dialog, pauses) may end the window
  // that owns it.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tarvik::online
