// The tracks and trails of the completed frames, the units the icons show (the latest frame with
// units) and the unit list's rows made from them. Positions are map units with the terrain's offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geo/geodesy.h"
#include "maps/terrain_profile.h"
#include "session/tools.h"
#include "session/tracker.h"
#include "session/trails.h"
#include "session/unit_list.h"
#include "telemetry/datagram.h"
#include "telemetry/unit_type_names.h"
#include "view/unit_picture.h"

namespace vostrell::session {

class UnitTracks {
 public:
  // Tracks a completed frame's records at `seconds` and lays the trails of the units that got an
  // icon under `viewFilter`. True when the trails have dots to draw (before or after).
  bool AddFrame(std::span<const telemetry::UnitRecord> records, std::int16_t mapOffsetX,
                std::int16_t mapOffsetY, double seconds, std::uint8_t viewFilter);
  // "quit" and a map load drop every track, trail and shown unit.
  void Clear();
  void SetTrailSeconds(int seconds) { trails_.SetDuration(seconds); }

  const Tracker& Tracks() const { return tracker_; }
  const TrailStore& Trails() const { return trails_; }
  // The time of the last tracked frame, in seconds of the session's clock.
  double LastFrameSeconds() const { return lastFrameSeconds_; }
  std::span<const TrackInput> ShownUnits() const { return shownUnits_; }
  bool AnyShown() const { return !shownUnits_.empty(); }

  // `visit(i)` for the shown units that have an icon, by the icons' slot choice: the own unit
  // first, then the red and blue units `viewFilter` shows, in frame order.
  template <class Visit>
  void ForEachUnitWithIcon(std::uint8_t viewFilter, Visit visit) const {
    view::ForEachIconSlot(std::span<const TrackInput>(shownUnits_), viewFilter,
                          [&](std::size_t i, std::size_t) { visit(i); });
  }
  TrackId TrackOf(std::size_t shownIndex) const {
    return shownIndex < shownTracks_.size() ? shownTracks_[shownIndex] : kNoTrack;
  }
  // The own unit of the shown frame (its last), in map km without the offset; none when it had none.
  std::optional<geo::MapPoint> OwnPosition(std::int16_t mapOffsetX, std::int16_t mapOffsetY) const;

  // The unit list's rows: the shown units with an icon, in the icons' order.
  std::vector<UnitListRow> Rows(const telemetry::UnitTypeNames& names, const maps::MapFrame& frame,
                                const MapView& view, std::uint8_t viewFilter) const;
  // The shown units the view filter shows, whether or not they got an icon (the own unit once).
  std::size_t RowsTotal(std::uint8_t viewFilter) const;
  // Where centring on `row` puts the view's middle: its track's newest position, or the row's own
  // where the track has ended; none once the units are dropped.
  std::optional<geo::MapPoint> CentreOf(const UnitListRow& row) const;

 private:
  Tracker tracker_;
  TrailStore trails_;
  double lastFrameSeconds_ = 0;
  std::vector<TrackInput> frameInputs_;        // the frame being tracked (memory reused)
  std::vector<TrailStore::Position> tracked_;  // its tracked units (memory reused)
  std::vector<TrackInput> shownUnits_;         // the units of the frame the icons show
  std::vector<TrackId> shownTracks_;           // and their tracks
};

}  // namespace vostrell::session
