/*
 * Adapts the main window and its embedded tool table window to the job run's site interface, and
 * wires the ribbon's job commands to one OnlineJobRun. Each site call that needs the tool table
 * window goes through form(), which can be null; then it answers with a neutral value (nullptr,
 * false, 0, nullopt) or does nothing. The browser and the tool-type dialog come from JobDialogs
 * when set, otherwise from the static runBrowser and runToolTypeDialog. OnlineJobCommands holds a
 * running flag so that a click during a run is refused, and it stops touching its members if it is
 * deleted mid-run.
 */
#include "wiring/online_job_site.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <QtDebug>
#include <exception>

#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "online/material_list.h"
#include "online_ui/browser_window.h"
#include "online_ui/tool_type_dialog.h"
#include "windows/addin_commands.h"
#include "windows/main_window.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {

MainWindowJobSite::MainWindowJobSite(TZorMainForm& window, AppGlobals& globals, TMCDataModule& dataModule,
                                     MessageBoxes& boxes, JobDialogs dialogs)
    : window_(window), globals_(globals), dataModule_(dataModule), boxes_(boxes), dialogs_(std::move(dialogs)) {}

TMcSqlForm* MainWindowJobSite::form() const { return window_.SqlForm(); }

// The table of the grid the user worked in last; with no active grid (View::None) the job gets
// nullptr and so has no current tool.
ToolTable* MainWindowJobSite::activeTable() {
  TMcSqlForm* f = form();
  if (!f) return nullptr;
  switch (f->ActiveView()) {
    case TMcSqlForm::View::Part:
      return &f->PartTable();
    case TMcSqlForm::View::Library:
      return &f->DbTable();
    case TMcSqlForm::View::None:
      break;
  }
  return nullptr;
}

// `info` is only a scratch output here; the caller gets just the success flag.
bool MainWindowJobSite::writeSelectionWithCuttingData(const protocol::CuttingCarried& carried) {
  if (!form()) return false;
  SelectionInfo info;
  return form()->commands().WriteSelectionToRegistry(info, true, carried);
}

std::optional<std::int32_t> MainWindowJobSite::sendUpdateData() {
  return form() ? form()->commands().UpdateDataAndWait() : std::nullopt;
}

bool MainWindowJobSite::closeHostToolManager() { return form() && form()->commands().CloseHostToolManager(); }

bool MainWindowJobSite::addInReady() { return form() && form()->commands().AddInReady(); }

std::optional<std::int32_t> MainWindowJobSite::sendCreateTool() {
  return form() ? form()->commands().SendCreateTool() : std::nullopt;
}

platform::Hwnd MainWindowJobSite::mcClient() const { return form() ? form()->McClient() : 0; }

platform::Hwnd MainWindowJobSite::mcHost() const { return form() ? form()->McHost() : 0; }

void MainWindowJobSite::setWindowHandles(platform::Hwnd mcClient, platform::Hwnd mcHost) {
  if (!form()) return;
  form()->setMcClient(mcClient);
  form()->setMcHost(mcHost);
}

std::int32_t MainWindowJobSite::selectedMachineGroup() const { return form() ? form()->SelectedMachineGroup() : 0; }

// The data module's connection is handed out only while it is open, so the job never sees a closed
// database.
CamDatabase* MainWindowJobSite::camDatabase() {
  CamDatabase& db = dataModule_.DbConnect();
  return db.isOpen() ? &db : nullptr;
}

// A test's browser replaces the real one; otherwise a browser window left on screen by an earlier
// accepted run is freed first, so at most one is kept.
bool MainWindowJobSite::showBrowser(const online::BrowserRequest& request) {
  if (dialogs_.browser) return dialogs_.browser(&window_, request);
  releaseBrowser();
  return runBrowser(&window_, request, globals_, &boxes_, &keptBrowser_);
}

MainWindowJobSite::~MainWindowJobSite() { releaseBrowser(); }

// Clearing the pointer after deleteLater makes a second call, such as the destructor's, a no-op.
void MainWindowJobSite::releaseBrowser() {
  if (!keptBrowser_) return;
  keptBrowser_->release();
  keptBrowser_->deleteLater();
  keptBrowser_.clear();
}

std::optional<std::int32_t> MainWindowJobSite::chooseToolType(const std::function<void()>& download) {
  // The dialog's owner is the tool table window when it exists, otherwise the main window.
  QWidget* owner = form() ? static_cast<QWidget*>(form()) : &window_;
  if (dialogs_.toolType) return dialogs_.toolType(owner, download);
  return runToolTypeDialog(owner, download, globals_);
}

void MainWindowJobSite::loadPartToolsSelectingNew() {
  if (form()) form()->LoadPartTools(true);
}

