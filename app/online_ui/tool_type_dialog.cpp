#include "tool_type_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "windows/gallery/picture_item_delegate.h"
#include "core/texts/text_table.h"
#include "tool_type_images.h"

namespace tarvik::app {
namespace {

constexpr int kClientWidth = 709;
constexpr int kClientHeight = 258;
constexpr int kTitleHeight = 33;
constexpr int kAnimationSize = 64;
constexpr int kAnimationStepMs = 80;
// One gallery cell: the 48 x 37 picture with its caption below, 6 cells in a row.
constexpr QSize kImageSize(48, 37);
constexpr int kCellWidth = 96;

}  // namespace

TMcGroupForm::TMcGroupForm(QWidget* owner, TPelPrgText* text)
    : QDialog(owner), animation_(kDownloadFrameCount) {
  setObjectName(QStringLiteral("TMcGroupForm"));
  setWindowTitle(QStringLiteral("Neues Werkzeug erstellen..."));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);

  auto* title = new QLabel(QStringLiteral("Bitte wählen Sie die passende Werkzeug Gruppe"), this);
  title->setObjectName(QStringLiteral("lblGroupInfo"));
  title->setAlignment(Qt::AlignCenter);
  title->setFixedHeight(kTitleHeight);
  // White text on the dealer's orange.
  title->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: #e87a1e; }"));

  AnimateIcon_ = new QLabel(this);
  AnimateIcon_->setObjectName(QStringLiteral("AnimateIcon"));
  AnimateIcon_->setFixedWidth(kAnimationSize);
  AnimateIcon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  AnimateIcon_->setPixmap(downloadFrame(0, kAnimationSize));

  ToolGroup_ = new QListWidget(this);
  ToolGroup_->setObjectName(QStringLiteral("ToolGroup"));
  ToolGroup_->setViewMode(QListView::IconMode);
  ToolGroup_->setMovement(QListView::Static);
  ToolGroup_->setResizeMode(QListView::Adjust);
  ToolGroup_->setWrapping(true);
  ToolGroup_->setIconSize(kImageSize);
  // Each picture above its caption, which wraps over two lines.
  auto* pictures = new PictureItemDelegate(kImageSize, 2, ToolGroup_);
  if (text) pictures->setHyphenation(text->Hyphenation());
  ToolGroup_->setItemDelegate(pictures);
  ToolGroup_->setSelectionMode(QAbstractItemView::SingleSelection);
  ToolGroup_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const auto& items = toolGroupItems();
  const std::vector<ToolGroupTexts> texts = loadToolGroupTexts(text);
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* item = new QListWidgetItem(QIcon(toolTypeImage(items[i].image)), texts[i].caption, ToolGroup_);
    item->setToolTip(texts[i].hint);
    item->setData(Qt::UserRole, items[i].code);
  }
  const QSize cell = pictures->cellSize(*ToolGroup_, kCellWidth, kCellWidth);
  ToolGroup_->setGridSize(cell);

  btnOK_ = new QPushButton(QStringLiteral("OK"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setToolTip(QStringLiteral("OK"));
  btnOK_->setEnabled(false);
  btnOK_->setAutoDefault(false);
  CancelBtn_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn_->setToolTip(QStringLiteral("abbruch"));
  CancelBtn_->setAutoDefault(false);

  auto* middle = new QHBoxLayout;
  middle->addWidget(AnimateIcon_);
  middle->addWidget(ToolGroup_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(title);
  layout->addLayout(middle, 1);
  // The OK button is placed by FormResize; the bar keeps room for it and holds Cancel.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(CancelBtn_);
  buttons->addSpacing(8);
  layout->addLayout(buttons);

  connect(ToolGroup_, &QListWidget::itemClicked, this, &TMcGroupForm::ToolGroupItemClick);
  // An item chosen by keyboard (arrows select the item they move to, Space the current
  // one) counts as its click; the focus alone selects nothing.
  connect(ToolGroup_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> chosen = ToolGroup_->selectedItems();
    if (!chosen.isEmpty()) ToolGroupItemClick(chosen.front());
  });
  ToolGroup_->installEventFilter(this);
  connect(btnOK_, &QPushButton::clicked, this, &TMcGroupForm::btnOKClick);
  connect(CancelBtn_, &QPushButton::clicked, this, &TMcGroupForm::CancelBtnClick);

  animationTimer_ = new QTimer(this);
  animationTimer_->setInterval(kAnimationStepMs);
  connect(animationTimer_, &QTimer::timeout, this, &TMcGroupForm::animationTick);

  // The gallery's height follows its items: as many rows as the width leaves room for.
  const int galleryWidth = kClientWidth - kAnimationSize - layout->spacing();
  const int perRow = std::max(1, (galleryWidth - 2 * ToolGroup_->frameWidth() - 8) / cell.width());
  const int rows = (kToolGroupItemCount + perRow - 1) / perRow;
  ToolGroup_->setFixedHeight(rows * cell.height() + 2 * ToolGroup_->frameWidth() + 4);
  setFixedWidth(kClientWidth);
  setFixedHeight(std::max(kClientHeight, sizeHint().height()));

  if (text) text->TranslateForm(*this, true);
}

TMcGroupForm::~TMcGroupForm() = default;

void TMcGroupForm::DownloadReady() { animation_.downloadReady(); }

void TMcGroupForm::animationTick() {
  const bool running = animation_.tick();
  AnimateIcon_->setPixmap(downloadFrame(animation_.frame(), kAnimationSize));
  if (!running) animationTimer_->stop();
}

void TMcGroupForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (animation_.running()) animationTimer_->start();
  if (!centred_) {  // centred on the main window once, at the first show
    centred_ = true;
    const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = main ? main->frameGeometry()
                            : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  FormResize();
}

void TMcGroupForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

void TMcGroupForm::FormResize() {
  // The animation takes the gallery's top and height through the layout's row.
  btnOK_->move(centredLeft(frameGeometry().width(), btnOK_->width()), CancelBtn_->y());
}

void TMcGroupForm::ToolGroupItemClick(QListWidgetItem* item) {
  if (!item) return;
  choice_.clickItem(ToolGroup_->row(item));
  btnOK_->setEnabled(choice_.okEnabled());
}

bool TMcGroupForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ToolGroup_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter confirms the chosen item, as OK does; nothing while none is chosen.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (btnOK_->isEnabled()) btnOKClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TMcGroupForm::btnOKClick() { finish(ToolTypeResult::Ok); }

void TMcGroupForm::CancelBtnClick() { finish(ToolTypeResult::Cancel); }

void TMcGroupForm::reject() { finish(ToolTypeResult::Cancel); }

void TMcGroupForm::closeEvent(QCloseEvent* event) {
  // The close box hides the dialog without a result (OK and Cancel set theirs first).
  event->accept();
  if (!finished_) {
    result_ = ToolTypeResult::None;
    finished_ = true;
  }
  hide();
}

void TMcGroupForm::finish(ToolTypeResult result) {
  result_ = result;
  finished_ = true;
  hide();
  setResult(result == ToolTypeResult::Ok ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace tarvik::app
