// Geodesy of the map frames: a map point (kilometres east and north of a terrain's transverse
// Mercator frame) to latitude and longitude and back, geodesic distance and bearing between two
// points on WGS84, and the texts a controller reads them in (degrees and decimal minutes, MGRS).
#pragma once

#include <limits>
#include <string>

#include "base/interface_texts.h"
#include "maps/map_point.h"
#include "maps/terrain_profile.h"

namespace vostrell::geo {

struct LatLon {
  double lat = 0;  // degrees north
  double lon = 0;  // degrees east
  bool operator==(const LatLon&) const = default;
};

using maps::MapPoint;

LatLon ToLatLon(const maps::MapFrame& frame, MapPoint point);
MapPoint ToMapPoint(const maps::MapFrame& frame, LatLon position);

// How far from the map origin, on either axis, a terrain's frame gives positions. Both terrains lie
// within 1,100 km of their origin; 3,000 km keeps every point within 3,200 km of the frame's central
// meridian, where the conversion agrees with PROJ's and GeographicLib's exact transverse Mercator to
// well under a millimetre, and at least 2,000 km short of a pole.
inline constexpr double kValidAreaKm = 3000;

// Whether the frame gives a position for a map point: within kValidAreaKm of the origin on both axes,
// within the conversion's reach of the central meridian, and short of the poles (beyond a pole the
// projection folds back and would name a point on the far side). Not a number is outside.
bool InsideValidArea(const maps::MapFrame& frame, MapPoint point);

// No position: what PositionOf gives outside the valid area. Every text below reads it as "—", and
// Inverse from or to it gives NoGeodesic.
inline constexpr LatLon kNoPosition{std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::quiet_NaN()};
bool IsPosition(LatLon position);

// The position of a map point inside the valid area; kNoPosition outside it.
LatLon PositionOf(const maps::MapFrame& frame, MapPoint point);

// The shortest path on WGS84 from one position to another.
struct Geodesic {
  double distanceKm = 0;
  double initialBearing = 0;  // degrees clockwise from true north, 0 <= bearing < 360
  bool operator==(const Geodesic&) const = default;
};
// NoGeodesic (not-a-number fields) where either end is no position.
Geodesic Inverse(LatLon from, LatLon to);
inline constexpr Geodesic kNoGeodesic{std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::quiet_NaN()};

// The distance and bearing from one map point to another; kNoGeodesic where either lies outside the
// frame's valid area.
Geodesic MapInverse(const maps::MapFrame& frame, MapPoint from, MapPoint to);

// Where a distance reads 0.0 km there is no bearing to give: the texts leave it out.
bool ReadsAsZeroRange(double distanceKm);

// What every text below shows in place of a value it has none for (no position, a value beyond its
// range): an em dash.
inline constexpr char16_t kNoValue[] = u"\u2014";

inline constexpr double kKmPerNauticalMile = 1.852;

// "N 41°36.72'  E 041°36.05'": hemisphere, whole degrees (two digits of latitude, three of
// longitude) and minutes to the hundredth, rounded as a whole so 59.996' carries into the degree.
// "—  —" for no position.
std::u16string DegreesMinutesText(LatLon position);
// Its two halves: "N 41°36.72'" and "E 041°36.05'"; "—" for a latitude beyond ±90° or a longitude
// beyond ±180° (or not a number).
std::u16string LatitudeText(double lat);
std::u16string LongitudeText(double lon);

// The MGRS reference to 10 m, grouped as read aloud: "37T GG 1234 5678" (UTF-8); "—" for no
// position or one beyond ±90° latitude or ±180° longitude.
std::string MgrsText(LatLon position);

// "045° 32.4 km 17.5 NM": the bearing rounded to whole degrees in three digits (360 reads 000),
// the distance to a tenth in kilometres and nautical miles. Russian: "км" and "миль". At zero range
// (a distance that reads 0.0) without the bearing: "0.0 km 0.0 NM". "— — —" for no geodesic.
std::u16string BearingDistanceText(const Geodesic& g, base::Language language);
// Its parts: "045°" and "32.4 km" / "32.4 км"; "—" for a bearing beyond -360..720 and for a
// distance that is none on the Earth (negative, longer than its circumference, not a number).
std::u16string BearingText(double bearing);
std::u16string DistanceKmText(double km, base::Language language);

}  // namespace vostrell::geo
