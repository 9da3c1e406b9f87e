#include "main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "addin_channel.h"
#include "alert_manager.h"
#include "job_log.h"
#include "core/startup/addin_result.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/data/load_failure_text.h"
#include "windows/gallery/picture_item_delegate.h"
#include "core/pictures/pictures.h"
#include "core/startup/platform_window.h"
#include "core/texts/text_table.h"
#include "language_dialog.h"
#include "status_panel.h"
#include "tarvik/platform/identity.h"
#include "tarvik/protocol/messages.h"
#include "tool_table_form.h"

namespace tarvik::app {
namespace {

const QString kSection = QStringLiteral("ZorMainForm");
const QString kGenericText = QStringLiteral("GenericText");
const QString kEndProcText = QStringLiteral("EndProcText");
const QString kCaption = QStringLiteral("Tarvik Group Orbendat");
constexpr int kStatusBarHeight = 34;
constexpr int kLanguagePanel = 4;
// The items of the grid layout's radio group, in the program's own German.
constexpr std::array<const char*, 3> kGridAlignCaptions{"Beide Listen", "NC Werkzeuge", "Bibliothek"};
constexpr QSize kGroupPictureSize(48, 48);

ui::LargeBarButton* largeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                                int image) {
  auto* b = new ui::LargeBarButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolTip(hint);
  b->setIcon(pictureIcon(image));
  return b;
}

bool defaultChooseLanguage(QWidget* owner, AppGlobals& globals) {
  TLangForm dialog(globals, owner);  // created per use, freed in either case
  return dialog.exec() == QDialog::Accepted;
}


}  // namespace

// The message boxes the tool table window shows through. While a load runs that the
// start timer or an add-in code started, its errors go to the status bar and the log
// instead of a modal box: the window stays usable and in front, and no modal loop runs
// inside the add-in's message. A failed reload or refresh of the open library (codes 30
// and 20) is shown in a box as a failed open is, once the add-in's message has been
// handled; the status bar keeps the tool count of the library still shown.
class TZorMainForm::WindowBoxes : public MessageBoxes {
 public:
  WindowBoxes(MessageBoxes& boxes, AppGlobals& globals, QObject& window)
      : boxes_(boxes), globals_(globals), window_(window) {}
  void error(QWidget* owner, const QString& caption, const QString& text) override {
    if (deferred_ > 0) {
      qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
      // Dropped when the window is gone before the queue comes to it.
      QMetaObject::invokeMethod(
          &window_, [&boxes = boxes_, caption, text] { boxes.error(nullptr, caption, text); }, Qt::QueuedConnection);
      return;
    }
    if (quiet_ > 0) {
      qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
      // The first line is the short form; the whole message is the panel's hint.
      globals_.StatusPanel.setText(firstLine(text), text);
      return;
    }
    boxes_.error(owner, caption, text);
  }
  void info(QWidget* owner, const QString& caption, const QString& text) override {
    boxes_.info(owner, caption, text);
  }
  bool question(QWidget* owner, const QString& caption, const QString& text) override {
    return boxes_.question(owner, caption, text);
  }
  int quiet_ = 0;
  int deferred_ = 0;

 private:
  MessageBoxes& boxes_;
  AppGlobals& globals_;
  QObject& window_;
};

// Counts one of WindowBoxes' modes up for its lifetime.
class TZorMainForm::BoxesScope {
 public:
  BoxesScope(WindowBoxes& boxes, int WindowBoxes::*mode) : boxes_(boxes), mode_(mode) { ++(boxes_.*mode_); }
  ~BoxesScope() { --(boxes_.*mode_); }
  BoxesScope(const BoxesScope&) = delete;
  BoxesScope& operator=(const BoxesScope&) = delete;

 private:
  WindowBoxes& boxes_;
  int WindowBoxes::*mode_;
};

class TZorMainForm::QuietScope : public BoxesScope {
 public:
  explicit QuietScope(WindowBoxes& boxes) : BoxesScope(boxes, &WindowBoxes::quiet_) {}
};

class TZorMainForm::DeferredScope : public BoxesScope {
 public:
  explicit DeferredScope(WindowBoxes& boxes) : BoxesScope(boxes, &WindowBoxes::deferred_) {}
};

