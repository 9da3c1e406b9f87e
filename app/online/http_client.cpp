/*
 * Implements the online client by turning the settings into one HTTP transport and sending each
 * request through `send`, which holds `requestMutex_` for the call and records the refusal text.
 * The token, job id, MQTT data and tool data are shared state: `GetToken` fills `TokenStr`, and
 * every later request carries it. `CreateJob` fills `state_.CurrentJobId`, which `SetInputData`,
 * `GetJobResult`, `PrefetchJobResult` and `DeleteJob` read. A 401 leads to one token renewal and
 * one more try, and a 404 forgets the job. Values worth seeing are written into the ini mirror as
 * they arrive.
 */
#include "online/http_client.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <string_view>

#include "core/data/app_globals.h"
#include "core/base/file_replace.h"
#include "core/base/message_boxes.h"
#include "core/texts/text_table.h"
#include "online/ini_file.h"
#include "online/online_error.h"
#include "online/result_parser.h"
#include "online/url_text.h"
#include "tarvik/platform/identity.h"

namespace tarvik::online {
namespace {

constexpr const char* kJson = "application/json";
// `kForm` is only ever stored as `contentType_`. Form requests sent through `sendForm` always
// carry `kFormUtf8`, because a passed form type overrides `contentType_` in `request`.
constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr const char* kFormUtf8 = "application/x-www-form-urlencoded; charset=utf-8";
constexpr const char* kIniName = "TarvikGroup.ini";
constexpr const char* kRestPath = "/krevantservices/api/v2/";
// Size limits of a reply: the service's JSON replies, and a profile drawing (streamed to
// its file).
constexpr std::size_t kMaxReplyBytes = 16u << 20;
// The shift gives mebibytes: 16u << 20 is 16,777,216 bytes for a JSON reply, and 64u << 20 is
// 67,108,864 bytes for a drawing.
constexpr std::size_t kMaxDownloadBytes = 64u << 20;

// Section names of the ini mirror; the keys inside them are written by the request methods below.
const QString kConfig = QStringLiteral("Config");
const QString kSession = QStringLiteral("Session");
const QString kResult = QStringLiteral("Result");
const QString kEProperties = QStringLiteral("E-Properties");

// An address from which `originOf` derives no origin is skipped, so the list holds zero, one or
// two origins.
std::vector<Origin> trustedOrigins(const OnlineSettings& settings) {
  std::vector<Origin> origins;
  for (const QString& address : {settings.identityAddress, settings.serviceAddress}) {
    if (auto origin = originOf(address.toStdString())) origins.push_back(*origin);
  }
  return origins;
}

HttpTransportOptions transportOptions(const OnlineSettings& settings) {
  // Validation runs before any field is copied into the transport options.
  settings.validate();
  HttpTransportOptions options;
  options.trustedOrigins = trustedOrigins(settings);
  options.caFile = settings.caFile.toStdString();
  options.connectTimeoutMs = settings.connectTimeoutMs;
  options.timeoutMs = settings.timeoutMs;
  options.userAgent = "PelTooling/Velomir";
  options.headers = {
      "Accept: application/json, text/plain; q=0.9, text/html;q=0.8, application/octet-stream",
      "Accept-Charset: utf-8, *;q=0.8",
      "Accept-Language: *",
  };
  return options;
}

QString bodyText(const HttpReply& reply) { return QString::fromUtf8(reply.body); }

// A bearer token as RFC 6750 allows it (b64token): letters, digits and "-._~+/", then
// optional "=" padding. Anything else (a line break, a blank, a quote) could change the
// header it goes into.
bool isBearerToken(const QString& token) {
  // Scans the b64token part first. For example, "ab+/==" stops at index 4 (the first "="), the
  // padding loop moves `i` to 6, which equals the size, so it is true. "==ab" and an empty token
  // give i == 0 and are refused. "ab=c" ends with i = 3 of 4 and is refused.
  qsizetype i = 0;
  for (; i < token.size(); ++i) {
    const char16_t c = token.at(i).unicode();
    const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'/';
    if (!plain) break;
  }
  if (i == 0) return false;
  while (i < token.size() && token.at(i) == QLatin1Char('=')) ++i;
  return i == token.size();
}

// A member of a reply object as plain text: strings, numbers and true/false; nullopt for
// a missing member and for null, lists and objects.
std::optional<QString> plainMember(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (value.isString()) return value.toString();
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isDouble()) {
    // A number is written through a one-element JSON array so that Qt's JSON number formatting is
    // used: 42 becomes "[42]", and mid(1, size - 2) drops the brackets to give "42".
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
  }
  return std::nullopt;
}

}  // namespace

