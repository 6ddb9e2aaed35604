// The zoom steps the web view can show, each exactly as the window shows it at that step: the scale
// of the map layers, the labels' scale and the airfield markers' positions. A step the window has
// been at is taken from the window's scene as it was then; any other is made from the nearest such
// step by the window's own zoom arithmetic, so it is what the window would show after zooming
// there. Also keeps, per step, the window's camera within a pixel (its phase): tiles drawn from a
// camera with the same phase line up with the window's picture pixel for pixel.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vostrell::view {
class Scene;
struct MarkerTables;
}  // namespace vostrell::view

namespace vostrell::web {

// The least and greatest step the web view offers, counted from the scale a map load ends on.
inline constexpr int kLowestStep = -40;
inline constexpr int kHighestStep = 40;

struct ScaleState {
  float viewScale = 1;
  float labelScaleX = 1, labelScaleY = 1;
  std::vector<std::pair<float, float>> markers;  // the marker sprites' positions in slot order
  bool operator==(const ScaleState&) const = default;
  // Tells states apart in tile addresses and the tile cache.
  std::uint64_t Fingerprint() const;
};

// The state a scene shows now.
ScaleState CaptureScale(const view::Scene& scene, const view::MarkerTables& markers, float viewScale);
// The state one zoom step in (true) or out from `state`, as view::ZoomIn and ZoomOut make it; none
// where the window would not make that step.
std::optional<ScaleState> StepFrom(const ScaleState& state, bool in);
// Sets a scene's map layers and markers to a state (the scene was built at any scale).
void ApplyScale(const ScaleState& state, view::Scene& scene, view::MarkerTables& markers);

// The phase of a camera coordinate: its part beyond the whole pixels (toward zero, with its sign),
// exact in float.
float PhaseOf(float coordinate);

class ScaleLadder {
 public:
  // A map load ended at `loaded`: it is step 0, the window's step.
  void Reset(const ScaleState& loaded, float cameraX, float cameraY);
  // The window now shows `state` from that camera: finds its step (the nearest step of the same
  // scale, else the step nearest in scale), keeps the state and phase there and returns the step.
  int Observe(const ScaleState& state, float cameraX, float cameraY);

  // The state of a step in [kLowestStep, kHighestStep]; none outside or where the zoom cannot go.
  std::optional<ScaleState> At(int step) const;
  int WindowStep() const { return windowStep_; }
  // The window's phase at a step it has been at; (0, 0) at others.
  std::pair<float, float> PhaseAt(int step) const;
  bool Empty() const { return known_.empty(); }

 private:
  std::map<int, ScaleState> known_;
  std::map<int, std::pair<float, float>> phases_;
  int windowStep_ = 0;
};

}  // namespace vostrell::web
