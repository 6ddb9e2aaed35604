#include "view/picking.h"

#include <gtest/gtest.h>

namespace vostrell::view {
namespace {

// A viewer 600 pixels high with the camera at the origin: window (px, py) is scene (px, 600 - py).
constexpr float kHeight = 600;

SceneObject& AddSprite(Scene& s, float x, float y, float z, float size, float rotation = 0) {
  SceneObject& sprite = s.iconSprites.AddChild(ObjectKind::Sprite);
  sprite.SetPosition({x, y, z});
  sprite.SetSize(size, size);
  sprite.SetRotation(rotation);
  return sprite;
}

TEST(Picking, SpritesAreRotatedSquaresWithinOnePixel) {
  Scene s;
  SceneObject& diamond = AddSprite(s, 100, 100, 0.21f, 20, 45);  // a square turned into a diamond
  struct Case {
    float px, py;
    bool hit;
  } cases[] = {
      {100, 500, true},     // centre
      {113, 500, true},     // along the diagonal the half-width is 14.1
      {116.5, 500, false},  // the one-pixel margin turns with the square: 15.6 along the diagonal
      {109, 491, false},    // the corner region of the unturned square lies outside the diamond
      {100, 485.5, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PickObject(s, c.px, c.py, kHeight) == &diamond, c.hit) << c.px << "," << c.py;
  SceneObject& square = AddSprite(s, 300, 300, 0.21f, 20);
  EXPECT_EQ(PickObject(s, 310.9f, 300, kHeight), &square);  // edge at 310, plus one pixel
  EXPECT_EQ(PickObject(s, 311.5f, 300, kHeight), nullptr);
}

TEST(Picking, NearestWinsAndHiddenOrUnpickableObjectsAreSkipped) {
  Scene s;
  SceneObject& marker = AddSprite(s, 50, 50, 0.205f, 25);
  SceneObject& unit = AddSprite(s, 52, 50, 0.21f, 16);
  SceneObject& own = AddSprite(s, 54, 50, 0.22f, 16);
  EXPECT_EQ(PickObject(s, 53, 550, kHeight), &own);
  own.SetVisible(false);
  EXPECT_EQ(PickObject(s, 53, 550, kHeight), &unit);
  unit.SetVisible(false);
  EXPECT_EQ(PickObject(s, 53, 550, kHeight), &marker);
  s.iconSprites.SetVisible(false);
  EXPECT_EQ(PickObject(s, 53, 550, kHeight), nullptr);
  s.iconSprites.SetVisible(true);
  // Map layers are not pickable: a mesh under the point changes nothing.
  s.lowlandMesh.AddVertex({0, 0, 0.005f});
  EXPECT_EQ(PickObject(s, 53, 550, kHeight), &marker);
  // iconSprites itself is a pickable 0.01-unit sprite at the origin.
  EXPECT_EQ(PickObject(s, 0, 600, kHeight), &s.iconSprites);
}

TEST(Picking, RouteSegmentsCountWithinOnePixelAtTheCurrentScale) {
  Scene s;
  s.routeLine.AddNode({100, 100, 0.22f});  // node 0 at (0, 0), then a waypoint; map units
  s.routeLine.SetScale(2, 2);              // viewScale 2: the segment runs from (0,0) to (200,200)
  s.camera.SetPosition({-10, -10, 1});
  EXPECT_EQ(PickObject(s, 110, kHeight - 110, kHeight), &s.routeLine);     // scene (100, 100)
  EXPECT_EQ(PickObject(s, 110.7f, kHeight - 110, kHeight), &s.routeLine);  // 0.5 px off the line
  EXPECT_EQ(PickObject(s, 112, kHeight - 110, kHeight), nullptr);          // 1.4 px off
  EXPECT_EQ(PickObject(s, 215, kHeight - 215, kHeight), nullptr);          // past the end
  // An icon over the line is nearer to the viewer.
  SceneObject& icon = AddSprite(s, 100, 100, 0.21f, 16);
  EXPECT_EQ(PickObject(s, 110, kHeight - 110, kHeight), &icon);
}

}  // namespace
}  // namespace vostrell::view
