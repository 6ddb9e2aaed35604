// Zoom: viewScale (scene units per map unit) times or divided by 1.2 per step, carried to every
// object that depends on it, about the bottom-left corner of the view; and the scale bar reading.
#pragma once

#include <span>
#include <string>

#include "view/scene.h"

namespace vostrell::view {

// What a zoom step changes besides the scene's fixed objects: the airfield markers.
struct ZoomTargets {
  Scene& scene;
  float& viewScale;
  std::span<SceneObject* const> markers;  // markerSprites slots 0 .. markerCount - 1
};

// One step in (x 1.2) or out (/ 1.2). A step whose scale would leave the normal float range (reach
// infinity, zero or the subnormal values before it) is not made: from there steps could not come
// back, and the zoom reset of a map load would never end.
void ZoomIn(ZoomTargets t);
void ZoomOut(ZoomTargets t);

// The scale label's number: the first five characters of the 15-digit general text of
// 100 / viewScale (taken at extended precision), as they stand ("1069." for a quotient just under
// 1070, "100" at a scale of 1).
std::string ScaleText(float viewScale);
// The number those characters write; where they cut a scientific text ("1.164E15" to "1.164"),
// the whole quotient instead, so the reading always tells how far in or out the scale is.
double ScaleReading(float viewScale);

// Brings the reading back to 100 with ordinary zoom steps: out while it is below 100, in while it
// is above, testing before each step. It also ends when a step can no longer change the scale.
void ResetZoom(ZoomTargets t);

}  // namespace vostrell::view
