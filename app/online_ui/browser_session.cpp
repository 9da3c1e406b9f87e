#include "browser_session.h"

#include <QHostAddress>

#include "tarvik/platform/registry.h"

namespace tarvik::app {
namespace {

// Cast through uint32 so the constant carries the sign bit, as the signed code passed to
// webViewErrorText does.
constexpr std::int32_t kRuntimeNotFound = static_cast<std::int32_t>(0x80070002u);
// Sizes and positions beyond these are not a window's.
constexpr int kMaxExtent = 32767;

QString withoutTrailingSlash(QString address) {
  while (address.endsWith(QLatin1Char('/'))) address.chop(1);
  return address;
}

int effectivePort(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return url.port(443);
  if (url.scheme() == QLatin1String("http")) return url.port(80);
  // Only http and https get a default port; isFrontEndHomePage reaches this only after
  // isWebAddress has accepted both sides.
  return url.port(-1);
}

std::optional<int> readInt(const platform::RegKey& key, std::string_view name) {
  const std::optional<std::uint32_t> raw = key.readDwordRaw(name);
  if (!raw) return std::nullopt;
  // The DWORD's bits are read as signed, mirroring the cast in saveWindowPlacement, so a stored
  // -10 comes back as -10 and a window left of the screen keeps its position.
  return static_cast<int>(static_cast<std::int32_t>(*raw));
}

}  // namespace

QUrl frontEndHomePage(const QString& frontEndAddress) {
  // StrictMode makes an address with characters that are not allowed an invalid QUrl, which
  // isWebAddress then refuses.
  return QUrl(withoutTrailingSlash(frontEndAddress.trimmed()) + QLatin1Char('/'), QUrl::StrictMode);
}

QUrl frontEndJobUrl(const BrowserJob& job) {
  const QString address = withoutTrailingSlash(job.frontEndAddress.trimmed());
  // Without a job the trimmed address itself is the target, with no "/" or query added.
  if (job.jobId.isEmpty()) return QUrl(address, QUrl::StrictMode);
  // "de-DE" gives "de"; a shorter code is sent as it is, and an empty one as "lng=" with no value.
  const QString language = job.languageCode.left(2);
  const QString text = address + QStringLiteral("/?lng=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(language)) + QStringLiteral("&jobid=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(job.jobId));
  return QUrl(text, QUrl::StrictMode);
}

bool isWebAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  // Plain http only on this machine (a local front end, the tests' fake); the service's
  // front end is always reached over verified TLS.
  const QHostAddress host(url.host());
  return url.scheme() == QLatin1String("http") &&
         (url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback()));
}

bool isFrontEndHomePage(const QUrl& current, const QString& frontEndAddress) {
  const QUrl home = frontEndHomePage(frontEndAddress);
  // A refused front-end address means no page ever counts as its home page.
  if (!isWebAddress(home) || !isWebAddress(current)) return false;
  // An empty path counts as "/". User info, a query such as "?lng=de&jobid=7" or a fragment make
  // it another page, so the job page itself does not end the job.
  return current.scheme() == home.scheme() &&
         current.host().compare(home.host(), Qt::CaseInsensitive) == 0 &&
         effectivePort(current) == effectivePort(home) && current.userInfo().isEmpty() &&
         (current.path() == QLatin1String("/") || current.path().isEmpty()) &&
         !current.hasQuery() && !current.hasFragment();
}

BrowserSession::BrowserSession(BrowserJob job, BrowserLog log) : job_(std::move(job)), log_(std::move(log)) {}

void BrowserSession::log(const QString& line) const {
  if (log_) log_(line);
}

std::optional<QUrl> BrowserSession::Go2HomeUrl() {
  // Set before the address is checked, so a refused address also blocks every later call.
  if (inProcess_) return std::nullopt;
  inProcess_ = true;
  const QUrl url = frontEndJobUrl(job_);
  if (!isWebAddress(url)) {
    log(QStringLiteral("Navigate refused, no web address: ") + job_.frontEndAddress);
    return std::nullopt;
  }
  log(QStringLiteral("Navigate to =") + url.toString(QUrl::FullyEncoded));
  return url;
}

