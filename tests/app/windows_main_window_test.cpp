// The main window over a real data module, sample libraries and a published part session
// (offscreen): the start timer of a shown and a silent start, every result code of the
// add-in, and closes that come while a handler waits.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QDialog>
#include <QTimer>
#include <QFileDialog>
#include <QApplication>
#include <QTableView>
#include <QKeyEvent>

#include <QClipboard>
#include <QStatusBar>
#include <QGuiApplication>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/data/material_table.h"
#include "core/texts/text_table.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/platform/qt_message_pump.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/addin_channel.h"
#include "windows/job_log.h"
#include "windows/main_window.h"
#include "windows/material_choice.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Serves the event loop until `done` (at most 30 s).
bool waitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    WaitPumping(20);
  }
  return true;
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    pump_ = std::make_unique<platform::QtMessagePump>();
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    fs::create_directories(root_.path() / "app");
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    ASSERT_TRUE(apptest::writeSampleSession(root_.path()));  // libraries of 4 and 7 rows
  }
  void TearDown() override { globals_.ZorMainForm = nullptr; }

  fs::path defaultLibrary() const { return root_.path() / "shared/mill/Tools/mill_mm.tooldb"; }
  fs::path partTools() const { return root_.path() / "work/PartTools.ToolDb"; }

  std::unique_ptr<TZorMainForm> makeWindow(MainWindowServices services = {}) {
    if (!services.openAddress)
      services.openAddress = [this](const QUrl& url) {
        opened_ << url.toString();
        return true;
      };
    if (!services.chooseLibraryFile) services.chooseLibraryFile = [](QWidget*, const LibraryDialogTexts&) { return QString(); };
    if (!services.chooseLanguage) services.chooseLanguage = [](QWidget*, AppGlobals&) { return false; };
    return std::make_unique<TZorMainForm>(globals_, *dm_, boxes_, std::move(services));
  }
  // The first show and its start timer.
  static void start(TZorMainForm& w, bool shown) {
    w.firstShow(shown);
    ASSERT_TRUE(waitUntil([&] { return w.startTimerDone(); }));
  }
  static platform::LResult code(TZorMainForm& w, platform::WParam wParam) {
    return w.handleMessage({w.hwnd(), protocol::MSG_ADDIN_RESULT, wParam, 0});
  }

  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  QStringList opened_;
  std::unique_ptr<platform::QtMessagePump> pump_;  // after the application object
};

// The widget that has the focus after `key` (with `modifiers`) went to the one that had it.
QWidget* pressOn(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  if (!target) return nullptr;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
  return QApplication::focusWidget();
}

QString focusName(const QWidget* w) {
  if (!w) return QStringLiteral("(none)");
  QString name = w->objectName();
  if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
  if (w->parentWidget() && !w->parentWidget()->objectName().isEmpty()) name = w->parentWidget()->objectName() + "/" + name;
  return name;
}

// Every control of the main window is reached by Tab, in order, and by Shift+Tab the other
// way; Tab leaves a grid at once (the arrows move inside it), Ctrl+Tab as well; each stop
// shows that it has the focus; Enter or Space on the language panel opens the language
// dialog.
TEST_F(MainWindow, TheKeyboardReachesEveryControlWithAVisibleFocus) {
  int languageDialogs = 0;
  MainWindowServices services;
  services.chooseLanguage = [&](QWidget*, AppGlobals&) {
    ++languageDialogs;
    return false;
  };
  auto w = makeWindow(std::move(services));
  start(*w, true);
  QApplication::setActiveWindow(w.get());
  QTableView& part = w->SqlForm()->PrgTools();
  part.setFocus();
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &part; }));
  ASSERT_GT(part.model()->rowCount(), 1);

  // The arrows move inside the grid.
  const int row = part.currentIndex().row();
  EXPECT_EQ(pressOn(Qt::Key_Down), &part);
  EXPECT_EQ(part.currentIndex().row(), row + 1);

  const QStringList chain{"PrgToolGrid/PrgTools",       "DbToolGrid/QLineEdit",        "DbToolGrid/QPushButton",
                          "DbToolGrid/QPushButton",     "DbToolGrid/DbTools",          "CmdPanel/ToolGroup",
                          "FilterPanel/FilterOk",       "FilterPanel/ResetFilterBtn",  "SearchPanel/FindDiam",
                          "SearchPanel/FindCutLen",     "SearchPanel/FindCut_R",       "MainStatusBar/MainStatusBarPanel4"};
  QStringList forward{focusName(&part)};
  QList<QWidget*> stops{&part};
  for (qsizetype i = 1; i < chain.size(); ++i) {
    stops << pressOn(Qt::Key_Tab);
    forward << focusName(stops.back());
  }
  EXPECT_EQ(forward, chain);
  QStringList backward{focusName(QApplication::focusWidget())};
  for (qsizetype i = 1; i < chain.size(); ++i) backward.prepend(focusName(pressOn(Qt::Key_Backtab, Qt::ShiftModifier)));
  EXPECT_EQ(backward, chain);
  ASSERT_EQ(QApplication::focusWidget(), &part);
  EXPECT_EQ(focusName(pressOn(Qt::Key_Tab, Qt::ControlModifier)), chain[1]);
  part.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(focusName(pressOn(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier)), "PrgToolGrid/QPushButton");

  // Each stop looks different with the focus than without it.
  for (QWidget* stop : stops) {
    if (!stop) continue;
    stop->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return stop->hasFocus(); }));
    const QImage focused = stop->grab().toImage();
    w->SqlForm()->PrgTools().setFocus(Qt::TabFocusReason);
    if (stop == &part) w->SqlForm()->DbTools().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !stop->hasFocus(); }));
    EXPECT_NE(stop->grab().toImage(), focused) << focusName(stop).toStdString() << " shows no focus";
  }

  QWidget* language = stops.back();
  language->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return language->hasFocus(); }));
  pressOn(Qt::Key_Return);
  pressOn(Qt::Key_Space);
  EXPECT_EQ(languageDialogs, 2);
}

