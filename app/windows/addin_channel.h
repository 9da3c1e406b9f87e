#pragma once
// The road of the application's commands to the add-in, one command at a time.
//
// A command's values (the selection, an item list, a new library's path) live in the
// shared key and the work folder until the add-in has read them, so the next command may
// write its own only after the add-in has taken the previous one. Every command is
// therefore sent (the add-in answers a sent command as it answers a posted one): the send
// runs on the channel's sending thread while the application keeps handling its events,
// and the channel is busy until the add-in has answered. While it is busy the wait cursor shows,
// and a new command is not started (the caller tells the user).
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "tarvik/platform/messages.h"

namespace tarvik::app {

class AddInChannel : public QObject {
  Q_OBJECT

 public:
  explicit AddInChannel(QObject* parent = nullptr);
  ~AddInChannel() override;
  AddInChannel(const AddInChannel&) = delete;
  AddInChannel& operator=(const AddInChannel&) = delete;

  // True while a command has not been answered by the add-in.
  bool busy() const { return pending_ != nullptr; }

  // Sends the command and returns at once; the answer is not waited for (the add-in
  // reports through its results). False when busy: nothing is sent.
  bool start(platform::Hwnd target, std::uint32_t message, platform::WParam wParam);
  // Sends the command and waits for its answer, handling the application's events
  // meanwhile; nullopt when busy (nothing sent). A window that is gone answers 0.
  std::optional<platform::LResult> sendAndWait(platform::Hwnd target, std::uint32_t message,
                                               platform::WParam wParam, bool isCommand = false);
  // MSG_ADDIN_COMMAND with command `code`. The commands that the protocol names as sent
  // (protocol::isSentCommand: CMD_NEW_LIBRARY, CMD_REMOVE) are waited for as by
  // sendAndWait and give the add-in's answer; the others are started as by start and give
  // 0 at once (the add-in answers them with its results). nullopt when busy: nothing sent.
  std::optional<platform::LResult> command(platform::Hwnd target, std::int32_t code);
  // MSG_ADDIN_COMMAND with command `code`, waited for whatever the command: the add-in's
  // answer; nullopt when busy (nothing sent).
  std::optional<platform::LResult> commandAndWait(platform::Hwnd target, std::int32_t code);
  // Whether a failure result that the add-in posted (a negative MSG_ADDIN_RESULT) answers a
  // command of this channel: true once for the command sent last, while its answer is
  // awaited or was that failure; false for a result that no command asked for.
  bool takeFailureResult();
  // The code of the last command that `command` sent (0 before the first): the command
  // the add-in's results that come next answer.
  std::int32_t lastCommand() const { return lastCommand_; }

 signals:
  // The channel became busy (true) or free again (false).
  void busyChanged(bool busy);

 private:
  struct Pending;
  struct Sender;
  std::shared_ptr<Pending> launch(platform::Hwnd target, std::uint32_t message, platform::WParam wParam,
                                  bool isCommand = false);
  void poll();
  void finish();

  std::shared_ptr<Pending> pending_;
  std::shared_ptr<Sender> sender_;
  QTimer poll_;
  std::int32_t lastCommand_ = 0;
  // The command sent last may still have a failure result posted for it.
  bool failureAwaited_ = false;
};

}  // namespace tarvik::app
