#include "online/http_transport.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "online/online_error.h"

namespace tarvik::online {
namespace {

struct CurlHandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlTextDeleter {
  void operator()(char* p) const { curl_free(p); }
};
struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using CertPtr = std::unique_ptr<X509, X509Deleter>;
struct X509StoreDeleter {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
  std::unique_ptr<char, CurlTextDeleter> text(raw);
  return std::string(text.get());
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::vector<CertPtr> loadCertificates(const std::string& path) {
  std::vector<CertPtr> certs;
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) {
    ERR_clear_error();
    throw OnlineError(OnlineError::Kind::Settings, "CA file cannot be read: " + path);
  }
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    certs.emplace_back(cert);
  }
  ERR_clear_error();  // the end of the file reads as an error
  if (certs.empty()) {
    throw OnlineError(OnlineError::Kind::Settings, "CA file holds no PEM certificate: " + path);
  }
  return certs;
}

// The trust store of one transport: the system's certificates and the extra CA
// certificates, loaded once. Loading the system's store takes tens of milliseconds, which
// every new connection (the first request after a job's wait) would pay again.
X509_STORE* makeTrustStore(const std::vector<CertPtr>& extraCerts) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  X509_STORE_set_default_paths(store);
  for (const CertPtr& cert : extraCerts) X509_STORE_add_cert(store, cert.get());
  // As curl sets up its own store: a trusted intermediate certificate is an anchor too.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  ERR_clear_error();  // a certificate already in the store is no failure
  return store;
}

// Gives every TLS context curl sets up the transport's trust store.
CURLcode useTrustStore(CURL*, void* sslContext, void* user) {
  auto* store = static_cast<X509_STORE*>(user);
  if (X509_STORE_up_ref(store) != 1) return CURLE_SSL_CERTPROBLEM;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
  return CURLE_OK;
}

struct HopResult {
  long status = 0;  // of the last status line seen
  std::string reason;
  std::string body;
  std::size_t received = 0;
  std::size_t limit = 0;
  const std::function<bool(std::string_view)>* sink = nullptr;
  bool tooLarge = false;
  bool sinkFailed = false;
};

// Returning less than the piece's size ends the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopResult*>(user);
  const size_t n = size * count;
  hop->received += n;
  if (hop->received > hop->limit) {
    hop->tooLarge = true;
    return 0;
  }
  if (hop->sink && *hop->sink && hop->status == 200) {
    if (!(*hop->sink)(std::string_view(data, n))) {
      hop->sinkFailed = true;
      return 0;
    }
    return n;
  }
  hop->body.append(data, n);
  return n;
}

// Keeps the status and the reason phrase of the last status line ("HTTP/1.1 404 Not Found").
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    auto* hop = static_cast<HopResult*>(user);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::string reason;
    long status = 0;
    const auto codeStart = line.find(' ');
    if (codeStart != std::string_view::npos) {
      for (std::size_t i = codeStart + 1; i < line.size() && i < codeStart + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        status = status * 10 + (line[i] - '0');
      }
      const auto reasonStart = line.find(' ', codeStart + 1);
      if (reasonStart != std::string_view::npos) reason = line.substr(reasonStart + 1);
    }
    hop->status = status;
    hop->reason = std::move(reason);
  }
  return size * count;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

[[noreturn]] void transportError(const std::string& message) {
  throw OnlineError(OnlineError::Kind::Transport, message);
}

}  // namespace

std::optional<Origin> originOf(const std::string& url) {
  initCurlOnce();
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = urlPart(u.get(), CURLUPART_SCHEME);
  auto host = urlPart(u.get(), CURLUPART_HOST);
  auto port = urlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || host->empty() || !port) return std::nullopt;
  Origin origin{lower(*scheme), lower(*host), 0};
  try {
    origin.port = std::stol(*port);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return origin;
}

// A request under way on the worker thread, and what it will answer.
struct HttpTransport::Prefetch {
  HttpRequest request;
  std::future<HttpReply> reply;
};

