#pragma once
// The host's graphics view as an add-in reaches it: its own cursor, the events it waits
// for, the mapping of a screen position into the part's coordinates, the views and
// planes, and repainting. The stand-in has no drawing surface: the view is a rectangle of
// the screen with a cursor of its own and a queue of input events, which tests and mchost
// fill (mcsdk/ui/graphics_view.h). Nothing here touches the desktop's pointer or sends
// input to other programs. Everything runs on the host's user-interface thread.
#include <array>
#include <cstdint>
#include <memory>

#include "mcsdk/Geometry.h"

// A point in the host's user units on the view's plane.
struct McPoint2 {
  double x = 0, y = 0;
};

// A screen position as the host's graphics functions give it.
struct McScreenPos {
  std::int16_t x = 0, y = 0;
};

// --- events ---
// Kinds of events, one bit each of a wait mask.
inline constexpr int kEventPosition = 0x100;  // a position picked with the mouse
inline constexpr int kEventKey = 0x200;       // a key pressed in the view

struct mc_event {
  int kind = 0;
  McScreenPos pos;  // of a position event
  int key = 0;      // of a key event
};

// Waits for the next event of the view whose kind is in `mask` (events of other kinds are
// dropped on the way) and fills `event`: 0. The stand-in serves the host's pending window
// messages first; when no event is queued then, it answers 2 (as an Escape) and leaves
// `event` as it was. `prompt` is shown as the view's "prompt:" line; `a`, `b` and
// `flag` are accepted for the host's signature.
int get_event(const char* prompt, mc_event* event, int mask, int a, int b, bool* flag);

// Reads the view's cursor at once, without waiting: its screen position into `pos`
// (x, y), result 0. `outside` is set to 1 (and `pos` left as it was) when the cursor is
// not over the view. The three bools are set to false; they are accepted for the host's
// signature. Any out pointer may be null.
int read_immed_cur_pos(const char* prompt, std::int16_t pos[2], bool* a, bool* b,
                       std::uint8_t* outside, bool* c);

// A screen position to the view's plane in user units: x to the right, y upwards, from
// the view's origin, divided by the view's scale.
void scrn_to_uu(McScreenPos screen, McPoint2* uu);

// The point `uu` of the plane of view `view` at depth `depth` in the part's coordinates:
// uu.x along the plane's first vector, uu.y along its second, depth along its third.
// False (and `out` untouched) when the view cannot map the cursor (mcsdk::ui::
// setCursorMapping). `flag` is accepted for the host's signature.
bool map_cursor_to_3d(const McPoint2& uu, std::int16_t view, double depth, McPoint3* out, bool flag);

// The current graphics view number (1 top, 2 front, 5 side; any other number is drawn as
// top).
int get_gr_view_n();
// The construction depth.
double constr_depth();
// Repaints the graphics: the view counts it and reports a "view: repaint N" line.
void repaint_graphics();

// --- planes ---
// A plane's 3 x 3 matrix: its three vectors (first axis, second axis, normal), each x, y, z.
struct McMatrix33 {
  std::array<McPoint3, 3> vectors{};
};

class PlaneBase {
 public:
  explicit PlaneBase(const McMatrix33& matrix) : matrix_(matrix) {}
  McMatrix33 GetMatrix33() const { return matrix_; }

 private:
  McMatrix33 matrix_;
};

class MastercamPlanes {
 public:
  // Plane type 0: the view the graphics show; any other type: the same view number.
  static int GetActiveViewNo(int planeType);
  // The active plane of plane type `planeType` (0 the graphics view, 1 the construction
  // plane; both are the plane of the current view in the stand-in). `copy`: accepted for
  // the host's signature.
  static std::shared_ptr<PlaneBase> GetActivePlane(int planeType, bool copy);
  // The plane of view number `view` (1 top, 2 front, 5 side, others top).
  static McMatrix33 PlaneOfView(int view);
};

// --- the view's cursor and input ---
struct McCursorPoint {
  std::int32_t x = 0, y = 0;
};

// The view's cursor in screen coordinates; false when `point` is null.
bool GetCursorPos(McCursorPoint* point);
// Moves the view's cursor (reported as "view: cursor X,Y"); always true.
bool SetCursorPos(std::int32_t x, std::int32_t y);

// Input for the view: keyboard inputs only (type 1), as a virtual-key code and flags
// (2: key up).
inline constexpr std::uint32_t kInputKeyboard = 1;
inline constexpr std::uint32_t kKeyEventKeyUp = 2;
struct McKeyboardInput {
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extraInfo = 0;
};
struct McInput {
  std::uint32_t type = 0;
  McKeyboardInput ki;
};
// Hands `count` inputs to the view (never to the desktop): each is recorded and reported
// as "view: input key VK down|up". The number of inputs taken; inputs of another type, or
// a `size` other than sizeof(McInput), are not taken.
std::uint32_t SendInput(std::uint32_t count, const McInput* inputs, int size);
