#pragma once
// Component kinds of the windows that Qt has no class for: the ribbon bar (tabs, groups,
// large and small bar buttons, sub-items, edit items, image combos, galleries, screen
// tips, the backstage sheet) and the grouped editors (radio group, check group, check
// combo box, check list box), plus the Tag and column-name conventions. The windows
// build their ribbon and panels from these classes; the text table recognises each kind
// by its class (see the table in app/core/texts/README.md). Every component that the text
// table translates carries its component name as objectName.
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QToolButton>
#include <QVector>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace tarvik::ui {

// The header role under which a grid model names its columns (horizontal headerData);
// the text table keys a column's texts by this name.
inline constexpr int ColumnNameRole = Qt::UserRole + 0x5400;

// A component's Tag (an integer the window sets; 0 when never set). A negative Tag keeps
// combo boxes, check combo boxes, check list boxes and check groups out of the text table.
inline constexpr const char* TagProperty = "tarvikTag";
int tag(const QObject& component);
void setTag(QObject& component, int tag);

// A form is a window with a text section of its own. A form embedded in another one
// (e.g. the tool table window inside the main window) is marked, so that translating
// the outer window leaves the inner form's components alone. The text table marks every
// window it translates; windows embedded before their first translation mark themselves.
inline constexpr const char* FormProperty = "tarvikForm";
bool isForm(const QWidget& widget);
void markForm(QWidget& widget);

// A rich tooltip with a header (band 0), a description (band 1) and a footer (band 2).
// Its objectName is its name; bar buttons refer to it.
class ScreenTip : public QObject {
  Q_OBJECT
 public:
  explicit ScreenTip(QObject* parent = nullptr) : QObject(parent) {}
  const QString& header() const { return header_; }
  const QString& description() const { return description_; }
  const QString& footer() const { return footer_; }
  void setHeader(const QString& text) { header_ = text; }
  void setDescription(const QString& text) { description_ = text; }
  void setFooter(const QString& text) { footer_ = text; }
  // The tooltip text shown for it (rich text).
  QString toolTipHtml() const;

 private:
  QString header_;
  QString description_;
  QString footer_;
};

// A small button of a ribbon group or toolbar: caption (text), hint (toolTip), a
// description and an optional screen tip that replaces the plain tooltip.
class BarButton : public QToolButton {
  Q_OBJECT
 public:
  explicit BarButton(QWidget* parent = nullptr);
  const QString& description() const { return description_; }
  void setDescription(const QString& text) { description_ = text; }
  ScreenTip* screenTip() const { return screenTip_; }
  void setScreenTip(ScreenTip* tip) { screenTip_ = tip; }

 protected:
  bool event(QEvent* event) override;

 private:
  QString description_;
  QPointer<ScreenTip> screenTip_;
};

// A large ribbon button: image above its caption. A caption of several words is drawn
// over two lines, broken at the blank that makes the lines most even (its text stays one
// line), so that a ribbon of such buttons leaves room for its galleries.
class LargeBarButton : public BarButton {
  Q_OBJECT
 public:
  explicit LargeBarButton(QWidget* parent = nullptr);
  // The caption as drawn.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A bar button that opens a menu of further items.
class BarSubItem : public BarButton {
  Q_OBJECT
 public:
  explicit BarSubItem(QWidget* parent = nullptr);
};

// An editor in the ribbon with a caption before it (the editor is any widget the window
// gives it, e.g. a radio group); hint = toolTip.
class BarEditItem : public QWidget {
  Q_OBJECT
 public:
  explicit BarEditItem(QWidget* parent = nullptr);
  QString caption() const;
  void setCaption(const QString& text);
  QWidget* editor() const { return editor_; }
  // Takes ownership; replaces (and deletes) a previous editor.
  void setEditor(QWidget* editor);

 private:
  QLabel* captionLabel_;
  QBoxLayout* layout_;
  QPointer<QWidget> editor_;
};

// A bar edit item whose editor is a combo box with images.
class BarImageCombo : public BarEditItem {
  Q_OBJECT
 public:
  explicit BarImageCombo(QWidget* parent = nullptr);
  QComboBox* comboBox() const;
};

// A group of a ribbon tab: its widgets side by side and its caption underneath.
// Groups are parts of their tab, not components of their own.
// It is shown while one of its items is (a group of hidden items leaves no empty frame).
class RibbonGroup : public QFrame {
  Q_OBJECT
 public:
  explicit RibbonGroup(QWidget* parent = nullptr);
  QString caption() const;
  void setCaption(const QString& text);
  void addWidget(QWidget* widget);
  // Starts a new column of buttons within the group.
  void addSeparator();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followItems();

