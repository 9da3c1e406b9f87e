// TarvikApp: the tool dealer's CAM workbench. The start-up block of app/core runs it with
// the workbench's main window; the main window's commands that belong to the online
// client are connected here (app/windows does not depend on app/online): the material
// choice and the online job run (app/wiring), sharing the program's one REST client.
#include <QObject>
#include <QtDebug>
#include <exception>
#include <memory>

#include "core/data/data_module.h"
#include "core/pictures/pictures.h"
#include "core/startup/startup.h"
#include "online/material_list.h"
#include "windows/main_window.h"
#include "windows/material_choice.h"
#include "windows/tool_table_form.h"
#include "wiring/online_job_site.h"

namespace {

using namespace tarvik::app;

// The material choice of the tool table window with the material list from the online
// service; lives with the main window. The tool table window exists from the main
// window's first show on, so the choice is made at its first use.
class MaterialCommands : public QObject {
 public:
  MaterialCommands(TZorMainForm& window, AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                   std::shared_ptr<tarvik::online::WebApiHolder> webApi)
      : QObject(&window), window_(window), globals_(globals), dataModule_(dataModule), boxes_(boxes),
        webApi_(std::move(webApi)) {
    connect(&window, &TZorMainForm::materialChoiceRequested, this, [this] { run([this] { choice().ChooseMaterial(); }); });
    connect(&window, &TZorMainForm::materialCheckRequested, this, [this] { run([this] { choice().WMCheckMaterial(); }); });
    connect(&window, &TZorMainForm::languageChanged, this, [this] {
      if (auto& groups = dataModule_.materials().MaterialGroups) groups->clear();
    });
  }

 private:
  template <typename F>
  void run(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      qWarning().noquote() << "material choice:" << e.what();
    }
  }
  MaterialChoice& choice() {
    if (!choice_) {
      QWidget* owner = window_.SqlForm();
      loader_ = std::make_unique<tarvik::online::MaterialListLoader>(
          globals_, dataModule_.materials(), boxes_,
          [this]() -> tarvik::online::THttpClient& { return webApi_->get(); }, owner);
      choice_ = std::make_unique<MaterialChoice>(globals_, dataModule_, boxes_, owner);
      choice_->setOnlineLoader([this] { loader_->LoadOnlineMaterials(); });
      choice_->setCloseAsked([this] { return window_.closing(); });
    }
    return *choice_;
  }

  TZorMainForm& window_;
  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  MessageBoxes& boxes_;
  std::shared_ptr<tarvik::online::WebApiHolder> webApi_;  // shared with the job run
  std::unique_ptr<tarvik::online::MaterialListLoader> loader_;
  std::unique_ptr<MaterialChoice> choice_;
};

}  // namespace

int main(int argc, char** argv) {
  return runTarvikApp(argc, argv, [](AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes) {
    auto window = std::make_unique<TZorMainForm>(globals, dataModule, boxes);
    auto webApi = std::make_shared<tarvik::online::WebApiHolder>(globals, boxes);
    // Both are owned by the window.
    new MaterialCommands(*window, globals, dataModule, boxes, webApi);
    new OnlineJobCommands(*window, globals, dataModule, boxes, webApi);
    return std::unique_ptr<AppMainWindow>(std::move(window));
  }, [] { return pictureIcon(NamedPicture::Logo); });
}
