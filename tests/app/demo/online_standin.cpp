// tarvik-online-standin: the online service and its broker for the demo's online job, on
// 127.0.0.1. It makes its own CA and server certificate (openssl), answers the REST
// requests of one job from a script (the online test support's fake service), serves the
// job's page, runs mosquitto with a TLS websocket listener that lets only the job's user in,
// and writes the client's settings file naming all of that.
//
// When the job is finished (the page's button; a line "finish" on its standard input; with
// --auto the page by itself once loaded), it publishes the job's message on the job's topic and watches the part file
// until the host has saved the job's cutting data there; it prints the time in between.
// It runs until its standard input ends or it is told to stop (SIGTERM, SIGINT, SIGHUP),
// and takes mosquitto with it.
//
// Usage: tarvik-online-standin [--auto] DIR SETTINGS_FILE PART_FILE
#include <MQTTClient.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "tarvik/platform/messages.h"

#include "online_test_support.h"

namespace fs = std::filesystem;
namespace ot = tarvik::onlinetest;
using Clock = std::chrono::steady_clock;

namespace {

// What the scripted job brings (the online test support's job): the article and the
// cutting data that must reach the part.
constexpr const char* kTopic = "jobs/J-1";
constexpr const char* kArticle = "ART-1";
constexpr double kFeed = 1200;
constexpr int kSpeed = 5000;
constexpr const char* kUser = "demo-job";

std::atomic<bool> failed{false};

void say(const std::string& line) {
  std::cout << "standin: " << line << std::endl;
}

std::string randomHex(int bytes) {
  std::random_device random;
  std::string out;
  static const char* digits = "0123456789abcdef";
  for (int i = 0; i < bytes; ++i) {
    const unsigned v = random() & 0xFFu;
    out += digits[v >> 4];
    out += digits[v & 0xF];
  }
  return out;
}

// The job's page: the job id from its address (shown as text, never as markup), a button
// that finishes the job; with `automatic` the page finishes it as soon as it has loaded.
std::string jobPage(bool automatic) {
  std::string page = R"(<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8"><title>Tarvik Demo-Dienst</title>
<style>body{font-family:sans-serif;margin:3em;background:#fff7ef}button{font-size:1.4em;padding:.5em 1.5em;background:#ff8c1a;border:0;color:#fff}</style>
</head><body>
<h1>Tarvik Demo-Dienst</h1>
<p>Job <b id="job"></b>, Sprache <b id="lang"></b></p>
<p>Werkzeug ART-1: Drehzahl 5000, Vorschub 1200, Eintauchvorschub 300, ap 2,5 mm, ae 3 mm.</p>
<button id="finish">Job abschlie&szlig;en</button>
<p id="state"></p>
<script>
const q = new URLSearchParams(location.search);
document.getElementById('job').textContent = q.get('jobid') || '?';
document.getElementById('lang').textContent = q.get('lang') || '?';
function finish() {
  document.getElementById('state').textContent = 'Daten werden gesendet ...';
  fetch('/finish', {method: 'POST'});
}
document.getElementById('finish').addEventListener('click', finish);
)";
  if (automatic) page += "window.addEventListener('load', finish);\n";
  page += "</script></body></html>\n";
  return page;
}

// The job's message goes out over the plain listener, as the job's user.
class Publisher {
 public:
  Publisher(int port, const ot::BrokerLogin& login) {
    const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
    MQTTClient_create(&client_, address.c_str(), "tarvik-demo-standin", MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    MQTTClient_connectOptions options = MQTTClient_connectOptions_initializer;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    options.keepAliveInterval = 20;
    options.cleansession = 1;
    options.username = login.user.c_str();
    options.password = login.password.c_str();
    connected_ = MQTTClient_connect(client_, &options) == MQTTCLIENT_SUCCESS;
  }
  ~Publisher() {
    if (connected_) MQTTClient_disconnect(client_, 1000);
    MQTTClient_destroy(&client_);
  }
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;
  bool connected() const { return connected_; }
  // Retained, so that a subscription made after it still gets it.
  bool publish(const std::string& topic, const std::string& text) {
    MQTTClient_deliveryToken token = 0;
    return MQTTClient_publish(client_, topic.c_str(), static_cast<int>(text.size()), text.data(), 0, 1, &token) ==
           MQTTCLIENT_SUCCESS;
  }

 private:
  MQTTClient client_ = nullptr;
  bool connected_ = false;
};

// True when the part file holds the job's article with its feed and speed.
class PartWatch {
 public:
  explicit PartWatch(const fs::path& part) : part_(part) {}
  ~PartWatch() {
    if (statement_) sqlite3_finalize(statement_);
    if (db_) sqlite3_close(db_);
  }
  PartWatch(const PartWatch&) = delete;
  PartWatch& operator=(const PartWatch&) = delete;

