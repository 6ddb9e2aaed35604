#include "geo/geodesy.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text_encoding.h"

namespace vostrell::geo {
namespace {

// Making a projection works out its series coefficients, which costs more than a conversion: each
// thread keeps the projections of the last few scale factors it used (a terrain has one).
const GeographicLib::TransverseMercator& ProjectionOf(const maps::MapFrame& frame) {
  struct Kept {
    double scaleFactor;
    GeographicLib::TransverseMercator projection;
  };
  constexpr std::size_t kMostKept = 4;
  thread_local std::vector<Kept> kept;
  for (const Kept& k : kept)
    if (k.scaleFactor == frame.scaleFactor) return k.projection;
  GeographicLib::TransverseMercator projection(GeographicLib::Constants::WGS84_a(),
                                               GeographicLib::Constants::WGS84_f(), frame.scaleFactor);
  if (kept.size() == kMostKept) kept.erase(kept.begin());
  kept.push_back({frame.scaleFactor, projection});
  return kept.back().projection;
}

// Whole degrees and hundredths of a minute of |value|, rounded together.
void SplitDegrees(double value, long& degrees, long& hundredths) {
  const long total = std::lround(std::abs(value) * 6000.0);
  degrees = total / 6000;
  hundredths = total % 6000;
}

// The longest distance there is on the Earth, with room: its circumference.
constexpr double kLongestDistanceKm = 40075.017;

// The conversion series is accurate to nanometres within 3,900 km of the central meridian and
// diverges beyond it.
constexpr double kSeriesReachM = 3900e3;

// A non-negative value to a tenth ("32.4"), from whole numbers so no locale can change the point.
// The callers keep the value within kLongestDistanceKm, so the count of tenths fits.
std::string Tenths(double value) {
  const long long tenths = std::llround(value * 10.0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

LatLon ToLatLon(const maps::MapFrame& frame, MapPoint point) {
  double lat = 0, lon = 0;
  ProjectionOf(frame).Reverse(frame.centralMeridian, point.x * 1000.0 - frame.falseEasting,
                              point.y * 1000.0 - frame.falseNorthing, lat, lon);
  return {lat, lon};
}

MapPoint ToMapPoint(const maps::MapFrame& frame, LatLon position) {
  double x = 0, y = 0;
  ProjectionOf(frame).Forward(frame.centralMeridian, position.lat, position.lon, x, y);
  return {(x + frame.falseEasting) / 1000.0, (y + frame.falseNorthing) / 1000.0};
}

bool InsideValidArea(const maps::MapFrame& frame, MapPoint point) {
  // Written so that not a number fails every comparison.
  if (!(std::abs(point.x) <= kValidAreaKm && std::abs(point.y) <= kValidAreaKm)) return false;
  const double easting = point.x * 1000.0 - frame.falseEasting;
  const double northing = point.y * 1000.0 - frame.falseNorthing;
  // The poles lie on the central meridian at the scaled quarter meridian north and south of the
  // frame's origin on the equator.
  static const double quarterMeridian = GeographicLib::Ellipsoid::WGS84().QuarterMeridian();
  return std::abs(easting) <= kSeriesReachM && std::abs(northing) < quarterMeridian * frame.scaleFactor;
}

bool IsPosition(LatLon position) { return std::abs(position.lat) <= 90 && std::abs(position.lon) <= 180; }

LatLon PositionOf(const maps::MapFrame& frame, MapPoint point) {
  if (!InsideValidArea(frame, point)) return kNoPosition;
  const LatLon position = ToLatLon(frame, point);
  return IsPosition(position) ? position : kNoPosition;
}

// As Tenths rounds it.
bool ReadsAsZeroRange(double distanceKm) {
  return std::abs(distanceKm) < 1 && std::llround(std::abs(distanceKm) * 10.0) == 0;
}

Geodesic MapInverse(const maps::MapFrame& frame, MapPoint from, MapPoint to) {
  return Inverse(PositionOf(frame, from), PositionOf(frame, to));
}

Geodesic Inverse(LatLon from, LatLon to) {
  if (!IsPosition(from) || !IsPosition(to)) return kNoGeodesic;
  double metres = 0, azimuth1 = 0, azimuth2 = 0;
  GeographicLib::Geodesic::WGS84().Inverse(from.lat, from.lon, to.lat, to.lon, metres, azimuth1, azimuth2);
  double bearing = std::fmod(azimuth1, 360.0);
  if (bearing < 0) bearing += 360.0;
  if (bearing >= 360.0) bearing = 0;
  return {metres / 1000.0, bearing};
}

namespace {

// "N 41°36.72'": the hemisphere letter, whole degrees in `degreeDigits` digits, then minutes to the
// hundredth.
std::u16string HemisphereText(double value, char positive, char negative, int degreeDigits) {
  long degrees = 0, hundredths = 0;
  SplitDegrees(value, degrees, hundredths);
  char text[64];
  std::snprintf(text, sizeof text, "%c %0*ld", value < 0 ? negative : positive, degreeDigits, degrees);
  char minutes[48];
  std::snprintf(minutes, sizeof minutes, "%02ld.%02ld'", hundredths / 100, hundredths % 100);
  return base::AsciiToUtf16(text) + u"\u00B0" + base::AsciiToUtf16(minutes);
}

}  // namespace

std::u16string LatitudeText(double lat) {
  return std::abs(lat) <= 90 ? HemisphereText(lat, 'N', 'S', 2) : kNoValue;
}
std::u16string LongitudeText(double lon) {
  return std::abs(lon) <= 180 ? HemisphereText(lon, 'E', 'W', 3) : kNoValue;
}

std::u16string DegreesMinutesText(LatLon position) {
  return LatitudeText(position.lat) + u"  " + LongitudeText(position.lon);
}

std::string MgrsText(LatLon position) {
  const std::string none = "\xE2\x80\x94";  // U+2014 in UTF-8
  if (!IsPosition(position)) return none;
  try {
    int zone = 0;
    bool north = true;
    double x = 0, y = 0;
    GeographicLib::UTMUPS::Forward(position.lat, position.lon, zone, north, x, y);
    std::string mgrs;
    GeographicLib::MGRS::Forward(zone, north, x, y, position.lat, 4, mgrs);
    // Grid zone (digits and a band letter, or a UPS letter), two square letters, then the
    // easting and northing digits in equal halves.
    std::size_t at = 0;
    while (at < mgrs.size() && mgrs[at] >= '0' && mgrs[at] <= '9') ++at;
    const std::size_t square = at + 1;
    if (square + 2 > mgrs.size()) return mgrs;
    const std::string digits = mgrs.substr(square + 2);
    const std::size_t half = digits.size() / 2;
    return mgrs.substr(0, square) + " " + mgrs.substr(square, 2) + " " + digits.substr(0, half) + " " +
           digits.substr(half);
  } catch (const GeographicLib::GeographicErr&) {
    return none;
  }
}

std::u16string BearingText(double bearing) {
  // More than a turn either side of 0..360 is no bearing, only a number gone wrong.
  if (!(bearing >= -360 && bearing < 720)) return kNoValue;
  double turned = std::fmod(bearing, 360.0);
  if (turned < 0) turned += 360.0;
  long whole = std::lround(turned);
  if (whole >= 360) whole -= 360;
  char text[24];
  std::snprintf(text, sizeof text, "%03ld", whole);
  return base::AsciiToUtf16(text) + u"\u00B0";
}

namespace {

bool IsDistance(double km) { return km >= 0 && km <= kLongestDistanceKm; }

}  // namespace

std::u16string DistanceKmText(double km, base::Language language) {
  if (!IsDistance(km)) return kNoValue;
  return base::AsciiToUtf16(Tenths(km)) + std::u16string(base::texts::kKm.Pick(language));
}

std::u16string BearingDistanceText(const Geodesic& g, base::Language language) {
  const std::u16string none = kNoValue;
  if (!IsDistance(g.distanceKm)) return none + u" " + none + u" " + none;
  const std::u16string distance = DistanceKmText(g.distanceKm, language) + u" " +
                                  base::AsciiToUtf16(Tenths(g.distanceKm / kKmPerNauticalMile)) +
                                  std::u16string(base::texts::kNauticalMiles.Pick(language));
  if (ReadsAsZeroRange(g.distanceKm)) return distance;
  return BearingText(g.initialBearing) + u" " + distance;
}

}  // namespace vostrell::geo
