#pragma once
// The one exception type of the online client. Requests report the service's answers
// through their results; what reaches the caller as an exception is a failure below that:
// the transport (no connection, TLS, timeout), a reply that cannot be read as the service
// defines it, the settings, or the shared key.
#include <stdexcept>
#include <string>

namespace tarvik::online {

class OnlineError : public std::runtime_error {
 public:
  enum class Kind {
    Transport,  // connection, name resolution, TLS, timeout, refused redirect
    Reply,      // a reply that breaks the structure the service defines
    Settings,   // missing or unsafe client settings
    Registry,   // the shared key could not be opened or written
    File,       // a local file could not be written
  };
  OnlineError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace tarvik::online
