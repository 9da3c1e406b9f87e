// The REST client of the online service against a fake service over HTTPS on 127.0.0.1:
// token, jobs, job input, results, properties, materials and downloads; TLS checks, time
// limits, redirects and where the bearer token may go; the client ini file.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "online/http_client.h"
#include "online/ini_file.h"
#include "online/online_error.h"
#include "online/url_text.h"
#include "online_test_support.h"
#include "tarvik/test/support.h"

// Readable texts in failure messages.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tarvik::online {
namespace {

namespace fs = std::filesystem;
using onlinetest::FakeService;
using onlinetest::Recorded;
using onlinetest::Reply;

// The service's API prefix. Tests build request paths from it, and the prefetch test strips it
// when it lists the order of requests.
const std::string kApi = "/krevantservices/api/v2/";
// A job creation reply that fills every channel member. The MQTT password is in it so that tests
// can check it never reaches the ini file.
const char* kJobReply =
    R"({"id":"J-1","topic":"jobs/J-1","mqttUrl":"wss://broker.test/mqtt","mqttUser":"u1","mqttPassword":"p-secret"})";

// A 200 JSON token reply. The default "tok-1" is the token the later checks expect in "Bearer
// tok-1" headers.
Reply tokenReply(const std::string& token = "tok-1") {
  return Reply{200, R"({"access_token":")" + token + R"(","token_type":"Bearer"})"};
}

// One fake HTTPS service signed by a test CA, settings that point at it, and a client built lazily
// on the first client() call. Each test can therefore script the service and set state_ before the
// client exists.
class OnlineClient : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    // Proxy variables are removed from the environment so that none of them takes part in the
    // requests to 127.0.0.1.
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    certs_ = onlinetest::makeCertificates(root_.path() / "certs");
    service_ = std::make_unique<FakeService>(certs_.serverCert, certs_.serverKey);
    workDir_ = root_.path() / "home" / "Documents" / "Tarvik Group Orbendat";
    fs::create_directories(workDir_);
    // The identity address is the bare origin, while the service address ends in "/"; freshService
    // later sets both to the bare origin.
    settings_.identityAddress = QString::fromStdString(service_->origin());
    settings_.serviceAddress = QString::fromStdString(service_->origin()) + "/";
    settings_.clientId = "client one";
    // A secret with '&', a blank and '=' lets the token test check form encoding. It is expected
    // as "s3cr%26t+%3Dx".
    settings_.clientSecret = "s3cr&t =x";
    settings_.caFile = QString::fromStdString(certs_.caCert.string());
    // Generous for slow machines; RequestsEndAtTheirTimeLimit lowers it to 300 ms for its own
    // clients.
    settings_.timeoutMs = 20'000;
    globals_.LanguageCode = "de-DE";
    // A fixed instance id makes the job input body exact: JobInputAttempts expects it upper-cased
    // in braces, encoded as %7B...%7D.
    state_.InstanceId = QUuid("{12345678-9abc-def0-1234-56789abcdef0}");
  }
  // The client goes first, before the service and the state it was built with.
  void TearDown() override { client_.reset(); }

  // Built on first use. After client_.reset() the next call builds a new client, whose
  // construction clears the current job.
  THttpClient& client() {
    if (!client_) client_ = std::make_unique<THttpClient>(cfgPath(), settings_, boxes_, state_, globals_);
    return *client_;
  }
  QString cfgPath() const { return QString::fromStdString(workDir_.string()) + "/"; }
  // The client ini file once the client has written what it was given.
  std::optional<QString> ini(const char* section, const char* key) const {
    // Flushed first, so that what is read from the file includes every value the client has handed
    // to its ini mirror.
    if (client_) client_->FlushIni();
    const auto doc = IniDocument::load(cfgPath() + "TarvikGroup.ini");
    // nullopt both when the file cannot be loaded and when the key is absent, so tests can tell
    // "absent" from "empty".
    return doc ? doc->value(section, key) : std::nullopt;
  }
  std::string iniText() const {
    if (client_) client_->FlushIni();
    // Raw bytes, for substring checks (secrets, injected lines) and size limits.
    return apptest::readFileBytes(workDir_ / "TarvikGroup.ini");
  }
  // A new service (nothing scripted, nothing recorded) that the next client talks to.
  void freshService() {
    // A new service has no scripts and no recordings, so counts in the next case start at zero.
    // Both addresses are set to its bare origin.
    service_ = std::make_unique<FakeService>(certs_.serverCert, certs_.serverKey);
    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
  }
  void scriptToken(std::vector<Reply> replies = {tokenReply()}) {
    // Each scripted list gives the replies to successive requests on that method and path.
    service_->script("POST", "/connect/Token", std::move(replies));
  }
  void scriptJob(std::vector<Reply> replies = {Reply{200, kJobReply}}) {
    service_->script("POST", kApi + "jobs/", std::move(replies));
  }
  std::vector<Recorded> calls(const std::string& method, const std::string& path) const {
    return service_->requestsTo(method, path);
  }

  // Declared first, so it is destroyed last, after the client and the service that use files under
  // it.
  test::TempRoot root_;
  onlinetest::Certificates certs_;
  std::unique_ptr<FakeService> service_;
  fs::path workDir_;
  OnlineSettings settings_;
  app::AppGlobals globals_;
  OnlineState state_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<THttpClient> client_;
};

// --- TLS ---