TEST_F(MainWindow, EveryResultCodeOnASilentStart) {
  const struct {
    const char* name;
    platform::WParam wParam;
    bool visible;      // brought to the front
    bool libraryOpen;  // the library was opened
    int partRows;      // the part's tools were loaded
    bool closes;
  } cases[] = {
      {"0 opens the library and the part", protocol::toWParam(0), true, true, 7, false},
      {"1 opens the library and the part", 1, true, true, 7, false},
      {"2 re-reads a library row (none open)", 2, true, false, 0, false},
      {"20 re-reads a library row (none open)", 20, true, false, 0, false},
      {"30 reloads the library (none open)", 30, true, false, 0, false},
      {"10 only brings the window up", 10, true, false, 0, false},
      {"299 only brings the window up", 299, true, false, 0, false},
      {"300 does nothing", 300, false, false, 0, false},
      {"335 does nothing", 335, false, false, 0, false},
      {"333 keeps the window hidden", 333, false, false, 0, false},
      {"334 closes", 334, false, false, 0, true},
      {"-2 does nothing", protocol::toWParam(-2), false, false, 0, false},
      {"-1 does nothing", protocol::toWParam(-1), false, false, 0, false},
      {"-4 that answers no edit does nothing", protocol::toWParam(-4), false, false, 0, false},
      {"1 in the low bits of a huge number loads without coming up", (platform::WParam{1} << 32) | 1, false,
       true, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = makeWindow();
    start(*w, false);
    ASSERT_FALSE(w->isVisible());
    ASSERT_FALSE(platform::isWindowVisible(w->hwnd()));

    EXPECT_EQ(code(*w, c.wParam), 0);
    if (c.closes) {
      EXPECT_TRUE(waitUntil([&] { return w->closing(); }));
    }
    WaitPumping(0);
    EXPECT_EQ(w->isVisible(), c.visible);
    EXPECT_EQ(platform::isWindowVisible(w->hwnd()), c.visible);
    EXPECT_EQ(w->SqlForm()->DbTable().isOpen(), c.libraryOpen);
    if (c.libraryOpen) {
      EXPECT_EQ(w->SqlForm()->DbTable().rowCount(), 4);
    }
    EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), c.partRows);
    EXPECT_EQ(w->closing(), c.closes);
    EXPECT_TRUE(boxes_.boxes.empty());
  }
}

