#pragma once
// HTTPS requests over libcurl, one at a time, blocking the caller. Certificates are always
// verified, host name included (an extra CA file may be trusted besides the system's);
// every request has a connect and a total time limit; only HTTPS is spoken. Redirects are
// followed here, hop by hop, so that the bearer token goes only to the trusted origins
// (the configured service and identity hosts): a hop to any other host goes without it,
// and a request with a body is never redirected to another origin. A reply body has a
// size limit; a body may be streamed to the caller instead of kept in memory.
// Cookies are kept for the transport's life and sent back where they belong.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::online {

// Scheme, host (lower case) and port of an address; how the bearer token's receivers are
// told apart.
struct Origin {
  std::string scheme;
  std::string host;
  long port = 0;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The origin of an absolute address (port filled in from the scheme), or nullopt when it
// is no absolute address with a host.
std::optional<Origin> originOf(const std::string& url);

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT, DELETE
  std::string url;
  std::string contentType;     // empty: no Content-Type header
  std::string body;
  // Sent as "Authorization: Bearer <token>" to trusted origins only.
  std::optional<std::string> bearerToken;
  // The largest reply body taken (of every hop); a longer one ends the request with
  // HttpReply::tooLarge.
  std::size_t maxBodyBytes = 16u << 20;
  // When set, the body of a final reply with status 200 is handed here piece by piece
  // instead of being kept in HttpReply::body; false ends the request with
  // HttpReply::sinkFailed.
  std::function<bool(std::string_view piece)> bodySink;
};

struct HttpReply {
  long status = 0;
  std::string reason;  // reason phrase of the final status line
  std::string body;
  std::string url;     // address of the final hop
  bool tooLarge = false;    // the body passed maxBodyBytes: the request was ended, body empty
  bool sinkFailed = false;  // bodySink refused a piece: the request was ended
};

struct HttpTransportOptions {
  std::vector<Origin> trustedOrigins;
  std::string caFile;  // PEM; empty: the system's certificates only
  long connectTimeoutMs = 10'000;
  long timeoutMs = 60'000;
  int maxRedirects = 10;
  std::string userAgent;
  std::vector<std::string> headers;  // "Name: value" lines sent with every request
};

class HttpTransport {
 public:
  // Throws OnlineError (Settings) when the CA file cannot be read or holds no certificate.
  explicit HttpTransport(HttpTransportOptions options);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // The reply to the request after any redirects. Throws OnlineError (Transport) when no
  // reply came: connection, TLS or name failure, time limit, a redirect to another scheme
  // than HTTPS, a redirect of a request with a body to another origin, or too many
  // redirects. The message never holds a header.
  // A request started by prefetch() and equal to this one is not sent again: its reply,
  // or its failure, is the answer. Any other prefetched request is finished and dropped
  // first.
  HttpReply perform(const HttpRequest& request);

  // Starts a request on a worker thread, for a perform() of the same request expected
  // soon, so that its connection and reply are under way while the caller still works.
  // Only for requests that may be repeated without harm (GET) and take no body sink; one at
  // a time, and it never waits: while one is under way, or its reply is that of the same
  // request, a second prefetch starts nothing; a finished reply to another request is
  // dropped. The transport's destructor waits for the one under way.
  void prefetch(HttpRequest request);

  bool isTrusted(const std::string& url) const;

 private:
  struct Impl;
  struct Prefetch;
  HttpReply send(const HttpRequest& request);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::online
