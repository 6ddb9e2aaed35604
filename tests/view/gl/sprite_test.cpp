// Pixel tests of the unit icons: every texel of a picture in its material's shaded colour, the
// picture's background transparent over what lies behind, turning, hiding, and one draw call.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "telemetry/icon_pictures.h"
#include "telemetry/icon_shading.h"
#include "telemetry/material_library.h"
#include "viewer_fixture.h"

namespace vostrell::view::testing {
namespace {

namespace tm = vostrell::telemetry;

// The 200 by 150 window has its middle here, and an unrotated 32-unit icon then has its edges on
// pixel edges, so each texel centre falls on a pixel centre.
constexpr float kCentreX = 100, kCentreY = 75;  // scene units: a whole pixel corner
const QColor kGround(0, 160, 0);                // the mesh under the icons
// Window y runs down from the top: the quad spans scene y 35 to 115, so its top row is 150 - 115 =
// 35.
const QRect kGroundRect(60, 35, 80, 80);        // its window pixels

class SpriteTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone, so the skip has to be checked
    // again before the scene is built.
    if (IsSkipped()) return;
    scene.lowlandMesh.SetMeshColour({0, 160.0f / 255, 0, 1});
    // The depth 0.015 puts the ground behind the icons at 0.205, so transparent texels have a
    // known colour to show.
    AddQuad(scene.lowlandMesh, kCentreX - 40, kCentreY - 40, kCentreX + 40, kCentreY + 40, 0.015f);
  }

  // A material of -1 gives an icon without a material. The returned reference lets a test change
  // size, position or visibility before rendering.
  SceneObject& AddIcon(int material, float rotation = 0) {
    SceneObject& s = scene.iconSprites.AddChild(ObjectKind::Sprite);
    s.SetPosition({kCentreX, kCentreY, 0.205f});
    s.SetSize(tm::kPictureSize, tm::kPictureSize);
    s.SetMaterial(material);
    s.SetRotation(rotation);
    return s;
  }

  // The window pixel that shows the centre of texel (tx, ty) of an icon turned by degrees.
  QPoint TexelPixel(int tx, int ty, float degrees) const {
    const double a = degrees * std::numbers::pi / 180.0;
    // Offsets of the texel centre from the picture's centre. Rows count downwards but v points up,
    // hence the swapped sign.
    const double u = tx + 0.5 - tm::kPictureSize / 2.0, v = tm::kPictureSize / 2.0 - ty - 0.5;
    const double x = u * std::cos(a) - v * std::sin(a), y = u * std::sin(a) + v * std::cos(a);
    // With 32 texels a side, texel (0, 0) has u = -15.5 and v = 15.5. Unturned it lands at (84.5,
    // 59.5), pixel (84, 59); at 90 degrees x and y are both -15.5, which gives pixel (84, 90).
    // Landing on half pixels keeps floor clear of rounding errors in the sine and cosine.
    return QPoint(static_cast<int>(std::floor(kCentreX + x)),
                  static_cast<int>(std::floor(kHeight - (kCentreY + y))));
  }

  // What a texel must look like: the shading helpers' colour, blended over the ground.
  QColor Expected(int material, std::uint32_t texel, bool transparent, tm::TextureMode mode) const {
    // The attenuation is read from the scene, so the expected colour follows whatever a test has
    // set on the light. The material must be a valid index here, not -1.
    const tm::Rgba lit = tm::LitColour(tm::IconMaterials()[static_cast<std::size_t>(material)],
                                       scene.mapLight.LinearAttenuation());
    const tm::Rgba c = tm::ShadeTexel(lit, texel, transparent, mode);
    const auto blend = [&](float top, int under) {
      // The shaded channel runs from 0 to 1 and the ground's from 0 to 255. For example, 1.0 at
      // alpha 0.5 over 160 gives 127.5 + 80 = 207.5, rounded to 208.
      return static_cast<int>(std::lround(top * 255.0f * c.a + static_cast<float>(under) * (1 - c.a)));
    };
    return QColor(blend(c.r, kGround.red()), blend(c.g, kGround.green()), blend(c.b, kGround.blue()));
  }

