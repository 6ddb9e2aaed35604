/*
 * Keeps the window's zoom steps as a ladder of float states and fills in the steps it has not
 * seen. CaptureScale reads a state off a scene, Observe files it under a step number, At returns
 * it or derives it by repeated StepFrom, and ApplyScale puts it onto another scene. Scales are
 * compared and hashed exactly, so the derivation has to repeat the window's arithmetic operation
 * for operation.
 */
#include "web/scale_ladder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "view/extended.h"
#include "view/scene.h"
#include "view/terrain_scene.h"

namespace vostrell::web {
namespace {

std::uint64_t Mix(std::uint64_t hash, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // FNV-1a over the float's bits.
  for (int i = 0; i < 4; ++i) {
    hash ^= (bits >> (8 * i)) & 0xFF;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace

std::uint64_t ScaleState::Fingerprint() const {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  hash = Mix(Mix(Mix(hash, viewScale), labelScaleX), labelScaleY);
  for (const auto& [x, y] : markers) hash = Mix(Mix(hash, x), y);
  return hash;
}

ScaleState CaptureScale(const view::Scene& scene, const view::MarkerTables& markers, float viewScale) {
  ScaleState state;
  state.viewScale = viewScale;
  state.labelScaleX = scene.mapLabels.ScaleX();
  state.labelScaleY = scene.mapLabels.ScaleY();
  for (std::size_t i = 0; i < markers.markerCount; ++i) {
    const view::SceneObject* sprite = markers.markerSprites[i];
    // An empty slot still gets an entry, so index i means the same slot here and in ApplyScale.
    state.markers.emplace_back(sprite ? sprite->Position().x : 0.0f, sprite ? sprite->Position().y : 0.0f);
  }
  return state;
}

std::optional<ScaleState> StepFrom(const ScaleState& state, bool in) {
  const auto f = in ? view::TimesZoomFactor : view::ByZoomFactor;
  // The same arithmetic as view::ZoomIn and ZoomOut, value by value.
  const float next = f(state.viewScale);
  // Refuses a scale that has become zero, subnormal, infinite or NaN.
  if (!std::isnormal(next)) return std::nullopt;
  ScaleState out;
  out.viewScale = next;
  out.labelScaleX = f(state.labelScaleX);
  out.labelScaleY = f(state.labelScaleY);
  out.markers.reserve(state.markers.size());
  for (const auto& [x, y] : state.markers) out.markers.emplace_back(f(x), f(y));
  return out;
}

void ApplyScale(const ScaleState& state, view::Scene& scene, view::MarkerTables& markers) {
  const float s = state.viewScale;
  for (view::SceneObject* o : {&scene.lowlandMesh, &scene.uplandMesh, &scene.mountainMesh, &scene.waterMesh,
                               &scene.cityMesh, &scene.mapLines})
    o->SetScale(s, s);
  scene.mapLabels.SetScale(state.labelScaleX, state.labelScaleY);
  for (std::size_t i = 0; i < markers.markerCount && i < state.markers.size(); ++i)
    if (view::SceneObject* sprite = markers.markerSprites[i])
      sprite->SetXY(state.markers[i].first, state.markers[i].second);
}

float PhaseOf(float coordinate) {
  if (!std::isfinite(coordinate)) return 0;
  // modf's fractional part is exact, so the phase plus the whole pixels is the coordinate again.
  float whole = 0;
  // Truncates toward zero: 12.25 gives 0.25 and -12.25 gives -0.25.
  return std::modf(coordinate, &whole);
}

void ScaleLadder::Reset(const ScaleState& loaded, float cameraX, float cameraY) {
  known_.clear();
  phases_.clear();
  known_[0] = loaded;
  phases_[0] = {PhaseOf(cameraX), PhaseOf(cameraY)};
  windowStep_ = 0;
}

int ScaleLadder::Observe(const ScaleState& state, float cameraX, float cameraY) {
  if (known_.empty()) {
    Reset(state, cameraX, cameraY);
    return 0;
  }
  // Zoom steps come one by one, so the window's new step is next to its last one; search outwards.
  std::optional<int> found;
  for (int distance = 0; distance <= 8 && !found; ++distance) {
    for (int step : {windowStep_ + distance, windowStep_ - distance}) {
      const auto there = At(step);
      // Exact comparison can match because a derived step goes through the same float operations
      // as the window's zoom.
      if (there && there->viewScale == state.viewScale) {
        found = step;
        break;
      }
    }
  }
  if (!found) {
    const auto here = At(windowStep_);
    const double ratio = here ? static_cast<double>(state.viewScale) / here->viewScale : 1.0;
    // Takes 1.2 as the factor of one step, so a ratio of 1.728 is log(1.728) / log(1.2) = 3 steps.
    // A ratio that is zero, negative or not finite counts as no move.
    const long steps = std::isfinite(ratio) && ratio > 0 ? std::lround(std::log(ratio) / std::log(1.2)) : 0;
    found = static_cast<int>(std::clamp<long>(windowStep_ + steps, kLowestStep, kHighestStep));
  }
  windowStep_ = *found;
  // Overwrites what was known, so later derivations start from what the window really showed.
  known_[windowStep_] = state;
  phases_[windowStep_] = {PhaseOf(cameraX), PhaseOf(cameraY)};
  return windowStep_;
}

std::optional<ScaleState> ScaleLadder::At(int step) const {
  if (step < kLowestStep || step > kHighestStep || known_.empty()) return std::nullopt;
  if (const auto it = known_.find(step); it != known_.end()) return it->second;
  // From the nearest step the window has been at, on the side of `step`.
  auto above = known_.lower_bound(step);
  std::optional<std::pair<int, ScaleState>> from;
  if (above != known_.end()) from = *above;
  // The step itself is not known here, so `above` lies strictly beyond it. The closer neighbour
  // needs fewer zoom operations; a tie goes to the upper one. With 0 and 6 known, step 2 is
  // derived from 0 and step 3 from 6.
  if (above != known_.begin()) {
    const auto below = std::prev(above);
    if (!from || step - below->first < from->first - step) from = *below;
  }
  std::optional<ScaleState> state = from->second;
  // Ends early with no state when StepFrom refuses a step on the way.
  for (int at = from->first; at != step && state; at += at < step ? 1 : -1)
    state = StepFrom(*state, at < step);
  return state;
}

std::pair<float, float> ScaleLadder::PhaseAt(int step) const {
  const auto it = phases_.find(step);
  return it == phases_.end() ? std::pair<float, float>{0, 0} : it->second;
}

}  // namespace vostrell::web