TEST_F(MainWindow, AShownStartLoadsFromItsTimerAndAPartCodeAfterAHideReloadsOnlyThePart) {
  auto w = makeWindow();
  w->firstShow(true);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->FirstShow());
  ASSERT_TRUE(waitUntil([&] { return w->startTimerDone(); }));
  EXPECT_EQ(w->SqlForm()->DbTable().rowCount(), 4);
  EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), 7);
  EXPECT_EQ(w->SqlForm()->LibraryFile(), qpath(defaultLibrary()));
  EXPECT_EQ(w->statusPanel(1)->text(), "4 Werkzeuge");
  EXPECT_EQ(w->statusPanel(2)->text(), qpath(defaultLibrary()));
  EXPECT_EQ(w->windowOpacity(), 1.0);

  // 333: hidden, the connection closed, the rows stay.
  code(*w, 333);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(dm_->SqlLiIteConnect().isConnected());
  EXPECT_EQ(w->SqlForm()->DbTable().rowCount(), 4);
  EXPECT_TRUE(w->visibleProperty());

  // The add-in rewrites both files; 1 brings the window back and reloads the part only.
  fs::remove(defaultLibrary());
  ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 5));
  fs::remove(partTools());
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 2));
  code(*w, 1);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), 2);
  EXPECT_EQ(w->SqlForm()->DbTable().rowCount(), 4);
  // 30 reloads the library that is open.
  code(*w, 30);
  EXPECT_GT(w->SqlForm()->DbTable().rowCount(), 4);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A command refused because the host's part changed (-5): the part grid shows the host's
// part as now published, the window is not brought up, and the user is told once, after
// the message (no modal loop inside it).
TEST_F(MainWindow, ACommandRefusedForAnotherPartReloadsThePartAndSaysSo) {
  auto w = makeWindow();
  start(*w, true);
  ASSERT_EQ(w->SqlForm()->PartTable().rowCount(), 7);
  // The host closed the part (333) and published its new part of 2 tools; a command the
  // user made from the old rows meanwhile comes back refused.
  code(*w, 333);
  fs::remove(partTools());
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 2));
  const platform::Hwnd addIn = platform::createWindow("ZorAppDlg", "Zor", [](const platform::Message&) {
    return protocol::toLResult(protocol::FAIL_PART_CHANGED);
  });
  ASSERT_TRUE(w->SqlForm()->addInChannel().command(addIn, protocol::CMD_ADD_TO_PART));
  code(*w, protocol::toWParam(protocol::FAIL_PART_CHANGED));
  EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), 2);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(boxes_.boxes.empty()) << "no box inside the add-in's message";
  WaitPumping(0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, "Aktion abgebrochen !");
  EXPECT_EQ(boxes_.boxes[0].text, "Das Teil wurde gewechselt: bitte erneut versuchen !");
  EXPECT_EQ(w->SqlForm()->DbTable().rowCount(), 4) << "the library stays";
  EXPECT_TRUE(waitUntil([&] { return !w->SqlForm()->addInChannel().busy(); }));
  platform::destroyWindow(addIn);
}

// A failure result (-4, -5) that answers no command of the window (none made, one that
// was done, one whose failure the add-in only answers, or the same result a second time)
// changes nothing and shows nothing.
TEST_F(MainWindow, AFailureResultThatAnswersNoCommandIsIgnored) {
  auto w = makeWindow();
  start(*w, true);
  fs::remove(partTools());
  ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 2));  // a reload would show 2 rows
  protocol::LResult answer = 0;
  const platform::Hwnd addIn = platform::createWindow("ZorAppDlg", "Zor", [&](const platform::Message&) {
    return answer;
  });
  AddInChannel& channel = w->SqlForm()->addInChannel();
  const auto shown = [&](std::int32_t failure) {
    code(*w, protocol::toWParam(failure));
    WaitPumping(0);
    const bool any = !boxes_.boxes.empty();
    boxes_.boxes.clear();
    return any;
  };
  for (const std::int32_t failure : {protocol::FAIL_PART_CHANGED, protocol::FAIL_LIBRARY_UPDATE}) {
    SCOPED_TRACE(failure);
    const int rows = w->SqlForm()->PartTable().rowCount();
    EXPECT_FALSE(shown(failure)) << "no command was made";
    answer = 0;
    ASSERT_TRUE(channel.command(addIn, protocol::CMD_ADD_TO_PART));
    ASSERT_TRUE(waitUntil([&] { return !channel.busy(); }));
    EXPECT_FALSE(shown(failure)) << "the command was done";
    EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), rows) << "no reload";
    answer = protocol::toLResult(protocol::FAIL_NOT_OPENED);
    ASSERT_TRUE(channel.commandAndWait(addIn, protocol::CMD_UPDATE_DATA));
    EXPECT_FALSE(shown(failure)) << "command 12 failed and posted nothing";
    answer = protocol::toLResult(failure);
    ASSERT_TRUE(channel.command(addIn, protocol::CMD_ADD_TO_PART));
    ASSERT_TRUE(waitUntil([&] { return !channel.busy(); }));
    EXPECT_TRUE(shown(failure)) << "the command's own result";
    EXPECT_FALSE(shown(failure)) << "a second time";
  }
  platform::destroyWindow(addIn);
}

