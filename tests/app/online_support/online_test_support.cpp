/*
 * Builds the fixtures that online-client tests run against: certificates made with the openssl
 * program, an HTTPS fake service that answers from per-route reply queues and records each
 * request, a TCP listener that never answers, and a mosquitto broker driven by a generated config
 * file. Every helper reports problems through fail(), which goes to the reporter set by
 * setFailureReporter or else to the running gtest test, and then usually returns early.
 * FakeService runs the server loop on its own thread; the request handlers and the test thread
 * share the script map, the request log and the release flag under one mutex. Broker picks two
 * ports, writes its config and an optional password or security file, starts the process and waits
 * until both ports accept connections. awaitSubscription counts subscription lines in the broker's
 * log against how many earlier calls already used up.
 */
#include "online_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tarvik/platform/messages.h"
#include "tarvik/test/support.h"

namespace tarvik::onlinetest {
namespace fs = std::filesystem;

namespace {

// A function-local static, so the reporter exists before any helper's first call whatever the
// static initialisation order; an empty std::function means none was set.
FailureReporter& failureReporter() {
  static FailureReporter reporter;
  return reporter;
}

// ADD_FAILURE is non-fatal, so the caller keeps running and must return on its own after calling
// this.
void fail(const std::string& text) {
  if (failureReporter()) {
    failureReporter()(text);
  } else {
    ADD_FAILURE() << text;
  }
}

// Runs openssl with a 60-second limit; a non-zero exit reports the program's output as a failure
// and returns false.
bool openssl(const std::vector<std::string>& args) {
  const auto result = test::run("/usr/bin/openssl", args, std::chrono::seconds(60));
  if (result.exitCode != 0) {
    fail("openssl failed: " + result.output);
    return false;
  }
  return true;
}

// An EC key and a certificate request for `cn`, signed by the CA with the given names.
void signedCert(const fs::path& dir, const std::string& stem, const std::string& cn,
                const std::string& altNames) {
  // All four files share the stem, so a second call with the same stem overwrites them; ca.pem and
  // ca.key must already exist in dir, which makeCertificates ensures by writing them first.
  const fs::path key = dir / (stem + ".key"), csr = dir / (stem + ".csr"),
                 ext = dir / (stem + ".ext"), cert = dir / (stem + ".pem");
  std::ofstream(ext) << "subjectAltName=" << altNames << "\n"
                     << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  // A fresh P-256 key without a passphrase (-nodes) and a request whose subject holds only the CN.
  openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", key.string(), "-out", csr.string(), "-subj", "/CN=" + cn});
  // -CAcreateserial writes a serial file beside the CA on first use; two days of validity cover a
  // test run.
  openssl({"x509", "-req", "-in", csr.string(), "-CA", (dir / "ca.pem").string(), "-CAkey",
           (dir / "ca.key").string(), "-CAcreateserial", "-out", cert.string(), "-days", "2",
           "-extfile", ext.string()});
}

}  // namespace

// Applies to every later failure; passing an empty function returns to gtest failures.
void setFailureReporter(FailureReporter reporter) { failureReporter() = std::move(reporter); }

Certificates makeCertificates(const fs::path& dir, const std::string& caName) {
  fs::create_directories(dir);
  // The CA comes first because signedCert reads ca.pem and ca.key. The critical CA:TRUE and the
  // keyCertSign usage let a verifier accept it as an anchor for the leaves it signs.
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", (dir / "ca.key").string(), "-out", (dir / "ca.pem").string(), "-days", "2",
           "-subj", "/CN=" + caName, "-addext", "basicConstraints=critical,CA:TRUE",
           "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  // The server leaf matches both the loopback address and localhost.
  signedCert(dir, "server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
  // Signed by the same CA but named only for an unused host, so only the host check can reject it.
  signedCert(dir, "wrongname", "elsewhere.invalid", "DNS:elsewhere.invalid");
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", (dir / "self.key").string(), "-out", (dir / "self.pem").string(), "-days",
           "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  // The order follows the Certificates fields: CA, server pair, wrong-name pair, self-signed pair.
  return {dir / "ca.pem",        dir / "server.pem", dir / "server.key", dir / "wrongname.pem",
          dir / "wrongname.key", dir / "self.pem",   dir / "self.key"};
}

// Header names match without regard to case; with several values under one name the first in
// multimap order wins, and an absent header gives the same empty string as an empty value.
std::string Recorded::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return {};
}

bool Recorded::hasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// Each failing step reports and returns early, leaving port_ at 0 or the loop thread unstarted;
// the destructor still calls stop() and joins only a joinable thread.
FakeService::FakeService(const fs::path& cert, const fs::path& key, std::chrono::seconds idleLimit)
    : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())) {
  if (!server_->is_valid()) {
    fail("the fake service cannot load its certificate");
    return;
  }
  // Runs on the server's worker threads. The request is recorded before the reply is chosen, so a
  // test sees a held request in requests() while it is still blocked.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    std::string query;
    // Splits at the first '?': "/a/b?x=1" gives path "/a/b" and query "x=1"; without '?', q is
    // npos and substr(0, npos) keeps the whole target as the path.
    const auto q = req.target.find('?');
    if (q != std::string::npos) query = req.target.substr(q + 1);
    const std::string path = req.target.substr(0, q);
    {
      std::lock_guard lock(mutex_);
      // The client's port tells apart connections, so a test can check whether requests shared
      // one.
      Recorded r{req.method, path, query, req.body, {}, std::chrono::steady_clock::now(), req.remote_port};
      for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
      requests_.push_back(std::move(r));
    }
    // next() takes the mutex itself, so it is called after the recording block has released it.
    const Reply reply = next(req.method, path);
    if (reply.block) {
      std::unique_lock lock(mutex_);
      // No timeout: the handler waits until release() sets the flag. The flag is never cleared, so
      // after one release every later blocking reply passes straight through.
      released_.wait(lock, [this] { return isReleased_; });
    }
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    // Zero generated bytes means the literal body and content type are sent as they are.
    if (reply.generatedBytes == 0) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    const std::size_t total = reply.generatedBytes;
    // One shared 64 KiB buffer of 'x' serves every generated body; a single write never sends more
    // than it holds.
    static const std::string piece(64 * 1024, 'x');
    if (reply.announceLength) {
      // With an announced length the library asks for the remaining range, and since every byte is
      // 'x' the offset does not matter: each call writes up to 64 KiB from the start of the
      // buffer.
      res.set_content_provider(total, reply.contentType, [](size_t offset, size_t length, httplib::DataSink& sink) {
        (void)offset;
        return sink.write(piece.data(), std::min(length, piece.size()));
      });
    } else {
      // Chunked: the provider gets the running offset; e.g. 100000 bytes go out as 65536 then
      // 34464, and the next call, at offset 100000, ends the stream.
      res.set_chunked_content_provider(reply.contentType, [total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        return sink.write(piece.data(), std::min(total - offset, piece.size()));
      });
    }
  };
  // As a real service does; otherwise small replies wait for the client's delayed ACK.
  server_->set_tcp_nodelay(true);
  // The library's default closes a connection after 5 requests, which no real service
  // does: a job's requests would need new connections at places of the library's choosing.
  server_->set_keep_alive_max_count(100000);
  // The idle limit in seconds becomes the keep-alive timeout after which an unused connection is
  // closed.
  server_->set_keep_alive_timeout(static_cast<time_t>(idleLimit.count()));
  // Every path, also one whose decoded form holds a line break.
  const std::string anyPath = "[\\s\\S]*";
  // One handler serves all four methods; any other method gets no route.
  server_->Get(anyPath, handler);
  server_->Post(anyPath, handler);
  server_->Put(anyPath, handler);
  server_->Delete(anyPath, handler);
  // An ephemeral port on loopback only; a result of 0 or below means the bind failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    fail("the fake service cannot bind");
    return;
  }
  // Connections queue on the bound socket until the loop accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing before the loop runs: wait for it, so that the end never hangs.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every millisecond for at most 30 seconds.
  while (!server_->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server_->is_running()) fail("the fake service does not run");
}

