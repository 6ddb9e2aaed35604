// What the layer painters share when they bake a layer's objects into vertex data: the walk
// over the shown objects with their place relative to the layer, bounds, packed colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "view/scene.h"

namespace vostrell::view {

// Bounds that ignore non-finite coordinates, so a bad vertex cannot poison a whole item.
struct Bounds {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty = true;
  void Add(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (empty) {
      minX = maxX = x;
      minY = maxY = y;
      empty = false;
      return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  void Add(const Bounds& b) {
    if (b.empty) return;
    Add(b.minX, b.minY);
    Add(b.maxX, b.maxY);
  }
};

inline void PackColour(const Colour& c, std::uint8_t out[4]) {
  const auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  out[0] = channel(c.r);
  out[1] = channel(c.g);
  out[2] = channel(c.b);
  out[3] = channel(c.a);
}

// An object's place relative to the layer it is batched with: layer-local origin, the product
// of the scales from the object up to (not including) the layer, and the sum of the depths.
struct LocalFrame {
  float x = 0, y = 0, z = 0;
  float scaleX = 1, scaleY = 1;
  LocalFrame Child(const SceneObject& child) const {
    const Vec3& p = child.Position();
    return {x + scaleX * p.x, y + scaleY * p.y, z + p.z, scaleX * child.ScaleX(), scaleY * child.ScaleY()};
  }
};

// Calls visit(object, frame) for the layer and every descendant that is visible up to the layer
// (the layer's own visibility and that of its ancestors is checked when the layer is drawn).
template <typename Visit>
void ForEachShown(const SceneObject& object, const LocalFrame& frame, Visit& visit) {
  visit(object, frame);
  for (std::size_t i = 0; i < object.ChildCount(); ++i) {
    const SceneObject& child = object.Child(i);
    if (child.Visible()) ForEachShown(child, frame.Child(child), visit);
  }
}

}  // namespace vostrell::view
