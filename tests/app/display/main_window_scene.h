#pragma once
// The main window as a user sees it after a shown start, in-process on the X display the
// program runs on: a fresh TARVIK_ROOT with the host's default library (4 tools) and a
// published part session (7 tools), the window shown maximized with both loaded (and
// given the whole screen, as a window manager does with a maximized window). Shared
// by the display tests of the main window and by the screens program (tarvik-screens).
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

class QListView;

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/test/support.h"
#include "windows/main_window.h"

namespace tarvik::displaytest {

class MainWindowScene {
 public:
  MainWindowScene();
  ~MainWindowScene();
  // Writes the session, shows the window maximized and waits until its start has loaded
  // the library and the part and the window is painted. False (with the reason in
  // `error`) when a step fails.
  bool start();
  app::TZorMainForm& window() { return *window_; }
  app::AppGlobals& globals() { return globals_; }
  app::TMCDataModule& dataModule() { return *dm_; }
  apptest::RecordingMessageBoxes& boxes() { return boxes_; }
  const std::filesystem::path& root() const { return root_.path(); }
  QString error;
  // The culture code the language dialog gives (as if the user chose it); empty: the
  // dialog is cancelled.
  QString languageChoice;

 private:
  test::TempRoot root_;
  app::AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<app::TMCDataModule> dm_;
  std::unique_ptr<platform::QtMessagePump> pump_;
  std::unique_ptr<app::TZorMainForm> window_;
};

// Handles events for about `ms` milliseconds (painting included).
void settle(int ms);
// What the X server shows on the whole screen now.
QImage grabScreen();
// The controls under `area` whose caption or label does not fit: each as
// "objectName (class): text, needs N px, has M px". Buttons need their size hint's width,
// labels their text's width in their contents, gallery items (list views) their whole
// caption as their delegate draws it in their cell; hidden controls and word-wrapped
// labels are left out.
QStringList cutCaptions(const QWidget& area);
// The items of a gallery whose caption is not drawn whole in its cell.
QStringList cutItemCaptions(const QListView& gallery);

}  // namespace tarvik::displaytest
