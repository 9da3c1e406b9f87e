/*
 * Implements the program's own widget kinds that the text adapters translate, and helpers that
 * keep a tag and a form mark as dynamic properties on any object. Bar buttons show a screen tip's
 * header, description and footer as one rich tooltip. The large bar button splits its caption onto
 * two lines for both sizing and painting. Ribbon groups hide when none of their items is visible.
 * Ribbon tabs and backstage sheets pass caption changes to their tab widget's tab text. Button
 * item groups keep an index-ordered button list that radio and check groups fill.
 */
#include "core/texts/ui_kinds.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QStandardItemModel>
#include <QToolTip>
#include <QVariant>
#include <algorithm>

namespace tarvik::ui {

// A component without the property reads 0, so it stays in the text table (TagAllows wants zero or
// more).
int tag(const QObject& component) { return component.property(TagProperty).toInt(); }

void setTag(QObject& component, int tag) { component.setProperty(TagProperty, tag); }

// Unset reads false: a widget is a form only once markForm ran on it.
bool isForm(const QWidget& widget) { return widget.property(FormProperty).toBool(); }

void markForm(QWidget& widget) { widget.setProperty(FormProperty, true); }

// Non-empty parts are joined with line breaks; if all three are empty the result is empty, which
// event treats as no screen tip. Header and footer are escaped, so "a<b" shows as written.
QString ScreenTip::toolTipHtml() const {
  QStringList parts;
  if (!header_.isEmpty()) parts << "<b>" + header_.toHtmlEscaped() + "</b>";
  // The description may already be rich text (the window fills it so).
  if (!description_.isEmpty()) parts << description_;
  if (!footer_.isEmpty()) parts << "<i>" + footer_.toHtmlEscaped() + "</i>";
  return parts.join("<br/>");
}

BarButton::BarButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// For a tooltip event with a non-empty screen tip, the rich tip replaces the plain tooltip and the
// event is consumed; otherwise the tool button shows its own toolTip.
bool BarButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && screenTip_) {
    const QString html = screenTip_->toolTipHtml();
    if (!html.isEmpty()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), html, this);
      return true;
    }
  }
  return QToolButton::event(event);
}

// Icon above text at 32 pixels; sizeHint and paintEvent below take over how the caption is laid
// out.
LargeBarButton::LargeBarButton(QWidget* parent) : BarButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize(QSize(32, 32));
}

// Splits at the space that best balances the two lines, but only when the wider half is narrower
// than the whole line. For "Open new file" in equal-width letters, both spaces give max 8 against
// 13, and a tie keeps the earlier one, so it shows "Open\nnew file". A caption with no space, or
// one starting with a space, is never split.
QString LargeBarButton::shownText() const {
  const QString caption = text();
  const QFontMetrics metrics = fontMetrics();
  qsizetype best = -1;
  int bestWidth = metrics.horizontalAdvance(caption);
  for (qsizetype at = caption.indexOf(u' '); at > 0; at = caption.indexOf(u' ', at + 1)) {
    const int width = std::max(metrics.horizontalAdvance(caption.left(at)),
                               metrics.horizontalAdvance(caption.mid(at + 1)));
    if (width < bestWidth) {
      bestWidth = width;
      best = at;
    }
  }
  return best < 0 ? caption : caption.left(best) + u'\n' + caption.mid(best + 1);
}

// Measures the split text, not text(). Width is the larger of icon and text plus a space on each
// side; height is icon + 4 + text height. The style then adds its own margins.
QSize LargeBarButton::sizeHint() const {
  // As QToolButton measures a caption under its icon, with the caption as drawn.
  ensurePolished();
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const QFontMetrics metrics = fontMetrics();
  QSize textSize = metrics.size(Qt::TextShowMnemonic, shownText());
  textSize.setWidth(textSize.width() + 2 * metrics.horizontalAdvance(u' '));
  const int width = std::max(option.iconSize.width(), textSize.width());
  const int height = option.iconSize.height() + 4 + textSize.height();
  option.rect.setSize(QSize(width, height));
  return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(width, height), this);
}

