// The cursor position in part coordinates and the repaint of the host's graphics.
#include "cursor_position.h"

#include <cstdlib>

#include "mcsdk/Graphics.h"

namespace zor {

namespace {

// Plane-type arguments, and the front and side view numbers used only when the 3D mapping fails.
constexpr int kActiveViewPlaneType = 0;
constexpr int kConstructionPlaneType = 1;
constexpr int kFrontView = 2;
constexpr int kSideView = 5;

// One keyboard input of the nudge key, down or up, as its own call.
void sendNudge(bool up) {
  McInput input;
  input.type = kInputKeyboard;
  input.ki.virtualKey = kNudgeVirtualKey;
  input.ki.scanCode = 0;
  input.ki.flags = up ? kKeyEventKeyUp : 0;
  input.ki.time = 0;
  input.ki.extraInfo = 0;
  SendInput(1, &input, static_cast<int>(sizeof(McInput)));
}

}  // namespace

CursorPosition& LastCursorPosition() {
  static CursorPosition last;
  return last;
}

void MapScreenPosition(std::int16_t x, std::int16_t y, double* point, double* matrix) {
  McPoint2 uu;
  scrn_to_uu(McScreenPos{x, y}, &uu);
  const double depth = constr_depth();
  const auto view = static_cast<std::int16_t>(MastercamPlanes::GetActiveViewNo(kActiveViewPlaneType));
  McPoint3 p;
  // When mapping fails, uu is placed by view: front gives (uu.x, depth, uu.y), side gives (depth,
  // uu.x, uu.y), any other view puts z at 0.
  if (!map_cursor_to_3d(uu, view, depth, &p, false)) {
    switch (get_gr_view_n()) {
      case kFrontView: p = {uu.x, depth, uu.y}; break;
      case kSideView: p = {depth, uu.x, uu.y}; break;
      default: p = {uu.x, uu.y, 0}; break;
    }
  }
  if (point) {
    point[0] = p.x;
    point[1] = p.y;
    point[2] = p.z;
  }
  const auto plane = MastercamPlanes::GetActivePlane(kConstructionPlaneType, false);
  // The point is written before this check, so a missing plane or matrix leaves only the point
  // filled.
  if (!matrix || !plane) return;
  const McMatrix33 m = plane->GetMatrix33();
  for (int i = 0; i < 3; ++i) {
    matrix[3 * i + 0] = m.vectors[i].x;
    matrix[3 * i + 1] = m.vectors[i].y;
    matrix[3 * i + 2] = m.vectors[i].z;
  }
}

std::int32_t toolMousePos(double* point, double* matrix, std::int32_t repaint) {
  mc_event event;
  bool flag = false;
  const int result = get_event(kCursorPrompt, &event, kCursorEventMask, 0, 0, &flag);
  // Any other result or event kind leaves point and matrix untouched and skips the repaint.
  if (result == 0 && event.kind == kCursorEventKind) {
    MapScreenPosition(event.pos.x, event.pos.y, point, matrix);
    if (repaint == 1) repaint_graphics();
  }
  return result;
}

std::int32_t toolMousePosImmediate(double* point, double* matrix, std::int32_t repaint) {
  McCursorPoint p;
  if (!GetCursorPos(&p)) p = {0, 0};
  CursorPosition& last = LastCursorPosition();
  // Both coordinates lie in 32 bits; their distances do not overflow 64 bits.
  const long long moved = std::llabs(static_cast<long long>(p.x) - last.x) +
                          std::llabs(static_cast<long long>(p.y) - last.y);
  // Distance is |dx|+|dy|: from (10,20) to (11,21) it is 2, so the nudge fires; to (13,20) it is 3
  // and no nudge is sent.
  std::int32_t result = kCursorNotMoved;
  if (moved == 0) {
    // An unmoved cursor is set back where it is and answers -1 without reading or writing the
    // point.
    SetCursorPos(p.x, p.y);
  } else {
    if (moved <= 2) {
      sendNudge(false);
      sendNudge(true);
    }
    // The last position updates before the read, so a failed read still counts as seen.
    last = {p.x, p.y};
    std::int16_t pos[2] = {0, 0};
    bool a = false, b = false, c = false;
    std::uint8_t unreadable = 0;
    result = read_immed_cur_pos(kCursorPrompt, pos, &a, &b, &unreadable, &c);
    // Returns before the repaint below, so a -2 never repaints.
    if (unreadable != 0) return kCursorNotReadable;
    MapScreenPosition(pos[0], pos[1], point, matrix);
  }
  if (repaint == 1) repaint_graphics();
  return result;
}

}  // namespace zor
