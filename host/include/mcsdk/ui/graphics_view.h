#pragma once
// The host side of the graphics view (mcsdk/Graphics.h): where the view lies on the
// screen and how it maps positions, its cursor, the events queued for it, and what the
// add-in did to it (repaints, inputs handed to it, cursor moves). Tests and mchost use it
// to play the user; nothing reaches the desktop. Host user-interface thread only.
#include <cstddef>
#include <string>
#include <vector>

#include "mcsdk/Graphics.h"
#include "mcsdk/ui/win_types.h"

namespace mcsdk::ui {

struct ViewSettings {
  // The graphics area on the screen; its centre is the origin of the user units.
  Rect area{0, 0, 1920, 1080};
  double pixelsPerUnit = 1.0;
  int graphicsView = 1;      // 1 top, 2 front, 5 side
  double constructionDepth = 0;
  bool cursorMapping = true;  // false: map_cursor_to_3d fails
};

// Back to the defaults: settings, cursor at (0, 0), no events, no records.
void resetView();
ViewSettings viewSettings();
void setViewSettings(const ViewSettings& settings);

// The user moves the view's cursor (nothing is reported).
void moveViewCursor(int x, int y);
McCursorPoint viewCursor();

// An event for the view's next get_event.
void queueViewEvent(const mc_event& event);
std::size_t queuedViewEvents();

// What was done to the view.
int repaintCount();
const std::vector<McKeyboardInput>& viewInputs();
// Every SetCursorPos, in order.
const std::vector<McCursorPoint>& cursorSets();

}  // namespace mcsdk::ui
