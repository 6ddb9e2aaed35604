#include "session/unit_tracks.h"

#include "base/text_encoding.h"

namespace vostrell::session {

bool UnitTracks::AddFrame(std::span<const telemetry::UnitRecord> records, std::int16_t mapOffsetX,
                          std::int16_t mapOffsetY, double seconds, std::uint8_t viewFilter) {
  frameInputs_.clear();
  for (const telemetry::UnitRecord& record : records)
    frameInputs_.push_back(TrackInputFromRecord(record, mapOffsetX, mapOffsetY));
  lastFrameSeconds_ = seconds;
  // Every unit is tracked, so a unit keeps its track while it moves in and out of the icons' cut
  // (the sender may list its units in another order), and no cut unit's position can pass for a
  // neighbour's.
  const std::vector<TrackId>& ids = tracker_.Update(frameInputs_, lastFrameSeconds_);
  // Trails are laid for the units that got an icon in this frame, no others: a unit the pool cut
  // off leaves no trail, and one cut off later lets its trail fade as if it had left.
  tracked_.clear();
  if (!records.empty()) {
    // The icons keep showing the last frame with units; the threat rings follow them. (The
    // frame's inputs are made anew for the next frame, so they change places instead of copies.)
    shownUnits_.swap(frameInputs_);
    shownTracks_.assign(ids.begin(), ids.end());
    ForEachUnitWithIcon(viewFilter, [&](std::size_t i) {
      if (i < ids.size() && ids[i] != kNoTrack)
        tracked_.push_back({ids[i], shownUnits_[i].coalitionColour, shownUnits_[i].xKm, shownUnits_[i].yKm});
    });
  }
  const std::size_t dotsBefore = trails_.DotCount();
  trails_.AddFrame(tracked_, lastFrameSeconds_);
  return dotsBefore > 0 || trails_.DotCount() > 0;
}

void UnitTracks::Clear() {
  tracker_.Clear();
  trails_.Clear();
  shownUnits_.clear();
  shownTracks_.clear();
}

std::optional<geo::MapPoint> UnitTracks::OwnPosition(std::int16_t mapOffsetX, std::int16_t mapOffsetY) const {
  std::optional<geo::MapPoint> own;
  // The frame's last own unit, as its icon and the unit list take it.
  for (const TrackInput& unit : shownUnits_)
    if (unit.coalitionColour == telemetry::kOwnColour)
      own = geo::MapPoint{unit.xKm - mapOffsetX, unit.yKm - mapOffsetY};
  return own;
}

std::vector<UnitListRow> UnitTracks::Rows(const telemetry::UnitTypeNames& names,
                                          const maps::MapFrame& mapFrame, const MapView& view,
                                          std::uint8_t viewFilter) const {
  std::vector<UnitListRow> rows;
  std::optional<geo::LatLon> own;
  if (const auto ownPoint = OwnPosition(view.offsetX, view.offsetY))
    own = geo::PositionOf(mapFrame, *ownPoint);
  ForEachUnitWithIcon(viewFilter, [&](std::size_t i) {
    const TrackInput& unit = shownUnits_[i];
    UnitListRow row;
    row.track = TrackOf(i);
    row.coalitionColour = unit.coalitionColour;
    row.type = unit.type;
    const std::string_view name = names.Name(unit.type);
    row.typeName = name.empty()
                       ? base::Utf8ToUtf16(std::to_string(unit.type.l2) + "." + std::to_string(unit.type.l3) +
                                           "." + std::to_string(unit.type.l4))
                       : base::Utf8ToUtf16(name);
    if (const telemetry::UnitTypeInfo* info = names.Find(unit.type))
      row.category = base::Utf8ToUtf16(telemetry::UnitCategoryName(info->category));
    row.xKm = unit.xKm;
    row.yKm = unit.yKm;
    row.position = geo::PositionOf(mapFrame, {unit.xKm - view.offsetX, unit.yKm - view.offsetY});
    if (own && unit.coalitionColour != telemetry::kOwnColour) row.fromOwn = geo::Inverse(*own, row.position);
    rows.push_back(std::move(row));
  });
  return rows;
}

std::size_t UnitTracks::RowsTotal(std::uint8_t viewFilter) const {
  bool own = false;
  std::size_t others = 0;
  for (const TrackInput& unit : shownUnits_) {
    if (unit.coalitionColour == telemetry::kOwnColour) {
      own = true;
    } else if (view::ShownByFilter(viewFilter, unit.coalitionColour)) {
      ++others;
    }
  }
  return others + (own ? 1 : 0);
}

std::optional<geo::MapPoint> UnitTracks::CentreOf(const UnitListRow& row) const {
  // After "quit" or a map load a row still on screen names a unit that is gone.
  if (shownUnits_.empty()) return std::nullopt;
  if (const Track* track = tracker_.Find(row.track)) return geo::MapPoint{track->xKm, track->yKm};
  return geo::MapPoint{row.xKm, row.yKm};
}

}  // namespace vostrell::session
