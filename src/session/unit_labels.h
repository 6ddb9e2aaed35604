// The texts of the unit labels, free of session state: the unit's type, its ground speed and true
// track, and its bearing and range from the reference point ("BE 045/32"), for each labels level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/interface_texts.h"
#include "geo/geodesy.h"
#include "maps/terrain_profile.h"
#include "session/settings.h"
#include "session/tracker.h"
#include "telemetry/type_code.h"
#include "telemetry/unit_type_names.h"

namespace vostrell::session {

// The labels tool's levels, as `Labels=0..3` keeps them.
enum class LabelLevel { Off = 0, Type = 1, TypeSpeed = 2, TypeSpeedBullseye = 3 };
inline constexpr int kLabelLevels = 4;

// A kept value outside 0..3 reads as Off.
LabelLevel LabelLevelFromSetting(int value);
// The level's menu caption: "OFF", "TYPE", "TYPE + SPEED", "TYPE + SPEED + BULLSEYE"; Russian
// "ВЫКЛ", "ТИП", "ТИП + СКОРОСТЬ", "ТИП + СКОРОСТЬ + ОП".
std::u16string LabelLevelCaption(LabelLevel level, base::Language language);

// The overlay's counter of hidden labels: "3 labels hidden" / "скрыто меток: 3"; empty for none.
std::u16string HiddenLabelsText(std::size_t hidden, base::Language language);

// The type code as the unit list shows it where the type list has no name: "9.4.2".
std::u16string UnitTypeCodeText(telemetry::TypeCode type);
// The type list's name of the code, else its code text.
std::u16string UnitTypeText(const telemetry::UnitTypeNames& names, telemetry::TypeCode type);

// How a unit moves over the ground: speed and true track (degrees clockwise from true north).
struct GroundMotion {
  double speedKmPerSecond = 0;
  std::optional<double> track;  // none while the unit stands (below half a knot)
};

// The ground motion of a unit at `position` (km in the terrain's frame, no map offset) moving at
// (velocityX, velocityY) km per second in the map plane, as the tracker's tracks hold it. The map's
// grid north and its kilometres differ from true north and ground kilometres away from the central
// meridian, so the motion is measured on the ellipsoid between the position and where the velocity
// takes it in ten seconds. None for a velocity or position that is not finite.
std::optional<GroundMotion> GroundMotionOf(const maps::MapFrame& frame, geo::MapPoint position,
                                           double velocityX, double velocityY);

// "480 kt 270°" in knots; Russian "890 км/ч 270°" in kilometres per hour, as Russian speeds are
// read. A standing unit shows only its speed: "0 kt".
std::u16string SpeedTrackText(const GroundMotion& motion, base::Language language);

// "BE 045/32" (empty for a point that is not finite): the true bearing at the reference point to the unit in
// three digits and the geodesic range in whole rings' units (km or NM); Russian "ОП 045/32" after the
// reference point's own label.
std::u16string BullseyeText(const maps::MapFrame& frame, geo::MapPoint reference, geo::MapPoint unit,
                            RingsUnit rangeUnit, base::Language language);

// A track's velocity for its label, km per second; none for a track seen once (no motion yet) or
// no track.
std::optional<geo::MapPoint> LabelVelocityOf(const Track* track);

// One unit to label: its type code, position (km in the terrain's frame, no map offset) and map
// plane velocity in km/s (none while its track has only one position, or it has no track).
struct UnitLabelInput {
  telemetry::TypeCode type;
  geo::MapPoint position;
  std::optional<geo::MapPoint> velocity;
};

// The label's lines for a level: the type; then speed and track; then the bullseye line where the
// terrain has a reference point. A motion that is not known yet leaves its line out. Off: none.
std::vector<std::u16string> UnitLabelLines(LabelLevel level, const UnitLabelInput& unit,
                                           const telemetry::UnitTypeNames& names, const maps::MapFrame& frame,
                                           const std::optional<geo::MapPoint>& reference, RingsUnit rangeUnit,
                                           base::Language language);

}  // namespace vostrell::session
