#include "addin_channel.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "tarvik/protocol/messages.h"

namespace tarvik::app {

namespace {
// How often the application looks whether the add-in has answered.
constexpr int kPollMs = 10;
}  // namespace

// One command on its way. The sending thread owns a share of it, so it outlives the
// channel when the add-in answers only after the window has gone.
struct AddInChannel::Pending {
  bool isCommand = false;  // MSG_ADDIN_COMMAND: the add-in may post a failure result for it
  std::atomic<bool> done{false};
  std::atomic<platform::LResult> result{0};
};

// The thread that sends the commands, started with the channel. It waits for the next
// one between them: a waiting thread that is woken gets its turn on a busy
// machine much sooner than a new thread (which waited up to several milliseconds before
// the command went out). The thread owns a share of this, so a send that the add-in never
// answers keeps neither the channel nor the program's end; it ends when the channel is
// gone and nothing is left to send.
struct AddInChannel::Sender {
  std::mutex mu;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;

  static void run(const std::shared_ptr<Sender>& self) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(self->mu);
        self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
        if (self->jobs.empty()) return;
        job = std::move(self->jobs.front());
        self->jobs.pop_front();
      }
      job();
    }
  }

  static std::shared_ptr<Sender> start() {
    auto sender = std::make_shared<Sender>();
    std::thread([sender] { run(sender); }).detach();
    return sender;
  }

  void add(std::function<void()> job) {
    {
      std::lock_guard lock(mu);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  void stop() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    wake.notify_one();
  }
};

AddInChannel::AddInChannel(QObject* parent) : QObject(parent), sender_(Sender::start()) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &AddInChannel::poll);
}

AddInChannel::~AddInChannel() {
  sender_->stop();
  if (pending_ && qGuiApp) QGuiApplication::restoreOverrideCursor();
}

std::shared_ptr<AddInChannel::Pending> AddInChannel::launch(platform::Hwnd target, std::uint32_t message,
                                                            platform::WParam wParam, bool isCommand) {
  auto pending = std::make_shared<Pending>();
  pending->isCommand = isCommand;
  if (isCommand) failureAwaited_ = true;
  // The thread only sends and records the answer; it touches nothing of the window.
  sender_->add([pending, target, message, wParam] {
    pending->result = platform::sendMessage(target, message, wParam, 0);
    pending->done = true;
  });
  pending_ = pending;
  if (qGuiApp) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  poll_.start();
  emit busyChanged(true);
  return pending;
}

bool AddInChannel::start(platform::Hwnd target, std::uint32_t message, platform::WParam wParam) {
  if (busy()) return false;
  launch(target, message, wParam);
  return true;
}

std::optional<platform::LResult> AddInChannel::sendAndWait(platform::Hwnd target, std::uint32_t message,
                                                           platform::WParam wParam, bool isCommand) {
  if (busy()) return std::nullopt;
  const std::shared_ptr<Pending> pending = launch(target, message, wParam, isCommand);
  if (!pending->done) {
    // The loop and its timer belong to this call: what runs meanwhile may end the channel.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (pending->done) loop.quit();
    });
    check.start(kPollMs);
    const QPointer<AddInChannel> self(this);
    loop.exec();
    if (!self) return pending->result.load();
  }
  if (pending_ == pending) finish();
  return pending->result.load();
}

std::optional<platform::LResult> AddInChannel::command(platform::Hwnd target, std::int32_t code) {
  const platform::WParam wParam = protocol::toWParam(code);
  if (protocol::isSentCommand(code)) return commandAndWait(target, code);
  if (busy()) return std::nullopt;
  lastCommand_ = code;
  launch(target, protocol::MSG_ADDIN_COMMAND, wParam, true);
  return platform::LResult{0};
}

std::optional<platform::LResult> AddInChannel::commandAndWait(platform::Hwnd target, std::int32_t code) {
  if (busy()) return std::nullopt;
  lastCommand_ = code;
  return sendAndWait(target, protocol::MSG_ADDIN_COMMAND, protocol::toWParam(code), true);
}

bool AddInChannel::takeFailureResult() {
  const bool awaited = failureAwaited_;
  failureAwaited_ = false;
  return awaited;
}

void AddInChannel::poll() {
  if (pending_ && pending_->done) finish();
}

void AddInChannel::finish() {
  if (pending_ && pending_->isCommand) {
    // The add-in posts a failure result before it answers with the same code: a refusal
    // for a part no longer open for any command, every failure of the commands that
    // change the part or a library; any other answer means none comes (a result taken
    // before this answer was already taken).
    const std::int32_t answer = protocol::fromLResult(pending_->result.load());
    const bool posted = answer == protocol::FAIL_PART_CHANGED ||
                        (answer < 0 && lastCommand_ != protocol::CMD_NEW_LIBRARY &&
                         lastCommand_ != protocol::CMD_UPDATE_DATA);
    if (!posted) failureAwaited_ = false;
  }
  pending_.reset();
  poll_.stop();
  if (qGuiApp) QGuiApplication::restoreOverrideCursor();
  emit busyChanged(false);
}

}  // namespace tarvik::app