// The add-in published the host's part but could not write its tools into the file: the
// part grid shows none of the file's rows (another part's, or another state of this one),
// no machine group and no material question; the user is told why in German once, after
// the message, and the commands on the part are refused until a publication succeeds.
TEST_F(MainWindow, APartPublishedWithoutItsToolsShowsNoRowAndSaysWhyOnce) {
  auto w = makeWindow();
  start(*w, true);
  ASSERT_EQ(w->SqlForm()->PartTable().rowCount(), 7);
  WaitPumping(0);  // the start's own material question has been asked
  int materialQuestions = 0;
  QObject::connect(w->SqlForm(), &TMcSqlForm::checkMaterialRequested, [&] { ++materialQuestions; });
  const auto publish = [&](const char* session, protocol::PartToolsFailure failure) {
    protocol::PartRecord record;
    record.camFileName = "/parts/b.mcam";
    record.partSession = session;
    record.partToolsFailure = static_cast<std::int32_t>(failure);
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writePartRecord(*key, record), platform::RegStatus::Ok);
  };
  const QString locked =
      "Die Werkzeuge des Teils konnten nicht gelesen werden: die Datei ist von einem anderen Programm gesperrt !";

  ASSERT_NO_FATAL_FAILURE(publish("s2", protocol::PartToolsFailure::Locked));
  code(*w, 0);
  EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), 0);
  EXPECT_EQ(w->SqlForm()->GroupCount(), 0);
  EXPECT_EQ(w->statusPanel(1)->text(), locked);
  EXPECT_TRUE(boxes_.boxes.empty()) << "no box inside the add-in's message";
  WaitPumping(0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, qpath(partTools()));
  EXPECT_EQ(boxes_.boxes[0].text, locked);
  // The same failed publication read again says nothing new.
  code(*w, 1);
  WaitPumping(0);
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(materialQuestions, 0);

  // A library row handed over to the part is refused with the cause.
  boxes_.boxes.clear();
  w->SqlForm()->DbToolGridEnter(w->SqlForm()->DbToolGrid());
  w->SqlForm()->DbTools().setCurrentIndex(w->SqlForm()->DbTools().model()->index(0, 0));
  ASSERT_GE(w->SqlForm()->DbTable().current(), 0);
  w->btnEditMcClick();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "Aktion abgebrochen !");
  EXPECT_EQ(boxes_.boxes[0].text, locked);
  EXPECT_FALSE(w->SqlForm()->addInChannel().busy()) << "nothing was sent";

  // Another cause of another publication is told again; a good publication shows the part.
  boxes_.boxes.clear();
  ASSERT_NO_FATAL_FAILURE(publish("s3", protocol::PartToolsFailure::DiskFull));
  code(*w, 0);
  WaitPumping(0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Die Werkzeuge des Teils konnten nicht gelesen werden: der Datenträger ist voll !");
  boxes_.boxes.clear();
  ASSERT_NO_FATAL_FAILURE(publish("s3", protocol::PartToolsFailure::None));
  code(*w, 1);
  WaitPumping(0);
  EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), 7);
  EXPECT_EQ(w->SqlForm()->GroupCount(), 1);
  EXPECT_EQ(materialQuestions, 1) << "the new part's material is asked for once its tools are shown";
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A box queued behind the add-in's message is dropped when the window began to close
// before the queue came to it.
TEST_F(MainWindow, NoBoxOnceACloseHasBegun) {
  const struct {
    const char* name;
    std::function<void(TZorMainForm&)> message;
  } cases[] = {
      {"a command refused for another part", [](TZorMainForm& w) { code(w, protocol::toWParam(protocol::FAIL_PART_CHANGED)); }},
      {"a part published without its tools",
       [](TZorMainForm& w) {
         auto key = protocol::openSharedKeyForWrite();
         ASSERT_TRUE(key);
         ASSERT_EQ(protocol::writeInt32(*key, protocol::value::PartToolsFailure, 2), platform::RegStatus::Ok);
         code(w, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    auto w = makeWindow();
    start(*w, true);
    ASSERT_NO_FATAL_FAILURE(c.message(*w));
    w->close();
    ASSERT_TRUE(w->closing());
    WaitPumping(0);
    EXPECT_TRUE(boxes_.boxes.empty());
  }
}

// The first show is maximized on every road; a later show keeps what the user left.
TEST_F(MainWindow, TheFirstShowIsMaximizedOnEveryRoadAndLaterShowsKeepTheUsersState) {
  const struct {
    const char* name;
    bool shown;                        // "StartApp" (true) or "StartAppSilent"
    std::uint32_t firstMessage;        // what shows a silent start first (0: none)
    platform::WParam wParam;
  } roads[] = {
      {"StartApp", true, 0, 0},
      {"a part code after a silent start", false, protocol::MSG_ADDIN_RESULT, 1},
      {"a second start handed over", false, platform::kMsgBringToFront, 0},
      {"a show request", false, platform::kMsgShowWindow, 1},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    auto w = makeWindow();
    start(*w, r.shown);
    if (r.firstMessage != 0) {
      ASSERT_FALSE(w->isVisible());
      w->handleMessage({w->hwnd(), r.firstMessage, r.wParam, 0});
    }
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowState().testFlag(Qt::WindowMaximized));

    // Minimized and brought back by a code: maximized again.
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
    code(*w, 10);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->windowState().testFlag(Qt::WindowMaximized));

    // The user restores and sizes it; hidden by 333 and brought back: the user's size.
    w->showNormal();
    w->resize(1320, 640);
    code(*w, 333);
    ASSERT_FALSE(w->isVisible());
    code(*w, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(w->size(), QSize(1320, 640));
  }
}

// Made as small as the user can (400 x 300, smaller than any screen it runs on), the
// window stops at a minimum size: every ribbon caption whole, the side panel's "Filter"
// clear of the range labels below it.
TEST_F(MainWindow, TheWindowStopsAtASizeThatKeepsTheRibbonAndTheSidePanelWhole) {
  auto w = makeWindow();
  start(*w, true);
  w->showNormal();
  for (const QSize size : {QSize(400, 300), QSize(800, 600)}) {
    SCOPED_TRACE(size.width());
    w->resize(size);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_GE(w->minimumWidth(), w->minimumSizeHint().width());
    const auto buttons = w->findChildren<ui::LargeBarButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const ui::LargeBarButton* button : buttons) {
      SCOPED_TRACE(button->objectName().toStdString());
      EXPECT_GE(button->width(), button->sizeHint().width());
      EXPECT_FALSE(button->shownText().contains(QStringLiteral("…")));
    }
    const QWidget* filter = w->findChild<QWidget*>(QStringLiteral("FilterOk"));
    const QWidget* label = w->findChild<QWidget*>(QStringLiteral("lblFindDiam"));
    ASSERT_TRUE(filter && label);
    const QRect filterRect(filter->mapTo(w.get(), QPoint(0, 0)), filter->size());
    const QRect labelRect(label->mapTo(w.get(), QPoint(0, 0)), label->size());
    EXPECT_FALSE(filterRect.intersects(labelRect));
    EXPECT_GE(label->height(), label->sizeHint().height());
  }
}

TEST_F(MainWindow, AShownStartWithoutALibraryStaysVisibleAndShowsTheErrorInTheStatusBar) {
  fs::remove(defaultLibrary());
  auto w = makeWindow();
  start(*w, true);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->SqlForm()->DbTable().isOpen());
  EXPECT_EQ(w->SqlForm()->PartTable().rowCount(), 7);  // the part loads all the same
  // The short form in German, the whole text with the file as its hint.
  EXPECT_EQ(w->statusPanel(1)->text(), "Bibliothek nicht geladen: Die Datei gibt es nicht.");
  EXPECT_EQ(w->statusPanel(1)->toolTip(), w->statusPanel(1)->text() + "\n" + qpath(defaultLibrary()));
  EXPECT_TRUE(boxes_.boxes.empty());

  // The user's own open of a library that fails is shown in a box.
  const QString missing = qpath(root_.path() / "shared/none.tooldb");
  auto w2 = makeWindow({{}, [&](QWidget*, const LibraryDialogTexts& texts) {
                          EXPECT_EQ(texts.folder, globals_.McSharedDir + "mill/Tools/");
                          EXPECT_EQ(texts.okLabel, "Auswahl");
                          return missing;
                        },
                        {}});
  start(*w2, true);
  w2->btnOpenTableClick();
  ASSERT_FALSE(boxes_.boxes.empty());
  EXPECT_EQ(boxes_.boxes.back().kind, "error");
}

