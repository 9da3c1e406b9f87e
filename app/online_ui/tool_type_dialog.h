#pragma once
// The tool-type dialog "TMcGroupForm": the user picks the kind of tool that an online job
// is to create, while the job's first profile drawing downloads. Shown modeless; the
// caller waits until it is hidden, then reads modalResult() and SelGroup(). An item is
// chosen by a click, or by keyboard (an arrow key or Space in the gallery); Enter then
// confirms it as OK does.
//
//   TMcGroupForm form(toolTableWindow, appGlobals().PrgText.get());
//   form.show();                       // the animation loops
//   ... download ...; form.DownloadReady();
//   wait until form.isFinished();      // OK, Cancel or the close box hid it
//   if (form.modalResult() == ToolTypeResult::Ok) use form.SelGroup();
#include <QDialog>
#include <QPointer>
#include <memory>

#include "tool_groups.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace tarvik::app {

class TPelPrgText;

class TMcGroupForm : public QDialog {
 public:
  // owner: the window the dialog belongs to (it is centred on owner's top-level window).
  // text: the text table (nullptr: the German texts).
  TMcGroupForm(QWidget* owner, TPelPrgText* text);
  ~TMcGroupForm() override;

  int SelGroup() const { return choice_.SelGroup(); }
  ToolTypeResult modalResult() const { return result_; }
  // True once OK, Cancel or the close box has hidden the dialog.
  bool isFinished() const { return finished_; }
  // The download has ended: the animation stops after its current cycle.
  void DownloadReady();

  // The components, for the tests that drive the dialog.
  QListWidget* gallery() const { return ToolGroup_; }
  QPushButton* okButton() const { return btnOK_; }
  QPushButton* cancelButton() const { return CancelBtn_; }
  bool animationRunning() const { return animation_.running(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc
  // Enter in the gallery confirms the chosen item.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormResize();
  void ToolGroupItemClick(QListWidgetItem* item);
  void btnOKClick();
  void CancelBtnClick();
  void finish(ToolTypeResult result);
  void animationTick();

  ToolGroupChoice choice_;
  DownloadAnimation animation_;
  ToolTypeResult result_ = ToolTypeResult::None;
  bool finished_ = false;
  bool centred_ = false;

  QLabel* AnimateIcon_ = nullptr;
  QListWidget* ToolGroup_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* CancelBtn_ = nullptr;
  QTimer* animationTimer_ = nullptr;
};

}  // namespace tarvik::app
