/*
 * A plain QMainWindow that registers a platform window whose messages reach handleMessage, shows a
 * text label and routes the status panel to its status bar. It reacts to add-in results by raising
 * itself, hiding with the tool library closed, or a queued close that quits the application.
 * firstShow only sets the visible property and shows the window maximized when asked.
 */
#include "startup_main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QStatusBar>

#include "app_globals.h"
#include "app_helpers.h"
#include "data_module.h"

namespace tarvik::app {

StartupMainWindow::StartupMainWindow(AppGlobals& globals, TMCDataModule* dataModule)
    : globals_(globals), dataModule_(dataModule) {
  setObjectName(QStringLiteral("ZorMainForm"));
  setWindowTitle(QStringLiteral("Tarvik Group Orbendat"));
  message_ = new QLabel(this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  setCentralWidget(message_);
  statusBar()->showMessage(QStringLiteral("OK"));
  resize(1024, 700);
  platform_ = new PlatformWindow(*this, std::string(protocol::kAppMainWindowClass),
                                 windowTitle().toStdString(),
                                 [this](const platform::Message& m) { return handleMessage(m); });
  // The listener captures this; the destructor clears it.
  globals_.StatusPanel.setListener(
      [this](const StatusPanelState& s) { statusBar()->showMessage(s.text()); });
}

StartupMainWindow::~StartupMainWindow() { globals_.StatusPanel.setListener({}); }

void StartupMainWindow::firstShow(bool showOnStart) {
  // Set even for a hidden start, so later add-in codes can still raise the window.
  visibleProperty_ = true;
  if (showOnStart) showMaximized();
}

void StartupMainWindow::setMessage(const QString& text) { message_->setText(text); }

platform::LResult StartupMainWindow::handleMessage(const platform::Message& m) {
  switch (m.message) {
    case protocol::MSG_ADDIN_RESULT: onAddInResult(m.wParam); return 0;
    case platform::kMsgBringToFront: bringWidgetToFront(*this); return 0;
    case platform::kMsgSetForeground: makeWidgetForeground(*this); return 0;
    // Any nonzero wParam shows the window; zero hides it.
    case platform::kMsgShowWindow: setVisible(m.wParam != 0); return 0;
    case platform::WM_CLOSE:
      // Queued, so that no running handler loses its window under it.
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      return 0;
    default: return 0;
  }
}

void StartupMainWindow::onAddInResult(protocol::WParam wParam) {
  const AddInResultAction action = addInResultAction(wParam, visibleProperty_);
  if (action.bringToFront) bringWidgetToFront(*this);
  switch (action.kind) {
    case AddInResultAction::Kind::Hide:
      // WaitPumping(0) runs before the hide, and the tool library is closed only when a data
      // module was given.
      WaitPumping(0);
      hide();
      if (dataModule_) dataModule_->CloseToolLibrary();
      break;
    case AddInResultAction::Kind::Close:
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      break;
    default: break;  // the workbench window handles the library and part codes
  }
}

void StartupMainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // Only an accepted close quits, so a handler that ignores the event keeps the application
  // running.
  if (event->isAccepted()) QCoreApplication::quit();
}

}  // namespace tarvik::app