// release() comes first so that handlers parked on the condition variable return; otherwise
// stopping and joining could wait on them forever.
FakeService::~FakeService() {
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

void FakeService::script(const std::string& method, const std::string& path,
                         std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier queue for the same route, keyed as "METHOD path", e.g. "GET /x".
  scripts_[method + " " + path] = std::deque<Reply>(replies.begin(), replies.end());
}

Reply FakeService::next(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(method + " " + path);
  // An unscripted route, or one scripted with an empty list, gets status 599 with the text
  // "unscripted".
  if (it == scripts_.end() || it->second.empty()) return Reply{599, "unscripted", "text/plain", {}, false};
  Reply reply = it->second.front();
  // Pops only while more than one reply is left, so the last one repeats: a script [A, B] gives A,
  // B, B, B.
  if (it->second.size() > 1) it->second.pop_front();
  return reply;
}

std::vector<Recorded> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can iterate while handlers keep appending.
  return requests_;
}

std::vector<Recorded> FakeService::requestsTo(const std::string& method, const std::string& path) const {
  std::vector<Recorded> out;
  // Filters a snapshot from requests(); the path is compared without its query string.
  for (const Recorded& r : requests()) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

void FakeService::release() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex before notifying, so a handler between its predicate check
    // and its wait cannot miss the wakeup.
    isReleased_ = true;
  }
  released_.notify_all();
}

