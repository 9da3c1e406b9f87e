#pragma once
// The library open dialog of the ribbon: Qt's own file dialog with the labels of the text
// table, which asks before it lets a name through that names no file (the library would
// then be created). The question comes from the window, so that tests can answer it.
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace tarvik::app {

class MessageBoxes;

// The library dialog's texts (from the text table) and the check of a chosen name.
struct LibraryDialogTexts {
  QString title;        // GenericText/ChooseToolLibrary
  QString okLabel;      // GenericText/btnChooseLibrary
  QString fileLabel;    // GenericText/labelLibrary
  QString folder;       // McSharedDir + "mill/Tools/"
  // Whether the dialog may close with this path; false keeps it open. Empty: any path.
  std::function<bool(const QString& path)> acceptPath;
};

// True when `path` names an existing file, or the user answers Yes to `question` (a new
// library may be created there); No keeps the dialog open.
bool confirmLibraryPath(const QString& path, MessageBoxes& boxes, QWidget* owner, const QString& question);

// The dialog, not yet shown: Qt's own file dialog with these texts, its file list's size,
// type and date columns as wide as their texts.
std::unique_ptr<QFileDialog> makeLibraryDialog(QWidget* owner, const LibraryDialogTexts& texts);

// The modal dialog; the chosen path, or empty when it was cancelled.
QString runLibraryDialog(QWidget* owner, const LibraryDialogTexts& texts);

}  // namespace tarvik::app
