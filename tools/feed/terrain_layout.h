// Where the demo traffic of each bundled terrain goes: the viewer's default view and, for each
// side, the boxes its aircraft, helicopters, ground forces and ships keep to.
#pragma once

#include <optional>
#include <string_view>

#include "feed/loop_path.h"
#include "maps/terrain_profile.h"

namespace vostrell::feed {

// The viewer's own terrains and their profiles (folder, map offsets).
using Terrain = maps::Terrain;

std::string_view TerrainName(Terrain terrain);    // "caucasus", "nttr"
std::string_view TerrainFolder(Terrain terrain);  // "QEL_CAUCASUS", "QEL_NTTR"

// An axis-aligned box of map kilometres.
struct Box {
  double west = 0, east = 0, south = 0, north = 0;
  bool Contains(Vec2 p) const {
    return p.east >= west && p.east <= east && p.north >= south && p.north <= north;
  }
  Vec2 Centre() const { return {(west + east) / 2, (south + north) / 2}; }
  double Width() const { return east - west; }
  double Height() const { return north - south; }
  // The box with `margin` taken off every side (never inverted: at most down to its centre line).
  Box Shrunk(double margin) const;
  Vec2 Clamp(Vec2 p) const;
};

// Ground boxes lie on land and sea boxes on water of the bundled maps (the feed tests check
// both against the maps).
struct SideLayout {
  Box air;
  Box heli;
  Box ground;
  Box sea;
};

struct TerrainLayout {
  Box region;  // the viewer's default view
  SideLayout red;
  SideLayout blue;
};

const TerrainLayout& LayoutOf(Terrain terrain);

// The terrain the viewer opens with, from its settings file text: key "Map" of section
// "Program setup" read as the viewer reads it (low 8 bits; 1 is NTTR, anything else the Caucasus).
Terrain TerrainFromSettings(std::string_view settingsText);

}  // namespace vostrell::feed