// What the window shows of the open library: grid rows, file, status and tools panels.
struct LibraryShown {
  int gridRows = 0;
  int tableRows = 0;
  QString file, status, toolsPanel;
  friend bool operator==(const LibraryShown&, const LibraryShown&) = default;
};
LibraryShown libraryShown(TZorMainForm& w) {
  return {w.SqlForm()->DbTools().model()->rowCount(), w.SqlForm()->DbTable().rowCount(), w.SqlForm()->LibraryFile(),
          w.statusPanel(1)->text(), w.statusPanel(2)->text()};
}
void PrintTo(const LibraryShown& s, std::ostream* os) {
  *os << s.gridRows << "/" << s.tableRows << " rows, " << s.file.toStdString() << ", status \""
      << s.status.toStdString() << "\", panel " << s.toolsPanel.toStdString();
}

// A library with one leaf page of an index of the fixed SELECT zeroed is refused like
// any damaged file: the library shown stays, the error comes as for a failed open, and
// the file's journal mode is left alone.
TEST_F(MainWindow, ALibraryWithADamagedIndexIsRefusedAndTheShownOneStays) {
  const fs::path damaged = root_.path() / "shared/damaged.tooldb";
  ASSERT_TRUE(apptest::writeSampleLibrary(damaged, 20));
  apptest::SqliteFile(damaged).exec("PRAGMA journal_mode=DELETE");
  ASSERT_TRUE(apptest::overwriteLeafPage(damaged, "sqlite_autoindex_TlTool_1", '\0'));
  auto w = makeWindow({{}, [&](QWidget*, const LibraryDialogTexts&) { return qpath(damaged); }, {}});
  start(*w, true);
  const LibraryShown before = libraryShown(*w);
  ASSERT_EQ(before.tableRows, 4);
  ASSERT_EQ(before.status, "4 Werkzeuge");

  w->btnOpenTableClick();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].text, "Bibliothek nicht geladen: Die Datei ist beschädigt.\n" + qpath(damaged));
  EXPECT_EQ(libraryShown(*w), before);
  EXPECT_EQ(apptest::SqliteFile(damaged).scalar("PRAGMA journal_mode"), "delete");
}

