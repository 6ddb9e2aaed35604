// The 144 icon materials of the unit icons and airfield markers: names, colours and which
// picture each one shows. A material's position in the library is its index.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vostrell::telemetry {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct IconMaterial {
  std::string name;  // "airfield", "unknown0", "heli1", ... "majak5"
  std::string stem;  // picture name: "airfield", "unknown", "heli", ... "majak5"
  Rgba diffuse, emission, ambient;
  bool upright = false;  // index 124 and above: not turned with the unit's heading
};

constexpr int kMaterialCount = 144;
// Materials above this index are drawn upright.
constexpr int kLastTurningMaterial = 123;

const std::array<IconMaterial, kMaterialCount>& IconMaterials();

// Index of the material with this exact name, or -1.
int FindMaterial(std::string_view name);

// The distinct picture stems in library order ("airfield", "unknown", "heli", ..., "majak5").
const std::array<std::string_view, 52>& PictureStems();

}  // namespace vostrell::telemetry
