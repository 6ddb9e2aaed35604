#include "session/unit_labels.h"

#include <cmath>
#include <cstdio>

#include "base/text_encoding.h"

namespace vostrell::session {

namespace {

// Seconds of motion measured on the ellipsoid: long enough that a slow unit's step is well above
// the rounding of the projection, short enough that the track's curve on the map does not matter.
constexpr double kMotionSeconds = 10;
constexpr double kSecondsPerHour = 3600;
// Below this a unit stands and its track says nothing.
constexpr double kStandingKnots = 0.5;

// The ground motion as GroundMotionOf measures it; `at` is the position's latitude and longitude
// where the caller has it already.
std::optional<GroundMotion> MotionFrom(const maps::MapFrame& frame, geo::MapPoint position,
                                       std::optional<geo::LatLon> at, double velocityX, double velocityY) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(velocityX) ||
      !std::isfinite(velocityY))
    return std::nullopt;
  GroundMotion motion;
  if (velocityX == 0 && velocityY == 0) return motion;
  const geo::MapPoint ahead{position.x + velocityX * kMotionSeconds, position.y + velocityY * kMotionSeconds};
  const geo::Geodesic step =
      geo::Inverse(at ? *at : geo::ToLatLon(frame, position), geo::ToLatLon(frame, ahead));
  if (!std::isfinite(step.distanceKm)) return std::nullopt;
  motion.speedKmPerSecond = step.distanceKm / kMotionSeconds;
  if (motion.speedKmPerSecond * kSecondsPerHour / geo::kKmPerNauticalMile >= kStandingKnots)
    motion.track = step.initialBearing;
  return motion;
}

// The bullseye text as BullseyeText makes it, from both points' latitudes and longitudes.
std::u16string BullseyeFrom(geo::LatLon reference, geo::LatLon unit, RingsUnit rangeUnit,
                            base::Language language) {
  const geo::Geodesic g = geo::Inverse(reference, unit);
  const double range = rangeUnit == RingsUnit::Nm ? g.distanceKm / geo::kKmPerNauticalMile : g.distanceKm;
  if (!std::isfinite(range) || !std::isfinite(g.initialBearing)) return {};
  // On the reference point itself the bearing says nothing: it reads 000.
  std::u16string bearing = geo::BearingText(g.distanceKm < 0.001 ? 0 : g.initialBearing);
  bearing.pop_back();  // the degree sign: the controller's "045/32" has none
  return std::u16string(base::texts::kBullseyePrefix.Pick(language)) + bearing + u"/" +
         base::AsciiToUtf16(std::to_string(std::lround(range)));
}

}  // namespace

std::optional<geo::MapPoint> LabelVelocityOf(const Track* track) {
  if (!track || !(track->lastSeen > track->firstSeen)) return std::nullopt;
  return geo::MapPoint{track->velocityX, track->velocityY};
}

LabelLevel LabelLevelFromSetting(int value) {
  return value >= 0 && value < kLabelLevels ? static_cast<LabelLevel>(value) : LabelLevel::Off;
}

std::u16string LabelLevelCaption(LabelLevel level, base::Language language) {
  const auto index = static_cast<std::size_t>(level);
  if (index >= std::size(base::texts::kLabelLevels)) return {};
  return std::u16string(base::texts::kLabelLevels[index].Pick(language));
}

std::u16string HiddenLabelsText(std::size_t hidden, base::Language language) {
  if (hidden == 0) return {};
  const std::u16string count = base::AsciiToUtf16(std::to_string(hidden));
  const base::HiddenLabelsWording& wording = base::texts::kHiddenLabels.Pick(language);
  return std::u16string(wording.before) + count +
         std::u16string(hidden == 1 ? wording.afterOne : wording.afterMany);
}

std::u16string UnitTypeCodeText(telemetry::TypeCode type) {
  return base::AsciiToUtf16(std::to_string(type.l2) + "." + std::to_string(type.l3) + "." +
                            std::to_string(type.l4));
}

std::u16string UnitTypeText(const telemetry::UnitTypeNames& names, telemetry::TypeCode type) {
  const std::string_view name = names.Name(type);
  return name.empty() ? UnitTypeCodeText(type) : base::Utf8ToUtf16(name);
}

std::optional<GroundMotion> GroundMotionOf(const maps::MapFrame& frame, geo::MapPoint position,
                                           double velocityX, double velocityY) {
  return MotionFrom(frame, position, std::nullopt, velocityX, velocityY);
}

std::u16string SpeedTrackText(const GroundMotion& motion, base::Language language) {
  // Knots in English, km/h in Russian, as each reads speeds.
  const double perHour = motion.speedKmPerSecond * kSecondsPerHour;
  const double shown = language == base::Language::Russian ? perHour : perHour / geo::kKmPerNauticalMile;
  if (!std::isfinite(shown)) return {};
  std::u16string text = base::AsciiToUtf16(std::to_string(std::lround(shown))) +
                        std::u16string(base::texts::kGroundSpeedUnit.Pick(language));
  if (motion.track) {
    text += u' ';
    text += geo::BearingText(*motion.track);
  }
  return text;
}

std::u16string BullseyeText(const maps::MapFrame& frame, geo::MapPoint reference, geo::MapPoint unit,
                            RingsUnit rangeUnit, base::Language language) {
  return BullseyeFrom(geo::ToLatLon(frame, reference), geo::ToLatLon(frame, unit), rangeUnit, language);
}

std::vector<std::u16string> UnitLabelLines(LabelLevel level, const UnitLabelInput& unit,
                                           const telemetry::UnitTypeNames& names, const maps::MapFrame& frame,
                                           const std::optional<geo::MapPoint>& reference, RingsUnit rangeUnit,
                                           base::Language language) {
  std::vector<std::u16string> lines;
  if (level == LabelLevel::Off) return lines;
  lines.push_back(UnitTypeText(names, unit.type));
  if (level == LabelLevel::Type) return lines;
  const bool bullseye = level == LabelLevel::TypeSpeedBullseye && reference;
  // Both lines start from the unit's latitude and longitude: converted once.
  std::optional<geo::LatLon> at;
  if (bullseye || unit.velocity) at = geo::ToLatLon(frame, unit.position);
  if (unit.velocity) {
    if (const auto motion = MotionFrom(frame, unit.position, at, unit.velocity->x, unit.velocity->y))
      lines.push_back(SpeedTrackText(*motion, language));
  }
  if (bullseye) lines.push_back(BullseyeFrom(geo::ToLatLon(frame, *reference), *at, rangeUnit, language));
  return lines;
}

}  // namespace vostrell::session
