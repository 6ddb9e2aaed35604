// The map frames against figures computed outside this program: PROJ's cs2cs for the check points
// of both terrains, PROJ's geod (its own C implementation of the geodesic) for the airfield pairs.
#include "geo/geodesy.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrell::geo {
namespace {

using maps::ProfileOf;
using maps::Terrain;

struct CheckPoint {
  const char* name;
  Terrain terrain;
  MapPoint map;  // km east, km north
  LatLon position;
};

// cs2cs +proj=longlat +ellps=WGS84 +to <the terrain's frame>, input longitude latitude.
const CheckPoint kCheckPoints[] = {
    {"Batumi", Terrain::Caucasus, {617.309, -355.740}, {41.6103, 41.5994}},
    {"Nellis AFB", Terrain::Nttr, {-17.352, -398.089}, {36.2362, -115.0343}},
};

TEST(Geodesy, CheckPointsConvertBothWays) {
  for (const CheckPoint& c : kCheckPoints) {
    SCOPED_TRACE(c.name);
    const maps::MapFrame& frame = ProfileOf(c.terrain).frame;
    const LatLon got = ToLatLon(frame, c.map);
    EXPECT_NEAR(got.lat, c.position.lat, 0.0001);
    EXPECT_NEAR(got.lon, c.position.lon, 0.0001);
    const MapPoint back = ToMapPoint(frame, c.position);
    EXPECT_NEAR(back.x, c.map.x, 0.01);  // the degrees are given to 4 decimals: about 10 m
    EXPECT_NEAR(back.y, c.map.y, 0.01);
    const MapPoint round = ToMapPoint(frame, got);
    EXPECT_NEAR(round.x, c.map.x, 1e-6);
    EXPECT_NEAR(round.y, c.map.y, 1e-6);
  }
}

struct AirfieldPair {
  const char* name;
  LatLon from, to;
  double distanceKm, bearing;
};

// geod -I +ellps=WGS84 (input lat lon lat lon): Batumi UGSB to Tbilisi UGTB gives
// 87d32'41.789" 279585.454 m; Nellis KLSV to Tonopah Test Range KTNX gives -41d23'9.784" 232394.118 m.
const AirfieldPair kPairs[] = {
    {"UGSB-UGTB", {41.6103, 41.5997}, {41.6692, 44.9547}, 279.585, 87.0 + 32.0 / 60 + 41.789 / 3600},
    {"KLSV-KTNX",
     {36.2362, -115.0343},
     {37.7947, -116.7786},
     232.394,
     360.0 - (41.0 + 23.0 / 60 + 9.784 / 3600)},
};

TEST(Geodesy, AirfieldDistancesAndBearingsMatchTheOutsideFigures) {
  for (const AirfieldPair& p : kPairs) {
    SCOPED_TRACE(p.name);
    const Geodesic g = Inverse(p.from, p.to);
    EXPECT_NEAR(g.distanceKm, p.distanceKm, 0.1);
    EXPECT_NEAR(g.initialBearing, p.bearing, 0.1);
  }
}

TEST(Geodesy, BearingsLieInZeroTo360) {
  const LatLon origin{42, 42};
  struct Case {
    LatLon to;
    double bearing;
  } cases[] = {{{43, 42}, 0}, {{42, 43}, 89.67}, {{41, 42}, 180}, {{42, 41}, 270.33}};
  for (const Case& c : cases) EXPECT_NEAR(Inverse(origin, c.to).initialBearing, c.bearing, 0.01);
}

TEST(Geodesy, DegreesAndMinutesTexts) {
  struct Case {
    LatLon position;
    std::u16string text;
  } cases[] = {
      {{41.612, 41.60083333}, u"N 41°36.72'  E 041°36.05'"},
      {{-5.5, -117.25}, u"S 05°30.00'  W 117°15.00'"},
      {{36.99999999, 0.0}, u"N 37°00.00'  E 000°00.00'"},  // 59.9999994' carries into the degree
      {{0.5 / 6000, 179.999}, u"N 00°00.01'  E 179°59.94'"},
  };
  for (const Case& c : cases) EXPECT_EQ(DegreesMinutesText(c.position), c.text);
}

TEST(Geodesy, MgrsToTenMetres) {
  // GeoConvert -m -p -1 (geographiclib-tools) for the same positions: 37TGG16590977, 11SPA76641193,
  // ZAG00008889.
  EXPECT_EQ(MgrsText({41.6103, 41.5994}), "37T GG 1659 0977");
  EXPECT_EQ(MgrsText({36.2362, -115.0343}), "11S PA 7664 1193");
  EXPECT_EQ(MgrsText({89.9, 0}), "Z AG 0000 8889");  // UPS north
}

TEST(Geodesy, BearingDistanceTexts) {
  struct Case {
    Geodesic g;
    base::Language language;
    std::u16string text;
  } cases[] = {
      {{32.4, 45.2}, base::Language::English, u"045° 32.4 km 17.5 NM"},
      {{32.4, 45.2}, base::Language::Russian, u"045° 32.4 км 17.5 миль"},
      {{0.04, 359.6}, base::Language::English, u"000° 0.0 km 0.0 NM"},
      {{1852.0, 270}, base::Language::English, u"270° 1852.0 km 1000.0 NM"},
  };
  for (const Case& c : cases) EXPECT_EQ(BearingDistanceText(c.g, c.language), c.text);
}

}  // namespace
}  // namespace vostrell::geo