void MainWindowJobSite::showAlert(const QString& caption, const QString& text, int image) {
  if (form()) form()->ShowAlert(caption, text, image);
}

void MainWindowJobSite::bringToFront() {
  QWidget* top = form() ? form()->window() : &window_;
  top->raise();
  top->activateWindow();
}

void MainWindowJobSite::repaint() {
  if (window_.isVisible()) window_.repaint();
}

std::uint64_t MainWindowJobSite::partSessionEnds() const { return window_.partSessionEnds(); }

bool MainWindowJobSite::runBrowser(QWidget* owner, const online::BrowserRequest& request, AppGlobals& globals,
                                   MessageBoxes* boxes, QPointer<TWebClientForm>* kept) {
  TWebClientForm::Env env;
  env.text = globals.PrgText.get();
  env.boxes = boxes;
  env.storageFolder = globals.UserDataDir;
  env.caFile = request.caFile;
  // Freed when the event loop is back, after the run: taking the web engine's page down
  // takes a while, and the job's result does not wait for it.
  const QPointer<TWebClientForm> browser =
      new TWebClientForm(owner, {request.frontEndAddress, request.languageCode, request.jobId}, std::move(env));
  // exec runs a nested event loop in which the browser can be destroyed along with its owner; the
  // QPointer is null then, and only the result is returned.
  const bool accepted = (kept ? browser->execKeepingWindow() : browser->exec()) == QDialog::Accepted;
  if (!browser) return accepted;
  // The window is kept only when the caller asked for it, the run was accepted and the window is
  // still shown; in every other case it is freed at the next return to the event loop.
  if (kept && accepted && browser->isVisible()) {
    *kept = browser;
  } else {
    browser->deleteLater();
  }
  return accepted;
}

std::optional<std::int32_t> MainWindowJobSite::runToolTypeDialog(QWidget* owner, const std::function<void()>& download,
                                                                 AppGlobals& globals) {
  // The waits below may end the owner, and the dialog with it.
  QPointer<TMcGroupForm> dialog = new TMcGroupForm(owner, globals.PrgText.get());
  // Closing must not delete the dialog, so that its result can still be read; cleanup deletes it
  // exactly once.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->show();
  // Lets the dialog paint before `download` blocks the thread.
  QCoreApplication::processEvents();
  const auto cleanup = [&] { delete dialog.data(); };
  // If `download` throws, the dialog is deleted before the exception travels on.
  try {
    download();
  } catch (...) {
    cleanup();
    throw;
  }
  if (dialog) dialog->DownloadReady();
  while (dialog && !dialog->isFinished()) WaitPumping(20);
  std::optional<std::int32_t> group;
  if (dialog && dialog->modalResult() == ToolTypeResult::Ok) group = dialog->SelGroup();
  cleanup();
  return group;
}

OnlineJobCommands::OnlineJobCommands(TZorMainForm& window, AppGlobals& globals, TMCDataModule& dataModule,
                                     MessageBoxes& boxes, std::shared_ptr<online::WebApiHolder> webApi,
                                     JobDialogs dialogs)
    : QObject(&window),
      window_(window),
      webApi_(std::move(webApi)),
      site_(window, globals, dataModule, boxes, std::move(dialogs)),
      run_(std::make_unique<online::OnlineJobRun>(site_, globals, boxes, *webApi_)) {
  connect(&window, &TZorMainForm::onlineJobRequested, this, [this](bool newTool) { run(newTool); });
  // The installation id goes into the job state once, when the main window reads it.
  connect(&window, &TZorMainForm::instanceIdRead, this,
          [this](const QString& id) { webApi_->state().InstanceId = QUuid(id); });
  // When FirstShow() is false the id is taken from the window now instead of waiting for
  // instanceIdRead.
  if (!window.FirstShow()) webApi_->state().InstanceId = QUuid(window.InstanceId());
}

OnlineJobCommands::~OnlineJobCommands() = default;

bool OnlineJobCommands::run(bool newTool) {
  if (running_ || !window_.SqlForm()) return false;
  running_ = true;
  // The nested loops of a run can delete this object with the window; `alive` keeps the code from
  // touching members afterwards.
  QPointer<QObject> alive(this);
  bool done = false;
  try {
    done = run_->RunOnlineJob(newTool);
    // The new tool is created only after a successful job, and only if this object survived it.
    if (alive && done && newTool) done = run_->CreateNewTool();
  } catch (const std::exception& e) {
    qWarning().noquote() << "online job:" << e.what();
    done = false;
  } catch (...) {
    qWarning().noquote() << "online job: unknown failure";
    done = false;
  }
  if (alive) running_ = false;
  return done;
}

}  // namespace tarvik::app