QString ReplyMessage(const QByteArray& body) {
  QString text = QString::fromUtf8(body);
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  // Only a well-formed JSON object is searched for a message member; any other body stays as its
  // full UTF-8 text.
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject object = doc.object();
    // The first member of these, in this order, that holds a string wins; a member with a number
    // or object is passed over.
    for (const char* name : {"message", "error_description", "error", "detail", "title"}) {
      if (object.value(QLatin1String(name)).isString()) {
        text = object.value(QLatin1String(name)).toString();
        break;
      }
    }
  }
  // Control characters become blanks before `simplified()`, so a line break inside the message
  // cannot split the status line.
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  text = text.simplified();
  constexpr qsizetype kMaxCharacters = 200;
  if (text.size() > kMaxCharacters) {
    qsizetype cut = kMaxCharacters;
    // Keeps a surrogate pair whole: if character 199 is a high surrogate, the cut moves to 199 so
    // the pair is dropped entirely rather than halved.
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    text = text.left(cut) + QStringLiteral(" …");
  }
  return text;
}

QString ServiceAnswerText(const app::AppGlobals& globals, std::int32_t status, const QString& replyText) {
  const QString defaultText = QStringLiteral("Krevant antwortet mit Fehler %1");
  // Without a text table the German default is used; in either case "%1" is then filled with the
  // status, e.g. 503 with no reply text gives a line ending in "503".
  QString line = globals.PrgText ? globals.PrgText->Text(QStringLiteral("EndProcText"), QStringLiteral("ServiceError"),
                                                         defaultText)
                                 : defaultText;
  line = line.arg(status);
  if (!replyText.isEmpty()) line += QStringLiteral(": ") + replyText;
  return line;
}

// Example: Key "access_token" in "access_token='xyz' x" gives keyAt 0, eq 12, delimiter "'", end
// 17, and mid(14, 3) returns "xyz". The "=" is searched from the key on, so it may lie well past
// the key.
QString ExtractQuotedValue(const QString& Key, const QString& Text) {
  const qsizetype keyAt = Text.indexOf(Key);
  if (keyAt < 0) return {};
  const qsizetype eq = Text.indexOf(QLatin1Char('='), keyAt);
  if (eq < 0 || eq + 1 >= Text.size()) return {};
  const QChar delimiter = Text[eq + 1];
  const qsizetype end = Text.indexOf(delimiter, eq + 2);
  if (end < 0) return {};
  return Text.mid(eq + 2, end - eq - 2);
}

THttpClient::THttpClient(const QString& aCfgPath, const OnlineSettings& settings,
                         app::MessageBoxes& boxes, OnlineState& state)
    : THttpClient(aCfgPath, settings, boxes, state, app::appGlobals()) {}

THttpClient::THttpClient(const QString& aCfgPath, const OnlineSettings& settings,
                         app::MessageBoxes& boxes, OnlineState& state, app::AppGlobals& globals)
    : settings_(settings),
      boxes_(boxes),
      state_(state),
      globals_(globals),
      HttpClient(std::make_unique<HttpTransport>(transportOptions(settings))),
      CfgPath(aCfgPath) {
  // Fills the station name first, because the last line of the constructor writes it into the ini.
  GetStationData(state_);
  // The station GUID is made once per work folder and written back unchanged (read
  // before the mirror below starts writing the file).
  QString stationGuid = guidText(QUuid::createUuid());
  // The stored GUID is read before `iniMirror_` exists, so the mirror's own writes cannot touch
  // the file first; a fresh GUID is used only when none is stored.
  if (const auto doc = IniDocument::load(CfgPath + QLatin1String(kIniName))) {
    if (const auto stored = doc->value(kConfig, QStringLiteral("StationGuid"))) stationGuid = *stored;
  }
  // A new client starts with no token, no current job and no article number, even if the shared
  // state held a job before.
  TokenStr.clear();
  state_.CurrentJobId.clear();
  LastArtNo.clear();
  iniMirror_ = std::make_unique<IniMirror>(CfgPath + QLatin1String(kIniName));
  WriteIniValue(kConfig, QStringLiteral("StationGuid"), stationGuid);
  WriteIniValue(kConfig, QStringLiteral("StationID"), state_.StationName);
}

