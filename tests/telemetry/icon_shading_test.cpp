/*
 * Checks the icon colour arithmetic against values worked out by hand. The first half lights a
 * material with two lights, the second of which has an attenuation that depends on the map. The
 * second half combines such a lit colour with one picture texel in either texture mode. Results
 * are compared channel by channel within one shared tolerance.
 */
#include "telemetry/icon_shading.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrell::telemetry {
namespace {

constexpr float kTolerance = 1e-5f;

void ExpectNear(const Rgba& actual, const Rgba& expected, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, kTolerance) << what;
  EXPECT_NEAR(actual.g, expected.g, kTolerance) << what;
  EXPECT_NEAR(actual.b, expected.b, kTolerance) << what;
  EXPECT_NEAR(actual.a, expected.a, kTolerance) << what;
}

// The name must be in the library: FindMaterial returns -1 for an unknown one, and the cast would
// turn that into a huge index.
const IconMaterial& Material(const char* name) {
  return IconMaterials()[static_cast<std::size_t>(FindMaterial(name))];
}

TEST(LitColour, LibraryMaterials) {
  struct Case {
    const char* material;
    float attenuation;
    Rgba expected;
  };
  // The coalition colours saturate under the lights; what stays below 1 is the global ambient
  // share 0.2 * 0.2 in the channels where emission and diffuse are 0.
  const Case cases[] = {
      {"heli0", kCaucasusLight2Attenuation, {1, 1, 1, 1}},
      {"heli1", kCaucasusLight2Attenuation, {1, 0.04f, 0.04f, 1}},
      {"heli2", kNttrLight2Attenuation, {0.04f, 1, 1, 1}},
      {"unknown2", kCaucasusLight2Attenuation, {0, 1, 1, 1}},  // no ambient at all
      {"aviaD1", kNttrLight2Attenuation, {1, 0, 0, 1}},        // red ambient, no emission
      {"airfield", kNttrLight2Attenuation, {1, 1, 1, 1}},      // black diffuse, white emission
  };
  for (const Case& c : cases)
    ExpectNear(LitColour(Material(c.material), c.attenuation), c.expected, c.material);
}

TEST(LitColour, AttenuationOfBothLights) {
  // The values are small enough that no colour channel reaches 1, so clamping cannot hide a wrong
  // term. Red is emission 0.1, plus global ambient 0.2 * 0.5, plus diffuse 0.25 times the light
  // sum, about 0.52 for the Caucasus. Alpha 0.6 can only come from the diffuse colour, as the
  // other two have 1.
  IconMaterial m;
  m.diffuse = {0.25f, 0.5f, 0, 0.6f};
  m.emission = {0.1f, 0, 0, 1};
  m.ambient = {0.5f, 0, 0, 1};
  // light1 = 1 / 0.899; light2 = 1 / (1 + k * 500000): 1/6 for the Caucasus, 1/500001 for NTTR.
  const float caucasusLight = 1.0f / 0.899f + 1.0f / 6.0f;
  // The second light adds only 0.000002 here, less than kTolerance, so in effect the first light
  // alone is checked.
  const float nttrLight = 1.0f / 0.899f + 1.0f / 500001.0f;
  ExpectNear(LitColour(m, kCaucasusLight2Attenuation),
             {0.1f + 0.1f + 0.25f * caucasusLight, 0.5f * caucasusLight, 0, 0.6f}, "Caucasus");
  ExpectNear(LitColour(m, kNttrLight2Attenuation),
             {0.1f + 0.1f + 0.25f * nttrLight, 0.5f * nttrLight, 0, 0.6f}, "NTTR");
}

TEST(ShadeTexel, BlendAndModulate) {
  // Alpha 0.5 differs from both 0 and 1, so a kept alpha can be told from a cleared or a forced
  // one.
  const Rgba red{1, 0.04f, 0.04f, 0.5f};
  const float grey = 192.0f / 255.0f;
  struct Case {
    const char* what;
    std::uint32_t texel;
    bool transparent;
    TextureMode mode;
    Rgba expected;
  };
  // Blend multiplies each channel by 1 - texel, modulate by the texel itself. Grey 0xC0 is
  // 192/255, about 0.753, so red 1 becomes 0.247 or 0.753. A transparent texel sets alpha to 0 in
  // both modes; being black, it leaves the colour unchanged under blend and clears it under
  // modulate.
  const Case cases[] = {
      {"blend white", 0xFFFFFF, false, TextureMode::Blend, {0, 0, 0, 0.5f}},
      {"blend grey",
       0xC0C0C0,
       false,
       TextureMode::Blend,
       {1 - grey, 0.04f * (1 - grey), 0.04f * (1 - grey), 0.5f}},
      {"blend cyan", 0x00FFFF, false, TextureMode::Blend, {1, 0, 0, 0.5f}},
      {"blend transparent", 0x000000, true, TextureMode::Blend, {1, 0.04f, 0.04f, 0}},
      {"modulate white", 0xFFFFFF, false, TextureMode::Modulate, red},
      {"modulate grey", 0xC0C0C0, false, TextureMode::Modulate, {grey, 0.04f * grey, 0.04f * grey, 0.5f}},
      {"modulate cyan", 0x00FFFF, false, TextureMode::Modulate, {0, 0.04f, 0.04f, 0.5f}},
      {"modulate transparent", 0x000000, true, TextureMode::Modulate, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) ExpectNear(ShadeTexel(red, c.texel, c.transparent, c.mode), c.expected, c.what);
}

}  // namespace
}  // namespace vostrell::telemetry
