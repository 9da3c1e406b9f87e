#include "core/startup/startup.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <QTextStream>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/tools/heap_settings.h"
#include "core/startup/host_watch.h"
#include "core/base/message_boxes.h"
#include "core/startup/single_instance.h"
#include "core/startup/start_access.h"
#include "core/startup/startup_main_window.h"
#include "core/texts/text_table.h"
#include "tarvik/platform/qt_message_pump.h"
#include "core/base/wait_cursor.h"

namespace tarvik::app {
namespace {

// How long a second start waits for the running application's main window.
constexpr std::chrono::seconds kHandOverWait{10};

std::unique_ptr<AccessPrompt> makeAccessPrompt() {
  // Scripted starts answer the prompt on standard input.
  if (qEnvironmentVariable("TARVIK_ACCESS_PROMPT") == QLatin1String("stdin"))
    return std::make_unique<StdinAccessPrompt>();
  return std::make_unique<QtAccessPrompt>();
}

// The start cannot go on: no file can be made in the temporary folder. The text table's
// words for the user (section GenericText); the system's message goes to the log.
void reportStartFailure(AppGlobals& g, const TempFileError& failure) {
  const auto text = [&g](const char* key, const char* defaultText) {
    const QString fallback = QString::fromUtf8(defaultText);
    return g.PrgText ? g.PrgText->Text(QStringLiteral("GenericText"), QLatin1String(key), fallback) : fallback;
  };
  const QString caption = text("StartFail", "TarvikApp kann nicht gestartet werden !");
  const QString message = text("TempFileFail", "Im temporären Ordner kann keine Datei angelegt werden:") +
                          QLatin1Char('\n') + failure.folder();
  qCritical("TarvikApp: temporary folder %s: %s", qPrintable(failure.folder()), failure.what());
  qCritical("%s", qPrintable(caption + QLatin1Char(' ') + message));
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    QtMessageBoxes().error(nullptr, caption, message);
}

int runStarted(QApplication& app, AppGlobals& g, protocol::StartMode mode,
               const MainWindowFactory& makeMainWindow) {
  std::optional<InstanceLock> lock;
  std::string lockError;
  switch (InstanceLock::tryAcquire(lock, &lockError)) {
    case InstanceLock::Result::Acquired: break;
    case InstanceLock::Result::HeldByOther:
      if (!handOverStart(mode, kHandOverWait))
        qWarning("TarvikApp is already running, but its main window did not appear");
      return 0;
    case InstanceLock::Result::Failed:
      qWarning("TarvikApp cannot check for a running instance: %s", lockError.c_str());
      break;
  }

  WaitCursors cursors;
  cursors.beginStartupHourglass();
  QApplication::processEvents();
  // No temporary file for the cursor ends the start; it is reported once the data module
  // has made the text table, in the user's language.
  std::optional<TempFileError> tempFailure;
  try {
    cursors.SetupWaitCursors();
  } catch (const TempFileError& e) {
    tempFailure = e;
  }
  app.setQuitOnLastWindowClosed(false);

  platform::QtMessagePump pump;
  QtMessageBoxes boxes;
  TMCDataModule dataModule(g, boxes);
  g.MCDataModule = &dataModule;
  if (tempFailure) {
    reportStartFailure(g, *tempFailure);
    g.MCDataModule = nullptr;
    return 1;
  }

  std::unique_ptr<AppMainWindow> window;
  if (makeMainWindow) {
    window = makeMainWindow(g, dataModule, boxes);
  } else {
    auto startup = std::make_unique<StartupMainWindow>(g, &dataModule);
    startup->setMessage(QStringLiteral("Tarvik Group Orbendat V %1").arg(GetAppVersion()));
    window = std::move(startup);
  }
  g.ZorMainForm = &window->widget();
  window->firstShow(g.ShowOnStart);
  std::printf("TarvikApp: main window 0x%llx %s\n", static_cast<unsigned long long>(window->hwnd()),
              g.ShowOnStart ? "shown" : "hidden");
  std::fflush(stdout);

  // Started by an add-in: ends with its host, also when the host's close code was lost.
  std::unique_ptr<HostWatch> hostWatch;
  if (mode != protocol::StartMode::Manual && startedByAddIn()) {
    QWidget* mainWindow = &window->widget();
    hostWatch = std::make_unique<HostWatch>([mainWindow](platform::Hwnd host) {
      std::printf("TarvikApp: the host's window 0x%llx is gone: ending\n", static_cast<unsigned long long>(host));
      std::fflush(stdout);
      QMetaObject::invokeMethod(mainWindow, &QWidget::close, Qt::QueuedConnection);
    });
    hostWatch->start();
  }

  const int code = app.exec();
  hostWatch.reset();
  g.ZorMainForm = nullptr;
  window.reset();
  g.MCDataModule = nullptr;
  return code;
}

}  // namespace

int runTarvikApp(int argc, char** argv, const MainWindowFactory& makeMainWindow, const ProgramIcon& programIcon) {
  // The start word is the first argument as given: QApplication removes its own options
  // ("-style x", "-platform y") from argv, which would move a later word to the front.
  const QString startWord = argc > 1 && argv[1] ? QString::fromLocal8Bit(argv[1]) : QString();
  keepLargeBlocksInHeap();
  // The toolkit names the X11 instance after the first word, which the add-in fills with a
  // placeholder, and the class after the application's name: both are the program's name
  // on every road.
  static std::string programName(kProgramName);
  std::vector<char*> toolkitArgv(argv, argv + argc);
  if (toolkitArgv.empty())
    toolkitArgv.push_back(programName.data());
  else
    toolkitArgv[0] = programName.data();
  toolkitArgv.push_back(nullptr);
  int toolkitArgc = static_cast<int>(toolkitArgv.size()) - 1;
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kProgramName));
  QApplication app(toolkitArgc, toolkitArgv.data());
  if (programIcon) QApplication::setWindowIcon(programIcon());
  AppGlobals& g = appGlobals();

  const std::unique_ptr<AccessPrompt> prompt = makeAccessPrompt();
  const StartDecision start = decideStart(startWord, *prompt);
  g.ShowOnStart = start.ShowOnStart;
  g.StartAllowed = start.StartAllowed;
  if (!g.StartAllowed) return 0;  // refused or cancelled: nothing shown, nothing written

  try {
    return runStarted(app, g, start.mode, makeMainWindow);
  } catch (const std::exception& e) {
    // A start that cannot go on (no cursor, no window): say why and end.
    qCritical("TarvikApp: %s", e.what());
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
      QtMessageBoxes().error(nullptr, QStringLiteral("TarvikApp"), QString::fromStdString(e.what()));
    return 1;
  }
}

}  // namespace tarvik::app
