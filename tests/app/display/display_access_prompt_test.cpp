// The production access dialog on a real X display, in-process: its caption, label,
// masked and empty edit field, and what the entry and the way it is answered (Enter,
// Escape, the Cancel button, the window's close request) decide against the installation's
// StandAlonePassword hash in the registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <optional>

#include "app_test_support.h"
#include "core/base/message_boxes.h"
#include "core/startup/start_access.h"
#include "display_support.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"
#include "x_display.h"

namespace tarvik::app {
namespace {

using namespace std::chrono_literals;
using displaytest::waitFor;
using displaytest::XDisplay;
using Clock = std::chrono::steady_clock;

enum class Answer { Enter, Escape, CancelButton, CloseRequest };

// What the answerer saw of the dialog when it was on the display.
struct Seen {
  int dialogs = 0;  // access dialogs that appeared
  QString caption, label, initialText, displayedAfterTyping;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  bool modal = false;
  bool viewableOnX = false;  // the X server maps its window
  int otherViewableWindows = -1;
  bool answeredInTime = true;  // gone after the answer (else the answerer rejected it)
  bool exposedInTime = true;
};

QInputDialog* visibleInputDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Polls (from a timer, so inside the dialog's modal loop) for an input dialog that is
// exposed on the display; records it, types `typed` into its edit field and answers.
// A dialog that does not appear on the display or does not go after its answer is
// rejected after a generous limit, so that a fault fails the test instead of hanging it.
class DialogAnswerer {
 public:
  DialogAnswerer(XDisplay& x, QString typed, Answer answer)
      : x_(x), typed_(std::move(typed)), answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(20);
  }
  Seen seen;

 private:
  void poll() {
    QInputDialog* dialog = visibleInputDialog();
    if (!dialog) {
      if (acted_) acted_ = false;  // answered and gone: ready for a (wrong) second one
      return;
    }
    const auto now = Clock::now();
    if (acted_) {
      if (now - actedAt_ > 30s) {
        seen.answeredInTime = false;
        dialog->reject();
      }
      return;
    }
    if (!dialog->windowHandle() || !dialog->windowHandle()->isExposed()) {
      if (firstVisible_ == Clock::time_point{}) firstVisible_ = now;
      if (now - firstVisible_ > 60s) {
        seen.exposedInTime = false;
        dialog->reject();
      }
      return;
    }
    firstVisible_ = {};
    record(*dialog);
    act(*dialog);
    acted_ = true;
    actedAt_ = now;
  }

  void record(QInputDialog& dialog) {
    ++seen.dialogs;
    seen.caption = dialog.windowTitle();
    seen.label = dialog.labelText();
    seen.initialText = dialog.textValue();
    seen.echo = dialog.textEchoMode();
    seen.modal = dialog.isModal();
    const unsigned long id = dialog.winId();
    seen.otherViewableWindows = 0;
    for (const auto& w : x_.viewableWindowsOf(static_cast<int>(::getpid()))) {
      if (w.id == id)
        seen.viewableOnX = true;
      else
        ++seen.otherViewableWindows;
    }
  }

  void act(QInputDialog& dialog) {
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    if (!edit) {
      ADD_FAILURE() << "the access dialog has no edit field";
      dialog.reject();
      return;
    }
    QTest::keyClicks(edit, typed_);
    seen.displayedAfterTyping = edit->displayText();
    switch (answer_) {
      case Answer::Enter: QTest::keyClick(edit, Qt::Key_Return); break;
      case Answer::Escape: QTest::keyClick(edit, Qt::Key_Escape); break;
      case Answer::CancelButton: {
        auto* box = dialog.findChild<QDialogButtonBox*>();
        QPushButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr;
        if (!cancel) {
          ADD_FAILURE() << "the access dialog has no Cancel button";
          dialog.reject();
          return;
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
      }
      case Answer::CloseRequest: x_.requestClose(dialog.winId()); break;
    }
  }

  XDisplay& x_;
  QString typed_;
  Answer answer_;
  QTimer timer_;
  bool acted_ = false;
  Clock::time_point actedAt_, firstVisible_;
};

void installStandAlonePassword(const std::string& stored) {
  auto key = platform::RegKey::open(platform::Hive::LocalMachine, "Software\\TarvikGroup\\Orbendat",
                                    platform::OpenMode::CreateOrOpen);
  ASSERT_TRUE(key);
  ASSERT_EQ(key->setText("StandAlonePassword", stored, true), platform::RegStatus::Ok);
}

TEST(DisplayAccessPrompt, TheRealDialogDecidesTheStartByHand) {
  TARVIK_SKIP_WITHOUT_XVFB();
  apptest::ensureQtApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  XDisplay x;
  ASSERT_TRUE(x.ok());

  enum class Stored { None, HashOfPassword, Empty, PasswordInClear };
  const QString password = QStringLiteral("geheim7");
  struct Case {
    const char* name;
    const char* firstArg;
    Stored stored;
    QString typed;
    Answer answer;
    bool prompted, allowed, shown;
  } cases[] = {
      {"right entry, Enter", "", Stored::HashOfPassword, password, Answer::Enter, true, true, true},
      {"start word in another case, right entry", "startapp", Stored::HashOfPassword, password,
       Answer::Enter, true, true, true},
      {"another letter case", "", Stored::HashOfPassword, "Geheim7", Answer::Enter, true, false, false},
      {"a trailing blank", "", Stored::HashOfPassword, "geheim7 ", Answer::Enter, true, false, false},
      {"a prefix", "", Stored::HashOfPassword, "geheim", Answer::Enter, true, false, false},
      {"empty entry", "", Stored::HashOfPassword, "", Answer::Enter, true, false, false},
      {"right entry, Escape", "", Stored::HashOfPassword, password, Answer::Escape, true, false, false},
      {"right entry, Cancel", "", Stored::HashOfPassword, password, Answer::CancelButton, true,
       false, false},
      {"right entry, window closed", "", Stored::HashOfPassword, password, Answer::CloseRequest,
       true, false, false},
      {"no password installed", "", Stored::None, password, Answer::Enter, true, false, false},
      {"empty password installed, empty entry", "", Stored::Empty, "", Answer::Enter, true, false,
       false},
      {"password installed in clear", "", Stored::PasswordInClear, password, Answer::Enter, true,
       false, false},
      {"StartApp: no prompt", "StartApp", Stored::None, "", Answer::Enter, false, true, true},
      {"StartAppSilent: no prompt", "StartAppSilent", Stored::None, "", Answer::Enter, false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempRoot root;
    switch (c.stored) {
      case Stored::None: break;
      case Stored::HashOfPassword:
        installStandAlonePassword(displaytest::yescryptHash(password.toStdString()));
        break;
      case Stored::Empty: installStandAlonePassword(""); break;
      case Stored::PasswordInClear: installStandAlonePassword(password.toStdString()); break;
    }

    QtAccessPrompt prompt;  // the production dialog
    DialogAnswerer answerer(x, c.typed, c.answer);
    const StartDecision d = decideStart(QString::fromLatin1(c.firstArg), prompt);
    const Seen& seen = answerer.seen;

    EXPECT_EQ(d.StartAllowed, c.allowed);
    EXPECT_EQ(d.ShowOnStart, c.shown);
    EXPECT_EQ(seen.dialogs, c.prompted ? 1 : 0);
    EXPECT_TRUE(seen.exposedInTime) << "the dialog never appeared on the display";
    EXPECT_TRUE(seen.answeredInTime) << "the dialog stayed after its answer";
    if (seen.dialogs > 0) {
      EXPECT_EQ(seen.caption, "StandAllone Orbendat");
      EXPECT_EQ(seen.label, "Passwort:");
      EXPECT_EQ(seen.initialText, "");
      EXPECT_EQ(seen.echo, QLineEdit::Password);
      EXPECT_TRUE(seen.modal);
      EXPECT_TRUE(seen.viewableOnX);
      EXPECT_EQ(seen.otherViewableWindows, 0);
      // Masked: the typed characters never show.
      EXPECT_EQ(seen.displayedAfterTyping.size(), c.typed.size());
      if (!c.typed.isEmpty()) {
        EXPECT_NE(seen.displayedAfterTyping, c.typed);
      }
    }
    // Nothing of the dialog stays on the display.
    EXPECT_TRUE(waitFor([&] {
      QApplication::processEvents();
      return !visibleInputDialog() && x.viewableWindowsOf(static_cast<int>(::getpid())).empty();
    }));
  }
}

}  // namespace
}  // namespace tarvik::app
