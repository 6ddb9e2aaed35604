// The airfield markers of a terrain: AFB.ini turned into marker sprites under iconSprites, and the
// two description lines per marker and language from which the hover text is made.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "maps/terrain_profile.h"
#include "view/scene.h"

namespace vostrell::maps {

inline constexpr std::string_view kMarkerFileName = "AFB.ini";
inline constexpr std::size_t kMaxMarkers = 100;

struct MarkerTables {
  // Slots 0 .. MarkerCount - 1 of MarkerSprites hold a sprite; the rest are null.
  std::uint8_t MarkerCount = 0;
  std::array<view::SceneObject*, 101> MarkerSprites{};
  // Pair k describes marker number k (section 1000 + k), indexed by interface language
  // (0 English, 1 Russian); pair 0 belongs to no marker. The strings start empty without a "{}",
  // which clang 14 cannot compile for nested arrays of strings (the compiler crashes).
  std::array<std::array<std::u16string, 2>, 101> MarkerTextLine1, MarkerTextLine2;
};

// Adds the markers of <baseFolder>/<terrain folder>/AFB.ini (an empty base folder is the current
// directory) as the last children of iconSprites, at (x + offset) * viewScale. A missing or unreadable
// file gives no markers and no error. An "x" or "y" that is no number throws base::UserError
// "'<text>' is not a valid floating point value"; the markers made before it stay, no texts are
// loaded, and MarkerCount counts the sprites that were made.
void LoadMarkers(Terrain terrain, view::Scene& scene, MarkerTables& tables, std::int16_t mapOffsetX,
                 std::int16_t mapOffsetY, float viewScale, const std::filesystem::path& baseFolder = {});

// The same on the bytes of the file, in any encoding base::DecodeTextFile reads.
void LoadMarkersFromBytes(std::string_view fileBytes, view::Scene& scene, MarkerTables& tables,
                          std::int16_t mapOffsetX, std::int16_t mapOffsetY, float viewScale);

}  // namespace vostrell::maps
