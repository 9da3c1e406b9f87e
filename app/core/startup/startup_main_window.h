#pragma once
// The small main window the start-up block uses when it is given no other (the
// executable passes the workbench window of app/windows):
// registered as the platform window "TZorMainForm" so that the add-in finds it, it
// handles MSG_ADDIN_RESULT (brings itself to the front for codes below 300, opens the
// library and loads the part's tools on 0 and 1, hides on 333, closes on 334) and the
// platform's front requests. A shown start opens the library and the part's tools once,
// from its start timer. It shows the start state, what was loaded and the errors that
// reach it.
#include <QLabel>
#include <QMainWindow>
#include <memory>

#include "core/startup/addin_result.h"
#include "core/startup/platform_window.h"
#include "core/startup/start_show.h"
#include "core/data/session_loader.h"
#include "core/startup/startup.h"

namespace tarvik::app {

class TMCDataModule;
struct AppGlobals;

class StartupMainWindow : public QMainWindow, public AppMainWindow {
 public:
  // Throws std::runtime_error when the platform window cannot be registered.
  StartupMainWindow(AppGlobals& globals, TMCDataModule* dataModule);
  ~StartupMainWindow() override;

  QWidget& widget() override { return *this; }
  platform::Hwnd hwnd() const override { return platform_ ? platform_->hwnd() : 0; }
  // The first show: shown maximized, or (silent start) kept hidden. From here on the
  // visible property is set, so that the add-in's codes below 300 bring the window up.
  // Arms the one-shot start timer (200 ms): a shown start then opens the library and the
  // part's tools; a silent start waits for the add-in's first part code.
  void firstShow(bool showOnStart) override;
  // Text in the window's client area (start state, errors).
  void setMessage(const QString& text);
  // Handles one message of the platform window.
  platform::LResult handleMessage(const platform::Message& message);
  // The library and part loading; null without a data module.
  SessionLoader* sessionLoader() { return loader_.get(); }
  // The text the window shows in its client area.
  QString message() const { return message_->text(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void onAddInResult(protocol::WParam wParam);
  void started(bool shown);
  // Shows what a load did (the part and library lines are kept apart).
  void showLoad(const SessionLoadResult& result);

  AppGlobals& globals_;
  TMCDataModule* dataModule_;
  std::unique_ptr<SessionLoader> loader_;
  QLabel* message_ = nullptr;
  PlatformWindow* platform_ = nullptr;
  StartShow start_{*this, [this](bool shown) { started(shown); }};
  QString libraryText_;
  QString partText_;
};

}  // namespace tarvik::app
