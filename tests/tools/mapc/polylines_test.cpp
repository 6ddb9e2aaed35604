// Lines clipped to the terrain's box and thinned.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "polylines.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

TEST(Polylines, ClipSplitsALineWhereItLeavesTheBox) {
  const Box box{0, 0, 10, 10};
  // ClipPolyline has to end one part before a NaN point and start the next after it, so the NaN
  // itself appears in no expected part; a comparison with it would fail.
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Polyline line;
    std::vector<Polyline> expected;
  } cases[] = {
      {"inside", {{1, 1}, {2, 2}, {3, 1}}, {{{1, 1}, {2, 2}, {3, 1}}}},
      {"crossing", {{-5, 5}, {15, 5}}, {{{0, 5}, {10, 5}}}},
      {"out and back in", {{5, 5}, {5, 15}, {6, 15}, {6, 5}}, {{{5, 5}, {5, 10}}, {{6, 10}, {6, 5}}}},
      {"outside", {{-5, -5}, {-1, -1}}, {}},
      {"a point that cannot be projected breaks the line",
       {{1, 1}, {2, 1}, {nan, nan}, {3, 1}, {4, 1}},
       {{{1, 1}, {2, 1}}, {{3, 1}, {4, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = ClipPolyline(c.line, box);
    // Sizes are asserted first because the loops below index the expected parts by the same i and
    // k.
    ASSERT_EQ(parts.size(), c.expected.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      ASSERT_EQ(parts[i].size(), c.expected[i].size());
      for (std::size_t k = 0; k < parts[i].size(); ++k) {
        EXPECT_NEAR(parts[i][k].x, c.expected[i][k].x, 1e-12);
        EXPECT_NEAR(parts[i][k].y, c.expected[i][k].y, 1e-12);
      }
    }
  }
}

TEST(Polylines, SimplifyDropsOnlyPointsWithinTheTolerance) {
  // (1, 0.01) lies 0.01 off the straight line from (0, 0) to (2, 0), so 0.05 drops it and index 1
  // becomes x = 2. At 0 it stays, and at 5 even the peak at (3, 1), 1 away from the line joining
  // the ends, goes.
  const Polyline line{{0, 0}, {1, 0.01}, {2, 0}, {3, 1}, {4, 0}};
  const Polyline thinned = Simplify(line, 0.05);
  ASSERT_EQ(thinned.size(), 4u);
  EXPECT_EQ(thinned[1].x, 2);
  EXPECT_EQ(Simplify(line, 0).size(), line.size());
  EXPECT_EQ(Simplify(line, 5).size(), 2u);
}

}  // namespace
}  // namespace vostrell::mapc
