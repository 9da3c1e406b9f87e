// The graphics view of the host stand-in: a screen rectangle with its own cursor, a queue
// of input events, the views' planes and a repaint counter.
#include "mcsdk/ui/graphics_view.h"

#include <deque>
#include <string>

#include "mcsdk/ui/host_ui.h"
#include "tarvik/platform/messages.h"

namespace mcsdk::ui {

namespace {

// All view calls share one instance, built on first use.
struct ViewState {
  ViewSettings settings;
  McCursorPoint cursor;
  std::deque<mc_event> events;
  int repaints = 0;
  std::vector<McKeyboardInput> inputs;
  std::vector<McCursorPoint> cursorSets;
};

ViewState& view() {
  static ViewState state;
  return state;
}

// The area is half-open: a point on the right or bottom edge counts as outside.
bool overView(const McCursorPoint& p) {
  const Rect& a = view().settings.area;
  return p.x >= a.left && p.x < a.right && p.y >= a.top && p.y < a.bottom;
}

}  // namespace

// Every field goes back to its default together: the queued events, the counters and the recorded
// inputs.
void resetView() { view() = ViewState{}; }
ViewSettings viewSettings() { return view().settings; }
void setViewSettings(const ViewSettings& settings) { view().settings = settings; }
void moveViewCursor(int x, int y) { view().cursor = {x, y}; }
McCursorPoint viewCursor() { return view().cursor; }
void queueViewEvent(const mc_event& event) { view().events.push_back(event); }
std::size_t queuedViewEvents() { return view().events.size(); }
int repaintCount() { return view().repaints; }
const std::vector<McKeyboardInput>& viewInputs() { return view().inputs; }
const std::vector<McCursorPoint>& cursorSets() { return view().cursorSets; }

}  // namespace mcsdk::ui

using mcsdk::ui::view;

// Pending platform messages are dispatched first, so their handlers can queue events before the
// queue is read. Events whose kind does not match `mask` are removed and lost, not kept for a
// later call. The function returns 0 with the first matching event, and 2 once the queue is empty.
int get_event(const char* prompt, mc_event* event, int mask, int /*a*/, int /*b*/, bool* /*flag*/) {
  if (prompt && *prompt) mcsdk::ui::emitLine(std::string("view: prompt ") + mcsdk::ui::quoteText(prompt));
  tarvik::platform::dispatchPending();
  auto& events = view().events;
  while (!events.empty()) {
    const mc_event next = events.front();
    events.pop_front();
    if ((next.kind & mask) == 0) continue;
    if (event) *event = next;
    return 0;
  }
  return 2;
}

// The three flags always come back false. When the cursor is outside the area, `outside` is 1 and
// `pos` keeps its old value.
int read_immed_cur_pos(const char* /*prompt*/, std::int16_t pos[2], bool* a, bool* b, std::uint8_t* outside,
                       bool* c) {
  for (bool* flag : {a, b, c})
    if (flag) *flag = false;
  const McCursorPoint p = view().cursor;
  const bool over = mcsdk::ui::overView(p);
  if (outside) *outside = over ? 0 : 1;
  if (over && pos) {
    pos[0] = static_cast<std::int16_t>(p.x);
    pos[1] = static_cast<std::int16_t>(p.y);
  }
  return 0;
}

// The origin is the centre of the area, and y is flipped so that it grows upwards. For example,
// with area 0,0,800,600 and 2 pixels per unit, screen (500,200) gives ((500−400)/2, (300−200)/2) =
// (50,50). A scale of zero or below is treated as 1.
void scrn_to_uu(McScreenPos screen, McPoint2* uu) {
  if (!uu) return;
  const auto& s = view().settings;
  const double scale = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 1.0;
  const double originX = (s.area.left + s.area.right) / 2.0;
  const double originY = (s.area.top + s.area.bottom) / 2.0;
  uu->x = (screen.x - originX) / scale;
  uu->y = (originY - screen.y) / scale;
}

// The result is uu.x times the first row, plus uu.y times the second, plus depth times the third.
// In front view 2, uu (3,4) at depth 5 gives (3,5,4). The function returns false when the settings
// turn cursor mapping off.
bool map_cursor_to_3d(const McPoint2& uu, std::int16_t viewNumber, double depth, McPoint3* out, bool /*flag*/) {
  if (!view().settings.cursorMapping || !out) return false;
  const auto m = MastercamPlanes::PlaneOfView(viewNumber).vectors;
  out->x = uu.x * m[0].x + uu.y * m[1].x + depth * m[2].x;
  out->y = uu.x * m[0].y + uu.y * m[1].y + depth * m[2].y;
  out->z = uu.x * m[0].z + uu.y * m[1].z + depth * m[2].z;
  return true;
}

int get_gr_view_n() { return view().settings.graphicsView; }

double constr_depth() { return view().settings.constructionDepth; }

// The counter is raised before the line is written, so the first repaint prints 1.
void repaint_graphics() {
  const int n = ++view().repaints;
  mcsdk::ui::emitLine("view: repaint " + std::to_string(n));
}

int MastercamPlanes::GetActiveViewNo(int /*planeType*/) { return view().settings.graphicsView; }

std::shared_ptr<PlaneBase> MastercamPlanes::GetActivePlane(int /*planeType*/, bool /*copy*/) {
  return std::make_shared<PlaneBase>(PlaneOfView(view().settings.graphicsView));
}

// Any view number other than 2 or 5 gives the top plane.
McMatrix33 MastercamPlanes::PlaneOfView(int viewNumber) {
  switch (viewNumber) {
    case 2:  // front: x to the right, z up, looking along +y
      return {{McPoint3{1, 0, 0}, McPoint3{0, 0, 1}, McPoint3{0, 1, 0}}};
    case 5:  // side: y to the right, z up, looking along +x
      return {{McPoint3{0, 1, 0}, McPoint3{0, 0, 1}, McPoint3{1, 0, 0}}};
    default:  // top
      return {{McPoint3{1, 0, 0}, McPoint3{0, 1, 0}, McPoint3{0, 0, 1}}};
  }
}

bool GetCursorPos(McCursorPoint* point) {
  if (!point) return false;
  *point = view().cursor;
  return true;
}

// Each call is recorded in cursorSets, besides moving the cursor read by GetCursorPos and
// read_immed_cur_pos.
bool SetCursorPos(std::int32_t x, std::int32_t y) {
  view().cursor = {x, y};
  view().cursorSets.push_back({x, y});
  mcsdk::ui::emitLine("view: cursor " + std::to_string(x) + "," + std::to_string(y));
  return true;
}

// Nothing is taken unless `size` equals sizeof(McInput). Entries that are not keyboard input are
// skipped and not counted, so the return value is the number of key events recorded.
std::uint32_t SendInput(std::uint32_t count, const McInput* inputs, int size) {
  if (!inputs || size != static_cast<int>(sizeof(McInput))) return 0;
  std::uint32_t taken = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const McInput& in = inputs[i];
    if (in.type != kInputKeyboard) continue;
    view().inputs.push_back(in.ki);
    mcsdk::ui::emitLine("view: input key " + std::to_string(in.ki.virtualKey) +
                        ((in.ki.flags & kKeyEventKeyUp) ? " up" : " down"));
    ++taken;
  }
  return taken;
}