THttpClient::~THttpClient() = default;

bool THttpClient::GetStationData(OnlineState& state) {
  const std::string name = platform::computerName();
  if (name.empty()) {
    state.StationName = QStringLiteral("unknown");
    return false;
  }
  // The name is capped at 255 characters.
  state.StationName = QString::fromStdString(name).left(255);
  return true;
}

QString THttpClient::restBase() const {
  // The trailing slash is stripped so that joining it with `kRestPath` gives exactly one "/".
  return OnlineSettings::withoutTrailingSlash(settings_.serviceAddress) + QLatin1String(kRestPath);
}

void THttpClient::WriteIniValue(const QString& Section, const QString& Key, const QString& Value) {
  // The file mirrors the session for people who look; a folder that is missing or not
  // writable loses the mirror, never the request.
  iniMirror_->write(Section, Key, Value);
}

void THttpClient::FlushIni() { iniMirror_->flush(); }

void THttpClient::errorBox(const QString& caption, const QString& text) {
  {
    // The lock covers only the keep decision; a box that is shown at once is shown outside the
    // lock.
    const std::lock_guard lock(boxesMutex_);
    if (keepBoxes_) {
      keptBoxes_.emplace_back(caption, text);
      return;
    }
  }
  boxes_.error(nullptr, caption, text);
}

void THttpClient::keepBoxes() {
  const std::lock_guard lock(boxesMutex_);
  keepBoxes_ = true;
}

void THttpClient::showKeptBoxes() {
  std::vector<std::pair<QString, QString>> kept;
  {
    const std::lock_guard lock(boxesMutex_);
    keepBoxes_ = false;
    // Takes the kept boxes and ends keeping in one locked step, so a box raised during the loop
    // below is shown directly rather than lost.
    kept.swap(keptBoxes_);
  }
  for (const auto& [caption, text] : kept) boxes_.error(nullptr, caption, text);
}

HttpRequest THttpClient::request(const char* method, const QString& url, const QByteArray& body,
                                 const char* formContentType, bool withToken) const {
  HttpRequest request;
  request.method = method;
  request.url = url.toStdString();
  // A passed form type wins; otherwise the client-wide `contentType_` left by the last method that
  // set it is used.
  request.contentType = formContentType ? formContentType : contentType_.toStdString();
  request.body = body.toStdString();
  request.maxBodyBytes = kMaxReplyBytes;
  // Without `withToken` no bearer token is set at all, as in the token request itself.
  if (withToken) request.bearerToken = TokenStr.toStdString();
  return request;
}

HttpReply THttpClient::send(const char* method, const QString& url, const QByteArray& body,
                            const char* formContentType, bool withToken) {
  HttpReply reply;
  {
    const std::lock_guard lock(requestMutex_);
    reply = HttpClient->perform(request(method, url, body, formContentType, withToken));
  }
  // Set for every reply, so a success clears the text of an earlier refusal.
  LastReplyText = reply.status >= 400 ? ReplyMessage(QByteArray::fromStdString(reply.body)) : QString();
  if (reply.tooLarge) {
    // Thrown after `LastReplyText` is set; the message names the host and 16 MiB, since 16u << 20
    // >> 20 is 16.
    throw OnlineError(OnlineError::Kind::Transport,
                      "the reply of " + originOf(reply.url).value_or(Origin{}).host + " is larger than " +
                          std::to_string(kMaxReplyBytes >> 20) + " MiB");
  }
  return reply;
}

HttpReply THttpClient::sendForm(const char* method, const QString& url, const QStringList& lines) {
  return send(method, url, formBody(lines), kFormUtf8);
}

