#include "geo/geodesy.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace vostrell::geo {
namespace {

GeographicLib::TransverseMercator ProjectionOf(const maps::MapFrame& frame) {
  return {GeographicLib::Constants::WGS84_a(), GeographicLib::Constants::WGS84_f(), frame.scaleFactor};
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Whole degrees and hundredths of a minute of |value|, rounded together.
void SplitDegrees(double value, long& degrees, long& hundredths) {
  const long total = std::lround(std::abs(value) * 6000.0);
  degrees = total / 6000;
  hundredths = total % 6000;
}

// A non-negative value to a tenth ("32.4"), from whole numbers so no locale can change the point.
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

Geodesic Inverse(LatLon from, LatLon to) {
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
  return Utf16(text) + u"\u00B0" + Utf16(minutes);
}

}  // namespace

std::u16string LatitudeText(double lat) { return HemisphereText(lat, 'N', 'S', 2); }
std::u16string LongitudeText(double lon) { return HemisphereText(lon, 'E', 'W', 3); }

std::u16string DegreesMinutesText(LatLon position) {
  return LatitudeText(position.lat) + u"  " + LongitudeText(position.lon);
}

std::string MgrsText(LatLon position) {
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
    return {};
  }
}

std::u16string BearingText(double bearing) {
  long whole = std::lround(bearing);
  if (whole >= 360) whole -= 360;
  char text[24];
  std::snprintf(text, sizeof text, "%03ld", whole);
  return Utf16(text) + u"\u00B0";
}

std::u16string DistanceKmText(double km, base::Language language) {
  return Utf16(Tenths(km)) + std::u16string(base::texts::kKm.Pick(language));
}

std::u16string BearingDistanceText(const Geodesic& g, base::Language language) {
  return BearingText(g.initialBearing) + u" " + DistanceKmText(g.distanceKm, language) + u" " +
         Utf16(Tenths(g.distanceKm / kKmPerNauticalMile)) +
         std::u16string(base::texts::kNauticalMiles.Pick(language));
}

}  // namespace vostrell::geo
