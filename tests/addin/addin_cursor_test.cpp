// The cursor position in part coordinates and the repaint: in this process against the
// host's graphics view, and through the real add-in's exports in mchost.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cursor_position.h"
#include "fake_app_log.h"
#include "mcsdk/Graphics.h"
#include "mcsdk/ui/graphics_view.h"
#include "mcsdk/ui/host_ui.h"
#include "tarvik/test/support.h"

namespace {

using Point = std::array<double, 3>;
using Matrix = std::array<double, 9>;
// Minus one in every slot marks an output the add-in never wrote, since no mapped position or
// matrix in these tests holds it.
constexpr Point kUntouchedPoint{-1, -1, -1};
constexpr Matrix kUntouchedMatrix{-1, -1, -1, -1, -1, -1, -1, -1, -1};
// As the mapping table below shows, the front matrix swaps the last two axes and the side matrix
// rotates them, so user units (10, 20) at depth 5 come out as (10, 5, 20) and (5, 10, 20).
constexpr Matrix kTop{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr Matrix kFront{1, 0, 0, 0, 0, 1, 0, 1, 0};
constexpr Matrix kSide{0, 1, 0, 0, 0, 1, 1, 0, 0};
// The screen position of the user units (10, 20) in the default view.
constexpr int kX = 970, kY = 520;

// Each test starts from a reset host view and a zeroed last cursor position, because the add-in
// keeps that position between reads and the view keeps cursor sets, inputs and repaints.
class CursorTest : public ::testing::Test {
 protected:
  CursorTest() {
    mcsdk::ui::resetView();
    zor::LastCursorPosition() = {};
  }
  ~CursorTest() override { mcsdk::ui::resetView(); }

  // Reads the current settings and writes them all back, so only these three fields change.
  void setView(int view, double depth, bool mapping) {
    auto s = mcsdk::ui::viewSettings();
    s.graphicsView = view;
    s.constructionDepth = depth;
    s.cursorMapping = mapping;
    mcsdk::ui::setViewSettings(s);
  }
  // Resets both outputs to the untouched marks first, so the checks that follow see only what this
  // one call wrote.
  std::int32_t immediate(std::int32_t repaint) {
    point_ = kUntouchedPoint;
    matrix_ = kUntouchedMatrix;
    return zor::toolMousePosImmediate(point_.data(), matrix_.data(), repaint);
  }

  tarvik::test::TempRoot root_;
  Point point_ = kUntouchedPoint;
  Matrix matrix_ = kUntouchedMatrix;
};

}  // namespace

// The repaint flag repaints on 1 only, and never when the cursor is outside the view. A move of
// exactly 1 in either axis sends a key down and up of the nudge key before the read. A resting
// cursor is set again where it is.
TEST_F(CursorTest, ImmediateReadsByHowFarTheCursorMoved) {
  struct Case {
    const char* name;
    int x, y;  // the cursor; the last position is (100, 100)
    int repaint;
    std::int32_t expected;
    std::size_t inputs;  // key down and up of the nudge key
    int repaints;
  };
  const Case cases[] = {
      {"resting: -1, the cursor set where it is, repainted on 1", 100, 100, 1, -1, 0, 1},
      {"resting, flag 0", 100, 100, 0, -1, 0, 0},
      {"moved by 1: nudged, read", 101, 100, 1, 0, 2, 1},
      {"moved by 1 in x and y: nudged", 99, 101, 2, 0, 2, 0},
      {"moved by 3: read without a nudge", 100, 103, 0, 0, 0, 0},
      {"moved far", 1500, 900, 1, 0, 0, 1},
      {"outside the view: -2, never repainted", -20, 100, 1, -2, 0, 0},
  };
  // Every case resets the view and puts the last position at (100, 100), so each move is measured
  // from the same point.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcsdk::ui::resetView();
    zor::LastCursorPosition() = {100, 100};
    mcsdk::ui::moveViewCursor(c.x, c.y);
    EXPECT_EQ(immediate(c.repaint), c.expected);
    EXPECT_EQ(mcsdk::ui::repaintCount(), c.repaints);
    const auto& inputs = mcsdk::ui::viewInputs();
    ASSERT_EQ(inputs.size(), c.inputs);
    if (c.inputs == 2) {
      EXPECT_EQ(inputs[0].virtualKey, zor::kNudgeVirtualKey);
      EXPECT_EQ(inputs[0].flags, 0u);
      EXPECT_EQ(inputs[1].virtualKey, zor::kNudgeVirtualKey);
      EXPECT_EQ(inputs[1].flags, kKeyEventKeyUp);
    }
    const bool resting = c.expected == zor::kCursorNotMoved;
    EXPECT_EQ(mcsdk::ui::cursorSets().size(), resting ? 1u : 0u);
    // The last position follows the cursor in every case, also when it lies outside the view and
    // -2 comes back.
    EXPECT_EQ(zor::LastCursorPosition().x, c.x);
    EXPECT_EQ(zor::LastCursorPosition().y, c.y);
    if (c.expected != 0) {
      EXPECT_EQ(point_, kUntouchedPoint);
      EXPECT_EQ(matrix_, kUntouchedMatrix);
      continue;
    }
    // In the default top view the screen centre (960, 540) is the origin and y grows upward: (101,
    // 100) gives (-859, 440, 0).
    EXPECT_EQ(point_, (Point{c.x - 960.0, 540.0 - c.y, 0}));
    EXPECT_EQ(matrix_, kTop);
  }
}