bool THttpClient::GetToken() {
  TokenStr.clear();
  // The JSON type stays for later requests; the token request itself is sent as a UTF-8 form.
  contentType_ = QLatin1String(kJson);
  const QStringList lines = {
      QStringLiteral("grant_type=client_credentials"),
      QStringLiteral("scope=velomir.mc"),
      QStringLiteral("client_id=") + settings_.clientId,
      QStringLiteral("client_secret=") + settings_.clientSecret,
  };
  const QString url = OnlineSettings::withoutTrailingSlash(settings_.identityAddress) +
                      QStringLiteral("/connect/Token");
  const HttpReply reply = send("POST", url, formBody(lines), kFormUtf8, /*withToken=*/false);
  LastStatus = static_cast<std::int32_t>(reply.status);
  const QString body = bodyText(reply);
  // The refusal body is mirrored under Result/ERROR_TOKEN, and `LastStatus` keeps the status for
  // the caller.
  if (reply.status != 200) {
    WriteIniValue(kResult, QStringLiteral("ERROR_TOKEN"), body);
    return false;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body), &error);
  // The JSON path is taken only for a body that starts with "{" and parses as an object; any other
  // body falls back to the key="value" scan.
  if (body.startsWith(QLatin1Char('{')) && error.error == QJsonParseError::NoError && doc.isObject()) {
    TokenStr = doc.object().value(QLatin1String("access_token")).toString();
  } else {
    TokenStr = ExtractQuotedValue(QStringLiteral("access_token"), body);
  }
  if (!TokenStr.isEmpty() && !isBearerToken(TokenStr)) TokenStr.clear();  // refused like a missing one
  StatusText.append(QString::fromStdString(reply.reason));
  // A token of a single character also counts as no token.
  return TokenStr.size() > 1;
}

bool THttpClient::renewToken() { return GetToken(); }

std::optional<HttpReply> THttpClient::sendRenewing(const char* method, const QString& url) {
  HttpReply reply = send(method, url);
  LastStatus = static_cast<std::int32_t>(reply.status);
  // Only one renewal and one resend; a second 401 is returned as the reply.
  if (reply.status == 401) {
    if (!renewToken()) return std::nullopt;
    reply = send(method, url);
    LastStatus = static_cast<std::int32_t>(reply.status);
  }
  return reply;
}

QString THttpClient::CreateJob(bool enforce) {
  // Without `enforce`, an existing job is reused and no request is sent.
  if (!enforce && !state_.CurrentJobId.isEmpty()) return state_.CurrentJobId;
  std::optional<HttpReply> reply;
  // On a 401 the token is cleared, so the second pass fetches a new one before posting again; a
  // second 401 leaves the loop with that reply, which the check below refuses.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (TokenStr.isEmpty() && !GetToken()) {
      errorBox(QStringLiteral("Problem: Token"), QStringLiteral("Kein Token bekommen !"));
      return {};
    }
    contentType_ = QLatin1String(kJson);
    reply = sendForm("POST", restBase() + QStringLiteral("jobs/"), {});
    LastStatus = static_cast<std::int32_t>(reply->status);
    if (reply->status != 401) break;
    TokenStr.clear();
  }
  // Only 200 counts as created; any other status returns an empty id and leaves `CurrentJobId` as
  // it was.
  if (!reply || reply->status != 200) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply->body), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  const QJsonObject job = doc.object();

  QString result;
  // The id may arrive as a string or a number. Without an id the result stays empty, but the MQTT
  // members are still taken.
  if (const auto id = plainMember(job, "id")) {
    state_.CurrentJobId = *id;
    result = *id;
    WriteIniValue(kSession, QStringLiteral("CurrentJob"), *id);
    WriteIniValue(kSession, QStringLiteral("ArticleNo "), state_.JobArticleNo);
    LastArtNo = state_.JobArticleNo;
  }
  if (const auto topic = plainMember(job, "topic")) {
    MqttData.Topic = *topic;
    WriteIniValue(kSession, QStringLiteral("MQTT_Topic"), *topic);
  }
  if (const auto url = plainMember(job, "mqttUrl")) {
    MqttData.Url = *url;
    WriteIniValue(kSession, QStringLiteral("MQTT_EndPoint"), *url);
  }
  if (const auto user = plainMember(job, "mqttUser")) {
    MqttData.User = *user;
    WriteIniValue(kSession, QStringLiteral("MQTT_User"), *user);
  }
  // The MQTT password is kept in memory only, never mirrored.
  if (const auto pwd = plainMember(job, "mqttPassword")) MqttData.Pwd = *pwd;
  return result;
}

