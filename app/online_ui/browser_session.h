#pragma once
// The browser window's decisions, without widgets: the address of the web front end for
// one job, the one navigation of a window, the home page that ends the job, the channel
// message that ends it, the texts of a browser that cannot start, and the window's
// position and size in the registry. TWebClientForm only draws and forwards.
#include <QString>
#include <QUrl>
#include <qnamespace.h>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "tarvik/platform/messages.h"

namespace tarvik::app {

// To the browser window (found by its class name "TWebClientForm"), lParam 0. wParam 1:
// the job is finished; 2: the job's channel closed before any message came.
inline constexpr std::uint32_t MSG_MQTT_NOTIFY = platform::WM_USER + 101;
inline constexpr platform::WParam kMqttNotifyFinished = 1;
inline constexpr platform::WParam kMqttNotifyChannelClosed = 2;

inline constexpr const char* kBrowserWindowClass = "TWebClientForm";
// Where the window keeps its position, size and state (current user).
inline constexpr std::string_view kBrowserPlacementKey = "Software\\TarvikGroup\\Velomir\\WebBrowseForm";

// What the window needs to know of the job.
struct BrowserJob {
  QString frontEndAddress;  // "https://host[:port]", no trailing "/"
  QString languageCode;     // culture code, e.g. "de-DE"; its first two letters are sent
  QString jobId;            // CurrentJobId; empty: no job
};

// The front end's home page: the address followed by "/".
QUrl frontEndHomePage(const QString& frontEndAddress);
// The address the window navigates to: the front end itself without a job, else
// address + "/?lng=" + language (two letters) + "&jobid=" + job id (both percent-encoded).
QUrl frontEndJobUrl(const BrowserJob& job);
// Whether `current` is the home page: same scheme, host, port, path "/" and nothing else.
// The browser reports addresses normalised (host in lower case, default port dropped),
// so both sides are compared in that form.
bool isFrontEndHomePage(const QUrl& current, const QString& frontEndAddress);
// Only https addresses are opened, and http ones on this machine (loopback).
bool isWebAddress(const QUrl& url);

using BrowserLog = std::function<void(const QString& line)>;

// One window's job session: navigates once, logs every event to the job log.
class BrowserSession {
 public:
  BrowserSession(BrowserJob job, BrowserLog log);

  bool InProcess() const { return inProcess_; }
  // The first call returns the address to navigate to (and logs "Navigate to =");
  // later calls return nullopt. A front-end address that is no http or https address is
  // refused (logged); the window then stays empty.
  std::optional<QUrl> Go2HomeUrl();
  // The browser's address changed; true when it is the home page, which ends the job.
  bool SourceChanged(const QUrl& current);
  // MSG_MQTT_NOTIFY: true when the window is to close with OK.
  bool NotifyFromMQTT(platform::WParam wParam);
  // The browser is up: its version for the log.
  void WebViewCreated(const QString& version);
  // The browser could not be started (a signed HRESULT-style code): logs it and returns
  // the message box's text.
  QString WebViewFailed(std::int32_t code);

  void log(const QString& line) const;
  const BrowserJob& job() const { return job_; }

 private:
  BrowserJob job_;
  BrowserLog log_;
  bool inProcess_ = false;
};

// The caption of the message box when the browser cannot start, and its text for a code:
// the runtime was not found (0x80070002) or any other failure.
QString webViewErrorCaption();
QString webViewErrorText(std::int32_t code);

// A window's position (outer top-left), client size and whether it was maximized.
struct WindowPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
};
// Reads the placement under the current-user key; nullopt when absent or unusable.
std::optional<WindowPlacement> loadWindowPlacement(std::string_view keyPath);
// Writes it; false when the key cannot be written.
bool saveWindowPlacement(std::string_view keyPath, const WindowPlacement& placement);

// The gesture that shows the button bar: the right mouse button released with Ctrl held.
bool isButtonBarGesture(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

}  // namespace tarvik::app
