#include "view/zoom.h"

#include <cmath>

#include "base/numbers.h"
#include "view/extended.h"

namespace vostrell::view {
namespace {

template <typename F>
void Step(ZoomTargets t, F f) {
  const float next = f(t.viewScale);
  // Below the normal range steps lose their precision (and at the smallest values stop changing
  // the scale at all), so a zoom-out could not be undone step for step: such a step is not made.
  if (!std::isnormal(next)) return;
  Scene& s = t.scene;
  t.viewScale = next;
  for (SceneObject* o :
       {&s.lowlandMesh, &s.uplandMesh, &s.mountainMesh, &s.waterMesh, &s.cityMesh, &s.mapLines})
    o->SetScale(next, next);
  s.mapLabels.SetScale(f(s.mapLabels.ScaleX()), f(s.mapLabels.ScaleY()));
  const Vec3 cam = s.camera.Position();
  s.camera.SetPosition({f(cam.x), f(cam.y), cam.z});
  s.routeLine.SetScale(next, next);
  for (std::size_t i = 0; i < s.legLabels.ChildCount(); ++i) {
    SceneObject& label = s.legLabels.Child(i);
    label.SetXY(f(label.Position().x), f(label.Position().y));
  }
  for (SceneObject* marker : t.markers) {
    if (marker) marker->SetXY(f(marker->Position().x), f(marker->Position().y));
  }
}

}  // namespace

void ZoomIn(ZoomTargets t) { Step(t, TimesZoomFactor); }
void ZoomOut(ZoomTargets t) { Step(t, ByZoomFactor); }

std::string ScaleText(float viewScale) {
  const base::Extended quotient = 100.0L / static_cast<base::Extended>(viewScale);
  return base::FormatGeneral15(quotient).substr(0, 5);
}

double ScaleReading(float viewScale) {
  const base::Extended quotient = 100.0L / static_cast<base::Extended>(viewScale);
  const std::string full = base::FormatGeneral15(quotient);
  // Five characters of a scientific text ("1.164E15" -> "1.164") say nothing of its size: the
  // whole quotient is the reading, so a scale far out still reads as far out.
  if (full.find('E') != std::string::npos && full.size() > 5) return base::ParseDouble(full).value_or(0);
  return base::ParseDouble(full.substr(0, 5)).value_or(0);
}

void ResetZoom(ZoomTargets t) {
  const double r = ScaleReading(t.viewScale);
  if (r < 100) {
    while (ScaleReading(t.viewScale) < 100) {
      const float before = t.viewScale;
      ZoomOut(t);
      if (t.viewScale == before) break;
    }
  } else if (r > 100) {
    while (ScaleReading(t.viewScale) > 100) {
      const float before = t.viewScale;
      ZoomIn(t);
      if (t.viewScale == before) break;
    }
  }
}

}  // namespace vostrell::view
