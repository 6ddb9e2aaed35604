// Shared pieces of the pixel tests: a scene shown in a SceneViewer under a real display, and
// checks of single pixels and of text as the glyph atlas says it must look.
#pragma once

#include <QColor>
#include <QImage>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "view/gl/glyph_atlas.h"
#include "view/gl/scene_viewer.h"
#include "view/scene.h"
#include "view/text_layout.h"

namespace vostrell::view::testing {

// Background of the test scenes, chosen to differ from every colour drawn on it.
inline const QColor kBackground(20, 40, 60);

class ViewerTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  void SetUp() override {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
#endif
    if (!SceneViewer::Supported()) GTEST_SKIP() << "no OpenGL widgets on this platform";
    scene.SetBackground({kBackground.red(), kBackground.green(), kBackground.blue()});
  }

  // Paints the scene as it is now and returns the picture (32-bit RGB).
  QImage Render() {
    if (!viewer) {
      viewer = std::make_unique<SceneViewer>(scene);
      viewer->resize(kWidth, kHeight);
      viewer->show();
    }
    return viewer->RenderToImage().convertToFormat(QImage::Format_RGB32);
  }

  // The window pixel whose centre shows scene point (x, y) under the current camera.
  QPoint WindowPixel(float x, float y) const {
    const Vec3& cam = scene.camera.Position();
    return QPoint(static_cast<int>(std::floor(x - cam.x)),
                  static_cast<int>(std::floor(kHeight - (y - cam.y))));
  }

  // Adds a quad with corners (x0, y0) and (x1, y1) in the mesh's own units at depth z.
  static void AddQuad(SceneObject& mesh, float x0, float y0, float x1, float y1, float z) {
    mesh.AddVertex({x0, y0, z});
    mesh.AddVertex({x1, y0, z});
    mesh.AddVertex({x1, y1, z});
    mesh.AddVertex({x0, y1, z});
  }

  Scene scene;  // declared first: the viewer refers to it
  std::unique_ptr<SceneViewer> viewer;
};

inline QColor ToQColor(const Colour& c) { return QColor::fromRgbF(c.r, c.g, c.b); }

inline ::testing::AssertionResult PixelNear(const QImage& image, int x, int y, const QColor& expected,
                                            int tolerance = 1) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the image";
  const QColor got = image.pixelColor(x, y);
  if (std::abs(got.red() - expected.red()) <= tolerance &&
      std::abs(got.green() - expected.green()) <= tolerance &&
      std::abs(got.blue() - expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is (" << got.red() << ", " << got.green() << ", " << got.blue()
         << "), expected (" << expected.red() << ", " << expected.green() << ", " << expected.blue() << ")";
}

// The rectangle of pixels that differ from the background (null when there are none).
inline QRect InkBounds(const QImage& image, const QRect& area, const QColor& background = kBackground) {
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (!PixelNear(image, x, y, background, 2)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// Checks the pixels of a text drawn at scale 1 against the atlas: the glyphs' coverage blended
// from the background to the text colour, the first line's top-left corner at (anchorX,
// anchorY), and nothing but background around them. Returns the number of fully covered pixels it saw, so a
// caller can tell that the text was really there.
inline int ExpectText(const QImage& image, std::u16string_view text, int anchorX, int anchorY,
                      const QColor& colour, const QColor& background = kBackground) {
  const GlyphAtlas& atlas = GlyphAtlas::Shared();
  struct Mix {
    float r, g, b;
  };
  const int w = image.width(), h = image.height();
  std::vector<Mix> expected(static_cast<std::size_t>(w * h),
                            Mix{static_cast<float>(background.red()), static_cast<float>(background.green()),
                                static_cast<float>(background.blue())});
  int solid = 0;
  for (const GlyphQuad& q : LayoutText(text, atlas.Metrics(), TextLayout::Top)) {
    for (int dy = 0; dy < static_cast<int>(q.y1 - q.y0); ++dy) {
      for (int dx = 0; dx < static_cast<int>(q.x1 - q.x0); ++dx) {
        const int x = anchorX + static_cast<int>(q.x0) + dx, y = anchorY + static_cast<int>(q.y0) + dy;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const int cover =
            qGray(atlas.Image().pixel(static_cast<int>(q.u0) + dx, static_cast<int>(q.v0) + dy));
        if (cover == 0) continue;
        const float a = static_cast<float>(cover) / 255.0f;
        Mix& m = expected[static_cast<std::size_t>(y * w + x)];
        m = {m.r * (1 - a) + static_cast<float>(colour.red()) * a,
             m.g * (1 - a) + static_cast<float>(colour.green()) * a,
             m.b * (1 - a) + static_cast<float>(colour.blue()) * a};
        if (cover == 255) ++solid;
      }
    }
  }
  // Around the glyphs, within two pixels of their cells, only the background may show.
  QRect area;
  for (const GlyphQuad& q : LayoutText(text, atlas.Metrics(), TextLayout::Top))
    area |= QRect(anchorX + static_cast<int>(q.x0), anchorY + static_cast<int>(q.y0),
                  static_cast<int>(q.x1 - q.x0), static_cast<int>(q.y1 - q.y0));
  area = area.adjusted(-2, -2, 2, 2).intersected(image.rect());
  int failures = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const Mix& m = expected[static_cast<std::size_t>(y * w + x)];
      const QColor want(static_cast<int>(std::lround(m.r)), static_cast<int>(std::lround(m.g)),
                        static_cast<int>(std::lround(m.b)));
      const auto near = PixelNear(image, x, y, want, 2);
      if (!near && ++failures <= 5) ADD_FAILURE() << "text pixel: " << near.message();
    }
  }
  EXPECT_EQ(failures, 0);
  return solid;
}

}  // namespace vostrell::view::testing
