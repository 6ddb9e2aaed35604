// The sender's flight paths: racetracks, orbits and circuits as continuous loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "feed/feed_test_support.h"
#include "feed/loop_path.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

struct PathCase {
  const char* name;
  LoopPath path;
  double minRadius;  // km: the tightest turn on the path
};

std::vector<PathCase> PathCases() {
  return {
      {"racetrack clockwise", LoopPath::Racetrack({10, -20}, 30, 40, 5, true), 5},
      {"racetrack anticlockwise", LoopPath::Racetrack({10, -20}, 250, 12, 0.15, false), 0.15},
      {"orbit", LoopPath::Orbit({-5, 7}, 12, 1.0, true), 12},
      {"circuit of four", LoopPath::Circuit({{0, 0}, {60, 10}, {40, 80}, {-20, 50}}, 6.4), 6.4},
      {"circuit of two", LoopPath::Circuit({{0, 0}, {50, 0}}, 6.4), 6.4},
      {"circuit straight on", LoopPath::Circuit({{0, 0}, {40, 0}, {80, 0.001}, {40, 60}}, 6.4), 6.4},
  };
}

// Walking along a loop in small steps: no jumps, no kinks (the heading turns no faster than the
// tightest turn allows), each step goes the way the heading points, and the end meets the start.
TEST(LoopPath, ContinuousWithHeadingAlongTheMotion) {
  for (const PathCase& c : PathCases()) {
    SCOPED_TRACE(c.name);
    const LoopPath& path = c.path;
    ASSERT_GT(path.Length(), 0);
    const double step = std::min(0.01, c.minRadius / 50);
    const int steps = static_cast<int>(path.Length() / step);
    for (int i = 0; i < steps; ++i) {
      const PathPoint a = path.At(i * step);
      const PathPoint b = path.At((i + 1) * step);
      const PathPoint mid = path.At((i + 0.5) * step);
      ASSERT_NEAR(Distance(a.position, b.position), step, step * 1e-3) << "at " << i * step;
      ASSERT_LT(AngleBetween(a.heading, b.heading), step / c.minRadius * 57.3 * 1.01 + 1e-6)
          << "at " << i * step;
      // The chord over a join of straight and turn leans by at most step / (8 radius).
      ASSERT_LT(AngleBetween(HeadingOf(b.position - a.position), mid.heading),
                step / c.minRadius * 57.3 / 8 * 1.2 + 1e-6)
          << "at " << i * step;
    }
    const PathPoint start = path.At(0), end = path.At(path.Length()), wrapped = path.At(-0.5);
    EXPECT_LT(Distance(start.position, end.position), 1e-9);
    EXPECT_LT(AngleBetween(path.At(-1e-6).heading, start.heading), 1e-3);
    EXPECT_LT(Distance(wrapped.position, path.At(path.Length() - 0.5).position), 1e-9);
  }
}

TEST(LoopPath, ShapesHaveTheirSize) {
  const LoopPath track = LoopPath::Racetrack({100, 200}, 90, 40, 5, true);
  EXPECT_NEAR(track.Length(), 2 * 40 + 2 * 3.14159265358979 * 5, 1e-9);
  // First straight along the axis (east), on the left of the centre line for a right-turning loop.
  EXPECT_NEAR(track.At(0).position.east, 80, 1e-9);
  EXPECT_NEAR(track.At(0).position.north, 205, 1e-9);
  EXPECT_NEAR(track.At(0).heading, 90, 1e-9);
  EXPECT_NEAR(track.At(40 + 3.14159265358979 * 5).heading, 270, 1e-6);
  EXPECT_NEAR(track.At(40 + 3.14159265358979 * 2.5).position.east, 125, 1e-9);

  const LoopPath orbit = LoopPath::Orbit({0, 0}, 10, 0, false);
  EXPECT_NEAR(orbit.Length(), 2 * 3.14159265358979 * 10, 1e-9);
  EXPECT_NEAR(orbit.At(0).heading, 0, 1e-9);  // anticlockwise from the east point: heading north

  // A circuit flies over every waypoint, in order.
  const std::vector<Vec2> waypoints{{0, 0}, {60, 10}, {40, 80}, {-20, 50}};
  const LoopPath circuit = LoopPath::Circuit(waypoints, 6.4);
  double last = -1;
  for (const Vec2& w : waypoints) {
    double best = 1e9, at = 0;
    for (double s = 0; s < circuit.Length(); s += 0.01) {
      const double d = Distance(circuit.At(s).position, w);
      if (d < best) best = d, at = s;
    }
    EXPECT_LT(best, 0.01);
    EXPECT_GT(at, last);
    last = at;
  }
}

}  // namespace
}  // namespace vostrell::feed
