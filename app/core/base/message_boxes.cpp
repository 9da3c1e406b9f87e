/*
 * Implements the message boxes and access prompts. The three Qt boxes pick an owner window when
 * none is given. A masked Qt input dialog and a standard-input reader serve as prompts, and both
 * give nullopt for cancel.
 */
#include "core/base/message_boxes.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <iostream>
#include <string>

namespace tarvik::app {
namespace {
// The fallback runs from the window of the focused widget to the active window. The result may
// still be nullptr, which the Qt boxes take as having no parent.
QWidget* ownerOrFocus(QWidget* owner) {
  if (owner) return owner;
  if (QWidget* focus = QApplication::focusWidget()) return focus->window();
  return QApplication::activeWindow();
}
}  // namespace

void QtMessageBoxes::error(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::critical(ownerOrFocus(owner), caption, text, QMessageBox::Ok);
}

void QtMessageBoxes::info(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::information(ownerOrFocus(owner), caption, text, QMessageBox::Ok);
}

bool QtMessageBoxes::question(QWidget* owner, const QString& caption, const QString& text) {
  return QMessageBox::question(ownerOrFocus(owner), caption, text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtAccessPrompt::ask(const QString& caption, const QString& prompt) {
  bool ok = false;
  QString entry =
      QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Password, QString(), &ok);
  // ok stays false when the dialog was cancelled, so an empty but accepted entry is still
  // returned.
  if (!ok) return std::nullopt;
  return entry;
}

std::optional<QString> StdinAccessPrompt::ask(const QString& caption, const QString& prompt) {
  std::cout << caption.toStdString() << ": " << prompt.toStdString() << std::endl;
  std::string line;
  // End of input or a failed read counts as cancel.
  if (!std::getline(std::cin, line)) return std::nullopt;
  // A trailing carriage return is dropped so that input with CRLF line ends gives the same text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return QString::fromStdString(line);
}

}  // namespace tarvik::app