TZorMainForm::TZorMainForm(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                           MainWindowServices services)
    : globals_(globals),
      dataModule_(dataModule),
      boxes_(boxes),
      formBoxes_(std::make_unique<WindowBoxes>(boxes, globals, *this)),
      services_(std::move(services)) {
  if (!services_.chooseLanguage) services_.chooseLanguage = defaultChooseLanguage;
  if (!services_.chooseLibraryFile) services_.chooseLibraryFile = runLibraryDialog;
  if (!services_.openAddress) services_.openAddress = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  toolkitTexts_.load(globals_.LanguageCode);
  setObjectName(kSection);
  setWindowTitle(kCaption);
  // Caption buttons: system menu, minimize, maximize and help.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  setStyleSheet(QStringLiteral("QMainWindow{font-family:Tahoma;font-size:11px;}"));
  // Created fully transparent until the start timer has run (where the system draws
  // window opacity at all; nothing depends on it).
  setWindowOpacity(0.0);
  resize(1280, 800);
  // Maximized from the start: whichever road shows the window first (the shown start, a
  // part code after a silent start, a second start handed over) shows it maximized;
  // later shows keep the state and size the user left.
  setWindowState(Qt::WindowMaximized);

  buildComponents();
  buildStatusBar();

  platform_ = new PlatformWindow(*this, std::string(protocol::kAppMainWindowClass), kCaption.toStdString(),
                                 [this](const platform::Message& m) { return handleMessage(m); });
}

TZorMainForm::~TZorMainForm() {
  globals_.StatusIcon.setListener({});
  globals_.StatusPanel.setListener({});
  globals_.ToolsPanel.setListener({});
  globals_.MaterialPanel.setListener({});
  if (globals_.ZorMainForm == this) globals_.ZorMainForm = nullptr;
  // The tool table window goes before the boxes it shows through.
  delete sqlForm_;
  sqlForm_ = nullptr;
}

platform::Hwnd TZorMainForm::hwnd() const { return platform_ ? platform_->hwnd() : 0; }

