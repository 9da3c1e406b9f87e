/*
 * A QMainWindow that also serves as the AppMainWindow. The constructor registers a platform window
 * whose messages come to handleMessage, and routes the status panel to the status bar. firstShow
 * goes through StartShow, whose timer calls started. Add-in results go through addInResultAction
 * and, for part changes, through the SessionLoader; showLoad keeps the results as separate part
 * and library lines in the central label.
 */
#include "core/startup/startup_main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QStatusBar>
#include <QStringList>
#include <exception>

#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"

namespace tarvik::app {

StartupMainWindow::StartupMainWindow(AppGlobals& globals, TMCDataModule* dataModule)
    : globals_(globals), dataModule_(dataModule) {
  // Without a data module there is no loader, so started and part codes then load nothing.
  if (dataModule_) loader_ = std::make_unique<SessionLoader>(globals_, *dataModule_);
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
  // The listener captures this, which is why the destructor clears it before the window goes away.
  globals_.StatusPanel.setListener(
      [this](const StatusPanelState& s) { statusBar()->showMessage(s.text()); });
}

StartupMainWindow::~StartupMainWindow() { globals_.StatusPanel.setListener({}); }

void StartupMainWindow::firstShow(bool showOnStart) { start_.begin(showOnStart); }

void StartupMainWindow::started(bool shown) {
  // A silent start was never shown, so there is nothing to fade out; a part code that came
  // before the timer has shown the window and loaded the part, and that stays. Otherwise
  // the first part code opens the library.
  if (!shown || !loader_) return;
  try {
    showLoad(loader_->OpenToolLibrary(true));
  } catch (const std::exception& e) {
    // Load errors are shown in the window and logged, so no exception leaves the timer's slot.
    setMessage(QStringLiteral("TarvikApp: %1").arg(QString::fromUtf8(e.what())));
    qWarning("TarvikApp: the start load failed: %s", e.what());
  }
}

void StartupMainWindow::showLoad(const SessionLoadResult& result) {
  // Only the parts a result carries replace their line, so a part load keeps the library line from
  // before.
  if (result.library) libraryText_ = describeLoad(QStringLiteral("Library"), *result.library);
  if (result.part) partText_ = describeLoad(QStringLiteral("Part"), *result.part);
  QStringList lines;
  if (!partText_.isEmpty()) lines << partText_;
  if (!libraryText_.isEmpty()) lines << libraryText_;
  setMessage(lines.join(QLatin1Char('\n')));
}

void StartupMainWindow::setMessage(const QString& text) { message_->setText(text); }

platform::LResult StartupMainWindow::handleMessage(const platform::Message& m) {
  if (m.message == protocol::MSG_ADDIN_RESULT)
    onAddInResult(m.wParam);
  else
    handleWindowRequest(*this, m);
  return 0;
}

void StartupMainWindow::onAddInResult(protocol::WParam wParam) {
  // The visible property, not isVisible, is passed, so a window hidden after its first show can
  // still be brought to the front.
  const AddInResultAction action = addInResultAction(wParam, start_.visibleProperty());
  if (action.bringToFront) bringWidgetToFront(*this);
  switch (action.kind) {
    case AddInResultAction::Kind::Hide:
      WaitPumping(0);
      hide();
      if (dataModule_) dataModule_->CloseToolLibrary();
      break;
    case AddInResultAction::Kind::Close:
      // Queued so the close, and the quit in closeEvent, happen after this handler has returned.
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      break;
    case AddInResultAction::Kind::PartChanged:
      if (!loader_) break;
      try {
        // The window shows that it is busy before the library load.
        if (!loader_->libraryOpen() && isVisible()) repaint();
        showLoad(loader_->PartChanged());
      } catch (const std::exception& e) {
        setMessage(QStringLiteral("TarvikApp: %1").arg(QString::fromUtf8(e.what())));
        qWarning("TarvikApp: loading the part session failed: %s", e.what());
      }
      break;
    default: break;  // the workbench window handles the library row codes
  }
}

void StartupMainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // The start-up block turns off quitting on the last closed window, so the event loop ends here
  // and only on an accepted close.
  if (event->isAccepted()) QCoreApplication::quit();
}

}  // namespace tarvik::app