// Draws the same split caption that sizeHint measured, so the drawn text fits the hinted size.
void LargeBarButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text = shownText();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

BarSubItem::BarSubItem(QWidget* parent) : BarButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
}

// The caption label comes first in the row; an editor set later goes after it and takes the spare
// width (stretch 1).
BarEditItem::BarEditItem(QWidget* parent)
    : QWidget(parent), captionLabel_(new QLabel(this)), layout_(new QHBoxLayout(this)) {
  layout_->setContentsMargins(2, 0, 2, 0);
  layout_->addWidget(captionLabel_);
}

QString BarEditItem::caption() const { return captionLabel_->text(); }

// An empty caption hides the label, so the editor gets the whole row.
void BarEditItem::setCaption(const QString& text) {
  captionLabel_->setText(text);
  captionLabel_->setVisible(!text.isEmpty());
}

// The item owns its editor: a new one deletes the old, nullptr only removes it, and setting the
// same editor again does nothing instead of deleting it.
void BarEditItem::setEditor(QWidget* editor) {
  if (editor_ == editor) return;
  delete editor_;
  editor_ = editor;
  if (editor) layout_->addWidget(editor, 1);
}

BarImageCombo::BarImageCombo(QWidget* parent) : BarEditItem(parent) {
  setEditor(new QComboBox(this));
}

// nullptr once the editor has been replaced by something that is not a combo box.
QComboBox* BarImageCombo::comboBox() const { return qobject_cast<QComboBox*>(editor()); }

// items_ gets its parent when added to the column layout below; the items sit above the centred
// caption.
RibbonGroup::RibbonGroup(QWidget* parent)
    : QFrame(parent), items_(new QHBoxLayout), captionLabel_(new QLabel(this)) {
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 2, 4, 2);
  column->addLayout(items_, 1);
  captionLabel_->setAlignment(Qt::AlignHCenter);
  column->addWidget(captionLabel_);
}

QString RibbonGroup::caption() const { return captionLabel_->text(); }
void RibbonGroup::setCaption(const QString& text) { captionLabel_->setText(text); }
// Each widget added here is watched so the group follows its showing and hiding; separators are
// not counted.
void RibbonGroup::addWidget(QWidget* widget) {
  items_->addWidget(widget);
  widgets_.append(widget);
  widget->installEventFilter(this);
  followItems();
}

// Only listens: the event always goes on unchanged.
bool RibbonGroup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) followItems();
  return QFrame::eventFilter(watched, event);
}

void RibbonGroup::followItems() {
  // isHidden reads each item's own flag, so an item hidden only because its parent is hidden still
  // counts as visible.
  const bool any = std::any_of(widgets_.cbegin(), widgets_.cend(), [](const QWidget* w) { return !w->isHidden(); });
  // A group without a parent would show as a window of its own.
  if (any == isHidden() && (parentWidget() || !any)) setVisible(any);
}

void RibbonGroup::addSeparator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  items_->addWidget(line);
}

// The closing stretch keeps the groups packed to the left.
RibbonTab::RibbonTab(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  layout_->setContentsMargins(2, 2, 2, 2);
  layout_->addStretch(1);
}

void RibbonTab::setCaption(const QString& text) {
  caption_ = text;
  emit captionChanged(text);
}

// The text table names groups by their place in this list ("Group1", "Group2", ...), so the order
// of addGroup calls fixes their element names.
RibbonGroup* RibbonTab::addGroup(const QString& caption) {
  auto* group = new RibbonGroup(this);
  group->setCaption(caption);
  // Before the closing stretch.
  layout_->insertWidget(layout_->count() - 1, group);
  groups_.append(group);
  return group;
}

RibbonBar::RibbonBar(QWidget* parent) : QTabWidget(parent) { setDocumentMode(true); }

