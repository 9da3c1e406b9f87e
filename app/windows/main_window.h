#pragma once
// The main window TZorMainForm: the one top-level window of TarvikApp and the target of
// the add-in's messages (platform window class "TZorMainForm"). A ribbon with one tab,
// the tool table window TMcSqlForm as its client area (created at the first show) and a
// status bar of five panels. It decides between a shown and a silent start with its start
// timer, carries out the add-in's result codes (MSG_ADDIN_RESULT), opens libraries
// through its file dialog and changes the interface language through TLangForm.
//
// The window only forwards: what a code asks for is addInResultAction (app/core), the
// loading is the tool table window's, texts and the language change are in
// main_window_logic.h.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/startup/start_show.h"
#include "core/base/message_boxes.h"
#include "core/startup/startup.h"
#include "core/texts/toolkit_translation.h"
#include "core/texts/ui_kinds.h"
#include "library_dialog.h"
#include "main_window_logic.h"
#include "status_panel.h"
#include "tarvik/platform/messages.h"

class QLabel;
class QUrl;

namespace tarvik::app {

struct AppGlobals;
class TMCDataModule;
class TMcSqlForm;
class PlatformWindow;

// What the window asks of the desktop; tests replace each (a modal dialog never returns
// under the offscreen platform). Empty members take the desktop's own.
struct MainWindowServices {
  // The language dialog, modal; true when it closed with OK (it has set LanguageCode).
  std::function<bool(QWidget* owner, AppGlobals& globals)> chooseLanguage;
  // The library file dialog; the chosen path, or empty for Cancel.
  std::function<QString(QWidget* owner, const LibraryDialogTexts& texts)> chooseLibraryFile;
  // Opens an address in the desktop's browser.
  std::function<bool(const QUrl& address)> openAddress;
};

class TZorMainForm : public QMainWindow, public AppMainWindow {
  Q_OBJECT
 public:
  // FormCreate. `boxes` shows the window's errors (and those of the tool table window).
  // Throws std::runtime_error when the platform window cannot be registered.
  TZorMainForm(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
               MainWindowServices services = {});
  ~TZorMainForm() override;

  // --- AppMainWindow ---
  QWidget& widget() override { return *this; }
  platform::Hwnd hwnd() const override;
  // FormShow (once): embeds the tool table window, reads the station and installation
  // data, translates, arms the start timer; shown maximized or (silent) kept hidden.
  void firstShow(bool showOnStart) override;

  // Handles one message of the platform window.
  platform::LResult handleMessage(const platform::Message& message);

  // --- operations ---
  void WMAddInResult(platform::WParam wParam);
  void TranslateTexts();

  // --- event handlers (public so that tests can drive them) ---
  void StartTimerTimer();
  void MainRibbonApplicationMenuClick();
  void btnOpenTableClick();
  void btnEditMcClick();
  void DeleteBtnClick();
  void MatBtnClick();
  void cxBarEditItem1PropertiesEditValueChanged(int value);
  void LogoImgClick();
  void FormResize();
  void MainStatusBarMouseMove(bool overPanel4);
  void MainStatusBarPanels4Click();
  void MainStatusBarMouseUp(Qt::KeyboardModifiers modifiers);
  void MainStatusBarDblClick();

  // --- state ---
  TMcSqlForm* SqlForm() const { return sqlForm_; }
  bool FirstShow() const { return firstShow_; }
  // The visible property: set from the first show on; hiding does not clear it.
  bool visibleProperty() const { return start_.visibleProperty(); }
  bool closing() const { return closing_; }
  const QString& StationName() const { return stationName_; }
  const QString& InstanceId() const { return instanceId_; }
  // The toolkit's translation in force (its file; empty: English).
  const ToolkitTranslation& toolkitTexts() const { return toolkitTexts_; }
  // How often the host's part session has ended since the start: 333, 334, or a part
  // code 0 or 1 for another part file. A running online job compares it with its start.
  std::uint64_t partSessionEnds() const { return partSessionEnds_; }
  QTimer& StartTimer() { return start_.timer(); }
  bool startTimerDone() const { return startTimerDone_; }

