#pragma once
// THttpClient: the application's client of the online tool-selection service. It obtains
// the access token (client-credentials grant), creates a job, sends the job's input,
// fetches the job's result and the tool's properties, deletes the job, fetches material
// groups and materials, and downloads the job's profile drawings. It keeps the state of
// the current job (token, MQTT channel, tool data) and mirrors part of it into the client
// ini file "TarvikGroup.ini" in the work folder. Every request is synchronous.
//
// Failures of the service come back through the results (false or an empty text) with the
// status in LastStatus; failures below that (transport, a reply that breaks its structure)
// throw OnlineError for the caller's guard.
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "online/http_transport.h"
#include "online/ini_mirror.h"
#include "online/online_records.h"
#include "online/online_settings.h"
#include "online/online_state.h"

namespace tarvik::app {
class MessageBoxes;
struct AppGlobals;
}  // namespace tarvik::app

namespace tarvik::online {

class THttpClient {
 public:
  // aCfgPath: the work folder with a trailing "/". Reads and writes the station values of
  // the client ini file. Throws OnlineError (Settings) for an unreadable CA file.
  THttpClient(const QString& aCfgPath, const OnlineSettings& settings, app::MessageBoxes& boxes,
              OnlineState& state = onlineState());
  THttpClient(const QString& aCfgPath, const OnlineSettings& settings, app::MessageBoxes& boxes,
              OnlineState& state, app::AppGlobals& globals);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // StationName := the computer's name ("unknown" and false when it cannot be read).
  static bool GetStationData(OnlineState& state = onlineState());

  bool GetToken();
  // The job id (the current one unless `enforce`); empty on failure.
  QString CreateJob(bool enforce);
  // Lines "name=value" after the installation's three lines; true when accepted.
  bool SetInputData(const QStringList& Params);
  // The current job's result (parsed), or all jobs (not parsed).
  bool GetJobResult(bool AllJobs);
  // Starts the current job's result request ahead, on a worker thread, when the job is
  // known to be finished: the next GetJobResult(false) takes its reply instead of asking
  // again (the token and the address must still be the same).
  void PrefetchJobResult();
  bool DeleteJob(const QString& DelJobId = {});
  // The properties reply body, or empty.
  QString EtoolProperties(const QString& ToolId, const QString& EToolUrl = {});
  // The material groups or materials reply body, or empty.
  QString GetMaterial(bool WantGroups);
  // True when the reply was 200; only then is TargetFile written (replaced whole). For any
  // other status a file of that name is removed, so no stale drawing stays behind.
  bool DownloadFile(const QString& Url, const QString& TargetFile);
  // The job's first (or every) profile drawing into Path + "TmpDXF_<n>.dxf"; true when the
  // job lists at least one drawing. TS_JOB().DxfFile names the first one when it arrived.
  bool DownloadDxfs(const QString& Path, bool SaveAll);
  void ResetJobName();
  // Returns when every value written so far is in the client ini file.
  void FlushIni();
  // While kept, the error boxes of the requests are not shown but kept (the requests run
  // off the user-interface thread); showKeptBoxes() shows them, in order, and ends that.
  void keepBoxes();
  void showKeptBoxes();

  // The job reply into TS_JOB(), the drawing and property addresses (see result_parser.h).
  int ParseOutput(QString& ResStr);
  int ParseProperties(QString& ResStr);
  // The tool-data record of TS_JOB() into the shared key; true. Throws OnlineError
  // (Registry) when the key cannot be opened or a value not written.
  bool Save2Registry(std::int32_t McGroup, std::int32_t McMachGroup);

  // Read-only properties.
  const QString& Token() const { return TokenStr; }
  const QString& JobOutput() const { return JobOutStr; }
  const ToolTechRec& TS_JOB() const { return TS_Data; }
  const QStringList& statusText() const { return StatusText; }
  const QStringList& dxfFiles() const { return DxfFiles; }
  const QString& cfgPath() const { return CfgPath; }
  const OnlineSettings& settings() const { return settings_; }
  // The REST base: the service address + "/krevantservices/api/v2/".
  QString restBase() const;

  // Public state, used by the job run.
  QStringList EPropUrls;
  std::int32_t LastStatus = 0;
  // What the service said with its last refusal (a status of 400 or more): the message of
  // its reply, or the reply's text, on one line and shortened; empty otherwise.
  QString LastReplyText;
  QString LastArtNo;
  bool FirstTime = false;
  MqttRec MqttData;

 private:
  HttpRequest request(const char* method, const QString& url, const QByteArray& body, const char* formContentType,
                      bool withToken) const;
  QString jobResultUrl(bool AllJobs) const;
  HttpReply send(const char* method, const QString& url, const QByteArray& body = {},
                 const char* formContentType = nullptr, bool withToken = true);
  HttpReply sendForm(const char* method, const QString& url, const QStringList& lines);
  void WriteIniValue(const QString& Section, const QString& Key, const QString& Value);
  // Renews the token after a 401; false when no new token came.
  bool renewToken();
  // A request with the token that, answered 401, renews the token and is sent once more;
  // nullopt when the renewal failed. Sets LastStatus.
  std::optional<HttpReply> sendRenewing(const char* method, const QString& url);

  void errorBox(const QString& caption, const QString& text);

  OnlineSettings settings_;
  app::MessageBoxes& boxes_;
  std::mutex boxesMutex_;
  bool keepBoxes_ = false;
  std::vector<std::pair<QString, QString>> keptBoxes_;  // caption, text
  std::mutex requestMutex_;  // one request at a time on the one connection
  OnlineState& state_;
  app::AppGlobals& globals_;
  std::unique_ptr<HttpTransport> HttpClient;
  std::unique_ptr<IniMirror> iniMirror_;  // "TarvikGroup.ini" in the work folder
  QString contentType_;  // the client-wide Content-Type: stays for later requests

  QStringList StatusText;
  QString TokenStr;
  QString JobOutStr;
  QString CfgPath;
  QStringList DxfFiles;
  ToolTechRec TS_Data;
};

// The status line of a refusal of the service: "Krevant antwortet mit Fehler 429: too many
// jobs" (text table EndProcText/ServiceError with its German default); without a reply
// text it ends after the status.
QString ServiceAnswerText(const app::AppGlobals& globals, std::int32_t status, const QString& replyText);
// The message of a refusal's reply body: the member "message" (or "error_description",
// "error", "detail", "title") of a JSON object, else the body itself; control characters
// as blanks, runs of blanks as one, at most 200 characters.
QString ReplyMessage(const QByteArray& body);

// Key = delimiter value ... delimiter: the text after the first "=" that follows the first
// occurrence of Key, between the character right after the "=" and its next occurrence.
QString ExtractQuotedValue(const QString& Key, const QString& Text);

}  // namespace tarvik::online
