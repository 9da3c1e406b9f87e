#pragma once
// The animated wait cursor "WORKING": its frames are a strip of square images in the
// resource ":/ANICURSOR/WORKING", cycled by a timer while the application waits.
#include <QCursor>
#include <QObject>
#include <QTimer>
#include <vector>

namespace tarvik::app {

// The cursor size for the primary screen's height: below 1190 → 32, up to 1399 → 40,
// up to 1599 → 48, from 1600 → 64.
int cursorSizeForScreenHeight(int height);

// The frames of an animated cursor; the "handle" LoadAnimatedCursor gives.
struct AnimatedCursor {
  std::vector<QCursor> frames;
  int size = 0;
  int frameMs = 100;
};

// Saves the resource to a temporary file, loads its frames at `size` × `size` pixels and
// deletes the file whether the load succeeded or not. Throws std::runtime_error when the
// cursor cannot be loaded.
AnimatedCursor LoadAnimatedCursor(const QString& name, int size);

// The application's wait cursors. One instance (the main block's) serves the hourglass of
// the start and every database wait; WaitCursorGuard uses it.
class WaitCursors : public QObject {
 public:
  // The custom cursor number under which the animated cursor is registered.
  static constexpr int kWorkingCursorId = 101;

  explicit WaitCursors(QObject* parent = nullptr);
  ~WaitCursors() override;

  // The one instance while it lives (nullptr otherwise).
  static WaitCursors* instance();

  // Start step: the plain hourglass until the first database wait ends.
  void beginStartupHourglass();
  // Loads "WORKING" at the size for the primary screen and makes it the hourglass and
  // the database wait cursor; shows it at once when the start hourglass is up. Throws
  // what LoadAnimatedCursor throws.
  void SetupWaitCursors();
  bool hasAnimatedCursor() const { return !cursor_.frames.empty(); }
  const AnimatedCursor& cursor() const { return cursor_; }

  // A wait begins or ends; the end of the first wait also ends the start hourglass.
  void beginWait();
  void endWait();
  bool waiting() const { return depth_ > 0 || startup_; }

 private:
  void show();
  void restore();
  void nextFrame();

  AnimatedCursor cursor_;
  QTimer timer_;
  int frame_ = 0;
  int depth_ = 0;
  bool startup_ = false;
  bool overridden_ = false;
};

// Shows the wait cursor for its lifetime; restores on every way out.
class WaitCursorGuard {
 public:
  WaitCursorGuard();
  ~WaitCursorGuard();
  WaitCursorGuard(const WaitCursorGuard&) = delete;
  WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;

 private:
  WaitCursors* cursors_;
};

}  // namespace tarvik::app