  bool holdsJobData() {
    if (!db_) {
      if (sqlite3_open_v2(part_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
      }
      sqlite3_busy_timeout(db_, 1000);
      if (sqlite3_prepare_v2(db_,
                             "SELECT COUNT(*) FROM TlToolMill m JOIN TlOpParams o ON o.ID = m.TlOpParamsID "
                             "WHERE m.MfgToolCode = ?1 AND o.FeedRate = ?2 AND o.SpindleSpeed = ?3",
                             -1, &statement_, nullptr) != SQLITE_OK) {
        return false;
      }
      sqlite3_bind_text(statement_, 1, kArticle, -1, SQLITE_STATIC);
      sqlite3_bind_double(statement_, 2, kFeed);
      sqlite3_bind_int(statement_, 3, kSpeed);
    }
    if (!statement_) return false;
    bool found = false;
    if (sqlite3_step(statement_) == SQLITE_ROW) found = sqlite3_column_int(statement_, 0) > 0;
    sqlite3_reset(statement_);
    return found;
  }

 private:
  fs::path part_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

bool writeSettings(const fs::path& file, const std::string& serviceOrigin, const std::string& frontEnd,
                   const fs::path& ca, int brokerPort, const std::string& clientSecret) {
  fs::create_directories(file.parent_path());
  fs::remove(file);
  {
    std::ofstream out(file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    out << "[Service]\n"
        << "IdentityAddress=" << serviceOrigin << "\n"
        << "ServiceAddress=" << serviceOrigin << "\n"
        << "FrontEndAddress=" << frontEnd << "\n"
        << "ClientId=tarvik-demo\n"
        << "ClientSecret=" << clientSecret << "\n"
        << "CaFile=" << ca.string() << "\n"
        << "BrokerPort=" << brokerPort << "\n";
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool automatic = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--auto") {
      automatic = true;
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 3) {
    std::cerr << "usage: tarvik-online-standin [--auto] DIR SETTINGS_FILE PART_FILE\n";
    return 2;
  }
  const fs::path dir = fs::absolute(args[0]), settingsFile = fs::absolute(args[1]), part = fs::absolute(args[2]);

  // The stop signals are taken by a thread of their own; every other thread has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, s);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::thread([&stopSignals, &stop] {
    int received = 0;
    sigwait(&stopSignals, &received);
    stop = true;
  }).detach();

  QCoreApplication app(argc, argv);
  ot::setFailureReporter([](const std::string& text) {
    failed = true;
    std::cerr << "standin: FAILED: " << text << std::endl;
  });
  for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(proxy);

  fs::create_directories(dir);
  const ot::Certificates certs = ot::makeCertificates(dir / "certs");
  if (failed) return 1;

  // The REST answers of one job; the broker's user and password are this run's own.
  const ot::BrokerLogin login{kUser, randomHex(16)};
  ot::FakeService service(certs.serverCert, certs.serverKey);
  if (failed) return 1;
  ot::scriptJob(service);
  service.script("POST", "/krevantservices/api/v2/jobs/",
                 {ot::Reply{200, QJsonDocument(QJsonObject{{"id", "J-1"},
                                                           {"topic", kTopic},
                                                           {"mqttUrl", "wss://127.0.0.1/ws/mqtt"},
                                                           {"mqttUser", kUser},
                                                           {"mqttPassword", QString::fromStdString(login.password)}})
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString()}});

  // The job's page and its button, from the same service.
  service.script("GET", "/", {ot::Reply{200, jobPage(automatic), "text/html; charset=utf-8"}});
  service.script("POST", "/finish", {ot::Reply{204, ""}});

  ot::Broker broker(dir, certs.serverCert, certs.serverKey, login);
  if (failed || !broker.started()) {
    std::cerr << "standin: FAILED: mosquitto did not start\n";
    return 1;
  }
  Publisher publisher(broker.plainPort(), login);
  if (!publisher.connected()) {
    std::cerr << "standin: FAILED: cannot reach the broker as the job's user\n";
    return 1;
  }

  if (!writeSettings(settingsFile, service.origin(), service.origin(), certs.caCert, broker.wssPort(),
                     randomHex(16))) {
    std::cerr << "standin: FAILED: cannot write " << settingsFile << "\n";
    return 1;
  }
  say("service and job page " + service.origin() + ", broker wss port " + std::to_string(broker.wssPort()) +
      " (CA " + certs.caCert.string() + ")");
  say("ready");

  // The job is finished by the page (its button, or by itself with --auto), or by a line
  // "finish" on the standard input. With --auto, a browser window that has shown no page
  // for kPageLimit finishes the job all the same (a page it could not load).
  constexpr auto kPageLimit = std::chrono::seconds(15);
  PartWatch watch(part);
  std::string input;
  bool published = false, measured = false;
  bool browserShown = false;
  Clock::time_point browserSince;
  Clock::time_point publishedAt;
  while (!stop) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    bool finishByInput = false;
    if (::poll(&in, 1, 1) > 0) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;  // the demo has gone
      input.append(buffer, static_cast<std::size_t>(n));
      finishByInput = input.find("finish\n") != std::string::npos;
    }
    QCoreApplication::processEvents();  // mosquitto's output
    if (!published) {
      bool finish = finishByInput || !service.requestsTo("POST", "/finish").empty();
      if (!finish && automatic) {
        if (tarvik::platform::findWindow("TWebClientForm") == 0) {
          browserShown = false;
        } else if (!browserShown) {
          browserShown = true;
          browserSince = Clock::now();
        } else if (Clock::now() - browserSince > kPageLimit &&
                   service.requestsTo("GET", "/").empty()) {
          say("the browser window did not load the job page; the job is finished without it");
          finish = true;
        }
      }
      if (!finish) continue;
      publishedAt = Clock::now();
      if (!publisher.publish(kTopic, R"({"state":"finished"})")) {
        std::cerr << "standin: FAILED: the job's message was not published\n";
        return 1;
      }
      published = true;
      say(std::string("published the job's message on ") + kTopic + " (" +
          (service.requestsTo("GET", "/").empty() ? "the job page was not loaded" : "the job page was loaded") + ")");
    } else if (!measured && watch.holdsJobData()) {
      measured = true;
      const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - publishedAt).count();
      char text[64];
      std::snprintf(text, sizeof text, "%.1f", ms);
      say(std::string("part file holds the job's data ") + text + " ms after the message");
      // Where the time went: the job's requests after the message.
      const std::string api = "/krevantservices/api/v2/";
      for (const auto& [method, path] : {std::pair{"GET", api + "jobs/J-1"}, {"GET", api + "etool/properties/" + kArticle},
                                         {"DELETE", api + "jobs/J-1"}}) {
        for (const ot::Recorded& r : service.requestsTo(method, path)) {
          if (r.at < publishedAt) continue;
          std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(r.at - publishedAt).count());
          say(std::string("  ") + text + " ms: " + method + " " + path);
        }
      }
    }
  }
  broker.stop();
  return 0;
}