// The library shown is damaged while the window shows it: a reload (30) or a refresh (2,
// 20) that fails keeps the grid, the tool count and the status, and shows the error the
// way a failed open does, once the add-in's message has been handled.
TEST_F(MainWindow, AFailedReloadOrRefreshKeepsWhatIsShownAndShowsTheError) {
  auto w = makeWindow();
  start(*w, true);
  const LibraryShown before = libraryShown(*w);
  ASSERT_EQ(before.status, "4 Werkzeuge");
  ASSERT_TRUE(apptest::overwriteLeafPage(defaultLibrary(), "sqlite_autoindex_TlTool_1", '\0'));

  for (const platform::WParam c : {platform::WParam{30}, platform::WParam{20}, platform::WParam{2}}) {
    SCOPED_TRACE(c);
    boxes_.boxes.clear();
    EXPECT_EQ(code(*w, c), 0);
    EXPECT_TRUE(boxes_.boxes.empty());  // no modal box inside the add-in's message
    EXPECT_EQ(libraryShown(*w), before);
    WaitPumping(0);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, "error");
    EXPECT_EQ(boxes_.boxes[0].caption, "TarvikApp");
    EXPECT_EQ(boxes_.boxes[0].text, "Bibliothek nicht geladen: Die Datei ist beschädigt.\n" +
                                        qpath(defaultLibrary()));
    EXPECT_EQ(libraryShown(*w), before);
  }
}