  // --- components ---
  ui::RibbonBar* MainRibbon() const { return mainRibbon_; }
  ui::RibbonTab* MainTab() const { return mainTab_; }
  ui::LargeBarButton* DeleteBtn() const { return deleteBtn_; }
  ui::BarEditItem* GridAlign() const { return gridAlign_; }
  ui::RadioGroup* GridAlignItems() const { return gridAlignItems_; }
  ui::RibbonGallery* GroupGallery() const { return groupGallery_; }
  ui::ScreenTip* Zor_Logo() const { return zorLogo_; }
  ui::BackstageTabSheet* BackstageView() const { return backstageView_; }
  StatusPanel* statusPanel(int index) const { return panels_[static_cast<std::size_t>(index)]; }

 signals:
  // The ribbon's online job commands: the current tool (false) or a new tool (true).
  void onlineJobRequested(bool newTool);
  // MatBtn: choose the part's material.
  void materialChoiceRequested();
  // The tool table window asks for the material check (the part file changed).
  void materialCheckRequested();
  // The language changed: the material groups are fetched again in the new language.
  void languageChanged();
  // The first show read the installation id (braced upper-case GUID text; all zeros when
  // the machine has none); the online job sends it.
  void instanceIdRead(const QString& instanceId);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The start timer's work: a shown start opens the library and the part's tools.
  void started(bool shown);
  class WindowBoxes;
  class BoxesScope;
  class QuietScope;
  class DeferredScope;
  void buildComponents();
  // An error box shown once the add-in's message being handled is done (not after a close
  // has begun).
  void errorAfterMessage(const QString& caption, const QString& message);
  // True when the add-in's failure result (-4, -5) answers the command this window's
  // channel sent last (once); otherwise it is logged.
  bool failureAnswersCommand(platform::WParam wParam);
  void buildStatusBar();
  QString text(const QString& section, const QString& key, const QString& defaultText) const;

  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  // The toolkit's dialogs and buttons in the program's language (also after a change).
  ToolkitTranslation toolkitTexts_;
  MessageBoxes& boxes_;
  std::unique_ptr<WindowBoxes> formBoxes_;
  MainWindowServices services_;
  PlatformWindow* platform_ = nullptr;
  TMcSqlForm* sqlForm_ = nullptr;
  QWidget* client_ = nullptr;
  StartShow start_{*this, [this](bool shown) { started(shown); }};
  bool firstShow_ = true;
  bool closing_ = false;
  bool startTimerDone_ = false;
  int statusTag_ = 0;
  QString stationName_;
  QString instanceId_;
  std::uint64_t partSessionEnds_ = 0;

  ui::RibbonBar* mainRibbon_ = nullptr;
  ui::RibbonTab* mainTab_ = nullptr;
  ui::BarButton* appButton_ = nullptr;
  ui::LargeBarButton* btnTechnoKrevant_ = nullptr;
  ui::LargeBarButton* btnOpenTable_ = nullptr;
  ui::LargeBarButton* createTool_ = nullptr;
  ui::LargeBarButton* btnEditMc_ = nullptr;
  ui::LargeBarButton* deleteBtn_ = nullptr;
  ui::LargeBarButton* matBtn_ = nullptr;
  ui::BarEditItem* gridAlign_ = nullptr;
  ui::RadioGroup* gridAlignItems_ = nullptr;
  ui::RibbonGallery* groupGallery_ = nullptr;
  ui::ImageBox* logoImg_ = nullptr;
  ui::ScreenTip* zorLogo_ = nullptr;
  ui::BackstageTabSheet* backstageView_ = nullptr;
  std::array<StatusPanel*, kStatusPanelCount> panels_{};
  std::array<int, kStatusPanelCount> panelWidths_{34, 520, 700, 400, 40};
};

}  // namespace tarvik::app