void TZorMainForm::buildComponents() {
  client_ = new QWidget(this);
  auto* layout = new QVBoxLayout(client_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);

  mainRibbon_ = new ui::RibbonBar(client_);
  mainRibbon_->setObjectName(QStringLiteral("MainRibbon"));
  mainRibbon_->setToolTip(QStringLiteral("Hauptmenü"));
  mainRibbon_->setStyleSheet(QStringLiteral("QTabBar::tab{font-family:'Segoe UI';font-size:19px;color:black;}"));
  top->addWidget(mainRibbon_, 1);

  // The application button: its screen tip shows the version; a click copies the
  // installation's data and opens nothing.
  appButton_ = new ui::BarButton(mainRibbon_);
  appButton_->setText(QStringLiteral("Zor"));
  appButton_->setStyleSheet(QStringLiteral("font-family:'Segoe UI';font-size:16px;color:black;"));
  zorLogo_ = new ui::ScreenTip(this);
  zorLogo_->setObjectName(QStringLiteral("Zor_Logo"));
  zorLogo_->setHeader(QStringLiteral("Version:"));
  appButton_->setScreenTip(zorLogo_);
  mainRibbon_->setCornerWidget(appButton_, Qt::TopLeftCorner);
  connect(appButton_, &QToolButton::clicked, this, [this] { MainRibbonApplicationMenuClick(); });

  // The backstage view is never opened; its one sheet carries the version.
  backstageView_ = new ui::BackstageTabSheet(client_);
  backstageView_->setObjectName(QStringLiteral("BackstageView"));
  backstageView_->hide();

  mainTab_ = new ui::RibbonTab(mainRibbon_);
  mainTab_->setObjectName(QStringLiteral("MainTab"));
  mainTab_->setCaption(QStringLiteral("Hauptmenü"));
  mainRibbon_->addRibbonTab(mainTab_);

  ui::RibbonGroup* manager = mainTab_->addGroup(QStringLiteral("Tarvik Group Werkzeugmanager"));
  btnTechnoKrevant_ = largeButton(manager, "btnTechnoKrevant", QStringLiteral("Technologie Daten (KV)"),
                                  QStringLiteral("Mit Krevant verbinden"), image::OnlineData);
  btnOpenTable_ = largeButton(manager, "btnOpenTable", QStringLiteral("Öffne Werkzeug Bibliothek"),
                              QStringLiteral("Öffne globale Mastercam \nWerkzeugbibliothek"), image::OpenLibrary);
  createTool_ = largeButton(manager, "CreateTool", QStringLiteral("Werkzeug erstellen"),
                            QStringLiteral("Werkzeug erstellen"), image::CreateTool);
  btnEditMc_ = largeButton(manager, "btnEditMc", QStringLiteral("Werkzeug editieren"),
                           QStringLiteral("Werkzeug im Werkzeug-Manager\nvon Mastercam editieren"), image::EditTool);
  deleteBtn_ = largeButton(manager, "DeleteBtn", QStringLiteral("Werkzeug löschen"),
                           QStringLiteral("Werkzeug im Werkzeug-Manager\nvon Mastercam löschen"), image::DeleteTool);
  deleteBtn_->setEnabled(false);  // only while the part grid is the active grid
  manager->addWidget(btnTechnoKrevant_);
  manager->addWidget(btnOpenTable_);
  manager->addSeparator();
  manager->addWidget(createTool_);
  manager->addWidget(btnEditMc_);
  manager->addWidget(deleteBtn_);
  connect(btnTechnoKrevant_, &QToolButton::clicked, this, [this] { emit onlineJobRequested(false); });
  connect(createTool_, &QToolButton::clicked, this, [this] { emit onlineJobRequested(true); });
  connect(btnOpenTable_, &QToolButton::clicked, this, [this] { btnOpenTableClick(); });
  connect(btnEditMc_, &QToolButton::clicked, this, [this] { btnEditMcClick(); });
  connect(deleteBtn_, &QToolButton::clicked, this, [this] { DeleteBtnClick(); });

  ui::RibbonGroup* tables = mainTab_->addGroup(QStringLiteral("Auswahl Werkzeugtabellen"));
  matBtn_ = largeButton(tables, "MatBtn", QStringLiteral("Werkstoff"),
                        QStringLiteral("Werkstoff für die Bearbeitung auswählen"), image::Material);
  tables->addWidget(matBtn_);
  connect(matBtn_, &QToolButton::clicked, this, [this] { MatBtnClick(); });
  gridAlign_ = new ui::BarEditItem(tables);
  gridAlign_->setObjectName(QStringLiteral("GridAlign"));
  gridAlignItems_ = new ui::RadioGroup;
  for (const char* caption : kGridAlignCaptions) gridAlignItems_->addItem(QString::fromUtf8(caption));
  gridAlignItems_->setValue(0);
  gridAlign_->setEditor(gridAlignItems_);
  tables->addWidget(gridAlign_);
  connect(gridAlignItems_, &ui::RadioGroup::valueChanged, this,
          [this](int value) { cxBarEditItem1PropertiesEditValueChanged(value); });

  ui::RibbonGroup* groups = mainTab_->addGroup(QStringLiteral("Maschinengruppen"));
  groupGallery_ = new ui::RibbonGallery(groups);
  groupGallery_->setObjectName(QStringLiteral("GroupGallery"));
  groupGallery_->setToolTip(QStringLiteral("Bearbeitungsgruppen"));
  groupGallery_->setAccessibleName(QStringLiteral("Gruppen"));
  // The group pictures above their captions (over two lines where they need them), all
  // items in one row; the tool table window sizes the cells to the captions it fills in.
  groupGallery_->setIconSize(kGroupPictureSize);
  groupGallery_->setItemDelegate(new PictureItemDelegate(kGroupPictureSize, 2, groupGallery_));
  groupGallery_->setGridSize(QSize(96, 96));
  groupGallery_->setWrapping(false);
  groupGallery_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  groupGallery_->hide();  // filled and shown by the tool table window
  groups->addWidget(groupGallery_);

  logoImg_ = new ui::ImageBox(client_);
  logoImg_->setObjectName(QStringLiteral("LogoImg"));
  logoImg_->setFixedSize(134, 115);
  logoImg_->setCursor(Qt::PointingHandCursor);
  logoImg_->setAlignment(Qt::AlignCenter);
  logoImg_->setPixmap(picture(NamedPicture::Logo, QSize(96, 96)));
  if (logoImg_->pixmap().isNull()) logoImg_->setText(QStringLiteral("Tarvik Group"));
  top->addWidget(logoImg_, 0, Qt::AlignTop | Qt::AlignRight);
  connect(logoImg_, &ui::ImageBox::clicked, this, [this] { LogoImgClick(); });

  setCentralWidget(client_);
}