TEST_F(MainWindow, TheLibraryDialogAsksBeforeItLetsANewNameThrough) {
  const QString typo = qpath(root_.path() / "shared/mill/Tools/mill_mn.tooldb");
  const QString existing = qpath(defaultLibrary());
  // The dialog as a user works it: each name is offered to the dialog's check in turn;
  // the first one it lets through closes the dialog, none of them is Cancel.
  std::vector<QString> names;
  QString question;
  auto w = makeWindow({{}, [&](QWidget*, const LibraryDialogTexts& texts) {
                         for (const QString& name : names)
                           if (!texts.acceptPath || texts.acceptPath(name)) return name;
                         return QString();
                       },
                       {}});
  start(*w, true);
  const QString before = w->SqlForm()->LibraryFile();
  const int rows = w->SqlForm()->DbTable().rowCount();
  struct Case {
    const char* name;
    std::vector<QString> names;
    bool answer;
    int questions;
    bool creationTried;  // the add-in was asked to create the typo's library
  } cases[] = {
      {"No returns to the dialog, an existing file then opens without a question", {typo, existing}, false, 1, false},
      {"Cancel changes nothing", {}, true, 0, false},
      {"an existing file is not questioned", {existing}, false, 0, false},
      {"Yes creates the library as before", {typo}, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    boxes_.answer = c.answer;
    names = c.names;
    w->btnOpenTableClick();
    int questions = 0;
    bool creation = false;
    for (const auto& box : boxes_.boxes) {
      if (box.kind == "question") {
        ++questions;
        EXPECT_EQ(box.text, "Die Bibliothek gibt es nicht. Neu anlegen ?");
        EXPECT_EQ(box.caption, typo);
      }
      if (box.kind == "error" && box.caption == typo) creation = true;
    }
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(creation, c.creationTried);
    EXPECT_FALSE(QFileInfo::exists(typo));  // never created by the application itself
    EXPECT_EQ(w->SqlForm()->LibraryFile(), before);
    EXPECT_EQ(w->SqlForm()->DbTable().rowCount(), rows);
  }
}

TEST_F(MainWindow, TheRealLibraryDialogStaysOpenOnNoAndClosesWithTheNextName) {
  const QString typo = qpath(root_.path() / "shared/mill/Tools/mill_mn.tooldb");
  const QString existing = qpath(defaultLibrary());
  LibraryDialogTexts texts;
  texts.title = "Bibliothek";
  texts.folder = qpath(root_.path() / "shared/mill/Tools");
  texts.acceptPath = [&](const QString& path) { return confirmLibraryPath(path, boxes_, nullptr, "Neu anlegen ?"); };
  boxes_.answer = false;
  QStringList seen;  // what the dialog held after each step
  // The user types a name that names no file and presses the OK button, answers No, then
  // chooses the existing library.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    dialog->selectFile(typo);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    seen << (dialog->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
    dialog->selectFile(existing);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  const QString chosen = runLibraryDialog(nullptr, texts);
  EXPECT_EQ(seen, QStringList{"open"});
  EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "question");
  EXPECT_EQ(QFileInfo(boxes_.boxes[0].caption).fileName(), "mill_mn.tooldb");
  EXPECT_FALSE(QFileInfo::exists(typo));
}

TEST_F(MainWindow, PostedCodesReachTheWindowByItsClassAndTheCloseCodeEndsIt) {
  auto w = makeWindow();
  start(*w, false);
  EXPECT_EQ(platform::findWindow("TZorMainForm"), w->hwnd());
  ASSERT_TRUE(platform::postMessage(w->hwnd(), protocol::MSG_ADDIN_RESULT, 1, 0));
  EXPECT_TRUE(waitUntil([&] { return w->isVisible() && w->SqlForm()->PartTable().rowCount() == 7; }));
  ASSERT_TRUE(platform::postMessage(w->hwnd(), protocol::MSG_ADDIN_RESULT, 334, 0));
  EXPECT_TRUE(waitUntil([&] { return w->closing() && !w->isVisible(); }));
}

TEST_F(MainWindow, ACloseThatComesWhileAHandlerWaitsLeavesTheHandlerNothingToDo) {
  // 333 handles waiting messages first: a close queued before it runs there, and the
  // hide code then leaves the window and the library alone.
  {
    auto w = makeWindow();
    start(*w, true);
    ASSERT_TRUE(dm_->SqlLiIteConnect().isConnected());
    code(*w, 334);
    EXPECT_FALSE(w->closing());  // queued: the handler returned first
    code(*w, 333);
    EXPECT_TRUE(w->closing());
    EXPECT_TRUE(dm_->SqlLiIteConnect().isConnected());
  }
  // The language dialog is open when the add-in closes the application: its OK changes
  // nothing any more.
  {
    TZorMainForm* self = nullptr;
    auto w = makeWindow({[&](QWidget*, AppGlobals& g) {
                           platform::postMessage(self->hwnd(), protocol::MSG_ADDIN_RESULT, 334, 0);
                           EXPECT_TRUE(waitUntil([&] { return self->closing(); }));
                           g.LanguageCode = "en-GB";
                           return true;
                         },
                         {},
                         {}});
    self = w.get();
    start(*w, true);
    w->MainStatusBarPanels4Click();
    EXPECT_TRUE(w->closing());
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->readText("Language"));
    EXPECT_EQ(globals_.PrgText->LanguageCode(), "de-DE");
  }
}

// The boxes of the material check: the add-in ends the application (code 334) while the
// box "Problem mit Werkstoff !" is open.
class BoxesClosedBy334 : public apptest::RecordingMessageBoxes {
 public:
  explicit BoxesClosedBy334(TZorMainForm& window) : window_(window) {}
  void info(QWidget* owner, const QString& caption, const QString& text) override {
    RecordingMessageBoxes::info(owner, caption, text);
    platform::postMessage(window_.hwnd(), protocol::MSG_ADDIN_RESULT, 334, 0);
    EXPECT_TRUE(waitUntil([this] { return window_.closing(); }));
  }

 private:
  TZorMainForm& window_;
};

