// The picked-object query of the viewer, as geometry on the scene model: among the pickable objects
// drawn within one pixel of a window point, the one nearest to the viewer (largest depth).
#pragma once

#include "view/scene.h"

namespace vostrell::view {

// Window point (origin top-left, y down) to scene point, for a viewer `height` pixels high.
inline void WindowToScene(const Scene& scene, float px, float py, float height, float& sx, float& sy) {
  sx = scene.camera.Position().x + px;
  sy = scene.camera.Position().y + height - py;
}

// Sprites count as their rotated squares, line objects as their segments; only objects visible
// and pickable along their whole ancestry take part. Returns nullptr when nothing is there.
const SceneObject* PickObject(const Scene& scene, float px, float py, float viewerHeight);

}  // namespace vostrell::view