void TZorMainForm::buildStatusBar() {
  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("MainStatusBar"));
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(kStatusBarHeight);
  bar->setStyleSheet(QStringLiteral("QStatusBar{background:#E17100;font-family:Tahoma;font-size:15px;}"
                                    "QStatusBar::item{border:none;}QLabel{background:#FF7000;}"));
  const std::array<QString, kStatusPanelCount> texts{QString(), QStringLiteral("OK"),
                                                     QStringLiteral("Keine Werkzeuge geladen"),
                                                     QStringLiteral("Material / Werkstoff"),
                                                     QStringLiteral("Konfiguration")};
  // Each panel is at most its width wide and shrinks (to its least width) on a narrow
  // screen, so that the status bar never makes the window wider than the screen.
  const std::array<int, kStatusPanelCount> leastWidths{32, 1, 1, kMaterialPanelMinWidth, 40};
  const std::array<int, kStatusPanelCount> pictures{image::Ready, -1, image::OpenLibrary, image::Material,
                                                     image::Settings};
  for (int i = 0; i < kStatusPanelCount; ++i) {
    const auto n = static_cast<std::size_t>(i);
    auto* panel = new StatusPanel(bar);
    panel->setObjectName(QStringLiteral("MainStatusBarPanel%1").arg(i));
    panel->setText(texts[n]);
    panel->setPicture(pictures[n]);
    panel->setMinimumWidth(leastWidths[n]);
    panel->setMaximumWidth(panelWidths_[n]);
    bar->addWidget(panel, panelWidths_[n]);
    panels_[n] = panel;
  }
  panels_[1]->setCentred(true);
  panels_[kLanguagePanel]->setMouseTracking(true);
  // Reached by Tab as well: Enter or Space opens the language dialog as a click does.
  panels_[kLanguagePanel]->setFocusPolicy(Qt::TabFocus);
  panels_[kLanguagePanel]->installEventFilter(this);
  connect(panels_[kLanguagePanel], &ui::ImageBox::clicked, this, [this] { MainStatusBarPanels4Click(); });
  bar->installEventFilter(this);
  setStatusBar(bar);

  // FormCreate: the status-bar panels that other parts of the program set.
  globals_.StatusIcon.setListener([this](const StatusPanelState& s) { panels_[0]->setPicture(s.imageIndex()); });
  globals_.StatusPanel.setListener([this](const StatusPanelState& s) {
    panels_[1]->setText(s.text());
    panels_[1]->setToolTip(s.hint().isEmpty() ? s.text() : s.hint());
  });
  globals_.ToolsPanel.setListener([this](const StatusPanelState& s) {
    panels_[2]->setText(s.text());
    panels_[2]->setToolTip(s.text());
  });
  globals_.MaterialPanel.setListener([this](const StatusPanelState& s) {
    panels_[3]->setText(s.text());  // cut with an ellipsis where the panel is narrower
    panels_[3]->setToolTip(s.text());
  });
}

QString TZorMainForm::text(const QString& section, const QString& key, const QString& defaultText) const {
  return globals_.PrgText ? globals_.PrgText->Text(section, key, defaultText) : defaultText;
}

// --- start ---

