#include "session/unit_labels.h"

#include <cmath>
#include <cstdio>

#include "base/text_encoding.h"

namespace vostrell::session {

namespace {

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Seconds of motion measured on the ellipsoid: long enough that a slow unit's step is well above
// the rounding of the projection, short enough that the track's curve on the map does not matter.
constexpr double kMotionSeconds = 10;
constexpr double kSecondsPerHour = 3600;
// Below this a unit stands and its track says nothing.
constexpr double kStandingKnots = 0.5;

}  // namespace

LabelLevel LabelLevelFromSetting(int value) {
  return value >= 0 && value < kLabelLevels ? static_cast<LabelLevel>(value) : LabelLevel::Off;
}

std::u16string LabelLevelCaption(LabelLevel level, int language) {
  const bool ru = language == 1;
  switch (level) {
    case LabelLevel::Off: return ru ? u"ВЫКЛ" : u"OFF";
    case LabelLevel::Type: return ru ? u"ТИП" : u"TYPE";
    case LabelLevel::TypeSpeed: return ru ? u"ТИП + СКОРОСТЬ" : u"TYPE + SPEED";
    case LabelLevel::TypeSpeedBullseye: return ru ? u"ТИП + СКОРОСТЬ + ОП" : u"TYPE + SPEED + BULLSEYE";
  }
  return {};
}

std::u16string HiddenLabelsText(std::size_t hidden, int language) {
  if (hidden == 0) return {};
  const std::u16string count = Ascii(std::to_string(hidden));
  if (language == 1) return u"скрыто меток: " + count;
  return count + (hidden == 1 ? u" label hidden" : u" labels hidden");
}

std::u16string UnitTypeCodeText(int l2, int l3, int l4) {
  return Ascii(std::to_string(l2) + "." + std::to_string(l3) + "." + std::to_string(l4));
}

std::u16string UnitTypeText(const telemetry::UnitTypeNames& names, int l2, int l3, int l4) {
  const std::string_view name = names.Name(l2, l3, l4);
  return name.empty() ? UnitTypeCodeText(l2, l3, l4) : base::Utf8ToUtf16(name);
}

std::optional<GroundMotion> GroundMotionOf(const maps::MapFrame& frame, geo::MapPoint position,
                                           double velocityX, double velocityY) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(velocityX) ||
      !std::isfinite(velocityY))
    return std::nullopt;
  GroundMotion motion;
  if (velocityX == 0 && velocityY == 0) return motion;
  const geo::MapPoint ahead{position.x + velocityX * kMotionSeconds, position.y + velocityY * kMotionSeconds};
  const geo::Geodesic step = geo::Inverse(geo::ToLatLon(frame, position), geo::ToLatLon(frame, ahead));
  if (!std::isfinite(step.distanceKm)) return std::nullopt;
  motion.speedKmPerSecond = step.distanceKm / kMotionSeconds;
  if (motion.speedKmPerSecond * kSecondsPerHour / geo::kKmPerNauticalMile >= kStandingKnots)
    motion.track = step.initialBearing;
  return motion;
}

std::u16string SpeedTrackText(const GroundMotion& motion, int language) {
  const double perHour = motion.speedKmPerSecond * kSecondsPerHour;
  const double shown = language == 1 ? perHour : perHour / geo::kKmPerNauticalMile;
  if (!std::isfinite(shown)) return {};
  std::u16string text = Ascii(std::to_string(std::lround(shown))) + (language == 1 ? u" км/ч" : u" kt");
  if (motion.track) {
    text += u' ';
    text += geo::BearingText(*motion.track);
  }
  return text;
}

std::u16string BullseyeText(const maps::MapFrame& frame, geo::MapPoint reference, geo::MapPoint unit,
                            RingsUnit rangeUnit, int language) {
  const geo::Geodesic g = geo::Inverse(geo::ToLatLon(frame, reference), geo::ToLatLon(frame, unit));
  const double range = rangeUnit == RingsUnit::Nm ? g.distanceKm / geo::kKmPerNauticalMile : g.distanceKm;
  if (!std::isfinite(range) || !std::isfinite(g.initialBearing)) return {};
  // On the reference point itself the bearing says nothing: it reads 000.
  std::u16string bearing = geo::BearingText(g.distanceKm < 0.001 ? 0 : g.initialBearing);
  bearing.pop_back();  // the degree sign: the controller's "045/32" has none
  return (language == 1 ? u"ОП " : u"BE ") + bearing + u"/" + Ascii(std::to_string(std::lround(range)));
}

std::vector<std::u16string> UnitLabelLines(LabelLevel level, const UnitLabelInput& unit,
                                           const telemetry::UnitTypeNames& names, const maps::MapFrame& frame,
                                           const std::optional<geo::MapPoint>& reference, RingsUnit rangeUnit,
                                           int language) {
  std::vector<std::u16string> lines;
  if (level == LabelLevel::Off) return lines;
  lines.push_back(UnitTypeText(names, unit.l2, unit.l3, unit.l4));
  if (level == LabelLevel::Type) return lines;
  if (unit.velocity) {
    if (const auto motion = GroundMotionOf(frame, unit.position, unit.velocity->x, unit.velocity->y))
      lines.push_back(SpeedTrackText(*motion, language));
  }
  if (level == LabelLevel::TypeSpeedBullseye && reference)
    lines.push_back(BullseyeText(frame, *reference, unit.position, rangeUnit, language));
  return lines;
}

}  // namespace vostrell::session
