#include "browser_window.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QSslCertificate>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreversion.h>
#include <exception>
#include <utility>
#include <vector>

#include "certificate_trust.h"
#include "core/data/app_globals.h"
#include "core/base/message_boxes.h"
#include "core/startup/platform_window.h"
#include "core/texts/text_table.h"

namespace tarvik::app {
namespace {

constexpr QSize kClientSize(878, 515);
// The pause between reaching the home page and closing, so that its last request ends.
constexpr int kHomePagePauseMs = 500;

BrowserLog jobLog(BrowserLog log) {
  if (log) return log;
  return [](const QString& line) {
    if (appGlobals().SessionLog) appGlobals().SessionLog->append(line);
  };
}

// Shows a button's hint with each carriage return as a line break, as the bar's hints are
// written ("Startseite\r Krevant" is two lines); the hint itself keeps its text.
class HintLineBreaks final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::ToolTip || !widget || !widget->toolTip().contains(u'\r'))
      return QObject::eventFilter(watched, event);
    QString shown = widget->toolTip();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, widget);
    return true;
  }
};

QToolButton* barButton(QWidget* bar, const char* name, QStyle::StandardPixmap icon, const QString& hint) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(bar->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->installEventFilter(new HintLineBreaks(button));
  return button;
}

}  // namespace