void TZorMainForm::firstShow(bool showOnStart) {
  if (!firstShow_) return;
  sqlForm_ = new TMcSqlForm(globals_, dataModule_, *formBoxes_, client_);
  sqlForm_->setRibbonGallery(groupGallery_);
  static_cast<QVBoxLayout*>(client_->layout())->addWidget(sqlForm_, 1);  // the ribbon keeps its height
  // After the tool tables the Tab chain reaches the status bar's language panel.
  setTabOrder(sqlForm_->lastFocusStop(), panels_[kLanguagePanel]);
  connect(sqlForm_, &TMcSqlForm::deleteAllowedChanged, deleteBtn_, &QWidget::setEnabled);
  connect(sqlForm_, &TMcSqlForm::checkMaterialRequested, this, &TZorMainForm::materialCheckRequested);
  // Said in a box once the add-in's message has been handled, as the other failures are.
  connect(sqlForm_, &TMcSqlForm::partToolsUnavailable, this,
          [this](const QString& file, const QString& message) { errorAfterMessage(file, message); });

  stationName_ = QString::fromStdString(platform::computerName());
  instanceId_ = ReadInstanceId();
  emit instanceIdRead(instanceId_);
  const QString version = GetAppVersion();
  zorLogo_->setDescription(logoDescription(version, stationName_, instanceId_));
  backstageView_->setCaption(QStringLiteral("V ") + version);
  backstageView_->setToolTip(QStringLiteral("V ") + version);

  TranslateTexts();
  sqlForm_->show();

  start_.begin(showOnStart);
  QString user = qEnvironmentVariable("USERNAME");
  if (user.isEmpty()) user = QString::fromStdString(platform::userName());
  globals_.WindowsUserName = user;
  firstShow_ = false;
}

void TZorMainForm::StartTimerTimer() { start_.timeout(); }

void TZorMainForm::started(bool shown) {
  // A silent start was never shown. A part code that came before the timer has shown the
  // window and loaded the part: the window stays, since the add-in brought it up.
  if (shown && sqlForm_) {
    QuietScope quiet(*formBoxes_);
    sqlForm_->OpenToolLibrary(QString(), true);
  }
  setWindowOpacity(1.0);
  startTimerDone_ = true;
}

// --- the add-in's messages ---

platform::LResult TZorMainForm::handleMessage(const platform::Message& m) {
  try {
    if (m.message == protocol::MSG_ADDIN_RESULT)
      WMAddInResult(m.wParam);
    else
      handleWindowRequest(*this, m);
    return 0;
  } catch (const std::exception& e) {
    qWarning("TarvikApp: message 0x%x failed: %s", m.message, e.what());
    return 0;
  }
}

void TZorMainForm::WMAddInResult(platform::WParam wParam) {
  if (closing_) return;
  const AddInResultAction action = addInResultAction(wParam, start_.visibleProperty());
  using Kind = AddInResultAction::Kind;
  const std::optional<QString> published =
      action.kind == Kind::PartChanged ? publishedCamFile() : std::optional<QString>();
  if (endsPartSession(action.kind, globals_.CurrentCamFile, published)) ++partSessionEnds_;
  if (action.bringToFront) bringWidgetToFront(*this);
  switch (action.kind) {
    case Kind::PartChanged:
      if (!sqlForm_) break;
      {
        QuietScope quiet(*formBoxes_);
        if (!sqlForm_->DbTable().isOpen()) {
          if (isVisible()) repaint();
          sqlForm_->OpenToolLibrary(QString(), true);
        } else {
          sqlForm_->LoadPartTools(false);
        }
      }
      break;
    case Kind::LibraryChanged:
      if (sqlForm_) {
        {
          DeferredScope deferred(*formBoxes_);
          sqlForm_->RefreshLibraryTool();
        }
        QuietScope quiet(*formBoxes_);
        // A library item handed over is a new item of the part: the part grid shows it.
        if (sqlForm_->PartTable().isOpen()) sqlForm_->LoadPartTools(false);
      }
      break;
    case Kind::LibraryExported:
      if (sqlForm_) {
        DeferredScope deferred(*formBoxes_);
        sqlForm_->ReloadLibrary();
      }
      break;
    case Kind::LibraryUpdateFailed:
    case Kind::CommandFailed: {
      // A command the add-in could not carry out (a library held by another program, one
      // that is read-only or cannot be read, an item the host refused) is never silent. A
      // library item handed over reached the part before its library could be written: the
      // part grid shows it, so a second click is no blind one.
      if (!sqlForm_ || !failureAnswersCommand(wParam)) break;
      const std::int32_t command = sqlForm_->addInChannel().lastCommand();
      const std::optional<FailureText> failure = commandFailureText(command, protocol::fromWParam(wParam));
      if (!failure) break;
      if (action.kind == Kind::LibraryUpdateFailed && command == protocol::CMD_ADD_TO_PART &&
          sqlForm_->PartTable().isOpen()) {
        QuietScope quiet(*formBoxes_);
        sqlForm_->LoadPartTools(false);
      }
      const QString library = sqlForm_->LibraryFile();
      errorAfterMessage(library.isEmpty() ? QStringLiteral("TarvikApp") : library,
                        text(kEndProcText, failure->key, failure->defaultText));
      break;
    }
    case Kind::Hide:
      WaitPumping(0);
      if (closing_) return;  // a close that was waiting has run
      hide();
      dataModule_.CloseToolLibrary();
      break;
    case Kind::Close:
      // Queued: the running handler keeps its window.
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      break;
    case Kind::PartSwitched:
      // A command made from rows of a part the host no longer has open was refused: the
      // part grid shows the host's part again, and the user learns why nothing happened
      // (the box after this message, as no modal loop runs inside it).
      if (!failureAnswersCommand(wParam)) break;
      {
        QuietScope quiet(*formBoxes_);
        sqlForm_->LoadPartTools(false);
      }
      errorAfterMessage(text(kEndProcText, QStringLiteral("ActionCancel"), QStringLiteral("Aktion abgebrochen !")),
                        text(kEndProcText, QStringLiteral("PartChanged"),
                             QStringLiteral("Das Teil wurde gewechselt: bitte erneut versuchen !")));
      break;
    case Kind::None: break;
  }
}

