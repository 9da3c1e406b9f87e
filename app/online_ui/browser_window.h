#pragma once
// The browser window "TWebClientForm": the service's web front end for one online job in
// an embedded browser (Qt WebEngine). Shown modally by the job run; it navigates once,
// logs the browser's events to the job log and closes with OK when the job is finished
// (MSG_MQTT_NOTIFY wParam 1, or the front end back on its home page). Cancel and the
// close box end it with Rejected. Other processes and the job's channel reach it by its
// class name "TWebClientForm".
//
//   TWebClientForm form(mainWindow, job, env);
//   const bool finished = form.exec() == QDialog::Accepted;
#include <QDialog>
#include <QPointer>
#include <memory>

#include "browser_session.h"

class QEventLoop;
class QLabel;
class QStatusBar;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace tarvik::app {

class MessageBoxes;
class PlatformWindow;
class TPelPrgText;

class TWebClientForm : public QDialog {
 public:
  struct Env {
    TPelPrgText* text = nullptr;         // translates the window; nullptr: German texts
    MessageBoxes* boxes = nullptr;       // the browser's start failure; nullptr: not shown
    BrowserLog log;                      // the job log; empty: appGlobals().SessionLog
    QString storageFolder;               // the browser's own data; empty: kept in memory
    QString caFile;                      // CA certificates (PEM) trusted besides the system's
    std::string placementKey{kBrowserPlacementKey};  // empty: position not kept
  };

  TWebClientForm(QWidget* owner, BrowserJob job, Env env);
  ~TWebClientForm() override;

  bool InProcess() const { return session_.InProcess(); }
  // Runs the window modally, as exec() does, except that a finish with OK leaves it on
  // screen, its page stopped and its buttons and close box without effect, until
  // release(): the job's result is fetched meanwhile, and hiding the window (some
  // milliseconds, the web view's included) comes after it. Any other window shown before
  // release() hides this one first. A finish without OK hides it at once.
  int execKeepingWindow();
  // Hides the window kept on screen by execKeepingWindow(); nothing when it is hidden.
  void release();
  // Starts the window's one navigation; later calls do nothing.
  void Go2HomeUrl();
  // Handler of MSG_MQTT_NOTIFY.
  void NotifyFromMQTT(platform::WParam wParam);

  // The components, for the tests.
  QWebEngineView* browser() const { return EdgeBrowser_; }
  QWidget* buttonBar() const { return BtnPanel_; }
  QStatusBar* statusBar() const { return StatusBar_; }
  QString statusText() const;
  platform::Hwnd hwnd() const;

 protected:
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void buildLayout();
  void connectBrowser();
  void FormActivate();
  void FormClose();
  void EdgeBrowserSourceChanged(const QUrl& url);
  void IconWndClick();
  void ReLoadJobsClick();
  void BackBtnClick();
  void FwdBtnClick();
  void restorePlacement();
  void savePlacement();
  void setWaitCursor(bool on);
  void postFinishToSelf();

  BrowserSession session_;
  Env env_;
  bool waitCursor_ = false;
  bool closed_ = false;
  QEventLoop* modalLoop_ = nullptr;  // execKeepingWindow()'s, while it runs
  bool kept_ = false;                // finished with OK and still on screen
  bool pageShown_ = false;  // a page has loaded: the browser is up
  std::uint64_t navigationId_ = 0;

  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* EdgeBrowser_ = nullptr;
  QStatusBar* StatusBar_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QWidget* BtnPanel_ = nullptr;
  QToolButton* IconWnd_ = nullptr;
  QToolButton* BackBtn_ = nullptr;
  QToolButton* FwdBtn_ = nullptr;
  QToolButton* ReLoadJobs_ = nullptr;
  QToolButton* CancelBtn_ = nullptr;
  std::unique_ptr<PlatformWindow> platformWindow_;
};

}  // namespace tarvik::app
