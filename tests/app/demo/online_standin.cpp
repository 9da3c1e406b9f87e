// tarvik-online-standin: the online service and its broker for the demo's online job, on
// 127.0.0.1. It makes its own CA and server certificate (openssl), answers the REST
// requests of one job from a script (the online test support's fake service), serves the
// job's page, runs mosquitto with a TLS websocket listener that lets only the job's user in,
// and writes the client's settings file naming all of that.
//
// When the job is finished (the page's button; a line "finish" on its standard input; with
// --auto the page by itself once loaded), it publishes the job's message on the job's topic and watches the part file
// until the host has saved the job's cutting data there; it prints the time in between.
// With --jobs N it serves N jobs one after the other (each with a spindle speed of its own,
// so that each one's data are told apart in the part file) and then measures the floor of
// one job, in the same run: the job's three requests (result, properties, delete) with bare
// libcurl on one new connection, plus the same part saved bare by the host's library. It
// prints the times and their ratio (the online job benchmark).
// It runs until its standard input ends or it is told to stop (SIGTERM, SIGINT, SIGHUP),
// and takes mosquitto with it.
//
// The part file is read only after the host said it saved the part (--host-log: the
// host's output, where each save prints a line "part: saved PATH" as soon as it is done;
// the job's save is the first after the message), so that reading it never holds up the
// host's save; without --host-log it is polled.
//
// Usage: tarvik-online-standin [--auto] [--jobs N] [--host-log FILE] DIR SETTINGS_FILE PART_FILE
#include <MQTTClient.h>
#include <curl/curl.h>
#include <httplib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarvik/platform/messages.h"

#include "mcsdk/Part.h"
#include "online_test_support.h"
#include "tarvik/platform/messages.h"

namespace fs = std::filesystem;
namespace ot = tarvik::onlinetest;
using Clock = std::chrono::steady_clock;

namespace {

// What the scripted job brings (the online test support's job): the article and the
// cutting data that must reach the part.
constexpr const char* kTopic = "jobs/J-1";
constexpr const char* kArticle = "ART-1";
constexpr double kFeed = 1200;
constexpr int kSpeed = 5000;  // of the first job; each further job adds 1
const std::string kApi = "/krevantservices/api/v2/";
constexpr const char* kUser = "demo-job";

// The service closes a connection that has been idle this long (a real one after a minute
// or so). Before it publishes a job's message the stand-in lets the application's
// connection reach that limit, as it does while a user works on the job page: the job's
// first request after the message opens a new connection, as the floor's does.
constexpr auto kIdleLimit = std::chrono::seconds(1);
constexpr auto kIdleMargin = std::chrono::milliseconds(500);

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
document.getElementById('lang').textContent = q.get('lng') || '?';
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

  bool holdsJobData(int speed) {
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
    }
    if (!statement_) return false;
    sqlite3_bind_int(statement_, 3, speed);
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

// The job's result: the online test support's job with the given spindle speed.
std::string resultReply(int speed) {
  return R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"ART-1"},)"
         R"({"key":"process.m.n","value":")" +
         std::to_string(speed) +
         R"("},{"key":"process.m.vf","value":"1200"},)"
         R"({"key":"process.m.vfk","value":"300"},{"key":"process.m.ap","value":"2.5"},)"
         R"({"key":"process.m.ae","value":"3"}]}]})";
}

