#pragma once
// The main window TarvikApp starts with until the full workbench window takes its place:
// registered as the platform window "TZorMainForm" so that the add-in finds it, it
// handles MSG_ADDIN_RESULT (brings itself to the front for codes below 300, hides on 333,
// closes on 334) and the platform's front requests. It shows the start state and the
// errors that reach it.
#include <QLabel>
#include <QMainWindow>
#include <memory>

#include "addin_result.h"
#include "platform_window.h"

namespace tarvik::app {

class TMCDataModule;
struct AppGlobals;

class StartupMainWindow : public QMainWindow {
 public:
  // Throws std::runtime_error when the platform window cannot be registered.
  StartupMainWindow(AppGlobals& globals, TMCDataModule* dataModule);
  ~StartupMainWindow() override;

  platform::Hwnd hwnd() const { return platform_ ? platform_->hwnd() : 0; }
  // The first show: shown maximized, or (silent start) kept hidden. From here on the
  // visible property is set, so that the add-in's codes below 300 bring the window up.
  void firstShow(bool showOnStart);
  // Text in the window's client area (start state, errors).
  void setMessage(const QString& text);
  // Handles one message of the platform window.
  platform::LResult handleMessage(const platform::Message& message);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void onAddInResult(protocol::WParam wParam);

  AppGlobals& globals_;
  TMCDataModule* dataModule_;
  QLabel* message_ = nullptr;
  PlatformWindow* platform_ = nullptr;
  bool visibleProperty_ = false;
};

}  // namespace tarvik::app
