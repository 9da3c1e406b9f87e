/*
 * The borderless modal language dialog. It fills a four-column gallery from languageItems. Mouse
 * clicks and arrow keys both go through LangGalleryItemClick, which records selItem_, shows the
 * caption and enables OK. OkBtnClick writes the chosen culture code into the globals' LanguageCode
 * and accepts; Cancel and Esc reject and leave it unchanged. FormResize keeps the OK and Cancel
 * buttons placed whenever the dialog is resized or shown.
 */
#include "language_dialog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include "core/data/app_globals.h"
#include "core/pictures/pictures.h"

namespace tarvik::app {
namespace {

// The fixed client size from which the gallery and button geometry below are derived.
constexpr int kClientWidth = 663;
constexpr int kClientHeight = 498;
constexpr int kTopHeight = 48;
constexpr int kOkWidth = 174;
constexpr int kOkHeight = 41;

}  // namespace

const std::array<LanguageItem, kLanguageCount>& languageItems() {
  // Built on the first call; the row order of the gallery equals this order.
  static const std::array<LanguageItem, kLanguageCount> items{{
      {"de_de", QStringLiteral("Deutsch"), "de-DE", 0},
      {"cs_CZ", QStringLiteral("Čeština"), "cs-CZ", 1},
      {"da_DK", QStringLiteral("Dansk"), "da-DK", 2},
      {"en_GB", QStringLiteral("English"), "en-GB", 3},
      {"es_ES", QStringLiteral("Español"), "es-ES", 4},
      {"fi_FI", QStringLiteral("Suomi "), "fi-FI", 5},
      {"fr_FR", QStringLiteral("Français"), "fr-FR", 6},
      {"hu_HU", QStringLiteral("Hrvatski"), "hu-HU", 7},
      {"it_IT", QStringLiteral("Italiano"), "it-IT", 8},
      {"nl_NL", QStringLiteral("Nederlands"), "nl-NL", 9},
      {"pl_PL", QStringLiteral("Polski"), "pl-PL", 10},
      {"ro_RO", QStringLiteral("Română"), "ro-RO", 11},
      {"ru_RU", QStringLiteral("русский"), "ru-RU", 12},
      {"sl_SI", QStringLiteral("Slovenščina"), "sl-SI", 13},
      {"sv_SE", QStringLiteral("Svenska"), "sv-SE", 14},
      {"zh_CN", QStringLiteral("简体中文"), "zh-CN", 15},
  }};
  return items;
}

// Example: from 5, Down gives 9. From 14, Down would give 18, past the last item 15, so it stays
// 14. Home and End ignore current.
int languageKeyTarget(int current, int key) {
  const int last = kLanguageCount - 1;
  int step = 0;
  switch (key) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -kLanguageColumns; break;
    case Qt::Key_Down: step = kLanguageColumns; break;
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return last;
    // Checked before current, so an unhandled key always gives -1 and the event filter passes it
    // on.
    default: return -1;
  }
  // With no item chosen (-1) or a stray value, any moving key chooses the first item.
  if (current < 0 || current > last) return 0;
  const int target = current + step;
  return target < 0 || target > last ? current : target;
}

