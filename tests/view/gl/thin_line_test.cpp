// Pixel tests of line widths below and above one pixel: a line without antialiasing that is
// narrower than a pixel is drawn one pixel wide, so it stays whole wherever the view is panned;
// wider lines and antialiased lines keep the width they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "viewer_fixture.h"

namespace vostrell::view::testing {
namespace {

const QColor kLineColour(255, 255, 0);

// Camera offsets of a fraction of a pixel, as a pan leaves them.
constexpr Vec3 kPans[] = {{0, 0, 1},       {0.5f, 0, 1},      {0, 0.5f, 1},
                          {0.5f, 0.5f, 1}, {0.25f, 0.75f, 1}, {-0.3f, 0.1f, 1}};

struct LineCase {
  const char* name;
  float width;
  bool antialiased;
  float x0, y0, x1, y1;        // scene units, scale 1
  int minPerStep, maxPerStep;  // lit pixels across the line at each step along it
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Walks along the line's longer window axis, one pixel at a time, staying a pixel and a half clear
// of the ends (the caps), and counts the pixels of the line colour across the line at each step.
std::vector<int> LitAcross(const QImage& image, const LineCase& c, const Vec3& camera, int height) {
  const float wx0 = c.x0 - camera.x, wy0 = static_cast<float>(height) - (c.y0 - camera.y);
  const float wx1 = c.x1 - camera.x, wy1 = static_cast<float>(height) - (c.y1 - camera.y);
  const bool alongX = std::abs(wx1 - wx0) >= std::abs(wy1 - wy0);
  const float a0 = alongX ? wx0 : wy0, a1 = alongX ? wx1 : wy1;  // along
  const float b0 = alongX ? wy0 : wx0, b1 = alongX ? wy1 : wx1;  // across
  std::vector<int> counts;
  const int first = static_cast<int>(std::ceil(std::min(a0, a1) + 1.5f));
  const int last = static_cast<int>(std::floor(std::max(a0, a1) - 1.5f));
  for (int step = first; step <= last; ++step) {
    const float t = (static_cast<float>(step) + 0.5f - a0) / (a1 - a0);
    const int centre = static_cast<int>(std::floor(b0 + t * (b1 - b0)));
    int lit = 0;
    for (int across = centre - 3; across <= centre + 3; ++across) {
      const int x = alongX ? step : across, y = alongX ? across : step;
      if (PixelNear(image, x, y, kLineColour, 1)) ++lit;
    }
    counts.push_back(lit);
  }
  return counts;
}

using ThinLineTest = ViewerTest;

class LineWidthTest : public ViewerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineWidthTest, LitPixelsAcrossTheLineAtEveryPan) {
  const LineCase& c = GetParam();
  SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
  line.SetPosition({0, 0, 0.01f});
  line.SetLineColour({1, 1, 0, 1});
  line.SetLineWidth(c.width);
  line.SetAntialiased(c.antialiased);
  line.AddNode({c.x0, c.y0, 0});
  line.AddNode({c.x1, c.y1, 0});
  for (const Vec3& camera : kPans) {
    scene.camera.SetPosition(camera);
    const QImage image = Render();
    const std::vector<int> counts = LitAcross(image, c, camera, kHeight);
    ASSERT_GT(counts.size(), 40u);
    int outside = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if ((counts[i] < c.minPerStep || counts[i] > c.maxPerStep) && ++outside <= 3)
        ADD_FAILURE() << counts[i] << " lit pixels across at step " << i << ", camera " << camera.x << ", "
                      << camera.y;
    }
    EXPECT_EQ(outside, 0) << "camera " << camera.x << ", " << camera.y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, LineWidthTest,
    ::testing::Values(
        // Narrower than a pixel, no antialiasing: one pixel across, never a gap.
        LineCase{"ThinHorizontalOnPixelEdge", 0.3f, false, 10, 40, 190, 40, 1, 1},
        LineCase{"ThinHorizontalThroughCentres", 0.3f, false, 10, 60.5f, 190, 60.5f, 1, 1},
        LineCase{"ThinDiagonal", 0.3f, false, 10, 10, 140, 140, 1, 2},
        LineCase{"ThinShallow", 0.3f, false, 5, 20.2f, 195, 90.7f, 1, 2},
        LineCase{"ThinSteep", 0.3f, false, 60.3f, 5, 110.9f, 145, 1, 2},
        LineCase{"HairlineHorizontal", 0.05f, false, 10, 80.25f, 190, 80.25f, 1, 1},
        // One pixel and wider keep their width.
        LineCase{"OnePixelHorizontal", 1, false, 10, 40, 190, 40, 1, 1},
        LineCase{"TwoPixelHorizontal", 2, false, 10, 40, 190, 40, 2, 2},
        LineCase{"TwoPixelHorizontalThroughCentres", 2, false, 10, 60.5f, 190, 60.5f, 2, 2},
        LineCase{"TwoPixelDiagonal", 2, false, 10, 10, 140, 140, 2, 3},
        // Antialiased and thin: faint, never the full colour, so not widened.
        LineCase{"ThinAntialiased", 0.3f, true, 10, 60.5f, 190, 60.5f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The antialiased thin line is there, only faint: its pixels differ from the background.
TEST_F(ThinLineTest, AntialiasedLineShowsFaintly) {
  SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
  line.SetLineColour({1, 1, 0, 1});
  line.SetLineWidth(0.3f);
  line.SetAntialiased(true);
  line.AddNode({10, 60.5f, 0});
  line.AddNode({190, 60.5f, 0});
  const QImage image = Render();
  const QRect ink = InkBounds(image, image.rect());
  EXPECT_FALSE(ink.isNull());
  EXPECT_EQ(ink.height(), 1);
  const QPoint mid = WindowPixel(100, 60.5f);
  EXPECT_FALSE(PixelNear(image, mid.x(), mid.y(), kBackground, 2));
  EXPECT_FALSE(PixelNear(image, mid.x(), mid.y(), kLineColour, 1));
}

}  // namespace
}  // namespace vostrell::view::testing