bool THttpClient::SetInputData(const QStringList& Params) {
  // Two passes: a 401 renews the token and resends, and a 404 forgets the job, so the second pass
  // creates a new one through `CreateJob(true)`. Any other refusal returns false at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (state_.CurrentJobId.isEmpty() && CreateJob(true).isEmpty()) {
      // The service's own words follow in the job's status (ServiceAnswerText).
      errorBox(QStringLiteral("StatusCode=") + QString::number(LastStatus), QStringLiteral("Fehler beim Job eröffnen !"));
      return false;
    }
    contentType_ = QLatin1String(kForm);
    // These three lines precede the caller's parameters in the form body.
    QStringList lines = {
        QStringLiteral("instanceId=") + guidText(state_.InstanceId),
        QStringLiteral("instanceName=") + state_.StationName,
        QStringLiteral("instanceVersion=mc2020"),
    };
    lines += Params;
    const HttpReply reply = sendForm(
        "PUT", restBase() + QStringLiteral("jobs/") + encodeComponent(state_.CurrentJobId) +
                   QStringLiteral("/input"),
        lines);
    LastStatus = static_cast<std::int32_t>(reply.status);
    if (reply.status == 200 || reply.status == 204) return true;
    if (reply.status == 401) {
      if (!renewToken()) return false;
    } else if (reply.status == 404) {
      state_.CurrentJobId.clear();  // the service no longer knows the job
    } else {
      return false;
    }
  }
  return false;
}

QString THttpClient::jobResultUrl(bool AllJobs) const {
  // For all jobs the URL ends at "jobs/" with no id appended.
  return restBase() + QStringLiteral("jobs/") + (AllJobs ? QString() : encodeComponent(state_.CurrentJobId));
}

void THttpClient::PrefetchJobResult() {
  if (state_.CurrentJobId.isEmpty()) return;
  // Sets the same content type and builds the same request that `GetJobResult(false)` will send,
  // so the prefetched reply can be matched to it.
  contentType_ = QLatin1String(kJson);
  HttpClient->prefetch(request("GET", jobResultUrl(false), {}, nullptr, true));
}

bool THttpClient::GetJobResult(bool AllJobs) {
  // Results are cleared before any check, so a failed call leaves no output from a previous job.
  DxfFiles.clear();
  LastStatus = 0;
  JobOutStr.clear();
  if (state_.CurrentJobId.isEmpty()) return false;
  contentType_ = QLatin1String(kJson);
  const QString url = jobResultUrl(AllJobs);
  const auto answer = sendRenewing("GET", url);
  if (!answer) return false;
  const HttpReply& reply = *answer;
  if (reply.status == 200) {
    JobOutStr = bodyText(reply);
    WriteIniValue(kResult, QStringLiteral("JobData"), JobOutStr);
    if (AllJobs) return true;
    // True only when parsing found at least one entry.
    return ParseOutput(JobOutStr) > 0;
  }
  if (reply.status == 404) {
    WriteIniValue(kResult, QStringLiteral("ERROR"), QString::fromStdString(reply.reason));
    // A 404 means the service no longer has the job, so the next `SetInputData` creates one.
    state_.CurrentJobId.clear();
  }
  return false;
}

bool THttpClient::DeleteJob(const QString& DelJobId) {
  // An empty argument targets the current job.
  const QString id = DelJobId.isEmpty() ? state_.CurrentJobId : DelJobId;
  if (id.isEmpty()) return false;
  contentType_ = QLatin1String(kJson);
  const QString url = restBase() + QStringLiteral("jobs/") + encodeComponent(id);
  const auto reply = sendRenewing("DELETE", url);
  return reply && (reply->status == 200 || reply->status == 204);
}

QString THttpClient::EtoolProperties(const QString& ToolId, const QString& EToolUrl) {
  if (ToolId.isEmpty()) return {};
  QString url;
  if (!EToolUrl.isEmpty()) {
    url = encodeAddress(EToolUrl);
  } else {
    // Only the part before the first "_" names the article, e.g. "AB12_3" queries "AB12". A given
    // `EToolUrl` replaces the built address entirely.
    const qsizetype underscore = ToolId.indexOf(QLatin1Char('_'));
    url = restBase() + QStringLiteral("etool/properties/") +
          encodeArticleSegment(underscore < 0 ? ToolId : ToolId.left(underscore));
  }
  // Sent once with no renewal, so a 401 returns an empty text.
  const HttpReply reply = send("GET", url);
  LastStatus = static_cast<std::int32_t>(reply.status);
  // A 204 returns the empty body and still mirrors it.
  if (reply.status != 200 && reply.status != 204) return {};
  const QString body = bodyText(reply);
  WriteIniValue(kEProperties, QStringLiteral("JobData"), body);
  return body;
}

