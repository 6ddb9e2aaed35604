// Helpers of the map tests: a temporary terrain folder, terrain files written into it in their
// scrambled on-disk form, the records of small terrain files, and readable printing of map values
// in failure messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>

#include "base/atomic_file.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "maps/terrain_profile.h"
#include "support/temp_folder.h"

namespace vostrell::maps {
inline void PrintTo(const Colour& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
inline void PrintTo(const MapPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rgb8& c, std::ostream* os) {
  *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}
}  // namespace vostrell::maps

namespace vostrell::maps::test {

// The shared scratch folder, with writers of terrain files in their on-disk form.
class TempFolder : public vostrell::testing::TempFolder {
 public:
  // A map file of the terrain, scrambled as the bundled ones are.
  std::filesystem::path WriteMapFile(Terrain terrain, std::string_view fileName,
                                     const std::string& plain) const {
    const auto file = TerrainFilePath(terrain, fileName, Path());
    std::filesystem::create_directories(file.parent_path());
    maps::WriteMapFile(file, plain, BuildShift());
    return file;
  }

  // A plain-text file of the terrain (AFB.ini).
  std::filesystem::path WriteTextFile(Terrain terrain, std::string_view fileName,
                                      std::string_view bytes) const {
    const auto file = TerrainFilePath(terrain, fileName, Path());
    std::filesystem::create_directories(file.parent_path());
    base::WriteFileAtomically(file, bytes);
    return file;
  }
};

using ScopedCurrentPath = vostrell::testing::WorkingFolder;

inline const char* TerrainName(Terrain terrain) { return terrain == Terrain::Nttr ? "NTTR" : "Caucasus"; }

// The corners (0,0), (10,0), (10,10), (0,10) of one quad, all of one kind.
inline std::string SquareQuad(double kind) {
  std::string out;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
    AppendPolygonRecord(out, {kind, x, y});
  return out;
}

inline std::string Polylines(std::initializer_list<PolylineRecord> records) {
  std::string out;
  for (const auto& r : records) AppendPolylineRecord(out, r);
  return out;
}

inline std::string Labels(std::initializer_list<LabelRecord> records) {
  std::string out;
  for (const auto& r : records) AppendLabelRecord(out, r);
  return out;
}

}  // namespace vostrell::maps::test
