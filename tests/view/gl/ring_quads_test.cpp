// The quads a ring is drawn on: together they cover the ring's whole band wherever it reaches into
// the view, each stays a few pixels thick, a small ring is one quad, and the quads lying wholly
// outside the view are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "view/gl/ring_layer.h"
#include "view/ring_keeping.h"

namespace vostrell::view {
namespace {

constexpr float kViewWidth = 800, kViewHeight = 600;

struct RingCase {
  const char* name;
  ToolsPicture::Ring ring;
  std::size_t minQuads, maxQuads;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

// Whether (x, y) lies in the quad of the four corners starting at `first` (convex, either winding).
bool InQuad(const std::vector<RingVertex>& v, std::size_t first, float x, float y) {
  int sign = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const RingVertex& a = v[first + i];
    const RingVertex& b = v[first + (i + 1) % 4];
    const float cross =
        (b.corner[0] - a.corner[0]) * (y - a.corner[1]) - (b.corner[1] - a.corner[1]) * (x - a.corner[0]);
    if (std::abs(cross) < 1e-3f) continue;  // on the edge's line
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

class RingQuads : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingQuads, CoverTheBandInTheViewWithThinQuads) {
  const RingCase& c = GetParam();
  std::vector<RingVertex> v;
  AppendRing(v, c.ring, kViewWidth, kViewHeight);
  // The ring as it is drawn, snapped to the pixels.
  const ToolsPicture::Ring ring = SnappedRing(c.ring);
  ASSERT_EQ(v.size() % 4, 0u);
  const std::size_t quads = v.size() / 4;
  EXPECT_GE(quads, c.minQuads);
  EXPECT_LE(quads, c.maxQuads);
  const float half = ring.width / 2;
  for (std::size_t q = 0; q < quads; ++q) {
    // Every quad carries its ring, and its corners lie within a few pixels of the band.
    float nearest = 1e9f, farthest = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const RingVertex& corner = v[4 * q + i];
      EXPECT_EQ(corner.centre[0], ring.cx);
      EXPECT_EQ(corner.ring[0], ring.radius);
      EXPECT_EQ(corner.ring[1], half);
      const float r = std::hypot(corner.corner[0] - ring.cx, corner.corner[1] - ring.cy);
      nearest = std::min(nearest, r);
      farthest = std::max(farthest, r);
    }
    if (c.maxQuads > 1) {
      EXPECT_GT(nearest, ring.radius - half - 1.5f) << "quad " << q;
      EXPECT_LT(farthest, ring.radius + half + 6) << "quad " << q;
    }
  }
  // Points on both edges and the middle of the band, all round: each one in the view lies in a quad.
  for (int k = 0; k < 3600; ++k) {
    const double a = 2 * std::numbers::pi * k / 3600;
    for (const float r : {ring.radius - half, ring.radius, ring.radius + half}) {
      const auto x = static_cast<float>(ring.cx + r * std::cos(a));
      const auto y = static_cast<float>(ring.cy + r * std::sin(a));
      if (x < 0 || y < 0 || x > kViewWidth || y > kViewHeight) continue;
      bool covered = false;
      for (std::size_t q = 0; q < quads && !covered; ++q) covered = InQuad(v, 4 * q, x, y);
      ASSERT_TRUE(covered) << "at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rings, RingQuads,
    ::testing::Values(RingCase{"reference circle", {400, 300, 6, 2, {1, 0, 1, 1}}, 1, 1},
                      RingCase{"small threat ring", {100, 100, 30, 1, {1, 0, 0, 1}}, 8, 16},
                      RingCase{"ring across the view", {400, 300, 350, 2, {1, 0, 1, 1}}, 16, 64},
                      RingCase{"huge ring crossing a corner", {-1500, -1500, 2200, 1, {0, 0, 1, 1}}, 1, 16},
                      RingCase{"ring wholly outside", {-100, 300, 50, 1, {0, 0, 1, 1}}, 0, 0},
                      RingCase{"view wholly inside the ring", {400, 300, 1500, 2, {1, 0, 1, 1}}, 0, 0}),
    [](const ::testing::TestParamInfo<RingCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

}  // namespace
}  // namespace vostrell::view
