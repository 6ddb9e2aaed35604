// The tools' filled shapes on screen: a trail's dot is a square of its size, and a panel's box
// covers exactly the rectangle PlacePanel gives it, at whole and at fractional positions.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "view/gl/glyph_atlas.h"
#include "view/tools_picture.h"
#include "viewer_fixture.h"

namespace vostrell::view {
namespace {

using testing::InkBounds;
using testing::ViewerTest;

constexpr Colour kDotColour{1, 0.2f, 0.2f, 1};
constexpr Colour kBoxColour{0.9f, 0.9f, 0.2f, 1};

// "x y w h", so a failure shows the rectangles.
std::string Text(const QRect& r) {
  return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

class ToolsShapes : public ViewerTest {
 protected:
  QImage RenderTools(ToolsPicture picture) {
    Render();  // creates the viewer
    viewer->SetWindowPicture([picture] { return picture; });
    return Render();
  }
};

TEST_F(ToolsShapes, ADotIsASquareOfItsSize) {
  struct Case {
    float x, y, size;
    QRect pixels;  // the pixels whose centres the square covers
  } cases[] = {
      {30, 30, 4, QRect(28, 28, 4, 4)},         {60.25f, 30.25f, 4, QRect(58, 28, 4, 4)},
      {90, 30, 6, QRect(87, 27, 6, 6)},         {120, 30, 2, QRect(119, 29, 2, 2)},
      {150.5f, 30.5f, 5, QRect(148, 28, 5, 5)}, {30, 80, 8, QRect(26, 76, 8, 8)},
  };
  ToolsPicture picture;
  for (const Case& c : cases) picture.underIcons.dots.push_back({c.x, c.y, c.size, kDotColour});
  const QImage image = RenderTools(picture);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " size " + std::to_string(c.size));
    const QRect around = c.pixels.adjusted(-8, -8, 8, 8);
    EXPECT_EQ(Text(InkBounds(image, around)), Text(c.pixels));
    for (int y = c.pixels.top(); y <= c.pixels.bottom(); ++y)
      for (int x = c.pixels.left(); x <= c.pixels.right(); ++x)
        EXPECT_TRUE(testing::PixelNear(image, x, y, testing::ToQColor(kDotColour), 2)) << x << ", " << y;
  }
}

TEST_F(ToolsShapes, APanelsBoxCoversTheRectanglePlacePanelGivesIt) {
  const GlyphMetrics& metrics = GlyphAtlas::Shared().Metrics();
  ToolsPicture picture;
  // A wide box, one as high as wide (a single narrow character) and one of two lines.
  for (const auto& [x, y, text] : {std::tuple{20.0f, 20.0f, std::u16string(u"112° 629.2 km")},
                                   std::tuple{150.0f, 20.0f, std::u16string(u"1")},
                                   std::tuple{20.0f, 70.0f, std::u16string(u"N 41°\rE 041°")}})
    picture.onTop.panels.push_back({x, y, PanelAnchor::TopLeft, text, {0, 0, 0, 1}, kBoxColour, 3});
  const QImage image = RenderTools(picture);
  for (const ToolsPicture::Panel& panel : picture.onTop.panels) {
    SCOPED_TRACE(std::u16string_view(panel.text).size());
    const PanelPlacement p = PlacePanel(panel, metrics, kWidth, kHeight);
    const QRect box(static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.right - p.left),
                    static_cast<int>(p.bottom - p.top));
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(Text(InkBounds(image, box.adjusted(-20, -10, 20, 10).intersected(image.rect()))), Text(box));
    // The box's colour at its four corners.
    for (const QPoint& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      EXPECT_TRUE(testing::PixelNear(image, corner.x(), corner.y(), testing::ToQColor(kBoxColour), 2));
  }
}

}  // namespace
}  // namespace vostrell::view
