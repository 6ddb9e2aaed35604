// Pixel tests of texts: map labels glyph by glyph against the font atlas, their zoom and
// visibility, the info text over everything, and the window overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "viewer_fixture.h"

namespace vostrell::view::testing {
namespace {

const std::u16string kLabelText = u"Kutaisi Батуми 12";

class TextTest : public ViewerTest {
 protected:
  SceneObject& AddLabel(Vec3 position, Colour colour, std::u16string text = kLabelText) {
    SceneObject& label = scene.mapLabels.AddChild(ObjectKind::FlatText);
    label.SetPosition(position);
    label.SetTextColour(colour);
    label.SetText(std::move(text));
    return label;
  }
  // Where a text's anchor lands: its position in window pixels, rounded to a whole pixel.
  QPoint Anchor(float sceneX, float sceneY) const {
    const Vec3& cam = scene.camera.Position();
    return QPoint(static_cast<int>(std::floor(sceneX - cam.x + 0.5f)),
                  static_cast<int>(std::floor(kHeight - (sceneY - cam.y) + 0.5f)));
  }
};

struct LabelCase {
  const char* name;
  Vec3 position;
  Vec3 camera;
  Colour colour;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class LabelPixelTest : public TextTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelPixelTest, GlyphsMatchTheAtlas) {
  const LabelCase& c = GetParam();
  scene.camera.SetPosition(c.camera);
  AddLabel(c.position, c.colour);
  const QImage image = Render();
  const QPoint anchor = Anchor(c.position.x, c.position.y);
  EXPECT_GT(ExpectText(image, kLabelText, anchor.x(), anchor.y(), ToQColor(c.colour)), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelPixelTest,
    ::testing::Values(LabelCase{"White", {20, 100, 0.03f}, {0, 0, 1}, {1, 1, 1, 1}},
                      LabelCase{"Blue", {20, 100, 0.03f}, {0, 0, 1}, {0, 0, 1, 1}},
                      LabelCase{"FractionalPosition", {40.3f, 80.7f, 0.03f}, {0, 0, 1}, {1, 1, 0, 1}},
                      LabelCase{"Camera", {520, 340, 0.03f}, {500, 300, 1}, {1, 1, 1, 1}},
                      LabelCase{"AcrossLeftEdge", {-20, 100, 0.03f}, {0, 0, 1}, {1, 1, 1, 1}},
                      LabelCase{"AcrossBottomEdge", {60, 6, 0.03f}, {0, 0, 1}, {1, 1, 1, 1}},
                      LabelCase{"AcrossTopEdge", {60, 154, 0.03f}, {0, 0, 1}, {1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels out of view are left out of the draw; the ones in view, scattered through the layer's
// children, still come out glyph for glyph.
TEST_F(TextTest, ScatteredLabelsInViewAreDrawn) {
  const std::u16string text = u"Mozdok";
  std::vector<QPoint> shown;
  for (int i = 0; i < 60; ++i) {
    const bool inView = i % 3 == 0;
    const float x = inView ? static_cast<float>(5 + (i / 3 % 4) * 50) : 1000.0f + static_cast<float>(i) * 40;
    const float y = inView ? static_cast<float>(145 - (i / 12) * 30) : 75;
    AddLabel({x, y, 0.03f}, {1, 1, 1, 1}, text);
    if (inView) shown.push_back(Anchor(x, y));
  }
  Render();
  // Drawn directly, which sends only the labels in view (the offscreen copy of the map layers
  // draws a margin around the view too).
  viewer->SetMapLayerCache(false);
  const QImage image = Render();
  for (const QPoint& anchor : shown) EXPECT_GT(ExpectText(image, text, anchor.x(), anchor.y(), Qt::white), 5);
  const auto glyphs =
      static_cast<std::uint64_t>(LayoutText(text, GlyphAtlas::Shared().Metrics(), TextLayout::Top).size());
  EXPECT_EQ(viewer->Renderer().Stats().quadsDrawn, glyphs * shown.size());
}

TEST_F(TextTest, CentreLayoutCentresTheBlock) {
  const std::u16string text = u"One\rTwo";
  AddLabel({30, 75, 0}, {1, 1, 1, 1}, text).SetLayout(TextLayout::Centre);
  const QImage image = Render();
  const QPoint anchor = Anchor(30, 75);
  const float block = static_cast<float>(LineCount(text)) * GlyphAtlas::Shared().Metrics().lineHeight;
  EXPECT_GT(
      ExpectText(image, text, anchor.x(), anchor.y() - static_cast<int>(std::floor(block / 2)), Qt::white),
      10);
}

// Labels grow with the zoom (the layer's scale) and with their own size factor.
TEST_F(TextTest, LabelsScaleWithLayerAndOwnSize) {
  SceneObject& label = AddLabel({10, 140, 0}, {1, 1, 1, 1}, u"Wg");
  const QRect plain = InkBounds(Render(), QRect(0, 0, kWidth, kHeight));
  ASSERT_FALSE(plain.isNull());
  struct Case {
    float layerScale, ownScale;
  };
  for (const Case c : {Case{2, 1}, Case{1, 3}, Case{2, 1.5f}}) {
    scene.mapLabels.SetScale(c.layerScale, c.layerScale);
    label.SetScale(c.ownScale, c.ownScale);
    label.SetPosition({10 / c.layerScale, 140 / c.layerScale, 0});  // the anchor stays put
    const QRect scaled = InkBounds(Render(), QRect(0, 0, kWidth, kHeight));
    const float factor = c.layerScale * c.ownScale;
    EXPECT_NEAR(scaled.width(), plain.width() * factor, factor + 1) << factor;
    EXPECT_NEAR(scaled.height(), plain.height() * factor, factor + 1) << factor;
  }
}

TEST_F(TextTest, HiddenLabelsAreNotDrawn) {
  SceneObject& english = AddLabel({10, 100, 0}, {1, 1, 1, 1}, u"Kutaisi");
  SceneObject& russian = AddLabel({10, 50, 0}, {0, 0, 1, 1}, u"Кутаиси");
  russian.SetVisible(false);
  const QRect top(0, 0, kWidth, 75), bottom(0, 75, kWidth, 75);
  QImage image = Render();
  EXPECT_FALSE(InkBounds(image, top).isNull());
  EXPECT_TRUE(InkBounds(image, bottom).isNull());
  english.SetVisible(false);  // the language switch flips both
  russian.SetVisible(true);
  image = Render();
  EXPECT_TRUE(InkBounds(image, top).isNull());
  EXPECT_FALSE(InkBounds(image, bottom).isNull());
  scene.mapLabels.SetVisible(false);
  EXPECT_TRUE(InkBounds(Render(), QRect(0, 0, kWidth, kHeight)).isNull());
}

// Map labels are depth-tested like everything else; the info text lies over the whole scene.
TEST_F(TextTest, InfoTextInFrontOfEverything) {
  const Colour cover{0.5f, 0, 0.5f, 1};
  scene.lowlandMesh.SetMeshColour(cover);
  AddQuad(scene.lowlandMesh, 0, 0, kWidth, kHeight, 1.9f);
  AddLabel({10, 120, 0.03f}, {1, 1, 1, 1});
  scene.hoverText.SetVisible(true);
  scene.hoverText.SetText(u"Info\rtext");
  scene.hoverText.SetTextColour({1, 1, 0, 1});
  scene.hoverText.SetPosition({30, 60, 0});
  const QImage image = Render();
  EXPECT_TRUE(InkBounds(image, QRect(0, 0, kWidth, 50), ToQColor(cover)).isNull());  // the label is covered
  const QPoint anchor = Anchor(30, 60);
  EXPECT_GT(ExpectText(image, u"Info\rtext", anchor.x(), anchor.y(), QColor(255, 255, 0), ToQColor(cover)),
            10);
}

TEST_F(TextTest, RouteLegLabelsFollowTheirLayer) {
  SceneObject& leg = scene.legLabels.AddChild(ObjectKind::FlatText);
  leg.SetText(u"12 km");
  leg.SetPosition({25, 40, 0.5f});
  scene.legLabels.SetPosition({10, 20, 0});
  const QImage image = Render();
  const QPoint anchor = Anchor(35, 60);
  EXPECT_GT(ExpectText(image, u"12 km", anchor.x(), anchor.y(), Qt::white), 5);
}

TEST_F(TextTest, TheScaleBarLevelDrawsTextAndBarsInWindowPixels) {
  const Colour cover{0.5f, 0, 0.5f, 1};
  scene.lowlandMesh.SetMeshColour(cover);
  AddQuad(scene.lowlandMesh, 0, 0, kWidth, kHeight, 2.0f);
  Render();
  ToolsPicture picture;
  picture.scaleBar.strokes.push_back({{{20, 100}, {120, 100}}, 4, {0, 0, 1, 1}});
  picture.scaleBar.texts.push_back({20, 108, u"100 km", {1, 1, 0, 1}});
  picture.scaleBar.strokes.push_back({{{150.5f, 10}, {150.5f, 40}}, 1, {0, 1, 1, 1}});
  viewer->SetWindowPicture([picture] { return picture; });
  const QImage image = Render();
  // The bar: 4 pixels thick around y = 100 (rows 98..101), with square caps past both ends.
  EXPECT_EQ(InkBounds(image, QRect(0, 90, kWidth, 13), ToQColor(cover)), QRect(18, 98, 104, 4));
  EXPECT_TRUE(PixelNear(image, 70, 99, QColor(0, 0, 255)));
  EXPECT_TRUE(PixelNear(image, 150, 20, QColor(0, 255, 255)));
  EXPECT_TRUE(PixelNear(image, 151, 20, ToQColor(cover)));
  EXPECT_GT(ExpectText(image, u"100 km", 20, 108, QColor(255, 255, 0), ToQColor(cover)), 10);
}

}  // namespace
}  // namespace vostrell::view::testing
