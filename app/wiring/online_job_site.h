#pragma once
// The online job run reached from the main window: MainWindowJobSite gives the job run
// what it needs of the main window and its tool table window (the active grid, the
// commands to the add-in, the browser window, the tool-type dialog, the part grid's
// reload, the alert); OnlineJobCommands connects the ribbon's two job commands to one
// OnlineJobRun that lives with the window and shares the program's REST client.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "online/job_run.h"

namespace tarvik::online {
class WebApiHolder;
}

namespace tarvik::app {

struct AppGlobals;
class MessageBoxes;
class TMCDataModule;
class TMcSqlForm;
class TWebClientForm;
class TZorMainForm;

// The two modal windows of a run; tests replace them (an empty member takes the real one).
struct JobDialogs {
  // The browser window (TWebClientForm, owner the main window); true when it closed with OK.
  std::function<bool(QWidget* owner, const online::BrowserRequest& request)> browser;
  // The tool-type dialog (TMcGroupForm, owner the tool table window): shown modeless while
  // `download` runs; the chosen group, or nullopt when it did not end with OK.
  std::function<std::optional<std::int32_t>(QWidget* owner, const std::function<void()>& download)> toolType;
};

class MainWindowJobSite : public online::JobRunSite {
 public:
  MainWindowJobSite(TZorMainForm& window, AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                    JobDialogs dialogs = {});
  ~MainWindowJobSite() override;

  ToolTable* activeTable() override;
  bool writeSelectionWithCuttingData(const protocol::CuttingCarried& carried) override;
  std::optional<std::int32_t> sendUpdateData() override;
  bool closeHostToolManager() override;
  bool addInReady() override;
  std::optional<std::int32_t> sendCreateTool() override;
  platform::Hwnd mcClient() const override;
  platform::Hwnd mcHost() const override;
  void setWindowHandles(platform::Hwnd mcClient, platform::Hwnd mcHost) override;
  std::int32_t selectedMachineGroup() const override;
  CamDatabase* camDatabase() override;
  bool showBrowser(const online::BrowserRequest& request) override;
  void releaseBrowser() override;
  std::optional<std::int32_t> chooseToolType(const std::function<void()>& download) override;
  void loadPartToolsSelectingNew() override;
  void showAlert(const QString& caption, const QString& text, int image) override;
  void bringToFront() override;
  void repaint() override;
  std::uint64_t partSessionEnds() const override;

  // The real windows. The browser window, when it closed with OK, is left on screen in
  // `kept` (see TWebClientForm::execKeepingWindow); nullptr: hidden at once.
  static bool runBrowser(QWidget* owner, const online::BrowserRequest& request, AppGlobals& globals,
                         MessageBoxes* boxes, QPointer<TWebClientForm>* kept = nullptr);
  static std::optional<std::int32_t> runToolTypeDialog(QWidget* owner, const std::function<void()>& download,
                                                       AppGlobals& globals);

 private:
  // The embedded tool table window; nullptr before the main window's first show.
  TMcSqlForm* form() const;

  TZorMainForm& window_;
  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  MessageBoxes& boxes_;
  JobDialogs dialogs_;
  QPointer<TWebClientForm> keptBrowser_;
};

// Lives with the main window (its child). btnTechnoKrevant runs a job for the current
// tool, CreateTool a job for a new tool and, when its result came, creates the tool.
class OnlineJobCommands : public QObject {
 public:
  OnlineJobCommands(TZorMainForm& window, AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                    std::shared_ptr<online::WebApiHolder> webApi, JobDialogs dialogs = {});
  ~OnlineJobCommands() override;

  // btnTechnoKrevantClick (false) and CreateToolClick (true). False while a run is going on
  // (the browser window's loop lets the ribbon be clicked again) or before the first show.
  bool run(bool newTool);
  online::OnlineJobRun& jobRun() { return *run_; }
  MainWindowJobSite& site() { return site_; }

 private:
  TZorMainForm& window_;
  std::shared_ptr<online::WebApiHolder> webApi_;  // shared with the material list
  MainWindowJobSite site_;
  std::unique_ptr<online::OnlineJobRun> run_;
  bool running_ = false;
};

}  // namespace tarvik::app
