/*
 * Builds the main window in-process over a temporary root, and lets tests inspect what it shows.
 * start() sets up the Qt application, the message pump, the directories in globals_ and the data
 * module, then writes a sample session. It gives the window services that answer the language,
 * library-file and address requests without dialogs, shows it and pumps events until it has
 * loaded. The free helpers let pending painting happen, grab the whole screen and list the
 * captions that do not fit.
 */
#include "main_window_scene.h"

#include "core/texts/text_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QToolButton>

#include "core/base/app_helpers.h"
#include "windows/gallery/picture_item_delegate.h"
#include "windows/tool_gallery_delegate.h"
#include "windows/tool_table_form.h"

namespace tarvik::displaytest {
namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

MainWindowScene::MainWindowScene() = default;

// The window is destroyed first, while globals_ still points at it. The pointer is cleared right
// after, so globals_ never names a destroyed form.
MainWindowScene::~MainWindowScene() {
  window_.reset();
  globals_.ZorMainForm = nullptr;
}

bool MainWindowScene::start() {
  apptest::ensureQtApp();
  pump_ = std::make_unique<platform::QtMessagePump>();
  // AppDir must be set before the data module is built, because the module receives it in its
  // options.
  globals_.AppDir = qpath(root_.path() / "app") + "/";
  std::filesystem::create_directories(root_.path() / "app");
  dm_ = std::make_unique<app::TMCDataModule>(globals_, boxes_, app::DataModuleOptions{globals_.AppDir});
  globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
  globals_.UserDataDir = qpath(root_.path() / "work") + "/";
  if (!apptest::writeSampleSession(root_.path())) {
    error = QStringLiteral("the sample session could not be written");
    return false;
  }
  app::MainWindowServices services;
  // The lambda captures this, so the window that holds it must not outlive the scene. The
  // destructor's order keeps that.
  services.chooseLanguage = [this](QWidget*, app::AppGlobals& g) {
    if (languageChoice.isEmpty()) return false;
    g.LanguageCode = languageChoice;
    return true;
  };
  // An empty path means no library file was chosen, and the address opener reports success without
  // opening anything.
  services.chooseLibraryFile = [](QWidget*, const app::LibraryDialogTexts&) { return QString(); };
  services.openAddress = [](const QUrl&) { return true; };
  window_ = std::make_unique<app::TZorMainForm>(globals_, *dm_, boxes_, std::move(services));
  globals_.ZorMainForm = window_.get();
  window_->firstShow(true);
  // Xvfb runs no window manager, which would give a maximized window the whole screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) window_->setGeometry(screen->availableGeometry());
  QElapsedTimer clock;
  clock.start();
  // The window counts as loaded only when both the start timer has finished and the part table has
  // rows. Each pass pumps events for 20 ms, so the 60000 ms limit allows roughly 3000 passes.
  while (!window_->startTimerDone() || window_->SqlForm()->PartTable().rowCount() == 0) {
    if (clock.elapsed() > 60000) {
      error = QStringLiteral("the window did not load its library and part");
      return false;
    }
    app::WaitPumping(20);
  }
  // The captions break as the language's hyphenation patterns allow once they are loaded.
  if (globals_.PrgText) globals_.PrgText->Hyphenation();
  settle(500);
  return true;
}

// Pumps in 20 ms steps, so the wait can run past `ms` by up to one step. For example, 500 takes at
// least 25 steps. A value of 0 or less returns without pumping.
void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) app::WaitPumping(20);
}

// grabWindow(0) grabs the root window, which is the whole screen. A null QImage means there is no
// primary screen.
QImage grabScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage() : QImage();
}

// Only column 0 is read. Each caption is measured against its cell width as the gallery's delegate
// breaks it into lines. Without a known delegate, the caption fits only as a single line no wider
// than the cell.
QStringList cutItemCaptions(const QListView& gallery) {
  QStringList cut;
  const QAbstractItemModel* model = gallery.model();
  if (!model) return cut;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    const QString caption = index.data().toString();
    const QRect cell = gallery.visualRect(index);
    app::ItemCaption shown;
    if (const auto* pictures = qobject_cast<const app::PictureItemDelegate*>(gallery.itemDelegate()))
      shown = pictures->shownCaption(caption, gallery.font(), cell.width());
    else if (const auto* tools = qobject_cast<const app::ToolGalleryDelegate*>(gallery.itemDelegate()))
      shown = tools->shownCaption(caption, gallery.font(), cell.width());
    else
      shown.whole = gallery.fontMetrics().horizontalAdvance(caption) <= cell.width();
    // The lines shown are joined with '|', so a caption broken onto two lines reads as
    // "first|second".
    if (!shown.whole)
      cut << QStringLiteral("%1 item %2: \"%3\" shown as \"%4\" in %5 px")
                 .arg(gallery.objectName())
                 .arg(row)
                 .arg(caption, shown.lines.join(QLatin1Char('|')))
                 .arg(cell.width());
  }
  return cut;
}

// A control is reported only when it needs more than it has. For example, needs 120 and has 100 is
// reported, while 100 against 100 is not.
QStringList cutCaptions(const QWidget& area) {
  QStringList cut;
  auto report = [&cut](const QWidget& w, const QString& text, int needs, int has) {
    if (needs > has)
      cut << QStringLiteral("%1 (%2): \"%3\", needs %4 px, has %5 px")
                 .arg(w.objectName(), QString::fromLatin1(w.metaObject()->className()), text)
                 .arg(needs)
                 .arg(has);
  };
  // findChildren searches the whole subtree. isVisible is false when any ancestor is hidden, so
  // controls on hidden pages are skipped.
  for (const QWidget* w : area.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      if (button->text().isEmpty()) continue;
      report(*button, button->text(), button->sizeHint().width(), button->width());
    } else if (const auto* gallery = qobject_cast<const QListView*>(w)) {
      // QListView is tested before QLabel, so list widgets and galleries go through their item
      // captions instead.
      cut << cutItemCaptions(*gallery);
    } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
      // Word-wrapped and rich-text labels are skipped because a single-line advance does not
      // measure how they are laid out.
      if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) continue;
      const int needs = label->fontMetrics().horizontalAdvance(label->text());
      report(*label, label->text(), needs, label->contentsRect().width());
    }
  }
  return cut;
}

}  // namespace tarvik::displaytest
