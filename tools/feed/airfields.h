// The airfields of a terrain, read from its marker file AFB.ini the way the viewer reads it: the
// own aircraft flies its circuit between them and beacons stand at them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "feed/loop_path.h"
#include "feed/terrain_layout.h"

namespace vostrell::feed {

struct Airfield {
  std::string name;  // str1EN ("Batumi UGSB"), else str1, else the section name
  Vec2 position;     // x = east, y = north, map kilometres
};

// Reads the markers [1001].. of [SETUP] N (its low 8 bits, at most 100, as the viewer counts
// them). A marker without a usable x or y is skipped with a warning naming the file and line.
std::vector<Airfield> ParseAirfields(std::string_view fileText, std::string_view fileName,
                                     std::vector<std::string>& warnings);

// A few airfields of each bundled terrain, for when its AFB.ini cannot be found.
std::vector<Airfield> BuiltInAirfields(Terrain terrain);

// The file's airfields, or the built-in ones with a warning when the file cannot be read (or
// `file` is empty: none was found).
std::vector<Airfield> LoadAirfields(const std::filesystem::path& file, Terrain terrain,
                                    std::vector<std::string>& warnings);

}  // namespace vostrell::feed