// Listens with a backlog of 8 but never calls accept: the kernel completes handshakes into the
// backlog, so a client connects and then gets no reply.
SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0, so the kernel picks a free port, which getsockname reads back below.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    fail("silent listener cannot listen");
    return;
  }
  port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SilentListener::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

// Status, an empty body and a JSON content type; the handler sends the generated bytes in place of
// the body.
Reply largeReply(std::size_t bytes, bool announceLength, int status) {
  Reply reply{status, {}, "application/json"};
  reply.generatedBytes = bytes;
  reply.announceLength = announceLength;
  return reply;
}

// Each route holds one reply, which by next() is given to every request to it.
void scriptJob(FakeService& service) {
  const std::string api = "/krevantservices/api/v2/";
  service.script("POST", "/connect/Token", {Reply{200, R"({"access_token":"tok-1","token_type":"Bearer"})"}});
  service.script("POST", api + "jobs/",
                   {Reply{200, R"({"id":"J-1","topic":"jobs/J-1","mqttUrl":"wss://127.0.0.1/mqtt",)"
                               R"("mqttUser":"u1","mqttPassword":"p-secret"})"}});
  service.script("PUT", api + "jobs/J-1/input", {Reply{200, ""}});
  service.script("GET", api + "jobs/J-1",
                   {Reply{200, R"({"joboutputs":[{"key":"o","values":[{"key":"toolId","value":"ART-1"},)"
                               R"({"key":"process.m.n","value":"5000"},{"key":"process.m.vf","value":"1200"},)"
                               R"({"key":"process.m.vfk","value":"300"},{"key":"process.m.ap","value":"2.5"},)"
                               R"({"key":"process.m.ae","value":"3"}]}]})"}});
  service.script("GET", api + "etool/properties/ART-1", {Reply{200, R"({"properties":[]})"}});
  service.script("DELETE", api + "jobs/J-1", {Reply{204, ""}});
}

// done is checked before each pass, so a condition that already holds returns at once without
// pumping. Each pass handles Qt events for up to 20 ms and platform messages for 5 ms, so the
// deadline can be passed by about one pass.
bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    platform::pumpFor(5);
  }
  return true;
}

namespace {

// Binding to port 0 lets the kernel choose a free loopback port; the socket is closed so that
// mosquitto can bind the number afterwards.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A successful connect means something listens on the port; this is how the broker is seen to be
// up.
bool acceptsOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

namespace {

// The dynamic security plugin that is loaded when subscriptions are limited to some topics.
constexpr const char* kSecurityPlugin = "/usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so";

// The security plugin's file: one client, `login`, who may subscribe to `topics` alone.
// Its password is stored as the plugin reads it (PBKDF2 with SHA-512, 101 rounds, salted).
bool writeSecurityFile(const std::filesystem::path& file, const BrokerLogin& login, const std::string& topics) {
  // A 12-byte salt and a 64-byte hash, the size of a SHA-512 digest.
  unsigned char salt[12];
  unsigned char hash[64];
  // Returns false without writing any file if random bytes or the key derivation fail.
  if (RAND_bytes(salt, sizeof salt) != 1 ||
      PKCS5_PBKDF2_HMAC(login.password.data(), static_cast<int>(login.password.size()), salt, sizeof salt, 101,
                        EVP_sha512(), sizeof hash, hash) != 1)
    return false;
  const auto base64 = [](const unsigned char* data, int size) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), size).toBase64());
  };
  // The one role's one ACL allows subscribing with the given pattern; the default access denies
  // every other subscription and all publishing by clients, but lets them receive and unsubscribe.
  const QJsonObject acl{{"acltype", "subscribePattern"}, {"topic", QString::fromStdString(topics)}, {"allow", true}};
  const QJsonObject document{
      {"clients", QJsonArray{QJsonObject{{"username", QString::fromStdString(login.user)},
                                         {"password", base64(hash, sizeof hash)},
                                         {"salt", base64(salt, sizeof salt)},
                                         {"iterations", 101},
                                         {"roles", QJsonArray{QJsonObject{{"rolename", "job"}}}}}}},
      {"roles", QJsonArray{QJsonObject{{"rolename", "job"}, {"acls", QJsonArray{acl}}}}},
      {"groups", QJsonArray{}},
      {"defaultACLAccess", QJsonObject{{"publishClientSend", false},
                                       {"publishClientReceive", true},
                                       {"subscribe", false},
                                       {"unsubscribe", true}}}};
  std::ofstream out(file, std::ios::binary);
  out << QJsonDocument(document).toJson().toStdString();
  // The stream state after writing tells whether opening and writing both succeeded.
  return static_cast<bool>(out);
}

}  // namespace

