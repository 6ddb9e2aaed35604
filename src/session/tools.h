// The controller tools' arithmetic, free of session state: where the map lies in the view (window
// pixels to map points and back), the range rings' radii and labels, and the data watch's warning.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/geodesy.h"
#include "session/settings.h"

namespace vostrell::session {

using Clock = std::chrono::steady_clock;

inline constexpr int kMaxRings = 20;
inline constexpr auto kDataWatchDelay = std::chrono::seconds(3);

// The view of the map: the camera (the scene point at the view's bottom-left corner), the scale
// (scene units, which are pixels, per map kilometre), the view's size and the terrain's map offsets.
struct MapView {
  float cameraX = 0, cameraY = 0;
  float viewScale = 1;
  int width = 0, height = 0;
  std::int16_t offsetX = 0, offsetY = 0;

  geo::MapPoint FromWindow(float px, float py) const;
  std::pair<float, float> ToWindow(geo::MapPoint point) const;
  std::pair<float, float> SceneToWindow(float sceneX, float sceneY) const;
};

// The step of the rings in map kilometres.
double RingStepKm(double step, RingsUnit unit);

// Range rings closer together than this many window pixels would merge into a disc.
inline constexpr float kMinRingGap = 8;
// The window pixels a ring's label takes above the ring, and the least spacing of labelled rings
// that leaves a clear line between two labels (closer, they read as one column of figures).
inline constexpr float kRingLabelHeight = 14;
inline constexpr float kRingLabelSpacing = 2 * kRingLabelHeight;

// A range ring: its radius in window pixels, its distance in steps and whether it has a label.
struct RangeRing {
  float radius = 0;
  int multiple = 0;
  bool labelled = false;
  bool operator==(const RangeRing&) const = default;
};

// The rings about (centreX, centreY) as many as reach the view's farthest corner, at most
// kMaxRings: 1, 2, 3 … times the step at the view's scale, or every 2nd, 5th, 10th, 20th, 50th …
// ring where that is the first to keep them kMinRingGap apart. Each is labelled where the labels
// of neighbouring rings keep clear of each other, else every other one is (the even multiples).
std::vector<RangeRing> RingRadii(double stepKm, float viewScale, float centreX, float centreY, int width,
                                 int height);

// A ring's label: "20 km" / "20 км", "20 NM" / "20 миль" for the second ring of a 10 step.
std::u16string RingLabel(double step, RingsUnit unit, int multiple, base::Language language);

// "NO DATA 5 s" / "НЕТ ДАННЫХ 5 с" once `since` the last frame reaches kDataWatchDelay, counting
// whole seconds; none before.
std::optional<std::u16string> DataWatchText(Clock::duration since, base::Language language);

// The prefix of the reference point's readout line and the label of its symbol.
std::u16string ReferencePrefix(base::Language language);
std::u16string ReferenceLabel(base::Language language);
// Why a click placed no reference point: it lay outside the terrain frame's valid area.
std::u16string ReferenceRefusedText(base::Language language);

}  // namespace vostrell::session