  // Compares every texel of the material's picture; returns how many were opaque.
  int ExpectPicture(const QImage& image, int material, float degrees, tm::TextureMode mode) {
    const tm::IconPicture& picture = tm::PictureOfMaterial(material);
    int opaque = 0, failures = 0;
    for (int ty = 0; ty < tm::kPictureSize; ++ty) {
      for (int tx = 0; tx < tm::kPictureSize; ++tx) {
        const std::uint32_t texel = picture.rgb[static_cast<std::size_t>(ty * tm::kPictureSize + tx)];
        // The first texel's colour marks the background, so every texel of that colour counts as
        // transparent, wherever it lies in the picture.
        const bool transparent = texel == picture.rgb[0];
        opaque += transparent ? 0 : 1;
        const QPoint p = TexelPixel(tx, ty, degrees);
        const auto near = PixelNear(image, p.x(), p.y(), Expected(material, texel, transparent, mode));
        // Mismatches are all counted but just the first five are printed, so a wrong picture
        // doesn't flood the log.
        if (!near && ++failures <= 5)
          ADD_FAILURE() << "texel (" << tx << ", " << ty << "): " << near.message();
      }
    }
    EXPECT_EQ(failures, 0);
    return opaque;
  }
};

struct MaterialCase {
  const char* material;
  float light2Attenuation;
  tm::TextureMode mode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaterialCase.
void PrintTo(const MaterialCase& c, std::ostream* os) {
  *os << c.material << ", light 2 attenuation " << c.light2Attenuation
      << (c.mode == tm::TextureMode::Blend ? ", blend" : ", modulate");
}

class SpriteMaterialTest : public SpriteTest, public ::testing::WithParamInterface<MaterialCase> {};

TEST_P(SpriteMaterialTest, TexelsTakeTheMaterialColour) {
  const MaterialCase& c = GetParam();
  const int material = tm::FindMaterial(c.material);
  // A negative index must stop the test here, because Expected casts it to an unsigned array
  // index.
  ASSERT_GE(material, 0);
  scene.mapLight.SetLinearAttenuation(c.light2Attenuation);
  AddIcon(material);
  // The viewer is created by the first Render, so one is needed before the texture mode can be
  // set; its picture is dropped.
  Render();
  viewer->SetIconTextureMode(c.mode);
  const QImage image = Render();
  const int opaque = ExpectPicture(image, material, 0, c.mode);
  EXPECT_GT(opaque, 0);
  EXPECT_LT(opaque, tm::kPictureSize * tm::kPictureSize);
}

INSTANTIATE_TEST_SUITE_P(
    Materials, SpriteMaterialTest,
    ::testing::Values(MaterialCase{"heli0", tm::kNttrLight2Attenuation, tm::TextureMode::Modulate},
                      MaterialCase{"heli1", tm::kNttrLight2Attenuation, tm::TextureMode::Modulate},
                      MaterialCase{"heli2", tm::kNttrLight2Attenuation, tm::TextureMode::Modulate},
                      MaterialCase{"tankA2", tm::kCaucasusLight2Attenuation, tm::TextureMode::Modulate},
                      MaterialCase{"aviaD1", tm::kCaucasusLight2Attenuation, tm::TextureMode::Modulate},
                      MaterialCase{"airfield", tm::kNttrLight2Attenuation, tm::TextureMode::Modulate},
                      MaterialCase{"heli1", tm::kNttrLight2Attenuation, tm::TextureMode::Blend},
                      MaterialCase{"heli2", tm::kCaucasusLight2Attenuation, tm::TextureMode::Blend}),
    [](const auto& info) {
      // Test names must be unique, and heli1 and heli2 are each listed twice, so light and mode
      // are added: heli1_Nttr_Modulate and heli1_Nttr_Blend.
      return std::string(info.param.material) +
             (info.param.light2Attenuation == tm::kNttrLight2Attenuation ? "_Nttr" : "_Caucasus") +
             (info.param.mode == tm::TextureMode::Blend ? "_Blend" : "_Modulate");
    });

class SpriteRotationTest : public SpriteTest, public ::testing::WithParamInterface<float> {};

// Counter-clockwise on screen: at 90 degrees the picture's top edge faces left.
TEST_P(SpriteRotationTest, PictureTurnsCounterClockwise) {
  const int material = tm::FindMaterial("aviaA0");
  AddIcon(material, GetParam());
  EXPECT_GT(ExpectPicture(Render(), material, GetParam(), tm::TextureMode::Modulate), 0);
}

// Multiples of 90 degrees carry texel centres onto pixel centres, which the texel-by-texel
// comparison relies on. 270 and -90 must give the same picture.
INSTANTIATE_TEST_SUITE_P(Angles, SpriteRotationTest, ::testing::Values(0.0f, 90.0f, 180.0f, 270.0f, -90.0f),
                         [](const auto& info) {
                           // A minus sign isn't allowed in a test name, so -90 becomes
                           // Degrees90Clockwise, distinct from Degrees90.
                           return "Degrees" + std::to_string(static_cast<int>(std::abs(info.param))) +
                                  (info.param < 0 ? "Clockwise" : "");
                         });

TEST_F(SpriteTest, NoMaterialDrawsLightGreySquare) {
  AddIcon(-1);
  const QImage image = Render();
  // Half the size is 16, so the left edge is 100 - 16 = 84 and the top is 150 - (75 + 16) = 59.
  EXPECT_EQ(InkBounds(image, kGroundRect, kGround), QRect(84, 59, 32, 32));
  EXPECT_TRUE(PixelNear(image, 90, 70, QColor(204, 204, 204)));
}

TEST_F(SpriteTest, SizeAndParentScaleSetTheSquare) {
  SceneObject& icon = AddIcon(-1);
  icon.SetSize(10, 20);
  const QImage plain = Render();
  EXPECT_EQ(InkBounds(plain, kGroundRect, kGround), QRect(95, 65, 10, 20));
  scene.iconSprites.SetScale(2, 2);  // doubles the position (centre at 200, 150) and the size
  // Halving the position cancels the layer's scale and brings the centre back to (100, 75), so the
  // size alone changes on screen.
  icon.SetPosition({kCentreX / 2, kCentreY / 2, 0.205f});
  const QImage scaled = Render();
  // The 10 by 20 icon doubles to 20 by 40, with its left at 100 - 10 = 90 and its top at 150 - (75
  // + 20) = 55.
  EXPECT_EQ(InkBounds(scaled, kGroundRect, kGround), QRect(90, 55, 20, 40));
}

struct HiddenCase {
  const char* name;
  bool iconVisible, layerVisible;
};

void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }

