// The map projection of the two terrains, checked against the simulation's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "airfields.h"
#include "mapc/mapc_test_support.h"
#include "projection.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

TEST(Projection, MatchesTheSimulationFramesAtTheirCheckPoints) {
  struct Case {
    const char* name;
    const std::string& frame;
    LonLat at;
    MapPoint expected;  // km, from cs2cs
  } cases[] = {
      {"Batumi", kCaucasusFrame, {41.5994, 41.6103}, {617.309, -355.740}},
      {"Nellis", kNttrFrame, {-115.0343, 36.2362}, {-17.352, -398.089}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Projection p(c.frame);
    const MapPoint m = p.Forward(c.at);
    // Map points are in km, so the tolerance of 0.001 is one metre.
    EXPECT_NEAR(m.x, c.expected.x, 0.001);
    EXPECT_NEAR(m.y, c.expected.y, 0.001);
    const LonLat back = p.Inverse(m);
    EXPECT_NEAR(back.lon, c.at.lon, 1e-9);
    EXPECT_NEAR(back.lat, c.at.lat, 1e-9);
  }
}

TEST(Projection, RejectsTextThatIsNoOperation) {
  EXPECT_THROW(Projection("+proj=nonsense +lon_0=1"), std::runtime_error);
  // A valid PROJ string still has to be refused here: +type=crs makes it describe a coordinate
  // system, not an operation that can turn points.
  EXPECT_THROW(Projection("+proj=longlat +ellps=WGS84 +type=crs"), std::runtime_error);
}

TEST(Projection, GridHeadingDiffersFromTrueHeadingByTheMeridianConvergence) {
  const Projection p(kCaucasusFrame);
  struct Case {
    LonLat at;
    double trueHeading;
  } cases[] = {
      {{33.0, 42.0}, 0}, {{33.0, 42.0}, 131}, {{41.6, 41.6}, 0}, {{41.6, 41.6}, 250}, {{45.0, 44.0}, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.lon) + " " + std::to_string(c.trueHeading));
    // Transverse Mercator turns grid north by atan(tan(lon - lon_0) sin(lat)) on the sphere; the
    // ellipsoid differs from that by hundredths of a degree here.
    const double rad = std::numbers::pi / 180.0;
    // At 41.6 E, 41.6 N this is atan(tan 8.6 x sin 41.6), about 5.73 degrees, so a true heading of
    // 0 is expected as 354.27; at 33 E, the frame's own meridian, it is 0 and both headings agree.
    const double convergence = std::atan(std::tan((c.at.lon - 33.0) * rad) * std::sin(c.at.lat * rad)) / rad;
    // Adding 360 keeps the fmod argument positive, since fmod keeps the sign of a negative one.
    double expected = std::fmod(c.trueHeading - convergence + 360.0, 360.0);
    const double got = GridHeading(p, c.at, c.trueHeading);
    double diff = std::abs(got - expected);
    // Headings wrap at north: 359.99 against 0.01 differ by 359.98 as numbers but by 0.02 degrees
    // as directions.
    diff = std::min(diff, 360.0 - diff);
    EXPECT_LT(diff, 0.05) << "got " << got << ", expected " << expected;
  }
}

}  // namespace
}  // namespace vostrell::mapc
