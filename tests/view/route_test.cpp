/*
 * Drives a route through the calls a viewer would make: double-clicks append waypoints, a
 * per-frame advance follows the own unit, and zooming or clearing changes the whole route. Route
 * nodes are held in map units, while sprites, labels and the camera use scene units, which are map
 * units times the scale. The fixture's helpers convert between the two, so the tests can state
 * positions in map units.
 */
#include "view/route.h"

#include <gtest/gtest.h>

#include "view/zoom.h"

namespace vostrell::view {
namespace {

constexpr float kHeight = 600;

class RouteTest : public ::testing::Test {
 protected:
  RouteTest() : own(scene.iconSprites.AddChild(ObjectKind::Sprite)) {}
  // Double-click at the window point of map point (x, y) at the current scale and camera.
  void ClickAtMap(float x, float y) {
    // Inverts the window-to-scene mapping: the camera offset is subtracted and y is flipped,
    // because window y grows downwards.
    const Vec3 cam = scene.camera.Position();
    AppendWaypoint(scene, route, x * scale - cam.x, kHeight - (y * scale - cam.y), kHeight, scale);
  }
  void OwnAtMap(float x, float y) { own.SetXY(x * scale, y * scale); }
  std::u16string Label(std::size_t i) const { return route.waypointLabels[i]->Text(); }
  // The scene must be declared before own, since members are initialised in declaration order and
  // own refers to a sprite inside it.
  Scene scene;
  Route route;
  SceneObject& own;
  float scale = 1.0f;
};

TEST_F(RouteTest, LegsAreLabelledWithTwoDecimals) {
  ClickAtMap(3, 4);  // first leg from node 0 at (0, 0)
  // A second click on the same point still adds a node and a label, with a leg of length zero.
  ClickAtMap(3, 4);
  ASSERT_EQ(route.waypointCount, 2);
  EXPECT_EQ(Label(0), u"5.00");
  EXPECT_EQ(Label(1), u"0.00");
  EXPECT_EQ(scene.routeLine.Nodes().size(), 3u);
  EXPECT_EQ(scene.routeLine.Nodes()[1], (Vec3{3, 4, 0.22f}));
  EXPECT_EQ(scene.legLabels.ChildCount(), 2u);
  EXPECT_EQ(route.waypointLabels[0]->Layout(), TextLayout::Centre);
  EXPECT_EQ(route.waypointLabels[0]->Position(), (Vec3{3, 4, 0.22f}));
}

TEST_F(RouteTest, ReachIsASquareOfTenPixels) {
  // The offset (10, 10) is about 14.1 away in a straight line yet counts as reached, so each axis
  // is compared on its own and the limit is inclusive.
  struct Case {
    float zoomOuts;
    float dx, dy;
    bool reached;
  } cases[] = {
      {0, 10, 10, true},         {0, -10, 10, true},    {0, 10.01f, 0, false}, {0, 0, -10.01f, false},
      {1, 11.99f, 11.99f, true}, {1, 12.01f, 0, false},  // after one zoom out the square is 12 map units
  };
  for (const auto& c : cases) {
    Scene fresh;
    Route r;
    SceneObject& o = fresh.iconSprites.AddChild(ObjectKind::Sprite);
    float s = 1.0f;
    std::vector<SceneObject*> none;
    for (int i = 0; i < c.zoomOuts; ++i) ZoomOut({fresh, s, none});
    // The click below leaves out the camera term, so the camera has to be at the origin after
    // zooming.
    fresh.camera.SetXY(0, 0);
    AppendWaypoint(fresh, r, 100 * s, kHeight - 100 * s, kHeight, s);
    o.SetXY((100 + c.dx) * s, (100 + c.dy) * s);
    AdvanceRoute(fresh, r, o, s);
    EXPECT_EQ(r.waypointCount == 0, c.reached) << c.dx << "," << c.dy << " zoom outs " << c.zoomOuts;
  }
}

TEST_F(RouteTest, ReachedWaypointsDropOneAFrameAndLabelsMoveUp) {
  ClickAtMap(100, 0);
  ClickAtMap(100, 100);
  ClickAtMap(200, 100);
  EXPECT_EQ(Label(2), u"100.00");
  OwnAtMap(50, 0);
  AdvanceRoute(scene, route, own, scale);
  EXPECT_EQ(Label(0), u"50.00");  // the live distance
  EXPECT_EQ(scene.routeLine.Nodes()[0], (Vec3{50, 0, 0}));
  OwnAtMap(95, 5);  // reaches the first waypoint
  AdvanceRoute(scene, route, own, scale);
  ASSERT_EQ(route.waypointCount, 2);
  EXPECT_EQ(scene.legLabels.ChildCount(), 2u);
  EXPECT_EQ(scene.routeLine.Nodes()[0], (Vec3{100, 0, 0.22f}));  // the reached waypoint is node 0 now
  EXPECT_EQ(Label(0), u"100.00");                                // not live until the next frame
  EXPECT_EQ(Label(1), u"100.00");
  AdvanceRoute(scene, route, own, scale);
  EXPECT_EQ(scene.routeLine.Nodes()[0], (Vec3{95, 5, 0.22f}));  // keeps the depth it took over
  // From (95, 5) to (100, 100) is the square root of 25 + 9025, about 95.13.
  EXPECT_EQ(Label(0), u"95.13");
  OwnAtMap(100, 100);
  AdvanceRoute(scene, route, own, scale);
  OwnAtMap(200, 100);
  AdvanceRoute(scene, route, own, scale);  // reaches the last one
  EXPECT_EQ(route.waypointCount, 0);
  EXPECT_TRUE(route.waypointLabels.empty());
  EXPECT_EQ(scene.legLabels.ChildCount(), 0u);
  EXPECT_EQ(scene.routeLine.Nodes().size(), 1u);
}

TEST_F(RouteTest, ClearKeepsNodeZeroAndTheNextLegStartsThere) {
  ClearRoute(scene, route);  // nothing to clear
  EXPECT_EQ(scene.routeLine.Nodes().size(), 1u);
  OwnAtMap(10, 10);
  // Even without waypoints, advancing moves node 0 to the own unit; the leg to (13, 14) is
  // therefore 3 by 4, length 5.
  AdvanceRoute(scene, route, own, scale);
  ClickAtMap(20, 10);
  ClickAtMap(20, 20);
  ClearRoute(scene, route);
  EXPECT_EQ(route.waypointCount, 0);
  EXPECT_EQ(scene.legLabels.ChildCount(), 0u);
  ASSERT_EQ(scene.routeLine.Nodes().size(), 1u);
  EXPECT_EQ(scene.routeLine.Nodes()[0], (Vec3{10, 10, 0}));
  ClickAtMap(13, 14);
  EXPECT_EQ(Label(0), u"5.00");
}

TEST_F(RouteTest, LabelsFollowTheZoomWithTheirWaypoints) {
  ClickAtMap(50, 50);
  std::vector<SceneObject*> none;
  ZoomIn({scene, scale, none});
  // One zoom step multiplies the scale by 1.2, which takes the label from 50 to 60.
  EXPECT_EQ(route.waypointLabels[0]->Position().x, 60.0f);
  EXPECT_EQ(scene.routeLine.ScaleX(), scale);
}

TEST_F(RouteTest, TrackingCentresWithExactHalves) {
  own.SetXY(500, 300);
  CentreOnOwnUnit(scene, own, 813, 591);
  // 500 - 813 / 2 is 93.5 and 300 - 591 / 2 is 4.5; integer halves would give 94 and 5.
  EXPECT_EQ(scene.camera.Position(), (Vec3{93.5f, 4.5f, 1}));
}

}  // namespace
}  // namespace vostrell::view
