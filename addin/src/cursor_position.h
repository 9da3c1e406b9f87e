#pragma once
// The cursor position in part coordinates and the repaint of the host's graphics, for
// callers inside the host that pick a position in the graphics area. Host user-interface
// thread only; the last cursor position is module-wide.
#include <cstdint>

namespace zor {

// The event prompt, the wait mask and the event kind that carries a position.
inline constexpr const char* kCursorPrompt = "*";
inline constexpr int kCursorEventMask = 0x300;
inline constexpr int kCursorEventKind = 0x100;
// The virtual-key code of the nudge sent after a small cursor move.
inline constexpr std::uint16_t kNudgeVirtualKey = 1;
inline constexpr std::int32_t kCursorNotMoved = -1;
inline constexpr std::int32_t kCursorNotReadable = -2;

// Waits for one event of the host; for a position event the point (3 doubles) and the
// active plane's matrix (9 doubles) are written, then the graphics repainted when
// `repaint` is 1. The event's result.
std::int32_t toolMousePos(double* point, double* matrix, std::int32_t repaint);
// Reads the cursor at once: -1 when it has not moved since the last position seen, -2
// when the host cannot read it, else the read's result with point and matrix written.
// Repaints when `repaint` is 1, except after -2. Both entries share the last position.
std::int32_t toolMousePosImmediate(double* point, double* matrix, std::int32_t repaint);

// The last cursor position seen by the immediate reads; (0, 0) after loading.
struct CursorPosition {
  std::int32_t x = 0, y = 0;
};
CursorPosition& LastCursorPosition();

// The point of the screen position (x, y) in part coordinates, written to `point`, and
// the active plane's matrix written to `matrix`; null outputs are skipped.
void MapScreenPosition(std::int16_t x, std::int16_t y, double* point, double* matrix);

}  // namespace zor