TLangForm::TLangForm(AppGlobals& globals, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), globals_(globals) {
  setObjectName(QStringLiteral("LangForm"));
  setModal(true);
  resize(kClientWidth, kClientHeight);

  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::StyledPanel);
  bevel->setGeometry(0, 0, kClientWidth, kTopHeight);

  // Shows "..." until a language is chosen, then that language's caption.
  groupCaption_ = new QLabel(QStringLiteral("..."), this);
  groupCaption_->setObjectName(QStringLiteral("LangGallery1"));
  groupCaption_->setGeometry(8, kTopHeight, kClientWidth - 16, 24);
  groupCaption_->setStyleSheet(QStringLiteral("font-family:Arial;font-size:13px;font-weight:bold;"));

  langGallery_ = new QListWidget(this);
  langGallery_->setObjectName(QStringLiteral("LangGallery"));
  langGallery_->setViewMode(QListView::IconMode);
  langGallery_->setIconSize(QSize(48, 48));
  langGallery_->setSpacing(8);
  langGallery_->setMovement(QListView::Static);
  langGallery_->setResizeMode(QListView::Adjust);
  langGallery_->setSelectionMode(QAbstractItemView::SingleSelection);
  // (663 - 40) / 4 = 155 pixels per cell gives the four columns that the Up/Down step of
  // kLanguageColumns relies on.
  langGallery_->setGridSize(QSize((kClientWidth - 40) / 4, 90));  // 4 columns
  langGallery_->setStyleSheet(QStringLiteral("font-family:Arial;font-size:13px;font-weight:bold;"));
  // 498 - 48 - 24 - 41 - 8 = 377 pixels high, leaving room for OK below.
  langGallery_->setGeometry(0, kTopHeight + 24, kClientWidth, kClientHeight - kTopHeight - 24 - kOkHeight - 8);
  for (const LanguageItem& language : languageItems()) {
    auto* item = new QListWidgetItem(language.caption, langGallery_);
    // The row index equals the index into languageItems, which LangGalleryItemClick and OkBtnClick
    // rely on.
    item->setData(Qt::UserRole, QString::fromLatin1(language.culture));
    item->setIcon(pictureIcon(flagFile(QString::fromLatin1(language.culture))));  // the flag of its culture
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  }
  connect(langGallery_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { LangGalleryItemClick(langGallery_->row(item)); });
  langGallery_->installEventFilter(this);
  setFocusProxy(langGallery_);  // the keyboard works in the gallery from the start

  // Picture only: the caption "OK" is its accessible name.
  okBtn_ = new QPushButton(this);
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  okBtn_->setAccessibleName(QStringLiteral("OK"));
  okBtn_->setToolTip(QStringLiteral("Sprache auswählen"));
  okBtn_->setFixedSize(kOkWidth, kOkHeight);
  okBtn_->setIcon(pictureIcon(NamedPicture::Ok));
  okBtn_->setIconSize(QSize(28, 28));
  // Falls back to text when the picture cannot be loaded, so the button is never blank.
  if (okBtn_->icon().isNull()) okBtn_->setText(QStringLiteral("OK"));
  // The button with the keyboard focus is framed (the flat colours draw no focus mark).
  okBtn_->setStyleSheet(QStringLiteral("QPushButton{background:#FF7000;color:white;border:none;}"
                                       "QPushButton:hover{background:#FF9640;}"
                                       "QPushButton:disabled{background:#FFC8A0;}"
                                       "QPushButton:focus{border:2px dotted #004080;}"));
  // Disabled until LangGalleryItemClick has recorded a language.
  okBtn_->setEnabled(false);
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });

  cancelBtn_ = new QToolButton(this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  cancelBtn_->setToolTip(QStringLiteral("Auswahl abbrechen"));
  cancelBtn_->setIcon(pictureIcon(image::Cancel));
  cancelBtn_->setIconSize(QSize(24, 24));
  if (cancelBtn_->icon().isNull()) cancelBtn_->setText(QStringLiteral("✕"));
  cancelBtn_->setGeometry(kClientWidth - 39 - 4, 4, 39, 37);
  cancelBtn_->setStyleSheet(QStringLiteral("QToolButton{background:#FFB56A;border:none;}"
                                           "QToolButton:hover{background:red;}"
                                           "QToolButton:focus{border:2px dotted #004080;}"));
  // reject leaves LanguageCode as it was.
  connect(cancelBtn_, &QToolButton::clicked, this, &QDialog::reject);
  // Esc closes with Cancel (QDialog's own key handling).
  FormResize();
}

// Shared by clicks and keys; an index outside the list changes nothing.
void TLangForm::LangGalleryItemClick(int index) {
  if (index < 0 || index >= kLanguageCount) return;
  selItem_ = index;
  langGallery_->setCurrentRow(index);
  groupCaption_->setText(languageItems()[static_cast<std::size_t>(index)].caption);
  okBtn_->setEnabled(true);
}

bool TLangForm::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the gallery are handled here; everything else goes on as usual.
  if (watched != langGallery_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter is taken here so it confirms the choice instead of only acting on the gallery's
      // current item.
      OkBtnClick();  // nothing while no language is chosen
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    default: break;
  }
  // Arrows move from the recorded choice, not from the gallery's own current row.
  const int target = languageKeyTarget(selItem_, key->key());
  if (target < 0) return QDialog::eventFilter(watched, event);
  LangGalleryItemClick(target);
  return true;
}

void TLangForm::OkBtnClick() {
  if (selItem_ < 0) return;  // OK is disabled until a language was clicked
  // Stores the culture code, e.g. "de-DE", not the caption.
  globals_.LanguageCode = QString::fromLatin1(languageItems()[static_cast<std::size_t>(selItem_)].culture);
  accept();
}

void TLangForm::FormResize() {
  // OK is centred 6 pixels above the bottom edge; Cancel sits 4 pixels in from the top right.
  okBtn_->move((width() - okBtn_->width()) / 2, height() - okBtn_->height() - 6);
  cancelBtn_->move(width() - cancelBtn_->width() - 4, 4);
}

void TLangForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

void TLangForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the main window.
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
  FormResize();
  // Focus goes to the gallery so the keys work at once.
  langGallery_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tarvik::app