class HiddenSpriteTest : public SpriteTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenSpriteTest, HiddenIconLeavesTheGround) {
  const HiddenCase& c = GetParam();
  AddIcon(tm::FindMaterial("heli0")).SetVisible(c.iconVisible);
  scene.iconSprites.SetVisible(c.layerVisible);
  const QImage image = Render();
  // Null bounds mean that no pixel of the ground's rectangle differs from its colour, which also
  // proves the ground itself was drawn.
  EXPECT_TRUE(InkBounds(image, kGroundRect, kGround).isNull());
}

INSTANTIATE_TEST_SUITE_P(Visibility, HiddenSpriteTest,
                         ::testing::Values(HiddenCase{"IconHidden", false, true},
                                           HiddenCase{"LayerHidden", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The icons of the unit pool and the airfield markers share one buffer and one draw call; the
// hidden ones are left out of it.
TEST_F(SpriteTest, AllIconsInOneDrawCall) {
  for (int i = 0; i < 1101; ++i) {
    SceneObject& s = AddIcon(i % tm::kMaterialCount);
    // The integer division comes before the cast and starts a new row every 200 icons: icon 1100
    // sits at x = 0, y = 5 * 25 = 125.
    s.SetPosition({static_cast<float>(i % 200), static_cast<float>(i / 200 * 25), 0.205f});
    s.SetVisible(i % 11 != 0);
  }
  Render();
  EXPECT_EQ(viewer->Renderer().Stats().spriteDrawCalls, 1);
  // Multiples of 11 from 0 to 1100 are hidden, 1100 / 11 + 1 = 101 of them, which leaves 1000.
  EXPECT_EQ(viewer->Renderer().Stats().spritesDrawn, 1101 - 101);
}

}  // namespace
}  // namespace vostrell::view::testing
