#pragma once
// Every message box and prompt of TarvikApp goes through this interface, so that tests
// can answer them (a modal box never returns under the offscreen platform).
#include <QString>
#include <optional>

class QWidget;

namespace tarvik::app {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // owner: the window the box belongs to; nullptr means the window with the focus.
  virtual void error(QWidget* owner, const QString& caption, const QString& text) = 0;
  virtual void info(QWidget* owner, const QString& caption, const QString& text) = 0;
  // true for Yes.
  virtual bool question(QWidget* owner, const QString& caption, const QString& text) = 0;
};

// Modal Qt message boxes.
class QtMessageBoxes : public MessageBoxes {
 public:
  void error(QWidget* owner, const QString& caption, const QString& text) override;
  void info(QWidget* owner, const QString& caption, const QString& text) override;
  bool question(QWidget* owner, const QString& caption, const QString& text) override;
};

// The modal input dialog that guards a start by hand: one edit field, OK and Cancel.
class AccessPrompt {
 public:
  virtual ~AccessPrompt() = default;
  // The entry, or nullopt when the user cancelled.
  virtual std::optional<QString> ask(const QString& caption, const QString& prompt) = 0;
};

// A Qt input dialog; the entry is masked.
class QtAccessPrompt : public AccessPrompt {
 public:
  std::optional<QString> ask(const QString& caption, const QString& prompt) override;
};

// Reads one line from standard input (scripted starts: TARVIK_ACCESS_PROMPT=stdin); end
// of input counts as cancel.
class StdinAccessPrompt : public AccessPrompt {
 public:
  std::optional<QString> ask(const QString& caption, const QString& prompt) override;
};

}  // namespace tarvik::app
