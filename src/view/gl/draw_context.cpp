/*
 * Works out where layer or scene coordinates land in the window, turning the scene's upward y into
 * the window's downward y.
 */
#include "view/gl/draw_context.h"

#include "view/scene.h"

namespace vostrell::view {

Placement DrawContext::PlaceLayer(const SceneObject& layer) const {
  const Vec3 origin = WorldPosition(layer);
  float sx = 1, sy = 1;
  ParentScale(layer, sx, sy);
  sx *= layer.ScaleX();
  sy *= layer.ScaleY();
  Placement p;
  // In double: the differences of these floats are exact.
  p.originX = static_cast<double>(origin.x) - cameraX;
  // With a view height of 600, an origin y of 100 and a camera y of 40, the origin lands at 540.
  p.originY = viewHeight - (static_cast<double>(origin.y) - cameraY);
  p.scaleX = sx;
  p.scaleY = -sy;
  // The glyph scales keep the sign of sy, without the flip that scaleY gets.
  p.glyphScaleX = sx;
  p.glyphScaleY = sy;
  p.depthBase = origin.z;
  p.depthScale = 1;
  return p;
}

Placement DrawContext::PlaceScene() const {
  Placement p;
  p.originX = -static_cast<double>(cameraX);
  p.originY = viewHeight + static_cast<double>(cameraY);
  p.scaleX = 1;
  p.scaleY = -1;
  return p;
}

}  // namespace vostrell::view