bool TZorMainForm::failureAnswersCommand(platform::WParam wParam) {
  // Only a command of this window's channel is answered so; any other such message (from
  // any process, or a second one for the same command) is logged and changes nothing.
  if (sqlForm_ && sqlForm_->addInChannel().takeFailureResult()) return true;
  qWarning("TarvikApp: the add-in's result %d answers no command of ours: ignored", protocol::fromWParam(wParam));
  return false;
}

void TZorMainForm::errorAfterMessage(const QString& caption, const QString& message) {
  // Queued: no modal loop runs inside the add-in's message; none once a close has begun.
  QMetaObject::invokeMethod(
      this, [this, caption, message] {
        if (!closing_) boxes_.error(this, caption, message);
      },
      Qt::QueuedConnection);
}

void TZorMainForm::TranslateTexts() {
  dataModule_.LocalizeGridStrings();
  if (TPelPrgText* table = globals_.PrgText.get()) {
    table->TranslateForm(*this, false);
    if (sqlForm_) table->TranslateForm(*sqlForm_, true);
    table->WhenHyphenationLoaded(groupGallery_, [gallery = groupGallery_](std::shared_ptr<const Hyphenator> patterns) {
      if (auto* pictures = qobject_cast<PictureItemDelegate*>(gallery->itemDelegate()))
        pictures->setHyphenation(std::move(patterns));
    });
  }
  if (sqlForm_) sqlForm_->ApplyLanguage();
  // The default is the item's own German caption, never the caption another language
  // gave it.
  for (int i = 1; i <= 3; ++i) {
    const QString caption = QString::fromUtf8(kGridAlignCaptions[static_cast<std::size_t>(i - 1)]);
    gridAlignItems_->setItemCaption(i - 1, text(kSection, QStringLiteral("TableNo%1").arg(i), caption));
  }
  setWindowTitle(kCaption);  // the caption is never translated
}

// --- ribbon ---

void TZorMainForm::MainRibbonApplicationMenuClick() {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(applicationButtonText(instanceId_, stationName_));
}

void TZorMainForm::btnOpenTableClick() {
  if (!sqlForm_) return;
  LibraryDialogTexts texts;
  texts.title = text(kGenericText, QStringLiteral("ChooseToolLibrary"),
                     QStringLiteral("MasterCam Werkzeug Bibliothek auswählen..."));
  texts.okLabel = text(kGenericText, QStringLiteral("btnChooseLibrary"), QStringLiteral("Auswahl"));
  texts.fileLabel = text(kGenericText, QStringLiteral("labelLibrary"), QStringLiteral("Bibliothek"));
  texts.folder = globals_.McSharedDir + QStringLiteral("mill/Tools/");
  const QString question = text(kGenericText, QStringLiteral("AskNewLibrary"),
                                QStringLiteral("Die Bibliothek gibt es nicht. Neu anlegen ?"));
  texts.acceptPath = [this, question](const QString& path) {
    return confirmLibraryPath(path, boxes_, this, question);
  };
  const QString path = services_.chooseLibraryFile(this, texts);
  if (closing_ || path.isEmpty()) return;  // the modal dialog may have outlived a close
  sqlForm_->OpenToolLibrary(path, false);
}

