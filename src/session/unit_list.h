// The unit list panel's content, free of widgets: one row per unit of the latest frame that has an
// icon, and the texts and sort keys of its columns in both languages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/interface_texts.h"
#include "geo/geodesy.h"
#include "session/tracker.h"

namespace vostrell::session {

struct UnitListRow {
  TrackId track = kNoTrack;  // the unit's track, to find its newest position
  std::uint32_t coalitionColour = 0;
  telemetry::TypeCode type;
  std::u16string typeName;  // the type list's name, or the type code where the list has none
  // The type list's category of the type ("sam", "ship", ...), empty where the list has none; the
  // filter finds it though no column shows it.
  std::u16string category;
  geo::LatLon position;  // geo::kNoPosition outside the terrain frame's valid area
  // From the own unit's icon; none for the own unit itself and while no own unit is shown;
  // geo::kNoGeodesic where the own unit or this one has no position.
  std::optional<geo::Geodesic> fromOwn;
  double xKm = 0, yKm = 0;  // map units with the terrain's offset, as the tracker's
  bool operator==(const UnitListRow&) const = default;
};

enum class UnitListColumn { Coalition, Type, Latitude, Longitude, Bearing, Distance };
inline constexpr int kUnitListColumns = 6;

// The panel's caption, the filter field's hint and the column headers.
std::u16string UnitListTitle(base::Language language);
std::u16string UnitListFilterHint(base::Language language);
std::u16string UnitListHeader(UnitListColumn column, base::Language language);
// The panel's caption with the rows shown: the plain title while every unit the view filter
// shows has a row, "UNIT LIST  1001 of 1501 shown" when the icon pool has cut units off.
std::u16string UnitListCaption(std::size_t shown, std::size_t total, base::Language language);

// The text a cell shows: ">I<" / "RED" / "BLUE", the type name, "N 41°36.72'", "E 041°36.05'",
// "045°", "32.4 km"; bearing and distance are empty where the row has no own unit to measure from,
// the bearing also at zero range; "—" for a value the row has none of (no position).
std::u16string UnitListCell(const UnitListRow& row, UnitListColumn column, base::Language language);

// What a column sorts by: a number for positions, bearing and distance (the own unit's empty
// bearing and distance sort first), the shown text for the others.
struct UnitListSortKey {
  std::optional<double> number;
  std::u16string text;
};
UnitListSortKey UnitListSortKeyOf(const UnitListRow& row, UnitListColumn column, base::Language language);

// Whether a row shows `filter` in any cell or in its type's category, ignoring case; an empty
// filter matches every row.
bool UnitListRowMatches(const UnitListRow& row, std::u16string_view filter, base::Language language);

}  // namespace vostrell::session
