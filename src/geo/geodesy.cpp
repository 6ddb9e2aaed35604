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

std::u16string DegreesMinutesText(LatLon position) {
  long latDeg = 0, latHundredths = 0, lonDeg = 0, lonHundredths = 0;
  SplitDegrees(position.lat, latDeg, latHundredths);
  SplitDegrees(position.lon, lonDeg, lonHundredths);
  char lat[48], lon[48];
  std::snprintf(lat, sizeof lat, "%c %02ld", position.lat < 0 ? 'S' : 'N', latDeg);
  std::snprintf(lon, sizeof lon, "%c %03ld", position.lon < 0 ? 'W' : 'E', lonDeg);
  char latMin[48], lonMin[48];
  std::snprintf(latMin, sizeof latMin, "%02ld.%02ld'", latHundredths / 100, latHundredths % 100);
  std::snprintf(lonMin, sizeof lonMin, "%02ld.%02ld'", lonHundredths / 100, lonHundredths % 100);
  return Utf16(lat) + u"\u00B0" + Utf16(latMin) + u"  " + Utf16(lon) + u"\u00B0" + Utf16(lonMin);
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

std::u16string BearingDistanceText(const Geodesic& g, int language) {
  long bearing = std::lround(g.initialBearing);
  if (bearing >= 360) bearing -= 360;
  char head[24];
  std::snprintf(head, sizeof head, "%03ld", bearing);
  const bool russian = language == 1;
  return Utf16(head) + u"\u00B0 " + Utf16(Tenths(g.distanceKm)) + (russian ? u" км " : u" km ") +
         Utf16(Tenths(g.distanceKm / kKmPerNauticalMile)) + (russian ? u" миль" : u" NM");
}

}  // namespace vostrell::geo