TEST_F(OnlineClient, CertificatesAreAlwaysVerified) {
  // Each case runs its own service with the given certificate. Only a trusted CA together with a
  // matching host name lets the token request through.
  struct Case {
    const char* name;
    fs::path cert, key;
    bool trustTestCa;
    bool reachable;
  };
  const Case cases[] = {
      {"test CA trusted", certs_.serverCert, certs_.serverKey, true, true},
      {"test CA not trusted", certs_.serverCert, certs_.serverKey, false, false},
      {"host name does not match", certs_.wrongNameCert, certs_.wrongNameKey, true, false},
      {"self-signed", certs_.selfSignedCert, certs_.selfSignedKey, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(c.cert, c.key);
    service.script("POST", "/connect/Token", {tokenReply()});
    OnlineSettings settings = settings_;
    settings.identityAddress = settings.serviceAddress = QString::fromStdString(service.origin());
    // Without the CA file the client has nothing that vouches for the test CA, so the handshake
    // must fail.
    if (!c.trustTestCa) settings.caFile.clear();
    THttpClient client(cfgPath(), settings, boxes_, state_, globals_);
    if (c.reachable) {
      EXPECT_TRUE(client.GetToken());
    } else {
      try {
        client.GetToken();
        ADD_FAILURE() << "the request went through";
      } catch (const OnlineError& e) {
        EXPECT_EQ(e.kind(), OnlineError::Kind::Transport) << e.what();
      }
      // A refused certificate ends the connection before any request is sent, so the service
      // records nothing.
      EXPECT_TRUE(service.requests().empty());
    }
  }
}

TEST_F(OnlineClient, UnsafeSettingsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(OnlineSettings&)> change;
  };
  // Every case breaks one setting. The constructor itself must refuse it with a Settings error,
  // before any request is made.
  const Case cases[] = {
      {"plain http service", [](OnlineSettings& s) { s.serviceAddress = "http://127.0.0.1:1"; }},
      {"identity with a path", [](OnlineSettings& s) { s.identityAddress += "/x"; }},
      {"no host", [](OnlineSettings& s) { s.serviceAddress = "https://"; }},
      {"user in the address", [](OnlineSettings& s) { s.serviceAddress = "https://a@127.0.0.1"; }},
      {"CA file missing", [this](OnlineSettings& s) { s.caFile = QString::fromStdString((root_.path() / "none.pem").string()); }},
      {"CA file without certificate", [this](OnlineSettings& s) { s.caFile = QString::fromStdString(certs_.serverKey.string()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnlineSettings settings = settings_;
    c.change(settings);
    try {
      THttpClient client(cfgPath(), settings, boxes_, state_, globals_);
      ADD_FAILURE() << "accepted";
    } catch (const OnlineError& e) {
      EXPECT_EQ(e.kind(), OnlineError::Kind::Settings) << e.what();
    }
  }
}

// --- time limits ---

TEST_F(OnlineClient, RequestsEndAtTheirTimeLimit) {
  // A service that never answers, and a listener that never speaks TLS.
  service_->script("POST", "/connect/Token", {Reply{200, "{}", "application/json", {}, true}});
  // Two ways to stall: the scripted token reply never comes, and this listener accepts connections
  // but never completes TLS. The time limit must end both.
  onlinetest::SilentListener silent;
  for (const std::string& origin : {service_->origin(), silent.origin()}) {
    SCOPED_TRACE(origin);
    OnlineSettings settings = settings_;
    settings.identityAddress = QString::fromStdString(origin);
    // 300 ms keeps the test quick; the 20 s default would only slow it down.
    settings.timeoutMs = 300;
    THttpClient client(cfgPath(), settings, boxes_, state_, globals_);
    try {
      client.GetToken();
      ADD_FAILURE() << "no time limit";
    } catch (const OnlineError& e) {
      EXPECT_EQ(e.kind(), OnlineError::Kind::Transport);
      // "imeout" matches both "Timeout" and "timeout" in the message.
      EXPECT_NE(std::string(e.what()).find("imeout"), std::string::npos) << e.what();
    }
  }
  // Lets go of the reply that was held back, before the service is destroyed.
  service_->release();
}

// --- token ---

TEST_F(OnlineClient, TokenRequestSendsTheClientCredentialsAsAForm) {
  // The order is fixed: grant_type, scope, client_id, client_secret. A blank becomes '+', '&'
  // becomes %26 and '=' becomes %3D, so "client one" is sent as "client+one".
  scriptToken();
  ASSERT_TRUE(client().GetToken());
  const auto sent = calls("POST", "/connect/Token");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            "grant_type=client_credentials&scope=velomir.mc&client_id=client+one&"
            "client_secret=s3cr%26t+%3Dx");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(sent[0].header("User-Agent"), "PelTooling/Velomir");
  EXPECT_EQ(sent[0].header("Accept"),
            "application/json, text/plain; q=0.9, text/html;q=0.8, application/octet-stream");
  EXPECT_EQ(sent[0].header("Accept-Charset"), "utf-8, *;q=0.8");
  EXPECT_EQ(sent[0].header("Accept-Language"), "*");
  EXPECT_EQ(client().Token(), "tok-1");
  // A successful request leaves "OK" as the only status text.
  EXPECT_EQ(client().statusText(), QStringList{"OK"});
}

TEST_F(OnlineClient, TokenReplies) {
  struct Case {
    const char* name;
    Reply reply;
    bool ok;
    QString token;
    std::optional<QString> errorToken;  // "Result"/"ERROR_TOKEN"
  };
  // Token replies can be JSON or text. In text the character after "access_token=" is the
  // delimiter, so "|q1|" gives "q1". A one-character token is kept but counts as failure. A
  // refused body is mirrored to ERROR_TOKEN with each CR and LF turned into a blank, so "}\r\n["
  // becomes "}  [".
  const Case cases[] = {
      {"json", tokenReply("abc"), true, "abc", std::nullopt},
      {"text with a quoted value", Reply{200, "x access_token=\"t-99\" y", "text/plain"}, true, "t-99", std::nullopt},
      {"text with another delimiter", Reply{200, "access_token=|q1|", "text/plain"}, true, "q1", std::nullopt},
      {"json without the member", Reply{200, R"({"other":"x"})"}, false, "", std::nullopt},
      {"one character", tokenReply("a"), false, "a", std::nullopt},
      {"refused", Reply{400, "{\"error\":\"invalid_client\"}\r\n[Session]\r\nCurrentJob=evil"}, false, "",
       "{\"error\":\"invalid_client\"}  [Session]  CurrentJob=evil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh client and no ini file, so each case's ERROR_TOKEN and keys come from that case alone.
    client_.reset();
    QFile::remove(cfgPath() + "TarvikGroup.ini");
    scriptToken({c.reply});
    EXPECT_EQ(client().GetToken(), c.ok);
    EXPECT_EQ(client().Token(), c.token);
    // LastStatus is the HTTP status of the token reply, whether or not a token was taken.
    EXPECT_EQ(client().LastStatus, c.reply.status);
    EXPECT_EQ(ini("Result", "ERROR_TOKEN"), c.errorToken);
    // A refused body never adds keys: the session stays without a job.
    EXPECT_EQ(ini("Session", "CurrentJob"), std::nullopt);
  }
}

TEST_F(OnlineClient, HostileTokenReplies) {
  struct Case {
    const char* name;
    Reply reply;
    bool transportError;
    QString token;  // empty: refused like a missing token
  };
  // A token is taken only if every character is a letter, a digit or one of "-._~+/", with '='
  // allowed only as padding at the end. So "a=b" is refused and "a-b.c_d~e+f/g==" kept. Bodies
  // beyond 16 MiB (16,777,216 bytes) are transport errors, whether they stream or announce their
  // length.
  const Case cases[] = {
      {"line break and a header", tokenReply(R"(tok\r\nX-Evil: 1)"), false, ""},
      {"blank", tokenReply("a b"), false, ""},
      {"quotation mark", tokenReply(R"(a\"b)"), false, ""},
      {"not ASCII", tokenReply("tök"), false, ""},
      {"padding inside", tokenReply("a=b"), false, ""},
      {"padding at the end", tokenReply("a-b.c_d~e+f/g=="), false, "a-b.c_d~e+f/g=="},
      {"text with a line break", Reply{200, "access_token=\"t1\r\nX: y\"", "text/plain"}, false, ""},
      {"larger than 16 MiB", onlinetest::largeReply((16u << 20) + 1, false), true, ""},
      {"announced larger than 16 MiB", onlinetest::largeReply(17u << 20, true), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    boxes_.boxes.clear();
    // A fresh service, so the check that no job request went out counts this case only.
    freshService();
    scriptToken({c.reply});
    // Scripted so that a job request, if one were sent, would be answered and recorded.
    scriptJob();
    try {
      EXPECT_EQ(client().GetToken(), !c.token.isEmpty());
      EXPECT_FALSE(c.transportError);
    } catch (const OnlineError& e) {
      EXPECT_TRUE(c.transportError) << e.what();
      EXPECT_EQ(e.kind(), OnlineError::Kind::Transport);
    }
    EXPECT_EQ(client().Token(), c.token);
    // The ini file stays small: nothing of a large or hostile reply body is written into it.
    EXPECT_LT(iniText().size(), 4096u) << "nothing of the reply goes into the ini file";
    if (c.token.isEmpty() && !c.transportError) {
      // A refused token is a missing one: no job request carries it.
      EXPECT_EQ(client().CreateJob(true), "");
      EXPECT_TRUE(calls("POST", kApi + "jobs/").empty());
      ASSERT_EQ(boxes_.boxes.size(), 1u);
      EXPECT_EQ(boxes_.boxes[0].text, "Kein Token bekommen !");
    }
  }
}

TEST_F(OnlineClient, RequestsWithABodyStayWithTheirOrigin) {
  FakeService elsewhere(certs_.serverCert, certs_.serverKey);
  const std::string other = elsewhere.origin();
  // The other origin is scripted to answer, so a request that wrongly followed a redirect would be
  // recorded there rather than fail unseen.
  elsewhere.script("POST", "/connect/Token", {tokenReply("stolen")});
  elsewhere.script("PUT", kApi + "jobs/J-1/input", {Reply{200, ""}});
  const std::string input = kApi + "jobs/J-1/input";
  // A redirect reply: only the status and the Location header matter.
  auto redirect = [](int status, const std::string& to) { return Reply{status, "", "text/plain", {{"Location", to}}}; };
  struct Case {
    const char* name;
    std::function<void()> script;
    std::function<bool(THttpClient&)> request;
    bool transportError;
  };
  // Requests with a body (the token form with the client secret, the job input) may not be
  // redirected to another origin with 302, 307 or 308; that is a transport error. A 307 within the
  // same origin is followed.
  const Case cases[] = {
      {"token request, 307 to another origin",
       [&] { scriptToken({redirect(307, other + "/connect/Token")}); }, [](THttpClient& c) { return c.GetToken(); }, true},
      {"token request, 308 to another origin",
       [&] { scriptToken({redirect(308, other + "/connect/Token")}); }, [](THttpClient& c) { return c.GetToken(); }, true},
      {"token request, 302 to another origin",
       [&] { scriptToken({redirect(302, other + "/connect/Token")}); }, [](THttpClient& c) { return c.GetToken(); }, true},
      {"job input, 307 to another origin",
       [&] {
         scriptToken();
         scriptJob();
         service_->script("PUT", input, {redirect(307, other + input)});
       },
       [](THttpClient& c) { return c.SetInputData({"name=x"}); }, true},
      {"token request, 307 within its origin",
       [&] {
         service_->script("POST", "/connect/Token", {redirect(307, "/connect/Token2")});
         service_->script("POST", "/connect/Token2", {tokenReply("here")});
       },
       [](THttpClient& c) { return c.GetToken() && c.Token() == "here"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    freshService();
    // No current job, so SetInputData first creates J-1 and then sends its input.
    state_.CurrentJobId.clear();
    c.script();
    try {
      EXPECT_TRUE(c.request(client()));
      EXPECT_FALSE(c.transportError);
    } catch (const OnlineError& e) {
      EXPECT_TRUE(c.transportError) << e.what();
      EXPECT_EQ(e.kind(), OnlineError::Kind::Transport);
    }
  }
  EXPECT_TRUE(elsewhere.requests().empty()) << "neither the client secret nor a job's input left their origin";
  const auto moved = calls("POST", "/connect/Token2");
  ASSERT_EQ(moved.size(), 1u);
  // The followed 307 repeated the form, secret included, to the new path on the same origin.
  EXPECT_NE(moved[0].body.find("client_secret="), std::string::npos) << "within the origin the body goes along";
}

TEST_F(OnlineClient, HostileJobCreationReplies) {
  struct Case {
    const char* name;
    std::string reply;
    std::string inputPath;  // where the job's input then goes
  };
  // A job id from a reply is percent-encoded as one whole path segment. Line breaks, '[', '=', '?'
  // and '#' are all encoded, and ".." becomes "%2E%2E", so it cannot climb out of "jobs/".
  const Case cases[] = {
      {"id with a line break and a section",
       R"({"id":"J-1\r\n[Config]\r\nStationGuid=x","topic":"t\nMQTT_User=evil","mqttUser":"u\r\nx=1"})",
       kApi + "jobs/J-1%0D%0A%5BConfig%5D%0D%0AStationGuid%3Dx/input"},
      {"id that climbs the path", R"({"id":".."})", kApi + "jobs/%2E%2E/input"},
      {"id with a query and a fragment", R"({"id":"J?x=1#f"})", kApi + "jobs/J%3Fx%3D1%23f/input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    QFile::remove(cfgPath() + "TarvikGroup.ini");
    freshService();
    state_.CurrentJobId.clear();
    scriptToken();
    scriptJob({Reply{200, c.reply}});
    service_->script("PUT", c.inputPath, {Reply{204, ""}});
    // Building the client writes StationGuid; it is read before the hostile job is created, to
    // compare afterwards.
    client();
    const std::optional<QString> guid = ini("Config", "StationGuid");
    ASSERT_TRUE(guid);
    // SetInputData creates the job from the hostile reply and then PUTs to the encoded path
    // scripted above.
    EXPECT_TRUE(client().SetInputData({"name=x"}));
    EXPECT_EQ(calls("PUT", c.inputPath).size(), 1u);
    // The ini file keeps its keys: one line per value, nothing added.
    EXPECT_EQ(ini("Config", "StationGuid"), guid);
    const auto doc = IniDocument::load(cfgPath() + "TarvikGroup.ini");
    ASSERT_TRUE(doc);
    // Line breaks in the topic or the MQTT user never start a new ini line, so no extra key such
    // as MQTT_User=evil or x=1 appears.
    EXPECT_EQ(ini("Session", "MQTT_User").value_or("").contains('\n'), false);
    const std::string text = iniText();
    EXPECT_EQ(text.find("\nMQTT_User=evil"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nx=1"), std::string::npos) << text;
  }
}

TEST_F(OnlineClient, HostileJobResultReplies) {
  FakeService elsewhere(certs_.serverCert, certs_.serverKey);
  elsewhere.script("GET", "/props/1", {Reply{200, R"({"properties":[]})"}});
  const std::string base = kApi + "etool/properties/";
  // Wraps output values in the job result shape that GetJobResult parses.
  auto result = [](const std::string& values) {
    return R"({"joboutputs":[{"key":"o","values":[)" + values + "]}]}";
  };
  struct Case {
    const char* name;
    std::string values;
    std::string propertiesPath;  // on the service; empty: elsewhere
  };
  // The article from a result is encoded into the properties path: "?" becomes %3F and "#" becomes
  // %23, while '=' stays as it is. A properties address on another host is used, but without the
  // bearer token.
  const Case cases[] = {
      {"an article that adds a query", R"({"key":"toolId","value":"A?lng=xx#f"})", base + "A%3Flng=xx%23f"},
      {"an article that climbs the path", R"({"key":"toolId","value":".."},{"key":"materialId","value":"1"})",
       base + "%2E%2E"},
      {"a properties address on another host",
       R"({"key":"toolId","value":"T1"},{"key":"etool.x.properties","value":")" + elsewhere.origin() + R"(/props/1"})",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->script("GET", kApi + "jobs/J-1", {Reply{200, result(c.values)}});
    if (!c.propertiesPath.empty()) service_->script("GET", c.propertiesPath, {Reply{200, R"({"properties":[]})"}});
    scriptToken();
    ASSERT_TRUE(client().GetToken());
    // Set after GetToken so the result request goes to jobs/J-1.
    state_.CurrentJobId = "J-1";
    ASSERT_TRUE(client().GetJobResult(false));
    // The first properties address from the result, if any; with none, the properties path is
    // built from the article.
    const QString address = client().EPropUrls.isEmpty() ? QString() : client().EPropUrls.first();
    EXPECT_EQ(client().EtoolProperties(client().TS_JOB().ArticleId, address), R"({"properties":[]})");
    if (!c.propertiesPath.empty()) {
      EXPECT_EQ(calls("GET", c.propertiesPath).size(), 1u);
    }
  }
  // Only the third case reaches the other host, once, and that request carries no Authorization
  // header.
  const auto away = elsewhere.requests();
  ASSERT_EQ(away.size(), 1u);
  EXPECT_FALSE(away[0].hasHeader("Authorization")) << "the token stays with the service";
}

TEST_F(OnlineClient, RepliesLargerThan16MiBAreTransportErrorsAndWriteNothing) {
  struct Case {
    const char* name;
    std::string method, path;
    std::function<void(THttpClient&)> request;
  };
  const Case cases[] = {
      {"job creation", "POST", kApi + "jobs/", [](THttpClient& c) { c.CreateJob(true); }},
      {"job result", "GET", kApi + "jobs/J-1", [](THttpClient& c) { c.GetJobResult(false); }},
      {"properties", "GET", kApi + "etool/properties/ART-1", [](THttpClient& c) { c.EtoolProperties("ART-1"); }},
      {"materials", "GET", kApi + "materials/", [](THttpClient& c) { c.GetMaterial(false); }},
  };
  // Both ways of sending a large body: chunked, and with its length announced up front.
  for (const bool announced : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (announced ? ", length announced" : ", chunked"));
      client_.reset();
      QFile::remove(cfgPath() + "TarvikGroup.ini");
      scriptToken();
      service_->script(c.method, c.path, {onlinetest::largeReply((16u << 20) + 1, announced)});
      // Its result is not checked; only the large reply that follows matters.
      client().GetToken();
      state_.CurrentJobId = "J-1";
      try {
        c.request(client());
        ADD_FAILURE() << "the reply was taken";
      } catch (const OnlineError& e) {
        EXPECT_EQ(e.kind(), OnlineError::Kind::Transport) << e.what();
      }
      // No part of the refused reply is mirrored, neither as result data nor as properties data.
      EXPECT_LT(iniText().size(), 4096u);
      EXPECT_EQ(ini("Result", "JobData"), std::nullopt);
      EXPECT_EQ(ini("E-Properties", "JobData"), std::nullopt);
    }
  }
}

// --- jobs ---

TEST_F(OnlineClient, CreatingAJobFillsTheChannelAndMirrorsItWithoutSecrets) {
  // The article number set before creation is kept as LastArtNo and mirrored in the ini text as
  // "ArticleNo =ART-7".
  scriptToken();
  scriptJob();
  state_.JobArticleNo = "ART-7";
  EXPECT_EQ(client().CreateJob(false), "J-1");
  EXPECT_EQ(state_.CurrentJobId, "J-1");
  EXPECT_EQ(client().LastArtNo, "ART-7");
  EXPECT_EQ(client().MqttData.Topic, "jobs/J-1");
  EXPECT_EQ(client().MqttData.Url, "wss://broker.test/mqtt");
  EXPECT_EQ(client().MqttData.User, "u1");
  EXPECT_EQ(client().MqttData.Pwd, "p-secret");
  EXPECT_EQ(ini("Session", "CurrentJob"), "J-1");
  EXPECT_EQ(ini("Session", "MQTT_Topic"), "jobs/J-1");
  EXPECT_EQ(ini("Session", "MQTT_EndPoint"), "wss://broker.test/mqtt");
  EXPECT_EQ(ini("Session", "MQTT_User"), "u1");
  const std::string text = iniText();
  EXPECT_NE(text.find("ArticleNo =ART-7"), std::string::npos) << text;
  // The ini mirror has the channel's topic, endpoint and user, but not the MQTT password, the
  // token or the client secret.
  for (const char* secret : {"p-secret", "tok-1", "s3cr"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  const auto sent = calls("POST", kApi + "jobs/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
  // The job creation POST carries the token and an empty body.
  EXPECT_EQ(sent[0].body, "");

  // The current job is kept unless a new one is asked for.
  EXPECT_EQ(client().CreateJob(false), "J-1");
  // CreateJob(false) returns the current J-1 without a new job request and without a new token.
  EXPECT_EQ(calls("POST", kApi + "jobs/").size(), 1u);
  EXPECT_EQ(calls("POST", "/connect/Token").size(), 1u);
}

TEST_F(OnlineClient, JobCreationRepliesThatCreateNoJob) {
  struct Case {
    const char* name;
    Reply reply;
    QString topic;  // a member that came is taken even without an id
  };
  // Only a 200 JSON object with an id creates a job. Members that did come, such as the topic, are
  // still taken; a text reply, a list or a 500 leave nothing.
  const Case cases[] = {
      {"not json", Reply{200, "id=J-5", "text/plain"}, ""},
      {"a list", Reply{200, R"([{"id":"J-5"}])"}, ""},
      {"refused", Reply{500, R"({"id":"J-5"})"}, ""},
      {"no id", Reply{200, R"({"topic":"jobs/x","id":null})"}, "jobs/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    scriptToken();
    scriptJob({c.reply});
    EXPECT_EQ(client().CreateJob(true), "");
    EXPECT_EQ(state_.CurrentJobId, "");
    EXPECT_EQ(client().MqttData.Topic, c.topic);
    EXPECT_EQ(client().LastStatus, c.reply.status);
    // A job creation that fails this way shows no message box; it only returns an empty id.
    EXPECT_TRUE(boxes_.boxes.empty());
  }
}

TEST_F(OnlineClient, CookiesAreKeptAndSentBack) {
  Reply token = tokenReply();
  // The cookie comes with the token reply; only its name=value pair is expected back, without Path
  // or Secure.
  token.headers = {{"Set-Cookie", "affinity=node-2; Path=/; Secure"}};
  scriptToken({token});
  scriptJob();
  EXPECT_EQ(client().CreateJob(true), "J-1");
  const auto sent = calls("POST", kApi + "jobs/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Cookie"), "affinity=node-2");
}

TEST_F(OnlineClient, JobCreationAnswered401TwiceLeavesNoJobAndNoToken) {
  // Two tokens: the first for the first job request, the second for the one retry after its 401.
  scriptToken({tokenReply("t1"), tokenReply("t2")});
  scriptJob({Reply{401, "{}"}});
  EXPECT_EQ(client().CreateJob(true), "");
  // After the second 401 the token is dropped, so the client holds none.
  EXPECT_EQ(client().Token(), "");
  EXPECT_EQ(calls("POST", kApi + "jobs/").size(), 2u);
  EXPECT_EQ(calls("POST", "/connect/Token").size(), 2u);
  EXPECT_TRUE(boxes_.boxes.empty());

  // SetInputData with no job tries to open one and fails. It shows one error box whose caption
  // carries status 401, and no input is sent.
  scriptToken({tokenReply("t3")});
  EXPECT_FALSE(client().SetInputData({"name=x"}));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].text, "Fehler beim Job eröffnen !");
  EXPECT_EQ(boxes_.boxes[0].caption, "StatusCode=401");
  EXPECT_TRUE(calls("PUT", kApi + "jobs/J-1/input").empty());
}

TEST_F(OnlineClient, NoTokenForAJobShowsBothBoxes) {
  // The token is refused, so SetInputData shows two boxes: first the token problem, then the
  // failed job opening with the token reply's 403. No job request is made.
  scriptToken({Reply{403, "denied"}});
  EXPECT_FALSE(client().SetInputData({}));
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "Kein Token bekommen !");
  EXPECT_EQ(boxes_.boxes[0].caption, "Problem: Token");
  EXPECT_EQ(boxes_.boxes[1].text, "Fehler beim Job eröffnen !");
  EXPECT_EQ(boxes_.boxes[1].caption, "StatusCode=403");
  EXPECT_TRUE(calls("POST", kApi + "jobs/").empty());
}

TEST_F(OnlineClient, JobInputAttempts) {
  const std::string input1 = kApi + "jobs/J-1/input";
  const std::string input2 = kApi + "jobs/J-2/input";
  struct Case {
    const char* name;
    std::vector<Reply> inputReplies;  // for the first job
    std::vector<Reply> secondJobInput;
    bool ok;
    QString jobAfter;
    size_t jobsCreated, inputs1, inputs2, tokens;
  };
  // A 404 on input means the job is gone: one new job (J-2) is made and the input sent there,
  // once. A 500 gets no second attempt. A 401 renews the token and tries the same job once more.
  const Case cases[] = {
      {"accepted", {Reply{200, ""}}, {}, true, "J-1", 1, 1, 0, 1},
      {"accepted with 204", {Reply{204, ""}}, {}, true, "J-1", 1, 1, 0, 1},
      {"job forgotten: a new one", {Reply{404, ""}}, {Reply{200, ""}}, true, "J-2", 2, 1, 1, 1},
      {"job forgotten twice", {Reply{404, ""}}, {Reply{404, ""}}, false, "", 2, 1, 1, 1},
      {"server error: no second attempt", {Reply{500, ""}}, {}, false, "J-1", 1, 1, 0, 1},
      {"401, renewed, 401 again", {Reply{401, ""}}, {}, false, "J-1", 1, 2, 0, 3},
      {"401, renewed, accepted", {Reply{401, ""}, Reply{200, ""}}, {}, true, "J-1", 1, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    freshService();
    state_.CurrentJobId.clear();
    scriptToken();
    scriptJob({Reply{200, kJobReply}, Reply{200, R"({"id":"J-2"})"}});
    service_->script("PUT", input1, c.inputReplies);
    if (!c.secondJobInput.empty()) service_->script("PUT", input2, c.secondJobInput);

    EXPECT_EQ(client().SetInputData({"name=T1 Fräser Ø10", "toolId=AB/7"}), c.ok);
    EXPECT_EQ(state_.CurrentJobId, c.jobAfter);
    EXPECT_EQ(calls("POST", kApi + "jobs/").size(), c.jobsCreated);
    EXPECT_EQ(calls("PUT", input1).size(), c.inputs1);
    EXPECT_EQ(calls("PUT", input2).size(), c.inputs2);
    EXPECT_EQ(calls("POST", "/connect/Token").size(), c.tokens);
    EXPECT_TRUE(boxes_.boxes.empty());
    // Every attempt sends the same lines: the installation first, once.
    const std::string expected =
        "instanceId=%7B12345678-9ABC-DEF0-1234-56789ABCDEF0%7D&instanceName=" +
        formEncode(state_.StationName).toStdString() +
        "&instanceVersion=mc2020&name=T1+Fr%C3%A4ser+%C3%9810&toolId=AB%2F7";
    // Every PUT carries the same body, installation first. "Fräser Ø10" is UTF-8 percent-encoded
    // as "Fr%C3%A4ser+%C3%9810", the blank as '+', and "AB/7" as "AB%2F7".
    for (const auto& path : {input1, input2}) {
      for (const Recorded& r : calls("PUT", path)) {
        EXPECT_EQ(r.body, expected);
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_TRUE(r.header("Authorization").starts_with("Bearer tok-1"));
      }
    }
  }
}

TEST_F(OnlineClient, JobResult) {
  const std::string jobPath = kApi + "jobs/J-1";
  const std::string reply =
      R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"T1"},{"key":"materialId","value":"7"}]}]})";
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    bool allJobs;
    bool ok;
    QString jobAfter;
    std::optional<QString> iniError;
    size_t gets;
  };
  // A 401 renews the token and asks again, hence two GETs. A 404 clears the current job and writes
  // "Not Found" to Result/ERROR. A 500 keeps the job. An empty output list reads as no result.
  const Case cases[] = {
      {"parsed", {Reply{200, reply}}, false, true, "J-1", std::nullopt, 1},
      {"nothing readable", {Reply{200, R"({"joboutputs":[]})"}}, false, false, "J-1", std::nullopt, 1},
      {"renewed after 401", {Reply{401, ""}, Reply{200, reply}}, false, true, "J-1", std::nullopt, 2},
      {"job gone", {Reply{404, ""}}, false, false, "", "Not Found", 1},
      {"server error", {Reply{500, ""}}, false, false, "J-1", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    freshService();
    QFile::remove(cfgPath() + "TarvikGroup.ini");
    scriptToken();
    service_->script("GET", jobPath, c.replies);
    client();  // its construction starts without a job
    state_.CurrentJobId = "J-1";
    EXPECT_EQ(client().GetJobResult(c.allJobs), c.ok);
    EXPECT_EQ(state_.CurrentJobId, c.jobAfter);
    EXPECT_EQ(ini("Result", "ERROR"), c.iniError);
    EXPECT_EQ(calls("GET", jobPath).size(), c.gets);
    // LastStatus is the status of the last reply the job path gave.
    EXPECT_EQ(client().LastStatus, c.replies.back().status);
  }
  EXPECT_EQ(client().TS_JOB().ArticleId, "");  // the last case parsed nothing

  // Parsed: the list of outputs replaces the body; the body is mirrored on one line.
  client_.reset();
  // A successful parse fills TS_JOB from the output values: "T1" as article and "7" as material 7.
  service_->script("GET", jobPath, {Reply{200, reply}});
  client();  // its construction starts without a job
  state_.CurrentJobId = "J-1";
  ASSERT_TRUE(client().GetJobResult(false));
  EXPECT_EQ(client().TS_JOB().ArticleId, "T1");
  EXPECT_EQ(client().TS_JOB().MaterialID, 7);
  // JobOutput holds the joboutputs list, not the whole reply.
  EXPECT_TRUE(client().JobOutput().startsWith("[{"));
  EXPECT_EQ(ini("Result", "JobData"), QString::fromStdString(reply));
}

TEST_F(OnlineClient, APrefetchedResultAnswersTheNextResultRequestOnly) {
  const std::string reply1 = R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"T1"}]}]})";
  const std::string reply2 = R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"T2"}]}]})";
  struct Case {
    const char* name;
    std::vector<Reply> replies;     // of "jobs/J-1"
    std::function<void(THttpClient&, OnlineState&)> between;  // after the prefetch
    bool ok;
    QString article;
    std::vector<std::string> order;  // the service's requests after the token, in order
  };
  // A prefetched result answers the next GetJobResult only if the current job is still the one
  // fetched and no other request came in between; otherwise it is asked again. A 401 on the
  // prefetch renews the token and asks again.
  const Case cases[] = {
      {"taken", {Reply{200, reply1}}, nullptr, true, "T1", {"GET jobs/J-1"}},
      {"the job changed before", {Reply{200, reply1}},
       [](THttpClient&, OnlineState& state) { state.CurrentJobId = "J-2"; }, true, "T2",
       {"GET jobs/J-1", "GET jobs/J-2"}},
      {"another request came first", {Reply{200, reply1}},
       [](THttpClient& client, OnlineState&) { client.DeleteJob(); }, true, "T1",
       {"GET jobs/J-1", "DELETE jobs/J-1", "GET jobs/J-1"}},
      {"answered 401: renewed and asked again", {Reply{401, ""}, Reply{200, reply1}}, nullptr, true, "T1",
       {"GET jobs/J-1", "POST /connect/Token", "GET jobs/J-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    freshService();
    // A second token is scripted for the renewal in the 401 case.
    scriptToken({tokenReply(), tokenReply("tok-2")});
    service_->script("GET", kApi + "jobs/J-1", c.replies);
    service_->script("GET", kApi + "jobs/J-2", {Reply{200, reply2}});
    service_->script("DELETE", kApi + "jobs/J-1", {Reply{200, ""}});
    client().GetToken();
    state_.CurrentJobId = "J-1";
    // Requests before this point (the token) are left out of the order.
    const std::size_t before = service_->requests().size();
    client().PrefetchJobResult();
    if (c.between) c.between(client(), state_);
    EXPECT_EQ(client().GetJobResult(false), c.ok);
    EXPECT_EQ(client().TS_JOB().ArticleId, c.article);
    std::vector<std::string> order;
    const std::vector<Recorded> all = service_->requests();
    for (std::size_t i = before; i < all.size(); ++i) {
      const std::string& path = all[i].path;
      // The API prefix is stripped, so "GET jobs/J-1" in the table matches; the token path stays
      // as it is.
      order.push_back(all[i].method + " " + (path.starts_with(kApi) ? path.substr(kApi.size()) : path));
    }
    EXPECT_EQ(order, c.order);
  }

  // Job after job on one client: each result is started ahead and taken; a client that
  // goes while its request runs waits for it.
  client_.reset();
  freshService();
  scriptToken();
  service_->script("GET", kApi + "jobs/J-1", {Reply{200, reply1}});
  service_->script("GET", kApi + "jobs/J-2", {Reply{200, reply2}});
  client().GetToken();
  // J-1, J-2 and J-1 again: each prefetch is taken, so J-1 is fetched twice and J-2 once.
  for (const char* job : {"J-1", "J-2", "J-1"}) {
    SCOPED_TRACE(job);
    state_.CurrentJobId = job;
    client().PrefetchJobResult();
    EXPECT_TRUE(client().GetJobResult(false));
    EXPECT_EQ(client().TS_JOB().ArticleId, std::string_view(job) == "J-2" ? "T2" : "T1");
  }
  EXPECT_EQ(calls("GET", kApi + "jobs/J-1").size(), 2u);
  EXPECT_EQ(calls("GET", kApi + "jobs/J-2").size(), 1u);
  // A prefetch that runs while the client is destroyed is waited for, so it still reaches the
  // service: the third GET of J-1.
  client().PrefetchJobResult();
  client_.reset();
  EXPECT_EQ(calls("GET", kApi + "jobs/J-1").size(), 3u);

  // A prefetch that found no service: the result request fails as it would have failed.
  client_.reset();
  const int port = service_->port();
  service_.reset();
  // The old port, where nothing listens any more.
  settings_.identityAddress = settings_.serviceAddress = QString("https://127.0.0.1:%1").arg(port);
  client();
  state_.CurrentJobId = "J-1";
  client().PrefetchJobResult();
  // The failed prefetch is not kept as an answer; GetJobResult throws the same OnlineError a
  // direct request would.
  EXPECT_THROW(client().GetJobResult(false), OnlineError);
}

TEST_F(OnlineClient, RequestsThatSendNothing) {
  // No job: no result and no deletion; an empty article: no properties, even with an
  // address.
  EXPECT_FALSE(client().GetJobResult(true));
  // Status 0: no request was made.
  EXPECT_EQ(client().LastStatus, 0);
  EXPECT_FALSE(client().DeleteJob());
  EXPECT_EQ(client().EtoolProperties("", QString::fromStdString(service_->origin()) + "/p"), "");
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(OnlineClient, AllJobsAreFetchedUnparsed) {
  // With allJobs set, GetJobResult lists jobs/ and keeps the body as it came, without parsing.
  service_->script("GET", kApi + "jobs/", {Reply{200, R"([{"id":"J-1"}])"}});
  client();  // its construction starts without a job
  state_.CurrentJobId = "J-1";
  EXPECT_TRUE(client().GetJobResult(true));
  EXPECT_EQ(client().JobOutput(), R"([{"id":"J-1"}])");
}

TEST_F(OnlineClient, DeletingAJobKeepsItCurrent) {
  service_->script("DELETE", kApi + "jobs/J-1", {Reply{204, ""}});
  service_->script("DELETE", kApi + "jobs/J-9", {Reply{500, ""}});
  client();  // its construction starts without a job
  state_.CurrentJobId = "J-1";
  // Without an argument DeleteJob deletes the current job; either way the current job id stays
  // set.
  EXPECT_TRUE(client().DeleteJob());
  EXPECT_EQ(state_.CurrentJobId, "J-1");
  EXPECT_FALSE(client().DeleteJob("J-9"));
  EXPECT_EQ(client().LastStatus, 500);
  // ResetJobName clears the job id and the article number, and writes CurrentJob as an empty value
  // rather than removing the key.
  client().ResetJobName();
  EXPECT_EQ(state_.CurrentJobId, "");
  EXPECT_EQ(client().LastArtNo, "");
  EXPECT_EQ(ini("Session", "CurrentJob"), "");
}

TEST_F(OnlineClient, DeletingAJobRenewsTheTokenOnceOn401) {
  const std::string path = kApi + "jobs/J-1";
  struct Case {
    const char* name;
    std::vector<Reply> deletes, tokens;
    bool ok;
    size_t deleteCalls, tokenCalls;
  };
  // One 401 renews the token at most once. If the renewal fails, the delete is not repeated.
  const Case cases[] = {
      {"renewed, deleted", {Reply{401, ""}, Reply{204, ""}}, {tokenReply("t2")}, true, 2, 1},
      {"renewed, 401 again", {Reply{401, ""}}, {tokenReply("t2")}, false, 2, 1},
      {"no new token", {Reply{401, ""}}, {Reply{400, "no"}}, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.reset();
    freshService();
    service_->script("DELETE", path, c.deletes);
    scriptToken(c.tokens);
    client();  // its construction starts without a job
    state_.CurrentJobId = "J-1";
    EXPECT_EQ(client().DeleteJob(), c.ok);
    const auto sent = calls("DELETE", path);
    EXPECT_EQ(sent.size(), c.deleteCalls);
    EXPECT_EQ(calls("POST", "/connect/Token").size(), c.tokenCalls);
    // The retried delete carries the renewed token.
    if (sent.size() == 2) {
      EXPECT_EQ(sent[1].header("Authorization"), "Bearer t2");
    }
    EXPECT_EQ(state_.CurrentJobId, "J-1");
  }
}

TEST_F(OnlineClient, ValuesFromRepliesAreEncodedInPaths) {
  // "/" and "?" in the job id are encoded. The dots stay, since ".." is not the whole segment.
  service_->script("GET", kApi + "jobs/a%2F..%2Fb%3Fx", {Reply{200, "{}"}});
  client();  // its construction starts without a job
  state_.CurrentJobId = "a/../b?x";
  EXPECT_FALSE(client().GetJobResult(false));  // reached, read as no result
  EXPECT_EQ(calls("GET", kApi + "jobs/a%2F..%2Fb%3Fx").size(), 1u);
}

// --- properties and materials ---

TEST_F(OnlineClient, PropertiesAddress) {
  // The article's part from '_' on is left out: "12/34_5" asks "12%2F34". A blank becomes %20, '#'
  // becomes %23, an existing "%41" is kept and a lone '%' becomes %25. A segment that decodes to
  // "." or ".." is sent fully encoded, while "..." and "a.%2e" stay. A given address replaces the
  // one built from the article.
  struct Case {
    QString article, address;
    std::string expectedPath;
  };
  const std::string base = kApi + "etool/properties/";
  const Case cases[] = {
      {"AB/7X_12", "", base + "AB@2F7X"},
      {"12/34_5", "", base + "12%2F34"},
      {"PLAIN-1", "", base + "PLAIN-1"},
      {"a b%41#_1", "", base + "a%20b%41%23"},
      {"..", "", base + "%2E%2E"},
      // Segments that decode to "." or "..", whatever the mix of plain and encoded dots.
      {".", "", base + "%2E"},
      {".%2e", "", base + "%2E%2E"},
      {"%2E.", "", base + "%2E%2E"},
      {"%2e%2E", "", base + "%2E%2E"},
      {"%2e", "", base + "%2E"},
      {".%2E_1", "", base + "%2E%2E"},
      {"...", "", base + "..."},  // three dots are a name, not a step
      {"a.%2e", "", base + "a.%2e"},
      {"A?x=1#f", "", base + "A%3Fx=1%23f"},  // an article from a reply adds no query
      {"5%_1", "", base + "5%25"},
      {"X_1", "/given/addr?q=1", "/given/addr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article.toStdString());
    service_->script("GET", c.expectedPath, {Reply{200, R"({"properties":[]})"}});
    const QString address = c.address.isEmpty() ? QString() : QString::fromStdString(service_->origin()) + c.address;
    const std::size_t before = calls("GET", c.expectedPath).size();  // several articles share a path
    EXPECT_EQ(client().EtoolProperties(c.article, address), R"({"properties":[]})");
    EXPECT_EQ(calls("GET", c.expectedPath).size(), before + 1);
  }
  // The last properties body is mirrored to E-Properties/JobData.
  EXPECT_EQ(ini("E-Properties", "JobData"), R"({"properties":[]})");
}

TEST_F(OnlineClient, PropertiesAreNotRenewedOn401) {
  scriptToken();
  // Unlike job requests, a 401 on properties is final: empty answer, no token request.
  service_->script("GET", kApi + "etool/properties/X", {Reply{401, ""}});
  EXPECT_EQ(client().EtoolProperties("X"), "");
  EXPECT_EQ(client().LastStatus, 401);
  EXPECT_TRUE(calls("POST", "/connect/Token").empty());
}

TEST_F(OnlineClient, MaterialsInTheUsersLanguage) {
  scriptToken();
  // Material groups renew the token on 401, so the second reply answers GetMaterial(true).
  service_->script("GET", kApi + "materialgroups/", {Reply{401, ""}, Reply{200, "[groups]"}});
  service_->script("GET", kApi + "materials/", {Reply{200, "[materials]"}});
  EXPECT_EQ(client().GetMaterial(true), "[groups]");
  EXPECT_EQ(client().GetMaterial(false), "[materials]");
  const auto sent = calls("GET", kApi + "materials/");
  ASSERT_EQ(sent.size(), 1u);
  // The language comes from the language code, "de-DE" giving "lng=de".
  EXPECT_EQ(sent[0].query, "lng=de");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  service_->script("GET", kApi + "materials/", {Reply{500, ""}});
  // A failed material request answers with an empty string.
  EXPECT_EQ(client().GetMaterial(false), "");
}

// --- downloads and redirects ---

TEST_F(OnlineClient, DownloadsKeepOnlyWhatArrivedWith200) {
  // Only a 200 reply is written to the target.
  const QString target = cfgPath() + "drawing.dxf";
  service_->script("GET", "/files/a.dxf", {Reply{200, "0\nSECTION\n", "application/dxf"}});
  service_->script("GET", "/files/gone.dxf", {Reply{404, "not here"}});
  const QString origin = QString::fromStdString(service_->origin());
  EXPECT_TRUE(client().DownloadFile(origin + "/files/a.dxf", target));
  EXPECT_EQ(apptest::readFileBytes(workDir_ / "drawing.dxf"), "0\nSECTION\n");
  // A failed download leaves no file, not even the earlier one of that name; it leaves
  // the status of the last request as it was.
  client().LastStatus = 123;
  // Set by hand to show that downloads leave LastStatus alone.
  EXPECT_FALSE(client().DownloadFile(origin + "/files/gone.dxf", target));
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(client().LastStatus, 123);

  // A drawing beyond 64 MiB is a failed download, with or without its length announced.
  for (const bool announced : {false, true}) {
    // Each round first downloads a.dxf, so there is an earlier file that the failed download must
    // remove.
    SCOPED_TRACE(announced ? "length announced" : "chunked");
    ASSERT_TRUE(client().DownloadFile(origin + "/files/a.dxf", target));
    // 64u << 20 is 67,108,864 bytes; one byte more is refused.
    service_->script("GET", "/files/huge.dxf", {onlinetest::largeReply((64u << 20) + 1, announced)});
    EXPECT_FALSE(client().DownloadFile(origin + "/files/huge.dxf", target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(client().LastStatus, 123);
  }
  // A drawing that does not reach the disk whole (its writes come up short, as on a full
  // disk) is a failed download: an error of the file, no file left.
  ASSERT_TRUE(client().DownloadFile(origin + "/files/a.dxf", target));
  // 8192 bytes against a 4096-byte file size limit, so the kernel cuts the write in two.
  service_->script("GET", "/files/big.dxf", {Reply{200, std::string(8192, 'x'), "application/dxf"}});
  {
    apptest::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.set());
    try {
      client().DownloadFile(origin + "/files/big.dxf", target);
      ADD_FAILURE() << "a cut drawing was kept";
    } catch (const OnlineError& e) {
      EXPECT_EQ(e.kind(), OnlineError::Kind::File) << e.what();
    }
  }
  EXPECT_FALSE(QFile::exists(target));
  // No partial file such as "drawing.dxf.<suffix>" is left in the folder.
  for (const auto& entry : fs::directory_iterator(workDir_))
    EXPECT_EQ(entry.path().string().find("drawing.dxf."), std::string::npos) << entry.path();
  // Exactly 64 MiB is kept.
  service_->script("GET", "/files/full.dxf", {onlinetest::largeReply(64u << 20, false)});
  // Exactly 67,108,864 bytes is within the limit and kept whole.
  EXPECT_TRUE(client().DownloadFile(origin + "/files/full.dxf", target));
  EXPECT_EQ(fs::file_size(workDir_ / "drawing.dxf"), 64u << 20);
}

TEST_F(OnlineClient, ProfileDrawingsOfAJob) {
  const QString origin = QString::fromStdString(service_->origin());
  const std::string reply =
      R"({"joboutputs":[{"key":"o","values":[)"
      R"({"key":"etool.a.dxf","value":")" + origin.toStdString() + R"(/files/first%20one.dxf"},)"
      R"({"key":"etool.b.dxf","value":")" + origin.toStdString() + R"(/files/second.dxf"}]}]})";
  service_->script("GET", kApi + "jobs/J-1", {Reply{200, reply}});
  // The "%20" of the reply's address arrives as it stands in the requested path.
  service_->script("GET", "/files/first%20one.dxf", {Reply{200, "first"}});
  service_->script("GET", "/files/second.dxf", {Reply{404, "no"}});
  client();  // its construction starts without a job
  state_.CurrentJobId = "J-1";
  client().GetJobResult(false);
  // Both "etool.*.dxf" values are taken as drawing addresses, in reply order.
  ASSERT_EQ(client().dxfFiles().size(), 2);

  // The first drawing only.
  EXPECT_TRUE(client().DownloadDxfs(cfgPath(), false));
  // The first drawing is saved as TmpDXF_1.dxf in the given folder and becomes the tool's DxfFile.
  EXPECT_EQ(client().TS_JOB().DxfFile, cfgPath() + "TmpDXF_1.dxf");
  EXPECT_EQ(apptest::readFileBytes(workDir_ / "TmpDXF_1.dxf"), "first");
  EXPECT_TRUE(calls("GET", "/files/second.dxf").empty());
  // All of them: the second answered 404 and is not kept.
  EXPECT_TRUE(client().DownloadDxfs(cfgPath(), true));
  // The second drawing answered 404, so no TmpDXF_2.dxf is made, yet the call still returns true.
  EXPECT_FALSE(fs::exists(workDir_ / "TmpDXF_2.dxf"));
  // The first answered 404 now: the tool gets no drawing.
  service_->script("GET", "/files/first%20one.dxf", {Reply{404, ""}});
  // The first drawing now fails: the call still returns true, but DxfFile is cleared and
  // TmpDXF_1.dxf removed.
  EXPECT_TRUE(client().DownloadDxfs(cfgPath(), false));
  EXPECT_EQ(client().TS_JOB().DxfFile, "");
  EXPECT_FALSE(fs::exists(workDir_ / "TmpDXF_1.dxf"));

  // A job without drawings removes the old first drawing.
  std::ofstream(workDir_ / "TmpDXF_1.dxf") << "old";
  // A job result without drawing keys makes DownloadDxfs return false and remove the old first
  // drawing.
  service_->script("GET", kApi + "jobs/J-1", {Reply{200, R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"T"}]}]})"}});
  client().GetJobResult(false);
  EXPECT_FALSE(client().DownloadDxfs(cfgPath(), true));
  EXPECT_EQ(client().TS_JOB().DxfFile, "");
  EXPECT_FALSE(fs::exists(workDir_ / "TmpDXF_1.dxf"));
}

TEST_F(OnlineClient, TheTokenGoesOnlyToTheConfiguredHosts) {
  FakeService elsewhere(certs_.serverCert, certs_.serverKey);
  elsewhere.script("GET", "/store/a.dxf", {Reply{200, "moved"}});
  const std::string other = elsewhere.origin();
  service_->script("GET", "/files/here.dxf", {Reply{200, "here"}});
  service_->script("GET", "/files/moved.dxf", {Reply{302, "", "text/plain", {{"Location", other + "/store/a.dxf"}}}});
  service_->script("GET", "/files/local.dxf", {Reply{307, "", "text/plain", {{"Location", "/files/here.dxf"}}}});
  service_->script("GET", "/files/plain.dxf",
                   {Reply{302, "", "text/plain", {{"Location", "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/store/a.dxf"}}}});
  service_->script("GET", "/files/loop.dxf", {Reply{302, "", "text/plain", {{"Location", "/files/loop.dxf"}}}});
  scriptToken();
  ASSERT_TRUE(client().GetToken());
  const QString origin = QString::fromStdString(service_->origin());
  const QString target = cfgPath() + "x.dxf";

  struct Case {
    const char* name;
    QString url;
    bool transportError;
    std::string content;
  };
  // The token goes only to the configured origin, and along a redirect only within it. A redirect
  // to another host, or an address on another host, is fetched without it. A redirect to plain
  // http, or one that never ends, is a transport error and leaves no file.
  const Case cases[] = {
      {"configured host", origin + "/files/here.dxf", false, "here"},
      {"redirect within the configured host", origin + "/files/local.dxf", false, "here"},
      {"redirect to another host", origin + "/files/moved.dxf", false, "moved"},
      {"another host named in a reply", QString::fromStdString(other) + "/store/a.dxf", false, "moved"},
      {"redirect to plain http", origin + "/files/plain.dxf", true, ""},
      {"endless redirects", origin + "/files/loop.dxf", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      EXPECT_TRUE(client().DownloadFile(c.url, target));
      EXPECT_FALSE(c.transportError);
      EXPECT_EQ(apptest::readFileBytes(workDir_ / "x.dxf"), c.content);
    } catch (const OnlineError& e) {
      EXPECT_TRUE(c.transportError) << e.what();
      EXPECT_EQ(e.kind(), OnlineError::Kind::Transport);
      EXPECT_FALSE(QFile::exists(target));
    }
  }
  // Every request to the service except the token request carries the token, including the
  // redirects that were later refused.
  for (const Recorded& r : service_->requests()) {
    if (r.path != "/connect/Token") {
      EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << r.path;
    }
  }
  // The other host saw the redirected download and the direct one, neither with a token.
  const auto away = elsewhere.requests();
  ASSERT_EQ(away.size(), 2u);
  for (const Recorded& r : away) EXPECT_FALSE(r.hasHeader("Authorization"));
}

// --- the client ini file and the station ---

TEST_F(OnlineClient, StationGuidIsMadeOnceAndKept) {
  client();
  const auto guid = ini("Config", "StationGuid");
  ASSERT_TRUE(guid);
  // Upper-case hex in braces, 8-4-4-4-12.
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$").match(*guid).hasMatch()) << guid->toStdString();
  EXPECT_EQ(ini("Config", "StationID"), state_.StationName);
  EXPECT_FALSE(state_.StationName.isEmpty());
  // Each write replaces the whole file: a file its owner closed to others stays closed,
  // and nothing is left beside it.
  const fs::path file = (cfgPath() + "TarvikGroup.ini").toStdString();
  // The file is narrowed to owner read and write; the next client must rewrite it with that mode
  // kept and the same GUID.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  client_.reset();
  client();
  EXPECT_EQ(ini("Config", "StationGuid"), guid);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // No ".tmp" file is left beside the replaced ini file.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(OnlineClient, ConstructionStartsWithoutJobOrToken) {
  // A stale job id that the constructor must clear.
  state_.CurrentJobId = "old";
  client_ = std::make_unique<THttpClient>(cfgPath(), settings_, boxes_, state_, globals_);
  EXPECT_EQ(client().Token(), "");
  EXPECT_EQ(state_.CurrentJobId, "");
  EXPECT_EQ(client().MqttData, MqttRec{});
  EXPECT_FALSE(client().FirstTime);
}

// --- the settings file ---

TEST_F(OnlineClient, SettingsFileIsForItsOwnerOnly) {
  const QString path = defaultSettingsPath();
  // The default path lies under the test root's config folder.
  EXPECT_EQ(path.toStdString(), (root_.path() / "config" / "TarvikOnline.ini").string());
  try {
    loadOnlineSettings(path);
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const OnlineError& e) {
    EXPECT_EQ(e.kind(), OnlineError::Kind::Settings);
  }

  settings_.frontEndAddress = "https://front.test";
  settings_.brokerPort = 8883;
  // Saved with owner-only permissions; every value survives the round trip, the secret's '&',
  // blank and '=' included.
  saveOnlineSettings(settings_, path);
  EXPECT_EQ(fs::status(path.toStdString()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const OnlineSettings loaded = loadOnlineSettings(path);
  EXPECT_EQ(loaded.identityAddress, settings_.identityAddress);
  EXPECT_EQ(loaded.serviceAddress, settings_.serviceAddress);
  EXPECT_EQ(loaded.frontEndAddress, "https://front.test");
  EXPECT_EQ(loaded.clientId, "client one");
  EXPECT_EQ(loaded.clientSecret, "s3cr&t =x");
  EXPECT_EQ(loaded.caFile, settings_.caFile);
  EXPECT_EQ(loaded.timeoutMs, 20'000);
  EXPECT_EQ(loaded.brokerPort, 8883);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const fs::path file = path.toStdString();
  auto change = [&path](const char* key, const char* value) {
    auto doc = IniDocument::load(path);
    ASSERT_TRUE(doc);
    doc->setValue("Service", key, value);
    // Owner-only, so the mode stays correct and only the changed value makes the load fail.
    ASSERT_TRUE(doc->save(path, /*ownerOnly=*/true));
  };
  // Readable by the group or by others is refused. So are port 70000 (beyond 65535), "1,5" as a
  // time limit, and a plain http address.
  const Case cases[] = {
      {"readable by the group", [&] { fs::permissions(file, fs::perms::group_read, fs::perm_options::add); }},
      {"readable by others", [&] { fs::permissions(file, fs::perms::others_read, fs::perm_options::add); }},
      {"a port that is no port", [&] { change("BrokerPort", "70000"); }},
      {"a time limit that is no number", [&] { change("TimeoutMs", "1,5"); }},
      {"a plain address", [&] { change("ServiceAddress", "http://x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveOnlineSettings(settings_, path);
    c.change();
    try {
      loadOnlineSettings(path);
      ADD_FAILURE() << "accepted";
    } catch (const OnlineError& e) {
      EXPECT_EQ(e.kind(), OnlineError::Kind::Settings);
      // No error message quotes the client secret.
      EXPECT_EQ(std::string(e.what()).find("s3cr"), std::string::npos) << e.what();
    }
  }
}

TEST(OnlineQuotedValue, ExtractQuotedValue) {
  struct Case {
    QString key, text, expected;
  };
  // The character after "key=" is the delimiter, and the value runs to its next occurrence. No
  // closing delimiter ("\"open"), no "=" right after the key, or nothing after "=" all give an
  // empty string.
  const Case cases[] = {
      {"access_token", "access_token=\"abc\"", "abc"},
      {"access_token", "x access_token = 'q'", ""},  // the delimiter is the blank after "="
      {"access_token", "access_token: x = 'q'", ""},
      {"access_token", "access_token='q'", "q"},
      {"access_token", "no key here", ""},
      {"access_token", "access_token=\"open", ""},
      {"access_token", "access_token", ""},
      {"k", "k=", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractQuotedValue(c.key, c.text), c.expected) << c.text.toStdString();
}

}  // namespace
}  // namespace tarvik::online
