#include "view/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vostrell::view {
namespace {

struct ZoomFixture {
  Scene scene;
  float viewScale = 1.0f;
  std::vector<SceneObject*> markers;
  ZoomTargets Targets() { return {scene, viewScale, markers}; }
  void In(int n) {
    for (int i = 0; i < n; ++i) ZoomIn(Targets());
  }
  void Out(int n) {
    for (int i = 0; i < n; ++i) ZoomOut(Targets());
  }
};

TEST(Zoom, WorkedScalesAndLabels) {
  struct Case {
    int steps;  // positive: in, negative: out
    float scale;
    const char* label;
  } cases[] = {
      {0, 1.0f, "100"},
      {1, 1.2000000476837158f, "83.33"},
      {-1, 0.8333333134651184f, "120.0"},
      {3, 0.0f, "57.87"},
      {12, 0.0f, "11.21"},
      {13, 0.0f, "9.346"},
      {-13, 0.0f, "1069."},
      {-15, 0.0f, "1540."},
      {15, 0.0f, "6.490"},
  };
  for (const auto& c : cases) {
    ZoomFixture z;
    if (c.steps > 0) {
      z.In(c.steps);
    } else {
      z.Out(-c.steps);
    }
    if (c.scale != 0.0f) {
      EXPECT_EQ(z.viewScale, c.scale) << c.steps;
    }
    EXPECT_EQ(ScaleText(z.viewScale), c.label) << c.steps;
  }
}

TEST(Zoom, StepsThereAndBack) {
  ZoomFixture eleven;
  eleven.In(11);
  eleven.Out(11);
  EXPECT_EQ(eleven.viewScale, 1.0f);
  ZoomFixture twelve;
  twelve.In(12);
  twelve.Out(12);
  EXPECT_EQ(twelve.viewScale, 1.0000002384185791f);
  EXPECT_EQ(ScaleText(twelve.viewScale), "99.99");
  EXPECT_EQ(ScaleReading(twelve.viewScale), 99.99);
}

TEST(Zoom, ResetZoomComesBackWithOrdinarySteps) {
  struct Case {
    int steps;
    float expected;
    const char* label;
  } cases[] = {
      {3, 1.0f, "100"},
      {12, 0.8333335518836975f, "119.9"},  // after twelve out the reading is 99.99, one more passes 100
      {0, 1.0f, "100"},
  };
  for (const auto& c : cases) {
    ZoomFixture z;
    z.In(c.steps);
    ResetZoom(z.Targets());
    EXPECT_EQ(z.viewScale, c.expected) << c.steps;
    EXPECT_EQ(ScaleText(z.viewScale), c.label) << c.steps;
  }
  for (int out = 1; out <= 28; ++out) {
    ZoomFixture z;
    z.Out(out);
    ResetZoom(z.Targets());
    EXPECT_EQ(z.viewScale, 1.0f) << out;
  }
}

TEST(Zoom, EveryDependentObjectFollowsAboutTheBottomLeftCorner) {
  ZoomFixture z;
  Scene& s = z.scene;
  s.camera.SetPosition({100, -50, 1});
  SceneObject& label = s.legLabels.AddChild(ObjectKind::FlatText);
  label.SetPosition({10, 20, 0.22f});
  SceneObject& marker = s.iconSprites.AddChild(ObjectKind::Sprite, "metki0");
  marker.SetPosition({-145, 485, 0.205f});
  SceneObject& unit = s.iconSprites.AddChild(ObjectKind::Sprite);
  unit.SetPosition({30, 40, 0.21f});
  z.markers.push_back(&marker);
  z.In(1);
  const float f = 1.2000000476837158f;
  for (SceneObject* o : {&s.lowlandMesh, &s.uplandMesh, &s.mountainMesh, &s.waterMesh, &s.cityMesh,
                         &s.mapLines, &s.mapLabels, &s.routeLine}) {
    EXPECT_EQ(o->ScaleX(), f) << o->Name();
    EXPECT_EQ(o->ScaleY(), f) << o->Name();
  }
  EXPECT_EQ(s.camera.Position(), (Vec3{120.0f, -60.0f, 1}));
  EXPECT_EQ(label.Position(), (Vec3{12.0f, 24.0f, 0.22f}));
  EXPECT_EQ(marker.Position().x, static_cast<float>(-145.0L * 1.2L));
  EXPECT_EQ(unit.Position(),
            (Vec3{30, 40, 0.21f}));  // the session places unit icons from their map positions
  // A map point keeps its distance ratio to the bottom-left corner: scene (mapX * scale) - camera.
  const float mapX = 150;
  EXPECT_NEAR(mapX * z.viewScale - s.camera.Position().x, (mapX * 1.0f - 100) * 1.2f, 1e-3);
}

TEST(Zoom, ResetAfterADeepZoomOutComesBackToTheNormalScale) {
  // Past about 165 steps out the label turns scientific ("1.164E15"); its five characters would
  // read 1.164 and send the reset further out. The reset must come back to a reading of 100 instead.
  for (int out : {160, 165, 170, 200, 400, 1000}) {
    ZoomFixture z;
    z.Out(out);
    ResetZoom(z.Targets());
    const double reading = ScaleReading(z.viewScale);
    EXPECT_LE(reading, 100) << out;
    EXPECT_GT(reading, 100 / 1.2) << out;
    EXPECT_EQ(ScaleText(z.viewScale).find('E'), std::string::npos) << out;
  }
  // The label keeps its five characters; only the reading takes the whole quotient.
  ZoomFixture z;
  z.Out(170);
  EXPECT_EQ(ScaleText(z.viewScale).size(), 5u);
  EXPECT_GT(ScaleReading(z.viewScale), 1e15);
}

TEST(Zoom, ExtremeScalesStayFiniteAndTheResetEnds) {
  // A thousand steps either way stop short of zero and infinity, and the reset of a later map
  // load still ends.
  ZoomFixture out;
  out.Out(1000);
  EXPECT_GT(out.viewScale, 0.0f);
  ResetZoom(out.Targets());
  EXPECT_GT(out.viewScale, 0.0f);
  ZoomFixture in;
  in.In(1000);
  EXPECT_TRUE(std::isfinite(in.viewScale));
  ResetZoom(in.Targets());
  EXPECT_GE(ScaleReading(in.viewScale), 100);
  EXPECT_LT(ScaleReading(in.viewScale), 120);
}

}  // namespace
}  // namespace vostrell::view
