// The map frames against figures computed outside this program: PROJ's cs2cs for the check points
// of both terrains, PROJ's geod (its own C implementation of the geodesic) for the airfield pairs.
#include "geo/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
      {{0.05, 359.6}, base::Language::English, u"000° 0.1 km 0.0 NM"},
      {{1852.0, 270}, base::Language::English, u"270° 1852.0 km 1000.0 NM"},
      // At zero range, as it reads, there is no bearing to give.
      {{0.04, 359.6}, base::Language::English, u"0.0 km 0.0 NM"},
      {{0, 180}, base::Language::Russian, u"0.0 км 0.0 миль"},
      // Values that no geodesic has read "—", never as overflowed numbers.
      {kNoGeodesic, base::Language::English, u"— — —"},
      {{40100, 10}, base::Language::English, u"— — —"},
      {{-1, 10}, base::Language::English, u"— — —"},
      {{1e300, 1e300}, base::Language::English, u"— — —"},
      {{12.0, 1e300}, base::Language::English, u"— 12.0 km 6.5 NM"},
      {{12.0, -90}, base::Language::English, u"270° 12.0 km 6.5 NM"},
      {{12.0, 365}, base::Language::English, u"005° 12.0 km 6.5 NM"},
      {{12.0, 720}, base::Language::English, u"— 12.0 km 6.5 NM"},
  };
  for (const Case& c : cases) EXPECT_EQ(BearingDistanceText(c.g, c.language), c.text);
  EXPECT_EQ(DistanceKmText(std::numeric_limits<double>::infinity(), base::Language::English), u"—");
  EXPECT_EQ(BearingText(std::numeric_limits<double>::quiet_NaN()), u"—");
}

TEST(Geodesy, NoPositionReadsAsDashesInEveryText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const LatLon cases[] = {kNoPosition, {1.5e15, 67}, {91, 0}, {0, 180.5}, {inf, -inf}, {nan, 10}};
  for (const LatLon& p : cases) {
    SCOPED_TRACE(::testing::Message() << p.lat << " " << p.lon);
    EXPECT_FALSE(IsPosition(p));
    EXPECT_EQ(MgrsText(p), "\xE2\x80\x94");
    EXPECT_TRUE(std::isnan(Inverse({41, 41}, p).distanceKm));
    EXPECT_TRUE(std::isnan(Inverse(p, {41, 41}).initialBearing));
  }
  EXPECT_EQ(DegreesMinutesText(kNoPosition), u"—  —");
  EXPECT_EQ(DegreesMinutesText({1.5e15, 67}), u"—  E 067°00.00'");
  EXPECT_EQ(LatitudeText(-90), u"S 90°00.00'");
  EXPECT_EQ(LongitudeText(-180), u"W 180°00.00'");
}

// The valid area of each frame: 3,000 km of the map origin on either axis, inclusive. Its corners
// convert as PROJ converts them (cs2cs -f %.6f with the frame, the corner in metres): Caucasus
// (3000, 3000) km is 58.160912N 91.591684E, (-3000, -3000) km 16.289752N 6.667625E; NTTR
// (3000, -3000) km is 11.276936N 88.846729W, (-3000, 3000) km 56.834600N 166.002900W.
TEST(Geodesy, EachFrameGivesPositionsInItsValidAreaOnly) {
  struct Case {
    Terrain terrain;
    MapPoint map;
    bool inside;
    LatLon position;  // where inside
  } cases[] = {
      {Terrain::Caucasus, {3000, 3000}, true, {58.160912, 91.591684}},
      {Terrain::Caucasus, {-3000, -3000}, true, {16.289752, 6.667625}},
      {Terrain::Nttr, {3000, -3000}, true, {11.276936, -88.846729}},
      {Terrain::Nttr, {-3000, 3000}, true, {56.834600, -166.002900}},
      {Terrain::Caucasus, {3000.001, 0}, false, {}},
      {Terrain::Caucasus, {0, -3000.001}, false, {}},
      {Terrain::Nttr, {0, 22000}, false, {}},  // beyond the pole, where the projection folds back
      {Terrain::Nttr, {-22000, -22000}, false, {}},
      {Terrain::Caucasus, {999999, 999999}, false, {}},
      {Terrain::Caucasus, {std::numeric_limits<double>::quiet_NaN(), 0}, false, {}},
      {Terrain::Nttr, {0, std::numeric_limits<double>::infinity()}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.map.x << "," << c.map.y);
    const maps::MapFrame& frame = ProfileOf(c.terrain).frame;
    EXPECT_EQ(InsideValidArea(frame, c.map), c.inside);
    const LatLon got = PositionOf(frame, c.map);
    EXPECT_EQ(IsPosition(got), c.inside);
    if (!c.inside) continue;
    EXPECT_NEAR(got.lat, c.position.lat, 1e-6);
    EXPECT_NEAR(got.lon, c.position.lon, 1e-6);
  }
  // A frame whose area would reach past a pole stops short of it: the north pole lies 9,997.965 km
  // (the WGS84 quarter meridian times 0.9996) north of the equator.
  const maps::MapFrame northern{.centralMeridian = 0, .scaleFactor = 0.9996, .falseNorthing = -8000e3};
  EXPECT_TRUE(InsideValidArea(northern, {0, 1997}));
  EXPECT_FALSE(InsideValidArea(northern, {0, 1998}));
  EXPECT_FALSE(IsPosition(PositionOf(northern, {0, 2500})));
  // One whose area reaches beyond the conversion's 3,900 km of the central meridian likewise.
  const maps::MapFrame eastern{.centralMeridian = 0, .scaleFactor = 0.9996, .falseEasting = -2000e3};
  EXPECT_TRUE(InsideValidArea(eastern, {1900, 0}));
  EXPECT_FALSE(InsideValidArea(eastern, {1901, 0}));
  // The distance between two map points (GeodSolve -i between their cs2cs positions: 22552.704 m),
  // none where one is outside.
  EXPECT_NEAR(MapInverse(ProfileOf(Terrain::Caucasus).frame, {617.309, -355.740}, {640, -355.740}).distanceKm,
              22.5527, 0.001);
  EXPECT_TRUE(
      std::isnan(MapInverse(ProfileOf(Terrain::Caucasus).frame, {617.309, -355.740}, {0, 3001}).distanceKm));
}

}  // namespace
}  // namespace vostrell::geo