TWebClientForm::TWebClientForm(QWidget* owner, BrowserJob job, Env env)
    : QDialog(owner), session_(std::move(job), jobLog(env.log)), env_(std::move(env)) {
  setObjectName(QString::fromLatin1(kBrowserWindowClass));
  setWindowTitle(QStringLiteral("Web Browser"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  buildLayout();
  resize(kClientSize);
  restorePlacement();
  if (env_.text) env_.text->TranslateForm(*this, true);

  try {
    platformWindow_ = std::make_unique<PlatformWindow>(
        *this, kBrowserWindowClass, windowTitle().toStdString(), [this](const platform::Message& message) {
          try {
            if (message.message == MSG_MQTT_NOTIFY) NotifyFromMQTT(message.wParam);
          } catch (const std::exception& error) {
            session_.log(QStringLiteral("MSG_MQTT_NOTIFY failed: ") + QString::fromUtf8(error.what()));
          }
          return platform::LResult{0};
        });
  } catch (const std::exception& error) {
    // Without it the job's channel cannot reach the window; the home page still ends it.
    session_.log(QStringLiteral("No window for job messages: ") + QString::fromUtf8(error.what()));
  }
  connectBrowser();
  session_.WebViewCreated(QStringLiteral(QTWEBENGINECORE_VERSION_STR));
}

TWebClientForm::~TWebClientForm() {
  if (modalLoop_) modalLoop_->exit();
  if (kept_) qApp->removeEventFilter(this);
  savePlacement();
  setWaitCursor(false);
  platformWindow_.reset();
  // The page must go before the profile it uses; the filter no longer looks at the view.
  QWebEngineView* view = std::exchange(EdgeBrowser_, nullptr);
  delete view;
  delete profile_;
}

void TWebClientForm::buildLayout() {
  BtnPanel_ = new QWidget(this);
  BtnPanel_->setObjectName(QStringLiteral("BtnPanel"));
  IconWnd_ = barButton(BtnPanel_, "IconWnd", QStyle::SP_DirHomeIcon, QStringLiteral("Startseite\r Krevant"));
  BackBtn_ = barButton(BtnPanel_, "BackBtn", QStyle::SP_ArrowBack, QStringLiteral("Zurück..."));
  FwdBtn_ = barButton(BtnPanel_, "FwdBtn", QStyle::SP_ArrowForward, QStringLiteral("Weiter..."));
  ReLoadJobs_ = barButton(BtnPanel_, "ReLoadJobs", QStyle::SP_BrowserReload,
                          QStringLiteral("Job Auswahl starten:\r   Jobliste anzeigen"));
  CancelBtn_ = barButton(BtnPanel_, "CancelBtn", QStyle::SP_DialogCloseButton, QStringLiteral("Krevant schließen"));
  auto* maximize = new QAction(QStringLiteral("Maximize"), IconWnd_);
  IconWnd_->setContextMenuPolicy(Qt::ActionsContextMenu);
  IconWnd_->addAction(maximize);
  auto* bar = new QHBoxLayout(BtnPanel_);
  bar->setContentsMargins(4, 2, 4, 2);
  for (QToolButton* button : {IconWnd_, BackBtn_, FwdBtn_, ReLoadJobs_}) bar->addWidget(button);
  bar->addStretch(1);
  bar->addWidget(CancelBtn_);
  BtnPanel_->hide();  // until the gesture on the status bar

  profile_ = env_.storageFolder.isEmpty() ? new QWebEngineProfile() : new QWebEngineProfile(QStringLiteral("TarvikApp"));
  if (!env_.storageFolder.isEmpty()) {
    profile_->setPersistentStoragePath(env_.storageFolder + QStringLiteral("WebView"));
    profile_->setCachePath(env_.storageFolder + QStringLiteral("WebView/Cache"));
  }
  EdgeBrowser_ = new QWebEngineView(this);
  EdgeBrowser_->setObjectName(QStringLiteral("EdgeBrowser"));
  EdgeBrowser_->setPage(new QWebEnginePage(profile_, EdgeBrowser_));

  StatusBar_ = new QStatusBar(this);
  StatusBar_->setObjectName(QStringLiteral("StatusBar"));
  StatusBar_->setSizeGripEnabled(false);
  statusLabel_ = new QLabel(QStringLiteral("Ready"));  // a panel: not translated
  StatusBar_->addWidget(statusLabel_, 1);
  StatusBar_->installEventFilter(this);
  statusLabel_->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BtnPanel_);
  layout->addWidget(EdgeBrowser_, 1);
  layout->addWidget(StatusBar_);

  connect(IconWnd_, &QToolButton::clicked, this, &TWebClientForm::IconWndClick);
  connect(maximize, &QAction::triggered, this, [this] { showMaximized(); });
  connect(ReLoadJobs_, &QToolButton::clicked, this, &TWebClientForm::ReLoadJobsClick);
  connect(BackBtn_, &QToolButton::clicked, this, &TWebClientForm::BackBtnClick);
  connect(FwdBtn_, &QToolButton::clicked, this, &TWebClientForm::FwdBtnClick);
  connect(CancelBtn_, &QToolButton::clicked, this, &QDialog::reject);
}

void TWebClientForm::connectBrowser() {
  QWebEnginePage* page = EdgeBrowser_->page();
  connect(EdgeBrowser_, &QWebEngineView::urlChanged, this, &TWebClientForm::EdgeBrowserSourceChanged);
  connect(EdgeBrowser_, &QWebEngineView::titleChanged, this,
          [this](const QString& title) { statusLabel_->setText(title); });
  connect(EdgeBrowser_, &QWebEngineView::loadStarted, this, [this] {
    session_.log(QStringLiteral("Event EdgeBrowserNavigationStarting "));
    session_.log(QStringLiteral("Event NavigationID = #") + QString::number(++navigationId_));
  });
  connect(EdgeBrowser_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    pageShown_ = pageShown_ || ok;
    setWaitCursor(false);
    session_.log(QStringLiteral("Event EdgeBrowserNavigationCompleted "));
  });
  connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    // Left to the default handling, which opens nothing.
    session_.log(QStringLiteral("Event New window requested: ") + QString::fromLatin1(request.metaObject()->className()));
  });
  connect(page, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
    // The service's certificate is always checked: a page with a bad one is not shown,
    // unless its chain verifies for its host against the CA file of the settings, which
    // is trusted besides the system's certificates.
    if (!env_.caFile.isEmpty()) {
      std::vector<QByteArray> chain;
      for (const QSslCertificate& certificate : error.certificateChain()) chain.push_back(certificate.toDer());
      QString reason;
      if (chainVerifiesWithCaFile(chain, env_.caFile, error.url().host(), &reason)) {
        session_.log(QStringLiteral("Certificate vouched for by the CA file: ") +
                     error.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        error.acceptCertificate();
        return;
      }
      session_.log(QStringLiteral("Not vouched for by the CA file: ") + reason);
    }
    session_.log(QStringLiteral("Certificate refused: ") + error.description() + QStringLiteral(" at ") +
                 error.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    error.rejectCertificate();
  });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            if (status == QWebEnginePage::NormalTerminationStatus) return;
            session_.log(QStringLiteral("Browser process ended, status ") + QString::number(status) +
                         QStringLiteral(", exit code ") + QString::number(exitCode));
            if (pageShown_ || closed_) return;
            // The browser never showed a page: it could not be started. The window stays
            // open and empty until the user closes it.
            setWaitCursor(false);
            const QString text = session_.WebViewFailed(exitCode);
            if (env_.boxes) env_.boxes->error(this, webViewErrorCaption(), text);
          });
  if (QWidget* proxy = EdgeBrowser_->focusProxy()) proxy->installEventFilter(this);
  EdgeBrowser_->installEventFilter(this);
}

platform::Hwnd TWebClientForm::hwnd() const { return platformWindow_ ? platformWindow_->hwnd() : 0; }

QString TWebClientForm::statusText() const { return statusLabel_->text(); }

