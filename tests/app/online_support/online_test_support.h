#pragma once
// Test support for the online client: certificates made with openssl at test time, a fake
// online service over HTTPS on 127.0.0.1 that answers from a script and records every
// request, a listener that accepts connections but never answers, and a mosquitto broker.
// The demo's stand-ins (tests/demo) use the same pieces outside a test.
#include <QProcess>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace tarvik::onlinetest {

// Where the helpers report a failure: the running test (ADD_FAILURE) unless a program that
// uses them outside a test sets its own.
using FailureReporter = std::function<void(const std::string&)>;
void setFailureReporter(FailureReporter reporter);

struct Certificates {
  std::filesystem::path caCert;       // the test CA, to be trusted by the client
  std::filesystem::path serverCert;   // signed by the CA for 127.0.0.1 and localhost
  std::filesystem::path serverKey;
  std::filesystem::path wrongNameCert;  // signed by the CA for "elsewhere.invalid" only
  std::filesystem::path wrongNameKey;
  std::filesystem::path selfSignedCert; // for 127.0.0.1, signed by nobody the client trusts
  std::filesystem::path selfSignedKey;
};

// Makes the certificates in `dir` with the openssl program; fails the test on error. A
// second CA needs a name of its own.
Certificates makeCertificates(const std::filesystem::path& dir, const std::string& caName = "Tarvik Test CA");

struct Reply {
  Reply(int status = 200, std::string body = {}, std::string contentType = "application/json",
        std::multimap<std::string, std::string> headers = {}, bool block = false)
      : status(status), body(std::move(body)), contentType(std::move(contentType)),
        headers(std::move(headers)), block(block) {}
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::multimap<std::string, std::string> headers;  // e.g. {"Location", "..."}
  bool block = false;  // holds the request until the service is released or destroyed
  // When above 0: a body of that many bytes ("x") made while it is sent, in place of
  // `body`; its length announced in the headers or not (chunked).
  std::size_t generatedBytes = 0;
  bool announceLength = false;
};

// A reply with a generated body of `bytes` bytes (see Reply::generatedBytes).
Reply largeReply(std::size_t bytes, bool announceLength, int status = 200);

struct Recorded {
  std::string method;
  std::string path;   // as sent, query string excluded
  std::string query;  // raw, without "?"
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::chrono::steady_clock::time_point at;  // when the request arrived
  int remotePort = 0;  // the client's port: requests over one connection share it
  std::string header(const std::string& name) const;  // first value or ""
  bool hasHeader(const std::string& name) const;
};

class FakeService {
 public:
  // A connection serves any number of requests, as a real service's does; it is closed
  // when it has been idle for `idleLimit`.
  FakeService(const std::filesystem::path& cert, const std::filesystem::path& key,
              std::chrono::seconds idleLimit = std::chrono::seconds(5));
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "https://127.0.0.1:<port>"
  std::string origin() const;
  int port() const { return port_; }

  // Replies for "METHOD /path" (query not included), given out in order; the last one
  // stays. An unscripted request gets 599.
  void script(const std::string& method, const std::string& path, std::vector<Reply> replies);
  std::vector<Recorded> requests() const;
  std::vector<Recorded> requestsTo(const std::string& method, const std::string& path) const;
  // Ends every held request.
  void release();

 private:
  Reply next(const std::string& method, const std::string& path);

  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool isReleased_ = false;
  std::map<std::string, std::deque<Reply>> scripts_;
  std::vector<Recorded> requests_;
};

// A TCP listener on 127.0.0.1 that never accepts: connections complete, nothing answers.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string origin() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Scripts one whole job "J-1" (topic "jobs/J-1", broker "wss://127.0.0.1/mqtt"): the token,
// the creation, the input, a result for the article "ART-1" (speed 5000, feed 1200, plunge
// 300, depth 2.5, width 3), its properties (none) and the deletion.
void scriptJob(FakeService& service);

// Waits (handling Qt events and window messages) until `done` holds; false after `ms`.
bool waitUntil(const std::function<bool()>& done, int ms = 30'000);

// A user the broker lets in; without one it lets everybody in.
struct BrokerLogin {
  std::string user;
  std::string password;
};

// mosquitto with a plain listener on 127.0.0.1 (the test publishes there) and a TLS
// websockets listener with the given certificate (the job run connects there). The
// websockets listener listens on every interface: with a login, a password file holds
// that one user and nobody else gets in (on either listener). mosquitto ends with the
// process that started it. With `onlyTopics` (a topic filter; needs a login), the broker
// lets its one user subscribe to those topics alone: it refuses a subscription to any
// other (0x80).
class Broker {
 public:
  Broker(const std::filesystem::path& dir, const std::filesystem::path& cert, const std::filesystem::path& key,
         const std::optional<BrokerLogin>& login = std::nullopt,
         const std::optional<std::string>& onlyTopics = std::nullopt);
  ~Broker() { stop(); }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;
  void stop();
  bool started() const { return started_; }
  int wssPort() const { return wssPort_; }
  int plainPort() const { return plainPort_; }
  // Publishes without a login (mosquitto_pub): for a broker that lets everybody in.
  bool publish(const QString& topic, const QString& text);
  // Waits until the broker has taken one more subscription to `topic` than the earlier
  // calls waited for (read from its log). A client counts itself subscribed once it has
  // sent the request; a message published before the broker took it is lost.
  bool awaitSubscription(const QString& topic, int ms = 30'000);
  // How many subscriptions to `topic` the broker has taken so far (read from its log).
  int takenSubscriptions(const QString& topic) const;

 private:
  std::filesystem::path log_;
  int subscriptionsTaken_ = 0;
  QProcess process_;
  int plainPort_ = 0, wssPort_ = 0;
  bool started_ = false;
};

}  // namespace tarvik::onlinetest