void TZorMainForm::btnEditMcClick() {
  if (sqlForm_) sqlForm_->EditOrRemoveInHost(false);
}

void TZorMainForm::DeleteBtnClick() {
  if (sqlForm_) sqlForm_->EditOrRemoveInHost(true);
}

void TZorMainForm::MatBtnClick() { emit materialChoiceRequested(); }

void TZorMainForm::cxBarEditItem1PropertiesEditValueChanged(int value) {
  if (sqlForm_) sqlForm_->SetGridLayout(value);
}

void TZorMainForm::LogoImgClick() {
  const QString address = QString::fromLatin1(kDealerHomePage);
  if (!isWebAddress(address)) return;
  services_.openAddress(QUrl(address));
}

// --- status bar ---

void TZorMainForm::FormResize() {
  const int material = materialPanelWidth(panelWidths_, width());
  panelWidths_[kMaterialPanel] = material;
  panels_[kMaterialPanel]->setMaximumWidth(material);
}

void TZorMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TZorMainForm::MainStatusBarMouseMove(bool overPanel4) {
  if (overPanel4) {
    const QString hint = text(kGenericText, QStringLiteral("LangConfig"), QStringLiteral("Sprache ändern"));
    panels_[kLanguagePanel]->setText(hint);
    statusBar()->setToolTip(hint);
  } else {
    statusBar()->setToolTip(QString());
  }
}

void TZorMainForm::MainStatusBarPanels4Click() {
  if (closing_) return;
  const bool ok = services_.chooseLanguage(this, globals_);
  // A close that came while the dialog was open has run: nothing more to do.
  if (!ok || closing_) return;
  const LanguageChange change = ChangeLanguage(globals_, globals_.LanguageCode);
  if (!change.ok) {
    boxes_.error(this, QStringLiteral("TarvikApp"), change.error);
    return;
  }
  toolkitTexts_.load(globals_.LanguageCode);
  TranslateTexts();
  emit languageChanged();
}

void TZorMainForm::MainStatusBarMouseUp(Qt::KeyboardModifiers modifiers) {
  statusTag_ = (modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier) ? -1 : 0;
}

void TZorMainForm::MainStatusBarDblClick() {
  if (statusTag_ >= 0) return;
  boxes_.info(this, QStringLiteral("Tarvik Group Orbendat"),
              QStringLiteral("TarvikApp V %1\nStation: %2\nInstallation: %3")
                  .arg(GetAppVersion(), stationName_, instanceId_));
}

bool TZorMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panels_[kLanguagePanel]) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::FocusIn) MainStatusBarMouseMove(true);
    if (event->type() == QEvent::Leave || event->type() == QEvent::FocusOut) MainStatusBarMouseMove(false);
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        MainStatusBarPanels4Click();
        return true;
      }
    }
  } else if (watched == statusBar()) {
    if (event->type() == QEvent::MouseButtonRelease)
      MainStatusBarMouseUp(static_cast<QMouseEvent*>(event)->modifiers());
    if (event->type() == QEvent::MouseButtonDblClick) {
      MainStatusBarMouseUp(static_cast<QMouseEvent*>(event)->modifiers());
      MainStatusBarDblClick();
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- end ---

void TZorMainForm::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    // FormClose: the text table is saved when it changed, the last alert closes.
    if (globals_.PrgText) globals_.PrgText->SaveIfModified();
    if (sqlForm_) {
      if (AlertWindow* alert = sqlForm_->alertWindow()) sqlForm_->alertManager().Close(alert);
    }
  }
  closing_ = true;
  QMainWindow::closeEvent(event);
  event->accept();
  QCoreApplication::quit();
}

}  // namespace tarvik::app
