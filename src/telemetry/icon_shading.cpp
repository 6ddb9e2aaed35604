#include "telemetry/icon_shading.h"

#include <algorithm>

namespace vostrell::telemetry {
namespace {

float Channel(std::uint32_t rgb, int shift) { return static_cast<float>((rgb >> shift) & 0xFFu) / 255.0f; }

}  // namespace

Rgba LitColour(const IconMaterial& material, float light2LinearAttenuation) {
  // Both lights are on the sprite's normal, so the diffuse term carries no angle factor; the
  // lights' own ambient and specular parts are black and add nothing.
  const float light1 = 1.0f / kLight1ConstantAttenuation;
  const float light2 = 1.0f / (1.0f + light2LinearAttenuation * kLightDistance);
  const float diffuseLight = light1 + light2;
  auto channel = [&](float emission, float ambient, float diffuse) {
    return std::clamp(emission + ambient * kGlobalAmbient + diffuse * diffuseLight, 0.0f, 1.0f);
  };
  const Rgba& e = material.emission;
  const Rgba& a = material.ambient;
  const Rgba& d = material.diffuse;
  return Rgba{channel(e.r, a.r, d.r), channel(e.g, a.g, d.g), channel(e.b, a.b, d.b), d.a};
}

Rgba ShadeTexel(Rgba lit, std::uint32_t texelRgb, bool transparent, TextureMode mode) {
  const float r = Channel(texelRgb, 16);
  const float g = Channel(texelRgb, 8);
  const float b = Channel(texelRgb, 0);
  const float alpha = transparent ? 0.0f : lit.a;
  if (mode == TextureMode::Blend) {
    // The environment colour is black, so its share (texel * 0) drops out.
    return Rgba{lit.r * (1.0f - r), lit.g * (1.0f - g), lit.b * (1.0f - b), alpha};
  }
  return Rgba{lit.r * r, lit.g * g, lit.b * b, alpha};
}

}  // namespace vostrell::telemetry