QString THttpClient::GetMaterial(bool WantGroups) {
  // Only the first two characters of the language code are sent as "lng".
  const QString language = globals_.LanguageCode.left(2);
  contentType_ = QLatin1String(kJson);
  const QString url = restBase() +
                      (WantGroups ? QStringLiteral("materialgroups") : QStringLiteral("materials")) +
                      QStringLiteral("/?lng=") + encodeComponent(language);
  const auto reply = sendRenewing("GET", url);
  return reply && reply->status == 200 ? bodyText(*reply) : QString();
}

bool THttpClient::DownloadFile(const QString& Url, const QString& TargetFile) {
  // The drawing is streamed into its file, which takes the place of an earlier one only
  // when the whole reply came with 200.
  app::FileReplacement file(TargetFile);
  // Every write failure discards the replacement, removes any file of that name and gives back the
  // error for the caller to throw.
  const auto fileError = [&](const QString& reason) {
    file.cancel();
    QFile::remove(TargetFile);
    return OnlineError(OnlineError::Kind::File, "cannot write " + TargetFile.toStdString() + ": " + reason.toStdString());
  };
  if (!file.open()) throw fileError(file.errorString());
  HttpRequest request;
  request.url = encodeAddress(Url).toStdString();
  request.contentType = contentType_.toStdString();
  request.bearerToken = TokenStr.toStdString();
  request.maxBodyBytes = kMaxDownloadBytes;
  // The transport passes each received piece here, and the write result goes back to it; a failed
  // write is reported as `sinkFailed`.
  request.bodySink = [&file](std::string_view piece) {
    return file.write(piece.data(), static_cast<qint64>(piece.size()));
  };
  HttpReply reply;
  try {
    const std::lock_guard lock(requestMutex_);
    reply = HttpClient->perform(request);
  } catch (...) {
    file.cancel();
    QFile::remove(TargetFile);
    throw;
  }
  if (reply.sinkFailed) throw fileError(file.errorString());
  // An oversized or refused reply is not an exception: the file is removed and the result is
  // false.
  if (reply.tooLarge || reply.status != 200) {
    file.cancel();
    QFile::remove(TargetFile);
    return false;
  }
  // The earlier file is replaced only at this commit.
  if (!file.commit()) throw fileError(file.errorString());
  return true;
}

bool THttpClient::DownloadDxfs(const QString& Path, bool SaveAll) {
  TS_Data.DxfFile.clear();
  if (DxfFiles.isEmpty()) {
    // Removes the first drawing of an earlier job, so an empty list leaves no stale "TmpDXF_1.dxf"
    // behind.
    QFile::remove(Path + QStringLiteral("TmpDXF_1.dxf"));
    return false;
  }
  const qsizetype last = SaveAll ? DxfFiles.size() : 1;
  // Names count from 1. Without `SaveAll` only the first drawing is fetched; with three drawings
  // and `SaveAll`, TmpDXF_1 to TmpDXF_3 are written. The result stays true even when a download
  // was refused.
  for (qsizetype i = 1; i <= last; ++i) {
    const QString target = Path + QStringLiteral("TmpDXF_") + QString::number(i) + QStringLiteral(".dxf");
    const bool arrived = DownloadFile(DxfFiles[i - 1], target);
    if (i == 1 && arrived) TS_Data.DxfFile = target;
  }
  return true;
}

void THttpClient::ResetJobName() {
  LastArtNo.clear();
  state_.CurrentJobId.clear();
  // The mirror's CurrentJob key is emptied as well, so the ini does not show the forgotten job.
  WriteIniValue(kSession, QStringLiteral("CurrentJob"), QString());
}

int THttpClient::ParseOutput(QString& ResStr) {
  return ParseJobOutput(ResStr, TS_Data, DxfFiles, EPropUrls);
}

int THttpClient::ParseProperties(QString& ResStr) { return ParseToolProperties(ResStr, TS_Data); }

bool THttpClient::Save2Registry(std::int32_t McGroup, std::int32_t McMachGroup) {
  // Exceptions from `WriteToolRecord` pass through; when it returns, the result is always true.
  WriteToolRecord(TS_Data, McGroup, McMachGroup);
  return true;
}

}  // namespace tarvik::online