  QBoxLayout* items_;
  QLabel* captionLabel_;
  QVector<QWidget*> widgets_;
};

// A page of the ribbon: its caption (the tab's text) and its groups, in order.
class RibbonTab : public QWidget {
  Q_OBJECT
 public:
  explicit RibbonTab(QWidget* parent = nullptr);
  const QString& caption() const { return caption_; }
  void setCaption(const QString& text);
  RibbonGroup* addGroup(const QString& caption);
  const QVector<RibbonGroup*>& groups() const { return groups_; }

 signals:
  void captionChanged(const QString& text);

 private:
  QString caption_;
  QBoxLayout* layout_;
  QVector<RibbonGroup*> groups_;
};

// The ribbon: a tab bar of ribbon tabs whose tab texts follow the tabs' captions.
class RibbonBar : public QTabWidget {
  Q_OBJECT
 public:
  explicit RibbonBar(QWidget* parent = nullptr);
  int addRibbonTab(RibbonTab* tab);
};

// A gallery of items (caption = text, hint = toolTip, image = icon) in one or more rows.
// Its captions are set by code, not by the text table. Without wrapping (all items in one
// row) it asks for the width of all its items.
class RibbonGallery : public QListWidget {
  Q_OBJECT
 public:
  explicit RibbonGallery(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

// The page of the backstage view (the application button's page): a caption and hint.
class BackstageTabSheet : public QWidget {
  Q_OBJECT
 public:
  explicit BackstageTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
  const QString& caption() const { return caption_; }
  // Also sets the tab text when the sheet is a page of a QTabWidget.
  void setCaption(const QString& text);

 private:
  QString caption_;
};

// The caption of one item of a form layout (the text before its editor).
class LayoutItemCaption : public QLabel {
  Q_OBJECT
 public:
  explicit LayoutItemCaption(QWidget* parent = nullptr) : QLabel(parent) {}
};

// A picture; clickable. Only its hint is translated.
class ImageBox : public QLabel {
  Q_OBJECT
 public:
  explicit ImageBox(QWidget* parent = nullptr) : QLabel(parent) {}

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Shared by RadioGroup and CheckGroup: a titled box of buttons, one per item.
class ButtonItemGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit ButtonItemGroup(QWidget* parent = nullptr);
  int itemCount() const { return static_cast<int>(buttons_.size()); }
  QString itemCaption(int index) const;
  void setItemCaption(int index, const QString& text);
  QAbstractButton* itemButton(int index) const;

 protected:
  void appendButton(QAbstractButton* button);

 private:
  QBoxLayout* layout_;
  QVector<QAbstractButton*> buttons_;
};

// A titled group of radio buttons; value = index of the checked item (-1 none).
class RadioGroup : public ButtonItemGroup {
  Q_OBJECT
 public:
  explicit RadioGroup(QWidget* parent = nullptr);
  QRadioButton* addItem(const QString& caption);
  int value() const;
  void setValue(int index);

 signals:
  void valueChanged(int index);

 private:
  QButtonGroup* group_;
};

// A titled group of check boxes.
class CheckGroup : public ButtonItemGroup {
  Q_OBJECT
 public:
  explicit CheckGroup(QWidget* parent = nullptr) : ButtonItemGroup(parent) {}
  QCheckBox* addItem(const QString& caption);
};

// A combo box whose items are checked; each item has a description (its text) and a
// short description (shown for it in the edit field).
class CheckComboBox : public QComboBox {
  Q_OBJECT
 public:
  static constexpr int ShortDescriptionRole = Qt::UserRole + 0x5401;
  explicit CheckComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  void addCheckItem(const QString& description, const QString& shortDescription);
  QString itemShortDescription(int index) const;
  void setItemShortDescription(int index, const QString& text);
};

// A list of checkable texts.
class CheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit CheckListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
  QListWidgetItem* addCheckItem(const QString& text);
};

}  // namespace tarvik::ui
