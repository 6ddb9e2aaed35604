/*
 * Converts between map, scene and window coordinates, chooses the range rings to draw and builds
 * the tools' localised texts. A map point becomes a scene point by adding the offset and
 * multiplying by viewScale, and a window point by subtracting the camera. Scene y grows upwards
 * and window y downwards, so the conversions flip y at the view's height. The functions change no
 * state.
 */
#include "session/tools.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/text_encoding.h"

namespace vostrell::session {

// Inverse of ToWindow; viewScale must not be 0. With the camera at 0,0, height 600, scale 2 and
// both offsets 10, pixel 100,400 is scene 100,200 and map point 40,90.
geo::MapPoint MapView::FromWindow(float px, float py) const {
  const double sceneX = static_cast<double>(cameraX) + px;
  const double sceneY = static_cast<double>(cameraY) + height - py;
  return {sceneX / viewScale - offsetX, sceneY / viewScale - offsetY};
}

std::pair<float, float> MapView::SceneToWindow(float sceneX, float sceneY) const {
  return {static_cast<float>(static_cast<double>(sceneX) - cameraX),
          static_cast<float>(height - (static_cast<double>(sceneY) - cameraY))};
}

std::pair<float, float> MapView::ToWindow(geo::MapPoint point) const {
  const double sceneX = (point.x + offsetX) * viewScale;
  const double sceneY = (point.y + offsetY) * viewScale;
  return {static_cast<float>(sceneX - cameraX), static_cast<float>(height - (sceneY - cameraY))};
}

double RingStepKm(double step, RingsUnit unit) {
  return unit == RingsUnit::Nm ? step * geo::kKmPerNauticalMile : step;
}

std::vector<RangeRing> RingRadii(double stepKm, float viewScale, float centreX, float centreY, int width,
                                 int height) {
  std::vector<RangeRing> rings;
  const double step = stepKm * viewScale;
  if (!(step > 0) || !std::isfinite(step)) return rings;
  // Distance from the centre to the farthest view corner; a larger circle would pass outside the
  // view.
  double farthest = 0;
  for (const double x : {0.0, static_cast<double>(width)})
    for (const double y : {0.0, static_cast<double>(height)})
      farthest = std::max(farthest, std::hypot(x - centreX, y - centreY));
  // Every `every`-th ring, the first of 1, 2, 5, 10, 20, 50 … that spaces them kMinRingGap apart.
  long long every = 1;
  // If the least gap were 40 pixels, a step of 3 would try 3, 6, 15, 30 and 60, and stop at every
  // 20th ring. The limit on decade ends the search for a minute step.
  for (long long decade = 1; every * step < kMinRingGap && decade < 1'000'000'000'000LL; decade *= 10) {
    for (const long long m : {1, 2, 5}) {
      every = m * decade;
      if (every * step >= kMinRingGap) break;
    }
  }
  const double gap = static_cast<double>(every) * step;
  if (!std::isfinite(gap) || gap > farthest) return rings;
  const bool crowded = gap < kRingLabelSpacing;
  for (int k = 1; k <= kMaxRings && k * gap <= farthest; ++k) {
    const long long multiple = every * k;
    // Keeps the multiple within the range of int for the cast below.
    if (multiple > 1'000'000'000) break;
    // When crowded, only even k get a label: with every at 5, these are multiples 10, 20, 30.
    rings.push_back({static_cast<float>(k * gap), static_cast<int>(multiple), !crowded || k % 2 == 0});
  }
  return rings;
}

std::u16string RingLabel(double step, RingsUnit unit, int multiple, base::Language language) {
  // Multiplies in the user's own unit, not in kilometres: a step of 2.5 with multiple 4 reads 10.
  const std::u16string number = base::AsciiToUtf16(base::FormatGeneral15(step * multiple));
  return number +
         std::u16string(
             (unit == RingsUnit::Nm ? base::texts::kNauticalMiles : base::texts::kKm).Pick(language));
}

std::optional<std::u16string> DataWatchText(Clock::duration since, base::Language language) {
  if (since < kDataWatchDelay) return std::nullopt;
  // The cast cuts off fractions, so 12.9 seconds shows as 12.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const std::u16string count = base::AsciiToUtf16(std::to_string(seconds));
  return std::u16string(base::texts::kNoData.Pick(language)) + count +
         std::u16string(base::texts::kSeconds.Pick(language));
}

std::u16string ReferencePrefix(base::Language language) {
  return std::u16string(base::texts::kReferencePrefix.Pick(language));
}
std::u16string ReferenceLabel(base::Language language) {
  return std::u16string(base::texts::kReferenceLabel.Pick(language));
}
std::u16string ReferenceRefusedText(base::Language language) {
  return std::u16string(base::texts::kReferenceRefused.Pick(language));
}

}  // namespace vostrell::session