Broker::Broker(const std::filesystem::path& dir, const std::filesystem::path& cert,
               const std::filesystem::path& key, const std::optional<BrokerLogin>& login,
               const std::optional<std::string>& onlyTopics) {
  // Both ports are picked before the config is written, since the file names them.
  plainPort_ = freeLoopbackPort();
  wssPort_ = freeLoopbackPort();
  const std::filesystem::path conf = dir / "mosquitto.conf";
  std::filesystem::path passwords;
  // With onlyTopics the plugin checks the login, so a password file is only written for a login
  // without topic limits.
  if (login && !onlyTopics) {
    // Written in the clear (only the owner may read it), then hashed in place by
    // mosquitto_passwd: the password never appears on a command line.
    passwords = dir / "mosquitto.passwd";
    // Removed first so the new file is created fresh rather than written into an existing one.
    std::filesystem::remove(passwords);
    std::ofstream(passwords) << login->user << ":" << login->password << "\n";
    std::filesystem::permissions(passwords, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // -U rewrites the file's plain-text entries in place as hashes.
    if (QProcess::execute("mosquitto_passwd", {"-U", QString::fromStdString(passwords.string())}) != 0) {
      fail("mosquitto_passwd cannot hash the password file");
      return;
    }
  }
  // mosquitto's own access list grants every subscription of an MQTT 3.1.1 client (it
  // filters on delivery); its security plugin refuses one (0x80) and checks the login.
  std::filesystem::path security;
  if (onlyTopics) {
    // security gets its path inside the condition, only when a login exists.
    if (!login || !writeSecurityFile(security = dir / "mosquitto-security.json", *login, *onlyTopics)) {
      fail("a broker that refuses subscriptions needs a login");
      return;
    }
  }
  std::ofstream out(conf);
  // As root mosquitto would switch to its own user, which cannot read the test's key.
  if (::geteuid() == 0) out << "user root\n";
  // Subscriptions are logged (the file is written line by line) so that a test can wait
  // for one before it publishes.
  log_ = dir / "mosquitto.log";
  // The old log must go because takenSubscriptions counts every matching line in the file.
  std::filesystem::remove(log_);
  out << "log_dest file " << log_.string() << "\n"
      << "log_type subscribe\n";
  out << "listener " << plainPort_ << " 127.0.0.1\n";
  if (onlyTopics) {
    out << "allow_anonymous false\n"
        << "plugin " << kSecurityPlugin << "\n"
        << "plugin_opt_config_file " << security.string() << "\n";
  } else if (login) {
    out << "allow_anonymous false\n"
        << "password_file " << passwords.string() << "\n";
  } else {
    out << "allow_anonymous true\n";
  }
  // This listener names no address, so it binds on all interfaces, and it serves TLS websockets
  // with the given certificate and key.
  out << "listener " << wssPort_ << "\n"
      << "protocol websockets\n"
      << "certfile " << cert.string() << "\n"
      << "keyfile " << key.string() << "\n";
  out.close();
  // Merged channels put the broker's stderr and stdout into one stream.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // The broker goes when its starter goes, also when that one is killed.
  process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // Prefers the system path and falls back to a lookup on PATH.
  process_.start(std::filesystem::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : "mosquitto",
                 {"-c", QString::fromStdString(conf.string())});
  // started_ stays false if the process does not start within 10 s or a port does not accept
  // within 20 s; nothing is reported, so a test checks started().
  started_ = process_.waitForStarted(10'000) &&
             waitUntil([&] { return acceptsOnLoopback(plainPort_) && acceptsOnLoopback(wssPort_); }, 20'000);
}

// The destructor calls this too, so it also runs after an explicit stop.
void Broker::stop() {
  process_.kill();
  process_.waitForFinished(5000);
}

// Counts the lines ending in a space and the topic, re-reading the whole log on each call; e.g.
// "<time>: c1 0 jobs/J-1" counts for "jobs/J-1". A line no longer than the ending does not count.
int Broker::takenSubscriptions(const QString& topic) const {
  // Lines read "<time>: <client> <qos> <topic>".
  const std::string ending = " " + topic.toStdString();
  std::ifstream in(log_);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() > ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0) ++count;
  return count;
}

bool Broker::awaitSubscription(const QString& topic, int ms) {
  // Succeeds only once the log holds more than subscriptionsTaken_, then raises the counter by
  // one: with two subscriptions logged and the counter at 0, two calls in a row return at once.
  if (!waitUntil([&] { return takenSubscriptions(topic) > subscriptionsTaken_; }, ms)) return false;
  ++subscriptionsTaken_;
  return true;
}

bool Broker::publish(const QString& topic, const QString& text) {
  // Uses the plain listener without credentials; exit code 0 means mosquitto_pub succeeded.
  return QProcess::execute("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(plainPort_), "-t", topic,
                                             "-m", text}) == 0;
}

}  // namespace tarvik::onlinetest
