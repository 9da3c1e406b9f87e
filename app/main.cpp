// TarvikApp: the tool dealer's CAM workbench. The start-up block of app/core runs it with
// the workbench's main window.
#include <memory>

#include "core/startup.h"
#include "windows/main_window.h"

int main(int argc, char** argv) {
  using namespace tarvik::app;
  return runTarvikApp(argc, argv, [](AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes) {
    return std::unique_ptr<AppMainWindow>(std::make_unique<TZorMainForm>(globals, dataModule, boxes));
  });
}