void TWebClientForm::setWaitCursor(bool on) {
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TWebClientForm::Go2HomeUrl() {
  // InProcess is set before pending messages run, so an activation among them does not
  // start a second navigation.
  const std::optional<QUrl> url = session_.Go2HomeUrl();
  if (!url) return;
  setWaitCursor(true);
  QPointer<TWebClientForm> self(this);
  QCoreApplication::processEvents();
  if (!self || closed_) return;
  EdgeBrowser_->setUrl(*url);
}

void TWebClientForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Navigate right after the first show: a window is not always activated (no window
  // manager), and activation only repeats the request.
  QTimer::singleShot(0, this, [this] { Go2HomeUrl(); });
}

bool TWebClientForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void TWebClientForm::FormActivate() {
  session_.log(QStringLiteral("Activate WebBrowser"));
  QTimer::singleShot(0, this, [this] { Go2HomeUrl(); });
}

bool TWebClientForm::eventFilter(QObject* watched, QEvent* event) {
  if (kept_ && event->type() == QEvent::Show && watched != this) {
    // A box or window of the run goes on top of a window that is done.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->isWindow() && !isAncestorOf(widget)) release();
  }
  if (event->type() == QEvent::MouseButtonRelease && (watched == StatusBar_ || watched == statusLabel_)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (isButtonBarGesture(mouse->button(), mouse->modifiers())) BtnPanel_->show();
  } else if (EdgeBrowser_ && (watched == EdgeBrowser_->focusProxy() || watched == EdgeBrowser_)) {
    if (event->type() == QEvent::FocusIn) session_.log(QStringLiteral("Event Enter"));
    if (event->type() == QEvent::FocusOut) session_.log(QStringLiteral("EVENT: On EXIT"));
  }
  if (event->type() == QEvent::ChildAdded && watched == EdgeBrowser_) {
    // The view makes its focus proxy once a page renders.
    QTimer::singleShot(0, this, [this] {
      if (EdgeBrowser_ && EdgeBrowser_->focusProxy()) EdgeBrowser_->focusProxy()->installEventFilter(this);
    });
  }
  return QDialog::eventFilter(watched, event);
}

void TWebClientForm::EdgeBrowserSourceChanged(const QUrl& url) {
  const bool home = session_.SourceChanged(url);
  session_.log(QStringLiteral("Event History changed "));
  if (!home || closed_) return;
  setWaitCursor(true);
  QTimer::singleShot(kHomePagePauseMs, this, [this] { postFinishToSelf(); });
}

void TWebClientForm::postFinishToSelf() {
  // Through the window's own queue, in order with the channel's messages.
  if (hwnd() != 0 && platform::postMessage(hwnd(), MSG_MQTT_NOTIFY, kMqttNotifyFinished, 0)) return;
  NotifyFromMQTT(kMqttNotifyFinished);
}

void TWebClientForm::NotifyFromMQTT(platform::WParam wParam) {
  if (closed_) return;
  if (session_.NotifyFromMQTT(wParam)) accept();
}

void TWebClientForm::IconWndClick() { Go2HomeUrl(); }

void TWebClientForm::ReLoadJobsClick() {
  session_.log(QStringLiteral("User click: reload Jobs"));
  Go2HomeUrl();
}

void TWebClientForm::BackBtnClick() {
  session_.log(QStringLiteral("user click: backward"));
  EdgeBrowser_->back();
}

void TWebClientForm::FwdBtnClick() {
  session_.log(QStringLiteral("user click: forward"));
  EdgeBrowser_->forward();
}

int TWebClientForm::execKeepingWindow() {
  setAttribute(Qt::WA_ShowModal, true);
  setResult(Rejected);
  QEventLoop loop;
  modalLoop_ = &loop;
  const QPointer<TWebClientForm> alive(this);
  show();
  if (modalLoop_) loop.exec(QEventLoop::DialogExec);
  if (!alive) return Rejected;
  modalLoop_ = nullptr;
  if (result() != Accepted) release();
  return result();
}

void TWebClientForm::release() {
  if (kept_) {
    kept_ = false;
    qApp->removeEventFilter(this);
  }
  if (isVisible()) hide();
}

void TWebClientForm::hideEvent(QHideEvent* event) {
  // Hidden by anybody else while the modal run goes on (not minimised by the user): the
  // run ends without OK.
  if (modalLoop_ && !event->spontaneous()) {
    FormClose();
    std::exchange(modalLoop_, nullptr)->exit();
  }
  QDialog::hideEvent(event);
}

void TWebClientForm::done(int result) {
  FormClose();
  if (!modalLoop_) {
    // A plain exec() (or none): hidden as any dialog. After execKeepingWindow(), the
    // window's finish is taken: later closes do nothing until release().
    if (!kept_) QDialog::done(result);
    return;
  }
  setResult(result);
  std::exchange(modalLoop_, nullptr)->exit();
  if (result == Accepted) {
    kept_ = true;
    qApp->installEventFilter(this);
  }
}

void TWebClientForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  setWaitCursor(false);
  // Ends the page's work: no more requests, no more events to the log.
  if (EdgeBrowser_) {
    EdgeBrowser_->stop();
    EdgeBrowser_->page()->disconnect(this);
    EdgeBrowser_->disconnect(this);
  }
}

void TWebClientForm::restorePlacement() {
  if (env_.placementKey.empty()) return;
  const std::optional<WindowPlacement> placement = loadWindowPlacement(env_.placementKey);
  if (!placement) return;
  move(placement->left, placement->top);
  resize(placement->width, placement->height);
  if (placement->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TWebClientForm::savePlacement() {
  if (env_.placementKey.empty()) return;
  const bool maximized = isMaximized();
  const QRect normal = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
  const QPoint outer = maximized ? normal.topLeft() : pos();
  saveWindowPlacement(env_.placementKey, {outer.x(), outer.y(), normal.width(), normal.height(), maximized});
}

}  // namespace tarvik::app