TEST_F(CursorTest, FirstReadAtTheOriginAndARestingCursor) {
  // Just loaded, the cursor at (0, 0): not moved.
  EXPECT_EQ(immediate(0), -1);
  EXPECT_EQ(point_, kUntouchedPoint);
  mcsdk::ui::moveViewCursor(kX, kY);
  EXPECT_EQ(immediate(0), 0);
  EXPECT_EQ(point_, (Point{10, 20, 0}));
  // The second read with the cursor resting sets it where it is.
  EXPECT_EQ(immediate(0), -1);
  // Two sets: one from the first resting read at (0, 0), and this one at (kX, kY).
  ASSERT_EQ(mcsdk::ui::cursorSets().size(), 2u);
  EXPECT_EQ(mcsdk::ui::cursorSets()[1].x, kX);
  EXPECT_EQ(mcsdk::ui::cursorSets()[1].y, kY);
  EXPECT_EQ(immediate(0), -1);
}

// Views 1, 2 and 5 are top, front and side, and view 3 falls back to the top matrix. Depth 5
// appears in the top point only when the host maps.
TEST_F(CursorTest, MappingByView) {
  struct Case {
    const char* name;
    int view;
    bool mapping;
    Point expected;  // of the user units (10, 20) at depth 5
    Matrix matrix;
  };
  const Case cases[] = {
      {"front, the host maps", 2, true, {10, 5, 20}, kFront},
      {"front, mapped here", 2, false, {10, 5, 20}, kFront},
      {"side, mapped here", 5, false, {5, 10, 20}, kSide},
      {"top, mapped here", 1, false, {10, 20, 0}, kTop},
      {"top, the host maps at depth", 1, true, {10, 20, 5}, kTop},
      {"another view, mapped here", 3, false, {10, 20, 0}, kTop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setView(c.view, 5, c.mapping);
    Point point{};
    Matrix matrix{};
    zor::MapScreenPosition(kX, kY, point.data(), matrix.data());
    EXPECT_EQ(point, c.expected);
    EXPECT_EQ(matrix, c.matrix);
  }
  zor::MapScreenPosition(kX, kY, nullptr, nullptr);  // nothing written, no crash
}

// toolMousePos waits for a queued event. A position event writes the mapped point, and a key
// answers 0 with nothing written. An empty queue hands back the host's answer, 2.
TEST_F(CursorTest, WaitingForAnEvent) {
  struct Case {
    const char* name;
    std::vector<mc_event> queued;
    int repaint;
    std::int32_t expected;
    bool written;
    int repaints;
  };
  const Case cases[] = {
      {"a picked position, repainted on 1", {{kEventPosition, {kX, kY}, 0}}, 1, 0, true, 1},
      {"a picked position, flag 2", {{kEventPosition, {kX, kY}, 0}}, 2, 0, true, 0},
      {"a key: 0 with the outputs untouched", {{kEventKey, {}, 27}}, 1, 0, false, 0},
      {"no event: the host's answer handed back", {}, 1, 2, false, 0},
      {"an event outside the mask is passed over", {{0x1, {1, 1}, 0}, {kEventPosition, {kX, kY}, 0}}, 0, 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcsdk::ui::resetView();
    // Front view at depth 5 with host mapping, so a picked (kX, kY) is written as (10, 5, 20) with
    // the front matrix.
    setView(2, 5, true);
    for (const auto& e : c.queued) mcsdk::ui::queueViewEvent(e);
    point_ = kUntouchedPoint;
    matrix_ = kUntouchedMatrix;
    EXPECT_EQ(zor::toolMousePos(point_.data(), matrix_.data(), c.repaint), c.expected);
    EXPECT_EQ(mcsdk::ui::repaintCount(), c.repaints);
    EXPECT_EQ(point_, (c.written ? Point{10, 5, 20} : kUntouchedPoint));
    EXPECT_EQ(matrix_, c.written ? kFront : kUntouchedMatrix);
  }
}

// mchost calls the real add-in's exports: the two immediate reads share the last
// position, the repaint export repaints.
TEST_F(CursorTest, ExportsInTheHost) {
  const zor_test::InstalledFakeApp app;
  // The script reads at rest, moves by one pixel to force a nudge, reads a click at the screen
  // centre and then calls the repaint export, so both immediate exports share one last position.
  const auto host = tarvik::test::run(
      tarvik::test::binDir() / "mchost", {(tarvik::test::binDir() / "libZor_AddIn.so").string()},
      std::chrono::seconds(60), {},
      "cursor 970 520\npick ToolMousePos0 1\npick ToolMousePos2 0\ncursor 971 520\npick ToolMousePos2 0\n"
      "pick ToolMousePos0 0\nview-event click 960 540\npick ToolMousePos 0\nrepaint\nview\nquit\n");
  EXPECT_EQ(host.exitCode, 0) << host.output;
  // The add-in started the (stand-in) application; it is closed at the end.
  EXPECT_TRUE(app.log().waitFor("ready hwnd=")) << host.output;
  // Each piece must appear in the host's output, in the order the script produces it. The first
  // ToolMousePos2 answers -1 because ToolMousePos0 already recorded (970, 520).
  for (const char* line : {"view: repaint 1\npick: ToolMousePos0(1) -> 0 point=10,20,0 matrix=1,0,0,0,1,0,0,0,1\n",
                           "pick: ToolMousePos2(0) -> -1 point=0,0,0 ",
                           "view: input key 1 down\nview: input key 1 up\npick: ToolMousePos2(0) -> 0 point=11,20,0",
                           "pick: ToolMousePos0(0) -> -1 ", "pick: ToolMousePos(0) -> 0 point=0,0,0 matrix=1,",
                           "view: repaint 2\ncall: RepaintGraphics()\n", "view: 1 depth=0 map=1 repaints=2"})
    EXPECT_NE(host.output.find(line), std::string::npos) << line << "\n" << host.output;
}
