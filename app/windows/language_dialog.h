#pragma once
// The language dialog TLangForm: a borderless dialog with a gallery of the 16 interface
// languages, OK (enabled once a language was clicked) and Cancel (also Esc). Its texts
// are fixed: the text table does not translate it. OK sets LanguageCode to the culture
// code of the language clicked last.
#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace tarvik::app {

struct AppGlobals;

struct LanguageItem {
  const char* name;     // component name of the gallery item
  QString caption;      // as shown
  const char* culture;  // culture code (the item's description)
  int flag;             // index of its flag picture
};
inline constexpr int kLanguageCount = 16;
// The languages in gallery order.
const std::array<LanguageItem, kLanguageCount>& languageItems();

// The gallery's columns; the keyboard moves through the items row by row.
inline constexpr int kLanguageColumns = 4;
// The item an arrow, Home or End key leads to from `current` (-1: none chosen yet, then
// any of these keys chooses the first item); -1 for a key that moves nothing. A move
// beyond the first or last item stays where it is.
int languageKeyTarget(int current, int key);

class TLangForm : public QDialog {
  Q_OBJECT
 public:
  TLangForm(AppGlobals& globals, QWidget* owner);

  // --- event handlers (public so that tests can drive them) ---
  void LangGalleryItemClick(int index);
  void OkBtnClick();
  void FormResize();

  // --- components ---
  QListWidget* LangGallery() const { return langGallery_; }
  QLabel* LangGallery1() const { return groupCaption_; }
  QPushButton* OkBtn() const { return okBtn_; }
  QToolButton* CancelBtn() const { return cancelBtn_; }
  // Index of the item clicked last; -1 before any click.
  int SelItem() const { return selItem_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The keyboard in the gallery: arrows choose, Enter confirms, Esc cancels.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppGlobals& globals_;
  QListWidget* langGallery_ = nullptr;
  QLabel* groupCaption_ = nullptr;
  QPushButton* okBtn_ = nullptr;
  QToolButton* cancelBtn_ = nullptr;
  int selItem_ = -1;
};

}  // namespace tarvik::app