namespace {

// One thread for a transport's requests started ahead, kept for the transport's life: a
// request started ahead does not pay for a new thread (its stack, its heap arena, the TLS
// library's per-thread state), which costs as much as the request's own work.
class Worker {
 public:
  Worker() : thread_([this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();  // after the task under way
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  void post(std::packaged_task<HttpReply()> task) {
    {
      std::lock_guard lock(mutex_);
      task_ = std::move(task);
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || task_.valid(); });
      if (!task_.valid()) return;
      std::packaged_task<HttpReply()> task = std::move(task_);
      lock.unlock();
      task();  // its failure goes to its future
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::packaged_task<HttpReply()> task_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

struct HttpTransport::Impl {
  HttpTransportOptions options;
  std::vector<CertPtr> extraCerts;
  std::unique_ptr<X509_STORE, X509StoreDeleter> trustStore;  // with extra certificates only
  std::unique_ptr<CURL, CurlHandleDeleter> handle;
  char errorText[CURL_ERROR_SIZE] = {};
  std::optional<Prefetch> prefetch;
  // Uses the handle while a request runs on it; last, so that it ends before the handle
  // goes. Made with the first request started ahead.
  std::unique_ptr<Worker> worker;
};

namespace {

// Requests that give the same answer; a body sink never compares equal.
bool sameRequest(const HttpRequest& a, const HttpRequest& b) {
  return !a.bodySink && !b.bodySink && a.method == b.method && a.url == b.url && a.contentType == b.contentType &&
         a.body == b.body && a.bearerToken == b.bearerToken && a.maxBodyBytes == b.maxBodyBytes;
}

}  // namespace

HttpTransport::HttpTransport(HttpTransportOptions options) : impl_(std::make_unique<Impl>()) {
  initCurlOnce();
  impl_->options = std::move(options);
  if (!impl_->options.caFile.empty()) impl_->extraCerts = loadCertificates(impl_->options.caFile);
  if (!impl_->extraCerts.empty()) {
    impl_->trustStore.reset(makeTrustStore(impl_->extraCerts));
    if (!impl_->trustStore) transportError("the TLS trust store could not be set up");
  }
  impl_->handle.reset(curl_easy_init());
  if (!impl_->handle) transportError("the HTTP library could not be initialised");
}

HttpTransport::~HttpTransport() = default;

bool HttpTransport::isTrusted(const std::string& url) const {
  const auto origin = originOf(url);
  if (!origin) return false;
  const auto& trusted = impl_->options.trustedOrigins;
  return std::find(trusted.begin(), trusted.end(), *origin) != trusted.end();
}

HttpReply HttpTransport::perform(const HttpRequest& request) {
  if (impl_->prefetch) {
    Prefetch started = std::move(*impl_->prefetch);
    impl_->prefetch.reset();
    if (sameRequest(started.request, request)) return started.reply.get();
    started.reply.wait();  // its answer is dropped, failure included
  }
  return send(request);
}

void HttpTransport::prefetch(HttpRequest request) {
  if (request.bodySink) return;
  if (impl_->prefetch) {
    // Never waits: while a request started ahead is under way (or holds the reply to this
    // same request), no other one starts; this one then goes when it is asked for.
    const bool done = impl_->prefetch->reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!done || sameRequest(impl_->prefetch->request, request)) return;
    impl_->prefetch.reset();
  }
  try {
    if (!impl_->worker) impl_->worker = std::make_unique<Worker>();
  } catch (const std::system_error&) {
    return;  // no thread: the request goes when it is asked for
  }
  Prefetch started{std::move(request), {}};
  std::packaged_task<HttpReply()> task([this, copy = started.request] { return send(copy); });
  started.reply = task.get_future();
  impl_->worker->post(std::move(task));
  impl_->prefetch = std::move(started);
}

HttpReply HttpTransport::send(const HttpRequest& request) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(impl_->options.timeoutMs);
  CURL* h = impl_->handle.get();

  std::string url = request.url;
  std::string method = request.method;
  std::string body = request.body;
  std::string contentType = request.contentType;

  for (int hop = 0;; ++hop) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) transportError("Timeout was reached before the request was sent");

    curl_easy_reset(h);
    HopResult hopResult;
    hopResult.limit = request.maxBodyBytes;
    hopResult.sink = &request.bodySink;
    impl_->errorText[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, impl_->errorText);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // HTTP/1.1: the reason phrase of the status line is part of what the client keeps.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min<long>(impl_->options.connectTimeoutMs, static_cast<long>(remaining)));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // A body announced larger than the limit is refused before it comes.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    if (!impl_->options.userAgent.empty()) {
      curl_easy_setopt(h, CURLOPT_USERAGENT, impl_->options.userAgent.c_str());
    }
    if (impl_->trustStore) {
      // curl loads only the small extra file, then the context gets the transport's store.
      curl_easy_setopt(h, CURLOPT_CAINFO, impl_->options.caFile.c_str());
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, useTrustStore);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, impl_->trustStore.get());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hopResult);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hopResult);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addHeader = [&headers](const std::string& line) {
      curl_slist* next = curl_slist_append(headers.get(), line.c_str());
      if (!next) transportError("out of memory for the request headers");
      (void)headers.release();
      headers.reset(next);
    };
    for (const std::string& line : impl_->options.headers) addHeader(line);
    if (!contentType.empty()) addHeader("Content-Type: " + contentType);
    if (request.bearerToken && isTrusted(url)) addHeader("Authorization: Bearer " + *request.bearerToken);
    addHeader("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      if (method != "DELETE" || !body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
      }
    }

    const CURLcode code = curl_easy_perform(h);
    if (hopResult.tooLarge || hopResult.sinkFailed || code == CURLE_FILESIZE_EXCEEDED) {
      HttpReply ended{hopResult.status, std::move(hopResult.reason), {}, url};
      ended.tooLarge = !hopResult.sinkFailed;
      ended.sinkFailed = hopResult.sinkFailed;
      return ended;
    }
    if (code != CURLE_OK) {
      std::string message = curl_easy_strerror(code);
      if (impl_->errorText[0] != '\0') message += std::string(": ") + impl_->errorText;
      transportError(message);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hopResult.status);

    const char* location = nullptr;
    if (isRedirect(hopResult.status)) curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!location) {
      return HttpReply{hopResult.status, std::move(hopResult.reason), std::move(hopResult.body), url};
    }
    if (hop >= impl_->options.maxRedirects) transportError("too many redirects");
    const std::string next = location;
    const auto origin = originOf(next);
    if (!origin || origin->scheme != "https") {
      transportError("redirect to an address that is not HTTPS refused");
    }
    // A body (the client credentials of the token request, a job's input) goes only to
    // the origin it was meant for.
    if (!request.body.empty() && origin != originOf(url)) {
      transportError("redirect of a request with a body to another origin refused");
    }
    url = next;
    // See other, and a moved POST, continue as GET without a body; 307 and 308 keep both.
    if (hopResult.status == 303 || ((hopResult.status == 301 || hopResult.status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
      contentType.clear();
    }
  }
}

}  // namespace tarvik::online