bool BrowserSession::SourceChanged(const QUrl& current) {
  log(QStringLiteral("Event SourceChanged to: ") + current.toString(QUrl::FullyEncoded));
  return isFrontEndHomePage(current, job_.frontEndAddress);
}

bool BrowserSession::NotifyFromMQTT(platform::WParam wParam) {
  // Only kMqttNotifyFinished closes; kMqttNotifyChannelClosed and any other value return false
  // without a log line.
  if (wParam != kMqttNotifyFinished) return false;
  log(QStringLiteral("Finish BrowserSession"));
  return true;
}

void BrowserSession::WebViewCreated(const QString& version) {
  log(QStringLiteral("Yeahh, Edge Chrome Window created successful !"));
  log(QStringLiteral("    Edge Chrome Version: ") + version);
}

QString BrowserSession::WebViewFailed(std::int32_t code) {
  log(QStringLiteral("Failed to initialise Edge browser control, ErrorCode#") + QString::number(code));
  return webViewErrorText(code);
}

QString webViewErrorCaption() { return QStringLiteral("Fehler bei Edge Initialisierung"); }

QString webViewErrorText(std::int32_t code) {
  if (code == kRuntimeNotFound)
    return QStringLiteral(
        "Kann die Edge installation nicht finden ! Falsche Version installiert oder inkompatible zu "
        "dieser WebView2 SDK version ?");
  return QStringLiteral("Kann Edge browser nicht initialisieren");
}

std::optional<WindowPlacement> loadWindowPlacement(std::string_view keyPath) {
  // Read-only open: a missing key gives nullopt and nothing is created.
  const auto key = platform::RegKey::open(platform::Hive::CurrentUser, keyPath, platform::OpenMode::OpenReadOnly);
  if (!key) return std::nullopt;
  const auto left = readInt(*key, "Left"), top = readInt(*key, "Top");
  const auto width = readInt(*key, "Width"), height = readInt(*key, "Height");
  // One missing value discards the whole placement. Width 0 or left 40000 also gives nullopt, so
  // the window never gets a size or position outside ±32767.
  if (!left || !top || !width || !height) return std::nullopt;
  if (*width <= 0 || *height <= 0 || *width > kMaxExtent || *height > kMaxExtent) return std::nullopt;
  if (*left < -kMaxExtent || *left > kMaxExtent || *top < -kMaxExtent || *top > kMaxExtent) return std::nullopt;
  WindowPlacement placement{*left, *top, *width, *height, false};
  // Only State 2 means maximized; a missing State counts as not maximized.
  placement.maximized = readInt(*key, "State").value_or(0) == 2;
  return placement;
}

bool saveWindowPlacement(std::string_view keyPath, const WindowPlacement& placement) {
  auto key = platform::RegKey::open(platform::Hive::CurrentUser, keyPath, platform::OpenMode::CreateOrOpen);
  if (!key) return false;
  bool ok = true;
  const auto put = [&](std::string_view name, int value) {
    // "&& ok" comes after the call, so every value is still written after an earlier failure, and
    // the result is false if any write failed.
    ok = key->setDword(name, static_cast<std::uint32_t>(value)) == platform::RegStatus::Ok && ok;
  };
  put("Left", placement.left);
  put("Top", placement.top);
  put("Width", placement.width);
  put("Height", placement.height);
  // The 2 that loadWindowPlacement reads as maximized.
  put("State", placement.maximized ? 2 : 0);
  return ok;
}

bool isButtonBarGesture(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // Other modifiers held as well, such as Shift, do not stop the gesture, as long as Ctrl is held.
  return button == Qt::RightButton && modifiers.testFlag(Qt::ControlModifier);
}

}  // namespace tarvik::app
