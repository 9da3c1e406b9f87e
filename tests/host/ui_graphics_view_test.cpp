// The host's graphics view: screen to user units, the views' planes and the 3D mapping,
// the event queue, the immediate cursor read, input handed to the view, repaints; and
// mchost's view commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcsdk/Graphics.h"
#include "mcsdk/ui/graphics_view.h"
#include "mcsdk/ui/host_ui.h"
#include "tarvik/test/support.h"

namespace {

// Each test starts from a reset view, and every line the view writes is collected in lines_ so
// tests can compare the exact log.
class host_ui_GraphicsView : public ::testing::Test {
 protected:
  host_ui_GraphicsView() {
    mcsdk::ui::resetView();
    mcsdk::ui::setOutput([this](const std::string& line) { lines_.push_back(line); });
  }
  ~host_ui_GraphicsView() override {
    // The callback is cleared first because it captures this, and lines_ is destroyed after this
    // body runs, so a later write would reach a dead vector.
    mcsdk::ui::setOutput({});
    mcsdk::ui::resetView();
  }
  tarvik::test::TempRoot root_;
  std::vector<std::string> lines_;
};

// Exact equality with no tolerance; every mapped value in these tests is a whole number.
bool samePoint(const McPoint3& a, const McPoint3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// The expected values fit a centre at the area's middle, with y growing upward: in 1920x1080 at
// scale 1, screen (970,520) gives ((970-960)/1, (540-520)/1) = (10,20). At scale 2, (940,560)
// gives (-10,-10). The area {100,100,300,200}, read as left, top, right, bottom, has its centre at
// (200,150), so (201,150) at scale 0.5 gives (2,0).
TEST_F(host_ui_GraphicsView, ScreenPositionsToUserUnits) {
  struct Case {
    Rect area;
    double scale;
    McScreenPos screen;
    McPoint2 expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 1, {960, 540}, {0, 0}},
      {{0, 0, 1920, 1080}, 1, {970, 520}, {10, 20}},
      {{0, 0, 1920, 1080}, 2, {940, 560}, {-10, -10}},
      {{100, 100, 300, 200}, 0.5, {201, 150}, {2, 0}},
      {{0, 0, 1920, 1080}, 0, {961, 540}, {1, 0}},  // a scale of 0 counts as 1
  };
  for (const auto& c : cases) {
    auto s = mcsdk::ui::viewSettings();
    s.area = c.area;
    s.pixelsPerUnit = c.scale;
    mcsdk::ui::setViewSettings(s);
    // It starts at 99,99 so that a call writing nothing fails the check.
    McPoint2 uu{99, 99};
    scrn_to_uu(c.screen, &uu);
    EXPECT_EQ(uu.x, c.expected.x) << c.screen.x;
    EXPECT_EQ(uu.y, c.expected.y) << c.screen.y;
  }
  scrn_to_uu({1, 1}, nullptr);  // nothing to fill, no crash
}

// The expected points equal x*row0 + y*row1 + depth*row2 of the plane. For view 2 that is
// 10*(1,0,0) + 20*(0,0,1) + 5*(0,1,0) = (10,5,20), and for view 5 it is (5,10,20). View 7 maps
// like view 1.
TEST_F(host_ui_GraphicsView, PlanesAndTheMappingTo3D) {
  struct Case {
    int view;
    McPoint3 expected;  // of (10, 20) at depth 5
    McMatrix33 plane;
  };
  const Case cases[] = {
      {1, {10, 20, 5}, {{McPoint3{1, 0, 0}, McPoint3{0, 1, 0}, McPoint3{0, 0, 1}}}},
      {2, {10, 5, 20}, {{McPoint3{1, 0, 0}, McPoint3{0, 0, 1}, McPoint3{0, 1, 0}}}},
      {5, {5, 10, 20}, {{McPoint3{0, 1, 0}, McPoint3{0, 0, 1}, McPoint3{1, 0, 0}}}},
      {7, {10, 20, 5}, {{McPoint3{1, 0, 0}, McPoint3{0, 1, 0}, McPoint3{0, 0, 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    auto s = mcsdk::ui::viewSettings();
    s.graphicsView = c.view;
    s.constructionDepth = 5;
    mcsdk::ui::setViewSettings(s);
    EXPECT_EQ(get_gr_view_n(), c.view);
    EXPECT_EQ(constr_depth(), 5);
    EXPECT_EQ(MastercamPlanes::GetActiveViewNo(0), c.view);
    const auto plane = MastercamPlanes::GetActivePlane(1, false);
    ASSERT_TRUE(plane);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(samePoint(plane->GetMatrix33().vectors[i], c.plane.vectors[i])) << i;
    McPoint3 p;
    // The view number is narrowed to std::int16_t, the parameter type.
    ASSERT_TRUE(map_cursor_to_3d({10, 20}, static_cast<std::int16_t>(c.view), 5, &p, false));
    EXPECT_TRUE(samePoint(p, c.expected)) << p.x << "," << p.y << "," << p.z;
  }
  // A view that cannot map the cursor leaves the point alone.
  auto s = mcsdk::ui::viewSettings();
  s.cursorMapping = false;
  mcsdk::ui::setViewSettings(s);
  McPoint3 p{1, 2, 3};
  EXPECT_FALSE(map_cursor_to_3d({10, 20}, 1, 5, &p, false));
  EXPECT_TRUE(samePoint(p, {1, 2, 3}));
}

TEST_F(host_ui_GraphicsView, EventsAreTakenInOrderByTheirMask) {
  // Queued in order: Escape (27), a position, then Enter (13).
  mcsdk::ui::queueViewEvent({kEventKey, {}, 27});
  mcsdk::ui::queueViewEvent({kEventPosition, {5, 6}, 0});
  mcsdk::ui::queueViewEvent({kEventKey, {}, 13});
  mc_event e;
  bool flag = false;
  // A wait for positions only drops the key before it.
  ASSERT_EQ(get_event("*", &e, kEventPosition, 0, 0, &flag), 0);
  EXPECT_EQ(e.kind, kEventPosition);
  EXPECT_EQ(e.pos.x, 5);
  EXPECT_EQ(e.pos.y, 6);
  ASSERT_EQ(get_event("", &e, kEventPosition | kEventKey, 0, 0, &flag), 0);
  EXPECT_EQ(e.kind, kEventKey);
  EXPECT_EQ(e.key, 13);
  // An empty queue shows that the Escape dropped by the first call was removed, not skipped over.
  EXPECT_EQ(mcsdk::ui::queuedViewEvents(), 0u);
  // Nothing queued: the answer of an Escape, the event untouched.
  EXPECT_EQ(get_event("*", &e, kEventPosition | kEventKey, 0, 0, &flag), 2);
  EXPECT_EQ(e.key, 13);
  // Only the "*" prompts are logged; the second call's empty prompt writes no line.
  EXPECT_EQ(lines_, (std::vector<std::string>{"view: prompt \"*\"", "view: prompt \"*\""}));
}

TEST_F(host_ui_GraphicsView, ImmediateReadOfTheCursor) {
  struct Case {
    int x, y;
    std::uint8_t outside;
  };
  // The area runs 0..1919 by 0..1079, so 1920, -1 and -5 each lie outside it.
  const Case cases[] = {{0, 0, 0}, {1919, 1079, 0}, {1920, 10, 1}, {10, -1, 1}, {-5, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    mcsdk::ui::moveViewCursor(c.x, c.y);
    std::int16_t pos[2] = {-7, -7};
    bool a = true, b = true, d = true;
    // It starts at 9 so that both 0 and 1 must really be written; pos keeps -7 when outside.
    std::uint8_t outside = 9;
    EXPECT_EQ(read_immed_cur_pos("*", pos, &a, &b, &outside, &d), 0);
    EXPECT_EQ(outside, c.outside);
    EXPECT_FALSE(a || b || d);
    EXPECT_EQ(pos[0], c.outside ? -7 : c.x);
    EXPECT_EQ(pos[1], c.outside ? -7 : c.y);
  }
  // Null out-pointers are allowed, and the call still answers 0.
  EXPECT_EQ(read_immed_cur_pos("*", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(host_ui_GraphicsView, CursorInputAndRepaintsStayInTheView) {
  McCursorPoint p{1, 1};
  // After resetView the cursor is at 0,0.
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_FALSE(GetCursorPos(nullptr));
  EXPECT_TRUE(SetCursorPos(30, 40));
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  // Each SetCursorPos is recorded once and logged as "view: cursor X,Y".
  EXPECT_EQ(mcsdk::ui::cursorSets().size(), 1u);

  McInput inputs[3];
  inputs[0].type = kInputKeyboard;
  inputs[0].ki.virtualKey = 1;
  inputs[1].type = 0;  // a mouse input: not taken
  inputs[2].type = kInputKeyboard;
  inputs[2].ki.virtualKey = 1;
  inputs[2].ki.flags = kKeyEventKeyUp;
  // Only keyboard entries are taken, and the return value counts them: 2 of 3.
  EXPECT_EQ(SendInput(3, inputs, sizeof(McInput)), 2u);
  // A size other than sizeof(McInput) takes nothing, as does a null array.
  EXPECT_EQ(SendInput(1, inputs, sizeof(McInput) - 1), 0u);
  EXPECT_EQ(SendInput(1, nullptr, sizeof(McInput)), 0u);
  ASSERT_EQ(mcsdk::ui::viewInputs().size(), 2u);
  EXPECT_EQ(mcsdk::ui::viewInputs()[1].flags, kKeyEventKeyUp);

  repaint_graphics();
  repaint_graphics();
  // Each repaint logs the running count.
  EXPECT_EQ(mcsdk::ui::repaintCount(), 2);
  EXPECT_EQ(lines_, (std::vector<std::string>{"view: cursor 30,40", "view: input key 1 down", "view: input key 1 up",
                                              "view: repaint 1", "view: repaint 2"}));
}

TEST_F(host_ui_GraphicsView, MchostViewCommands) {
  // The script goes in on stdin, and its seventh line, "view 2 x", has a depth that is no number,
  // so the run ends with exit code 1.
  const auto host = tarvik::test::run(tarvik::test::binDir() / "mchost", {"--no-addin"}, std::chrono::seconds(60), {},
                                      "view\ncursor 12 34\ncursor\nview 5 2.5 nomap\nview-event click 1 2\n"
                                      "view-event key 27\nview 2 x\n");
  EXPECT_EQ(host.exitCode, 1) << host.output;
  // The two cursor lines must be adjacent: "cursor" with no coordinates reports the position set
  // by the line before.
  for (const char* line : {"view: 1 depth=0 map=1 repaints=0", "view: cursor at 12,34\nview: cursor at 12,34",
                           "view: 5 depth=2.5 map=0 repaints=0", "error: line 7: view: the depth is no number: \"x\""})
    EXPECT_NE(host.output.find(line), std::string::npos) << line << "\n" << host.output;
  const auto bad = tarvik::test::run(tarvik::test::binDir() / "mchost", {"--no-addin"}, std::chrono::seconds(60), {},
                                     "view-event click 1\n");
  // A click with a single coordinate is rejected with a usage hint.
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  EXPECT_NE(bad.output.find("expected click X Y or key CODE"), std::string::npos) << bad.output;
}