TEST_F(MainWindow, ACloseDuringTheMaterialQuestionEndsTheMaterialCheck) {
  auto w = makeWindow();
  start(*w, true);
  MaterialTable& materials = dm_->materials().MatTable;
  for (int id = 1; id <= 3; ++id) materials.appendRow(id, 1.0);  // a list to choose from
  globals_.CurrentCamFile = "/parts/new.mcam";                    // no material recorded
  BoxesClosedBy334 boxes(*w);
  MaterialChoice choice(globals_, *dm_, boxes, w->SqlForm());
  choice.setCloseAsked([&w] { return w->closing(); });
  int fetches = 0;
  int lists = 0;
  choice.setOnlineLoader([&] { ++fetches; });
  choice.setModalRunner([&](TMaterialForm&) {
    ++lists;
    return int(QDialog::Accepted);
  });
  choice.WMCheckMaterial();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Problem mit Werkstoff !");
  EXPECT_TRUE(w->closing());
  EXPECT_EQ(fetches, 0) << "no request to the service";
  EXPECT_EQ(lists, 0) << "no material window";
  EXPECT_EQ(globals_.CurrentMaterialId, 0u);
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TMaterialForm*>(top), nullptr) << "no window mapped";
}

TEST_F(MainWindow, RibbonAndStatusBarHandlers) {
  auto w = makeWindow();
  start(*w, true);
  EXPECT_EQ(w->windowTitle(), "Tarvik Group Orbendat");
  EXPECT_EQ(w->MainTab()->caption(), "Hauptmenü");
  EXPECT_TRUE(w->GroupGallery()->isHidden());  // fewer than two machine groups
  // Its ribbon group leaves no empty frame behind and comes back with it.
  QWidget* groupFrame = w->GroupGallery()->parentWidget();
  EXPECT_TRUE(groupFrame->isHidden());
  w->GroupGallery()->show();
  EXPECT_FALSE(groupFrame->isHidden());
  w->GroupGallery()->hide();
  EXPECT_TRUE(groupFrame->isHidden());
  EXPECT_EQ(w->SqlForm()->RibbonGallery(), w->GroupGallery());
  EXPECT_EQ(w->SqlForm()->parentWidget()->window(), w.get());

  // The application button: the installation id (none: all zeros) and the station name.
  w->MainRibbonApplicationMenuClick();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("{00000000-0000-0000-0000-000000000000}\n\r\n\r"));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(w->StationName()));
  EXPECT_TRUE(w->Zor_Logo()->description().contains("V" + GetAppVersion()));
  EXPECT_EQ(w->BackstageView()->caption(), "V " + GetAppVersion());

  // The logo opens the dealer's home page.
  w->LogoImgClick();
  EXPECT_EQ(opened_, QStringList{QString::fromLatin1(kDealerHomePage)});

  // The grid alignment: 2 shows the library grid only.
  w->GridAlignItems()->setValue(2);
  EXPECT_EQ(w->SqlForm()->gridLayoutKind(), 2);

  // Resizing changes the material panel's width only.
  std::array<int, kStatusPanelCount> before{};
  for (int i = 0; i < kStatusPanelCount; ++i) before[static_cast<std::size_t>(i)] = w->statusPanel(i)->maximumWidth();
  w->showNormal();
  w->resize(1900, 900);
  w->FormResize();
  for (int i = 0; i < kStatusPanelCount; ++i) {
    if (i == kMaterialPanel) continue;
    EXPECT_EQ(w->statusPanel(i)->maximumWidth(), before[static_cast<std::size_t>(i)]) << i;
  }
  EXPECT_EQ(w->statusPanel(kMaterialPanel)->maximumWidth(), 1900 - 34 - 520 - 700 - 40 - 12);
  // The status bar does not make the window wider than a small screen, whatever it shows.
  globals_.ToolsPanel.setText(QString(300, QLatin1Char('x')));
  globals_.StatusPanel.setText(QString(300, QLatin1Char('y')));
  EXPECT_LT(w->statusBar()->minimumSizeHint().width(), 1024);

  // Panel 4's hint, and the information box only with Ctrl and Shift held.
  w->MainStatusBarMouseMove(true);
  EXPECT_EQ(w->statusPanel(4)->text(), "Sprache ändern");
  w->MainStatusBarMouseUp(Qt::ControlModifier);
  w->MainStatusBarDblClick();
  EXPECT_TRUE(boxes_.boxes.empty());
  w->MainStatusBarMouseUp(Qt::ControlModifier | Qt::ShiftModifier);
  w->MainStatusBarDblClick();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "info");
}

}  // namespace
}  // namespace tarvik::app
