// How an icon texel appears on screen: the fixed-function lit colour of an icon material and its
// combination with one texel of the icon picture. Lets the renderer's shader be checked without GL.
#pragma once

#include <cstdint>

#include "telemetry/material_library.h"

namespace vostrell::telemetry {

// The scene's two white point lights sit at this distance from every sprite.
constexpr float kLightDistance = 500000.0f;
constexpr float kLight1ConstantAttenuation = 0.899f;
constexpr float kGlobalAmbient = 0.2f;

// The terrains' linear attenuation of the second light.
constexpr float kCaucasusLight2Attenuation = 0.00001f;
constexpr float kNttrLight2Attenuation = 1.0f;

// The colour of a sprite that faces the viewer and both lights: emission, plus the material's
// ambient under the global ambient light, plus the diffuse colour under the two attenuated
// lights; rgb clamped to 0..1, alpha the diffuse alpha.
Rgba LitColour(const IconMaterial& material, float light2LinearAttenuation);

enum class TextureMode {
  Blend,     // the texel picks between the lit colour and a black environment colour
  Modulate,  // the texel scales the lit colour
};

// One icon texel over the lit colour. A transparent texel (one of the picture's top-left colour)
// gets alpha 0; every other texel keeps the lit alpha.
Rgba ShadeTexel(Rgba lit, std::uint32_t texelRgb, bool transparent, TextureMode mode);

}  // namespace vostrell::telemetry
