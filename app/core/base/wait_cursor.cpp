/*
 * Drives the application's wait cursor. An animated cursor is loaded from a strip of square
 * frames. Nested waits are counted, together with a start flag, and while either is active one Qt
 * override cursor is held and its frame is stepped by a timer. WaitCursors registers itself as the
 * global instance when it is built, and WaitCursorGuard looks that instance up to bracket a wait
 * with beginWait and endWait. When no frames are loaded, Qt's plain wait cursor is shown instead.
 */
#include "core/base/wait_cursor.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <stdexcept>

#include "core/base/app_helpers.h"

namespace tarvik::app {
namespace {
// Set by the constructor; cleared only when that same instance is destroyed.
WaitCursors* gInstance = nullptr;

// Removes the temporary file on every way out.
struct TempFileRemover {
  QString path;
  ~TempFileRemover() { QFile::remove(path); }
};
}  // namespace

int cursorSizeForScreenHeight(int height) {
  // For example, a height of 1200 gives 40 and 1600 gives 64. A height of 0, used when there is no
  // primary screen, gives 32.
  if (height < 1190) return 32;
  if (height < 1400) return 40;
  if (height < 1600) return 48;
  return 64;
}

AnimatedCursor LoadAnimatedCursor(const QString& name, int size) {
  // The remover is built first, so the temporary file is deleted even when the checks below throw.
  const TempFileRemover file{ResourceToTempFile(name, QStringLiteral("ANICURSOR"))};
  QImage strip(file.path);
  if (strip.isNull() || strip.height() <= 0 || strip.width() < strip.height() || size <= 0)
    throw std::runtime_error("cursor " + name.toStdString() + " cannot be loaded from " +
                             file.path.toStdString());
  AnimatedCursor cursor;
  cursor.size = size;
  const int side = strip.height();
  // Integer division drops a partial frame at the right edge: a 330×100 strip gives 3 frames.
  const int count = strip.width() / side;
  cursor.frames.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const QImage frame = strip.copy(i * side, 0, side, side)
                             .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The hot spot sits at the centre, so size 48 puts it at 24,24.
    cursor.frames.emplace_back(QPixmap::fromImage(frame), size / 2, size / 2);
  }
  return cursor;
}

WaitCursors::WaitCursors(QObject* parent) : QObject(parent) {
  gInstance = this;
  connect(&timer_, &QTimer::timeout, this, [this] { nextFrame(); });
}

WaitCursors::~WaitCursors() {
  timer_.stop();
  if (overridden_) QApplication::restoreOverrideCursor();
  if (gInstance == this) gInstance = nullptr;
}

WaitCursors* WaitCursors::instance() { return gInstance; }

void WaitCursors::beginStartupHourglass() {
  startup_ = true;
  show();
}

void WaitCursors::SetupWaitCursors() {
  int height = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) height = screen->geometry().height();
  cursor_ = LoadAnimatedCursor(QStringLiteral("WORKING"), cursorSizeForScreenHeight(height));
  frame_ = 0;
  // While a wait is shown, the old override is restored first, because show() returns early while
  // overridden; the override then uses the new frames.
  if (waiting()) {
    restore();
    show();
  }
}

void WaitCursors::beginWait() {
  ++depth_;
  show();
}

void WaitCursors::endWait() {
  // Extra endWait calls never push the depth below zero.
  if (depth_ > 0) --depth_;
  // The end of the first database wait also ends the hourglass of the start.
  startup_ = false;
  if (!waiting()) restore();
}

void WaitCursors::show() {
  // Only one override is pushed at a time, matching the single restoreOverrideCursor in restore();
  // nested waits only raise depth_.
  if (overridden_) return;
  if (cursor_.frames.empty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::setOverrideCursor(cursor_.frames[static_cast<std::size_t>(frame_)]);
    timer_.start(cursor_.frameMs);
  }
  overridden_ = true;
}

void WaitCursors::restore() {
  timer_.stop();
  if (!overridden_) return;
  QApplication::restoreOverrideCursor();
  overridden_ = false;
}

void WaitCursors::nextFrame() {
  if (!overridden_ || cursor_.frames.empty()) return;
  // Wraps around: with 8 frames, frame 7 is followed by frame 0.
  frame_ = (frame_ + 1) % static_cast<int>(cursor_.frames.size());
  QApplication::changeOverrideCursor(cursor_.frames[static_cast<std::size_t>(frame_)]);
}

// When no instance is alive, the guard does nothing.
WaitCursorGuard::WaitCursorGuard() : cursors_(WaitCursors::instance()) {
  if (cursors_) cursors_->beginWait();
}

WaitCursorGuard::~WaitCursorGuard() {
  if (cursors_) cursors_->endWait();
}

}  // namespace tarvik::app
