#include "view/zoom.h"

#include <cmath>

#include "base/numbers.h"
#include "view/extended.h"

namespace vostrell::view {
namespace {

template <typename F>
void Step(ZoomTargets t, F f) {
  const float next = f(t.ViewScale);
  if (next == 0 || !std::isfinite(next)) return;
  Scene& s = t.scene;
  t.ViewScale = next;
  for (SceneObject* o : {&s.GLMesh1, &s.GLMesh2, &s.GLMesh3, &s.GLMeshWater, &s.GLMeshCity, &s.GLLines1})
    o->SetScale(next, next);
  s.GLFlatText1.SetScale(f(s.GLFlatText1.ScaleX()), f(s.GLFlatText1.ScaleY()));
  const Vec3 cam = s.GLCamera1.Position();
  s.GLCamera1.SetPosition({f(cam.x), f(cam.y), cam.z});
  s.GLLines2.SetScale(next, next);
  for (std::size_t i = 0; i < s.GLFlatText3.ChildCount(); ++i) {
    SceneObject& label = s.GLFlatText3.Child(i);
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
  std::string text = ScaleText(viewScale);
  // Drop a cut-off exponent ("1.5E-" or "1E") so the mantissa is read.
  const auto e = text.find('E');
  if (e != std::string::npos && !base::ParseDouble(text)) text.resize(e);
  return base::ParseDouble(text).value_or(0);
}

void ResetZoom(ZoomTargets t) {
  const double r = ScaleReading(t.ViewScale);
  if (r < 100) {
    while (ScaleReading(t.ViewScale) < 100) {
      const float before = t.ViewScale;
      ZoomOut(t);
      if (t.ViewScale == before) break;
    }
  } else if (r > 100) {
    while (ScaleReading(t.ViewScale) > 100) {
      const float before = t.ViewScale;
      ZoomIn(t);
      if (t.ViewScale == before) break;
    }
  }
}

}  // namespace vostrell::view