// Each caption change looks the tab's index up again, so it follows a moved tab; a tab no longer
// in the bar is ignored.
int RibbonBar::addRibbonTab(RibbonTab* tab) {
  const int index = addTab(tab, tab->caption());
  connect(tab, &RibbonTab::captionChanged, this, [this, tab](const QString& text) {
    const int at = indexOf(tab);
    if (at >= 0) setTabText(at, text);
  });
  return index;
}

RibbonGallery::RibbonGallery(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setWrapping(true);
}

// Without wrapping, the hint fits every item in one row: 10 items on an 80-pixel grid with a
// 1-pixel frame give 802.
QSize RibbonGallery::sizeHint() const {
  QSize hint = QListWidget::sizeHint();
  if (!isWrapping() && gridSize().isValid() && count() > 0)
    hint.setWidth(gridSize().width() * count() + 2 * frameWidth());
  return hint;
}

// Before the sheet is a page of a tab widget, only the stored caption changes.
void BackstageTabSheet::setCaption(const QString& text) {
  caption_ = text;
  // A page of a QTabWidget sits in the tab widget's stacked widget.
  if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) {
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
      const int at = tabs->indexOf(this);
      if (at >= 0) tabs->setTabText(at, text);
    }
  }
}

// Emits clicked only when the left button is released inside the box, so dragging out of it
// cancels the click.
void ImageBox::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

ButtonItemGroup::ButtonItemGroup(QWidget* parent)
    : QGroupBox(parent), layout_(new QVBoxLayout(this)) {}

// An index out of range gives an empty caption, and setItemCaption ignores it.
QString ButtonItemGroup::itemCaption(int index) const {
  const auto* button = itemButton(index);
  return button ? button->text() : QString();
}

void ButtonItemGroup::setItemCaption(int index, const QString& text) {
  if (auto* button = itemButton(index)) button->setText(text);
}

QAbstractButton* ButtonItemGroup::itemButton(int index) const {
  return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

// A button's index is its place in buttons_, in the order the items were added.
void ButtonItemGroup::appendButton(QAbstractButton* button) {
  layout_->addWidget(button);
  buttons_.append(button);
}

RadioGroup::RadioGroup(QWidget* parent) : ButtonItemGroup(parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  // Fires only for the button that became checked, not for the one the exclusive group unchecked.
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) emit valueChanged(id);
  });
}

QRadioButton* RadioGroup::addItem(const QString& caption) {
  auto* button = new QRadioButton(caption, this);
  // The id is the count before appending, so it equals the button's index, and value() returns the
  // checked item's index, or -1 when none is checked.
  group_->addButton(button, itemCount());
  appendButton(button);
  return button;
}

int RadioGroup::value() const { return group_->checkedId(); }

// An index out of range does nothing; checking one button unchecks the others through the
// exclusive group.
void RadioGroup::setValue(int index) {
  if (auto* button = itemButton(index)) button->setChecked(true);
}

QCheckBox* CheckGroup::addItem(const QString& caption) {
  auto* box = new QCheckBox(caption, this);
  appendButton(box);
  return box;
}

// The short description has its own role, which the check combo box adapter reads as CAPTION. With
// the standard model, the item is made checkable and enabled but not selectable.
void CheckComboBox::addCheckItem(const QString& description, const QString& shortDescription) {
  addItem(description);
  const int index = count() - 1;
  setItemData(index, shortDescription, ShortDescriptionRole);
  setItemData(index, Qt::Unchecked, Qt::CheckStateRole);
  if (auto* standard = qobject_cast<QStandardItemModel*>(model())) {
    if (auto* item = standard->item(index))
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  }
}

QString CheckComboBox::itemShortDescription(int index) const {
  return itemData(index, ShortDescriptionRole).toString();
}

void CheckComboBox::setItemShortDescription(int index, const QString& text) {
  setItemData(index, text, ShortDescriptionRole);
}

// The list is the item's parent, which appends it at the end, unchecked.
QListWidgetItem* CheckListBox::addCheckItem(const QString& text) {
  auto* item = new QListWidgetItem(text, this);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

}  // namespace tarvik::ui
