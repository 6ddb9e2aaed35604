// Telemetry frames on their way to the icons: the frame under assembly, the icon pool, the route
// the own unit flies, centring on the own unit, and the placed frame kept so that a zoom step puts
// the icons anew where the same frame arriving then would put them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "telemetry/datagram.h"
#include "telemetry/unit_type_table.h"
#include "view/route.h"
#include "view/scene.h"
#include "view/unit_picture.h"

namespace vostrell::session {

class FrameIntake {
 public:
  const telemetry::FrameAssembly& Frame() const { return frame_; }
  const view::UnitPool& Icons() const { return icons_; }
  const view::Route& Route() const { return route_; }
  // Before the first map load there is no pool: frames and resets are dropped.
  bool HasIcons() const { return icons_.Exists(); }
  bool AnyIconShown() const;
  // The completed frame's records (those the count names).
  std::span<const telemetry::UnitRecord> Records() const;

  // A unit datagram's record joins the frame under assembly.
  void AddRecord(std::string_view text, const telemetry::PositionContext& context) {
    frame_.AddUnitDatagram(text, context);
  }
  // Places the completed frame's units under `viewFilter`, advances the route and, where
  // `centre`, centres the view (of `width` x `height`) on the own unit. False without a pool.
  bool PlaceFrame(view::Scene& scene, std::uint8_t viewFilter, const telemetry::UnitTypeTable& types,
                  float viewScale, bool centre, int width, int height);
  // The frame is placed and tracked: it is kept as the placed frame (taken over, not copied) and
  // the next one starts.
  void EndFrame(std::uint8_t viewFilter);
  // ---- a rebuild's frames, tracked without placing their icons ----
  // Ends a frame as EndFrame does, remembering its own unit for the icon that PlaceUnplaced puts.
  void EndFrameUnplaced(std::uint8_t viewFilter);
  // Brings the icons to where placing each frame since the first unplaced one would have left
  // them: the own unit's icon where the last own unit put it (hidden when a "quit" came after
  // it), then, with `placeFrame`, the placed frame as PlaceFrame places it, and the view centred
  // on the own unit with `centre`.
  void PlaceUnplaced(view::Scene& scene, const telemetry::UnitTypeTable& types, float viewScale,
                     bool placeFrame, bool centre, int width, int height);
  std::span<const telemetry::UnitRecord> PlacedRecords() const { return placed_; }
  // "quit": every icon hidden, the frame and the placed frame dropped.
  void Reset(view::Scene& scene);
  // Puts the icons of the placed frame anew at the context's scale.
  void PlaceAnew(const telemetry::PositionContext& context, const telemetry::UnitTypeTable& types);
  // The placed frame and its own unit are forgotten (a map load, "quit").
  void DropPlaced();
  void ClearFrame() { frame_.Clear(); }

  // ---- the pool and the route ----
  void MakePool(view::Scene& scene, float edge) {
    unplacedOwn_.reset();
    view::MakeUnitPool(scene, icons_, edge);
  }
  void DropPool() {
    unplacedOwn_.reset();
    icons_.sprites.clear();
  }
  void SetIconSize(float edge) { view::SetUnitIconSize(icons_, edge); }
  void ClearRoute(view::Scene& scene) { view::ClearRoute(scene, route_); }
  void AppendWaypoint(view::Scene& scene, float px, float py, float height, float viewScale) {
    view::AppendWaypoint(scene, route_, px, py, height, viewScale);
  }

 private:
  telemetry::FrameAssembly frame_;
  view::UnitPool icons_;
  view::Route route_;
  // The records of the frame the icons show, as they came, with the view filter they were placed
  // by, and the own unit's record that slot 0 shows (it may be of an earlier frame).
  std::vector<telemetry::UnitRecord> placed_;
  std::uint8_t placedViewFilter_ = 0;
  std::optional<telemetry::UnitRecord> ownIconUnit_;
  std::vector<telemetry::UnitRecord> replaced_;  // placed_ at the new scale (memory reused)
  // The own unit of the last unplaced frame that had one, with the view filter of its frame, and
  // whether a "quit" hid its icon since.
  std::optional<telemetry::UnitRecord> unplacedOwn_;
  std::uint8_t unplacedOwnViewFilter_ = 0;
  bool unplacedOwnHidden_ = false;
};

}  // namespace vostrell::session
