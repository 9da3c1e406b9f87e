#include "library_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

#include "core/base/message_boxes.h"

namespace tarvik::app {
namespace {

// The file dialog that checks a chosen name before it closes with it.
class LibraryFileDialog : public QFileDialog {
 public:
  LibraryFileDialog(QWidget* owner, const LibraryDialogTexts& texts)
      : QFileDialog(owner, texts.title, texts.folder, QStringLiteral("MasterCam Tools (*.tooldb)")),
        acceptPath_(texts.acceptPath) {
    setOption(QFileDialog::DontUseNativeDialog);  // the labels below are ours
    setAcceptMode(QFileDialog::AcceptOpen);
    // A name that names no file is allowed once the user agreed: the library is then
    // created first.
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(QStringLiteral("ToolDb"));
    setLabelText(QFileDialog::Accept, texts.okLabel);
    setLabelText(QFileDialog::FileName, texts.fileLabel);
    resize(860, 520);
    fitColumns();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    fitColumns();
  }

  void accept() override {
    const QStringList files = selectedFiles();
    // A folder is entered by the dialog itself; only a file name is checked.
    if (acceptPath_ && !files.isEmpty() && !QFileInfo(files.front()).isDir() && !acceptPath_(files.front()))
      return;
    QFileDialog::accept();
  }

 private:
  // The file list's name column takes the room the size, type and date columns leave;
  // those are as wide as their texts (in the program's language).
  void fitColumns() {
    auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details) return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }

  std::function<bool(const QString&)> acceptPath_;
};

}  // namespace

bool confirmLibraryPath(const QString& path, MessageBoxes& boxes, QWidget* owner, const QString& question) {
  if (QFileInfo(path).isFile()) return true;
  return boxes.question(owner, path, question);
}

std::unique_ptr<QFileDialog> makeLibraryDialog(QWidget* owner, const LibraryDialogTexts& texts) {
  return std::make_unique<LibraryFileDialog>(owner, texts);
}

QString runLibraryDialog(QWidget* owner, const LibraryDialogTexts& texts) {
  const std::unique_ptr<QFileDialog> dialog = makeLibraryDialog(owner, texts);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().front();
}

}  // namespace tarvik::app
