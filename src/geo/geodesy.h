// Geodesy of the map frames: a map point (kilometres east and north of a terrain's transverse
// Mercator frame) to latitude and longitude and back, geodesic distance and bearing between two
// points on WGS84, and the texts a controller reads them in (degrees and decimal minutes, MGRS).
#pragma once

#include <string>

#include "base/interface_texts.h"
#include "maps/terrain_profile.h"

namespace vostrell::geo {

struct LatLon {
  double lat = 0;  // degrees north
  double lon = 0;  // degrees east
  bool operator==(const LatLon&) const = default;
};

struct MapPoint {
  double x = 0;  // km east in the terrain's frame (no map offset)
  double y = 0;  // km north
  bool operator==(const MapPoint&) const = default;
};

LatLon ToLatLon(const maps::MapFrame& frame, MapPoint point);
MapPoint ToMapPoint(const maps::MapFrame& frame, LatLon position);

// The shortest path on WGS84 from one position to another.
struct Geodesic {
  double distanceKm = 0;
  double initialBearing = 0;  // degrees clockwise from true north, 0 <= bearing < 360
  bool operator==(const Geodesic&) const = default;
};
Geodesic Inverse(LatLon from, LatLon to);

inline constexpr double kKmPerNauticalMile = 1.852;

// "N 41°36.72'  E 041°36.05'": hemisphere, whole degrees (two digits of latitude, three of
// longitude) and minutes to the hundredth, rounded as a whole so 59.996' carries into the degree.
std::u16string DegreesMinutesText(LatLon position);
// Its two halves: "N 41°36.72'" and "E 041°36.05'".
std::u16string LatitudeText(double lat);
std::u16string LongitudeText(double lon);

// The MGRS reference to 10 m, grouped as read aloud: "37T GG 1234 5678". Empty where MGRS has no
// reference (latitudes beyond its range).
std::string MgrsText(LatLon position);

// "045° 32.4 km 17.5 NM": the bearing rounded to whole degrees in three digits (360 reads 000),
// the distance to a tenth in kilometres and nautical miles. Russian: "км" and "миль".
std::u16string BearingDistanceText(const Geodesic& g, base::Language language);
// Its parts: "045°" and "32.4 km" / "32.4 км".
std::u16string BearingText(double bearing);
std::u16string DistanceKmText(double km, base::Language language);

}  // namespace vostrell::geo