// The host's saves, from its output, each with the time its line was seen. A thread of its
// own waits on the output (inotify) and reads what was added as soon as it grows: a save's
// time is when its line came, not when the stand-in's loop next looked, and nothing looks
// again and again while a job runs (that would keep a core busy and wake the others).
// changeFd() turns readable when a save was seen. Without inotify, count() reads the
// output itself.
class HostSaves {
 public:
  explicit HostSaves(fs::path log) : log_(std::move(log)) {
    notify_ = ::inotify_init1(IN_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    seen_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (notify_ >= 0 && stop_ >= 0 && seen_ >= 0) {
      watching_ = true;
      watcher_ = std::thread([this] {
        watch();
        // A failed wait leaves the looks to count(); the loop waiting on changeFd() wakes.
        watching_ = false;
        const std::uint64_t one = 1;
        if (::write(seen_, &one, sizeof one) != sizeof one) std::perror("standin: eventfd");
      });
    }
  }
  ~HostSaves() {
    if (watcher_.joinable()) {
      const std::uint64_t one = 1;
      while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
      }
      watcher_.join();
    }
    for (int fd : {notify_, stop_, seen_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  HostSaves(const HostSaves&) = delete;
  HostSaves& operator=(const HostSaves&) = delete;
  // -1 without the watching thread.
  int changeFd() const { return watching_ ? seen_ : -1; }
  void takeChanges() {
    std::uint64_t n = 0;
    while (::read(seen_, &n, sizeof n) > 0) {
    }
  }
  int count() {
    std::lock_guard lock(mutex_);
    if (!watching_) readAdded();
    return static_cast<int>(seenAt_.size());
  }
  // When the save `index` (0: the first) was seen.
  Clock::time_point seenAt(int index) {
    std::lock_guard lock(mutex_);
    return seenAt_.at(static_cast<std::size_t>(index));
  }

 private:
  void watch() {
    bool watching = false;
    for (;;) {
      if (!watching) watching = ::inotify_add_watch(notify_, log_.c_str(), IN_MODIFY) >= 0;
      pollfd waits[2] = {{notify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      // Until the output is there, it is looked for every 10 ms.
      if (::poll(waits, 2, watching ? -1 : 10) < 0 && errno != EINTR) return;
      if (waits[1].revents != 0) return;
      if (waits[0].revents & POLLIN) {
        char events[4096];
        if (::read(notify_, events, sizeof events) < 0 && errno != EINTR) return;
      }
      std::lock_guard lock(mutex_);
      if (readAdded()) {
        const std::uint64_t one = 1;
        if (::write(seen_, &one, sizeof one) != sizeof one) return;
      }
    }
  }
  // Reads what the output gained; true when it held a save. Under mutex_.
  bool readAdded() {
    std::ifstream in(log_, std::ios::binary);
    if (!in) return false;
    in.seekg(static_cast<std::streamoff>(offset_));
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      const auto n = static_cast<std::size_t>(in.gcount());
      offset_ += n;
      partial_.append(buffer, n);
    }
    const Clock::time_point now = Clock::now();
    bool saved = false;
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1)) {
      if (partial_.compare(0, 12, "part: saved ") == 0) {
        seenAt_.push_back(now);
        saved = true;
      }
    }
    return saved;
  }

  fs::path log_;
  std::mutex mutex_;
  std::uintmax_t offset_ = 0;
  std::string partial_;
  std::vector<Clock::time_point> seenAt_;
  int notify_ = -1;
  int stop_ = -1;
  int seen_ = -1;
  std::atomic<bool> watching_{false};
  std::thread watcher_;  // last: it ends before the rest goes
};

// When the application's last request came (not the job page's).
Clock::time_point lastAppRequest(const ot::FakeService& service) {
  Clock::time_point last{};
  for (const ot::Recorded& r : service.requests()) {
    if (r.path.rfind(kApi, 0) == 0 || r.path.rfind("/connect/", 0) == 0) last = std::max(last, r.at);
  }
  return last;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string number(double value, int decimals = 1) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The job's three requests with bare libcurl on one new connection (TLS checked against
// the stand-in's CA). False when one of them failed.
bool bareRequests(const std::string& origin, const fs::path& ca) {
  CURL* h = curl_easy_init();
  if (!h) return false;
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer tok-1");
  bool ok = true;
  const std::pair<const char*, std::string> requests[] = {
      {"GET", kApi + "jobs/J-1"}, {"GET", kApi + "etool/properties/" + kArticle}, {"DELETE", kApi + "jobs/J-1"}};
  for (const auto& [method, path] : requests) {
    const std::string url = origin + path;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    long status = 0;
    ok = ok && curl_easy_perform(h) == CURLE_OK && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
         status / 100 == 2;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return ok;
}

// The floor of one job, `runs` times: the bare requests plus the part saved by the host's
// library (a copy of the part file, opened first and not timed). Each run first waits
// `pause` with nothing to do. Milliseconds per run.
std::vector<double> measureFloor(const std::string& origin, const fs::path& ca, const fs::path& part,
                                 const fs::path& dir, int runs, std::chrono::milliseconds pause) {
  std::vector<double> times;
  const fs::path copy = dir / "floor.mcam";
  for (int i = 0; i < runs; ++i) {
    std::this_thread::sleep_for(pause);
    fs::remove(copy);
    fs::copy_file(part, copy);
    if (!mcsdk::openPart(copy.string())) {
      std::cerr << "standin: FAILED: the host's library cannot open " << copy << "\n";
      return {};
    }
    const Clock::time_point start = Clock::now();
    const bool requested = bareRequests(origin, ca);
    const bool saved = mcsdk::savePart();
    const double ms = msSince(start);
    if (!requested || !saved) {
      std::cerr << "standin: FAILED: the floor's " << (requested ? "save" : "requests") << " failed\n";
      return {};
    }
    times.push_back(ms);
  }
  mcsdk::newPart();
  fs::remove(copy);
  return times;
}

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
  int jobs = 1;
  fs::path hostLog;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--auto") {
      automatic = true;
    } else if (a == "--host-log" && i + 1 < argc) {
      hostLog = argv[++i];
    } else if (a == "--jobs" && i + 1 < argc) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 3) {
    std::cerr << "usage: tarvik-online-standin [--auto] [--jobs N] [--host-log FILE] DIR SETTINGS_FILE PART_FILE\n";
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
  curl_global_init(CURL_GLOBAL_DEFAULT);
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
  ot::FakeService service(certs.serverCert, certs.serverKey, kIdleLimit);
  if (failed) return 1;
  ot::scriptJob(service);
  service.script("GET", kApi + "jobs/J-1", {ot::Reply{200, resultReply(kSpeed)}});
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

  // A job is finished by the page (its button, or by itself with --auto), or by a line
  // "finish" on the standard input. With --auto, a browser window that has shown no page
  // for kPageLimit finishes the job all the same (a page it could not load).
  constexpr auto kPageLimit = std::chrono::seconds(5);
  PartWatch watch(part);
  std::string input;
  int job = 0;
  bool published = false;
  bool browserShown = false;
  Clock::time_point browserSince, publishedAt;
  std::size_t finishes = 0, pageLoads = 0;
  std::vector<double> jobTimes;
  std::set<int> portsBefore;  // the connections made before the job's message
  HostSaves hostSaves(hostLog);
  int savesBefore = 0;  // the host's saves before the job's message
  while (!stop && job < jobs) {
    bool finishByInput = false;
    // While a job runs, only a save of the host (its time is taken when its line comes),
    // the standard input or a signal wakes the wait: the stand-in does not wake a core
    // every millisecond while the job is timed, as the floor's runs have none of that.
    // Without inotify, the output is looked at every 0.1 ms.
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {published && !hostLog.empty() ? hostSaves.changeFd() : -1, POLLIN, 0}};
    if (published && waits[1].fd < 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    const int timeoutMs = !published ? 1 : waits[1].fd < 0 ? 0 : 100;
    const int woken = ::poll(waits, 2, timeoutMs);
    if (woken > 0 && waits[1].fd >= 0 && (waits[1].revents & POLLIN)) hostSaves.takeChanges();
    if (woken > 0 && waits[0].revents != 0) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;  // the demo has gone
      input.append(buffer, static_cast<std::size_t>(n));
      if (const auto at = input.find("finish\n"); at != std::string::npos) {
        finishByInput = true;
        input.erase(0, at + 7);
      }
    }
    QCoreApplication::processEvents();  // mosquitto's output
    const int speed = kSpeed + job;
    if (!published) {
      const std::size_t pageFinishes = service.requestsTo("POST", "/finish").size();
      bool finish = finishByInput || pageFinishes > finishes;
      finishes = pageFinishes;
      const std::size_t loads = service.requestsTo("GET", "/").size();
      const bool pageLoaded = loads > pageLoads;
      if (!finish && automatic) {
        if (tarvik::platform::findWindow("TWebClientForm") == 0) {
          browserShown = false;
        } else if (!browserShown) {
          browserShown = true;
          browserSince = Clock::now();
        } else if (Clock::now() - browserSince > kPageLimit && !pageLoaded) {
          say("the browser window did not load the job page; the job is finished without it");
          finish = true;
        }
      }
      if (!finish) continue;
      pageLoads = loads;
      browserShown = false;
      while (!stop && Clock::now() < lastAppRequest(service) + kIdleLimit + kIdleMargin) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      portsBefore.clear();
      for (const ot::Recorded& r : service.requests()) portsBefore.insert(r.remotePort);
      if (!hostLog.empty()) savesBefore = hostSaves.count();
      publishedAt = Clock::now();
      if (!publisher.publish(kTopic, R"({"state":"finished"})")) {
        std::cerr << "standin: FAILED: the job's message was not published\n";
        return 1;
      }
      published = true;
      say("job " + std::to_string(job + 1) + ": published the job's message on " + kTopic + " (" +
          (pageLoaded ? "the job page was loaded" : "the job page was not loaded") + ")");
    } else if (hostLog.empty() ? watch.holdsJobData(speed) : hostSaves.count() > savesBefore) {
      const Clock::time_point saved = hostLog.empty() ? Clock::now() : hostSaves.seenAt(savesBefore);
      const double ms = std::chrono::duration<double, std::milli>(saved - publishedAt).count();
      if (!hostLog.empty() && !watch.holdsJobData(speed)) {
        std::cerr << "standin: FAILED: the host saved the part without the job's data\n";
        return 1;
      }
      jobTimes.push_back(ms);
      say("job " + std::to_string(job + 1) + ": part file holds the job's data " + number(ms) +
          " ms after the message");
      // Where the time went: the job's requests after the message.
      for (const auto& [method, path] : {std::pair{"GET", kApi + "jobs/J-1"}, {"GET", kApi + "etool/properties/" + kArticle},
                                         {"DELETE", kApi + "jobs/J-1"}}) {
        for (const ot::Recorded& r : service.requestsTo(method, path)) {
          if (r.at < publishedAt) continue;
          say("  " + number(std::chrono::duration<double, std::milli>(r.at - publishedAt).count()) + " ms: " +
              method + " " + path + " (from port " + std::to_string(r.remotePort) +
              (portsBefore.count(r.remotePort) ? ", a connection from before the message)" : ")"));
        }
      }
      // The next job gets a message of its own, and data of its own.
      publisher.publish(kTopic, "");
      service.script("GET", kApi + "jobs/J-1", {ot::Reply{200, resultReply(speed + 1)}});
      published = false;
      ++job;
      say(job < jobs ? "ready for job " + std::to_string(job + 1) : "all jobs done");
    }
  }
  if (!stop && jobs > 1 && job == jobs) {
    // A job's message comes after the application's connection was idle for
    // kIdleLimit + kIdleMargin: each run of the floor starts after as long a rest, not
    // warmed by the run before it. Back to back, as a reference only, it is faster: its
    // part saves find the code and the file's pages hot.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit + kIdleMargin);
    const std::vector<double> floor = measureFloor(service.origin(), certs.caCert, part, dir, 7, rest);
    const std::vector<double> warm = measureFloor(service.origin(), certs.caCert, part, dir, 7, {});
    if (floor.empty() || warm.empty()) return 1;
    const double ours = median(jobTimes), base = median(floor);
    say("benchmark: message to part file " + number(ours) + " ms (median of " + std::to_string(jobTimes.size()) +
        "), floor " + number(base) + " ms (median of " + std::to_string(floor.size()) + ", each after " +
        number(rest.count() / 1000.0) + " s of rest as a job's message; back to back " + number(median(warm)) +
        " ms), ratio " + number(ours / base, 2) + "x (goal at most 1.5x)");
  }
  // Until the demo is done.
  while (!stop) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 20) > 0) {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    QCoreApplication::processEvents();
  }
  broker.stop();
  return 0;
}
