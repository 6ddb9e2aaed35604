#include "feed/terrain_layout.h"

#include <algorithm>

#include "base/ini_file.h"

namespace vostrell::feed {
namespace {

// Caucasus: red north of the main ridge (Maykop to Mineralnye Vody), blue in the Georgian
// lowland (Kutaisi to Tbilisi); the fleets off Novorossiysk and off Batumi.
// The viewer's map view at its first scale: 813 x 590 pixels of one kilometre each, its
// bottom-left corner at the terrain's map offset.
constexpr double kViewWidth = 813;
constexpr double kViewHeight = 590;

Box DefaultView(Terrain terrain) {
  const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
  const double west = -profile.offsetX, south = -profile.offsetY;
  return {west, west + kViewWidth, south, south + kViewHeight};
}

// The regions come from the terrain profiles (see LayoutOf).
const TerrainLayout kCaucasus{
    {},
    {{360, 800, -130, 80}, {450, 700, -60, 40}, {450, 700, -40, 50}, {270, 370, -160, -110}},
    {{560, 940, -380, -200}, {650, 900, -340, -250}, {650, 880, -330, -260}, {470, 580, -390, -290}},
};

// NTTR: red over the northern ranges (Tonopah to Groom Lake), blue round Nellis, Creech and
// Indian Springs. Lake Mead is the only open water: red boats on the Virgin Basin, blue on the
// Boulder Basin. Both boxes lie at least half a kilometre inside the lake's water cells.
const TerrainLayout kNttr{
    {},
    {{-230, -60, -330, -180}, {-170, -90, -320, -240}, {-170, -90, -320, -240}, {30.5, 42.5, -407.5, -405.5}},
    {{-120, 40, -430, -330}, {-90, -10, -400, -350}, {-90, -20, -390, -350}, {4, 14, -413.4, -410.6}},
};

}  // namespace

std::string_view TerrainName(Terrain terrain) { return terrain == Terrain::Nttr ? "nttr" : "caucasus"; }
std::string_view TerrainFolder(Terrain terrain) { return maps::ProfileOf(terrain).folder; }

Box Box::Shrunk(double margin) const {
  const double dx = std::min(margin, Width() / 2);
  const double dy = std::min(margin, Height() / 2);
  return {west + dx, east - dx, south + dy, north - dy};
}

Vec2 Box::Clamp(Vec2 p) const { return {std::clamp(p.east, west, east), std::clamp(p.north, south, north)}; }

const TerrainLayout& LayoutOf(Terrain terrain) {
  auto withRegion = [](TerrainLayout layout, Terrain t) {
    layout.region = DefaultView(t);
    return layout;
  };
  static const TerrainLayout caucasus = withRegion(kCaucasus, Terrain::Caucasus);
  static const TerrainLayout nttr = withRegion(kNttr, Terrain::Nttr);
  return terrain == Terrain::Nttr ? nttr : caucasus;
}

Terrain TerrainFromSettings(std::string_view settingsText) {
  const base::IniFile ini = base::IniFile::Parse(settingsText);
  const std::int32_t map = ini.GetInt("Program setup", "Map", 0);
  return (map & 0xFF) == 1 ? Terrain::Nttr : Terrain::Caucasus;
}

}  // namespace vostrell::feed
