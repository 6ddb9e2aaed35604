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

// Inputs that the data readers and the scene builders are both run on, with what each must make
// of them.

// A whole quad, then `extraRecords` whole corners of a second one, then `tailBytes` stray bytes:
// the reading stops only when a quad has begun and cannot be finished.
struct TruncatedQuadCase {
  std::size_t extraRecords, tailBytes;
  bool stops;
  std::size_t corners;
  std::string Bytes() const {
    std::string plain = SquareQuad(3);
    plain += SquareQuad(3).substr(0, extraRecords * kPolygonRecordSize);
    return plain + std::string(tailBytes, '\x01');
  }
};
inline const TruncatedQuadCase kTruncatedQuadCases[] = {
    {0, 0, false, 4}, {0, 23, false, 4},  // trailing bytes after whole quads are ignored
    {1, 0, true, 5},  {3, 0, true, 7},   {2, 23, true, 6},
};

// Two lines, the second announcing three points of which `pointRecords` follow, then stray bytes.
struct CutPolylineCase {
  std::size_t pointRecords, tailBytes;
  bool stops;
  std::string Bytes() const {
    std::string plain = Polylines({{0, 10, 1, 0, 0}, {0, 10, 3, 1, 1}});
    for (std::size_t k = 0; k < pointRecords; ++k) plain += Polylines({{0, 0, 0, 2.0 + k, 2}});
    return plain + std::string(tailBytes, '\x7F');
  }
};
inline const CutPolylineCase kCutPolylineCases[] = {
    {2, 0, false}, {2, 39, false}, {1, 0, true}, {1, 39, true}};

// The marker count of [SETUP] N, kept in one byte and at most a hundred.
struct MarkerCountCase {
  const char* setup;
  std::uint8_t count;
};
inline const MarkerCountCase kMarkerCountCases[] = {
    {"[SETUP]\nN=3\n", 3},
    {"[SETUP]\nN=0x3\n", 3},
    {"[setup]\n n = 2 \n", 2},
    {"[SETUP]\nN=0\n", 0},
    {"[SETUP]\nN=abc\n", 0},
    {"[OTHER]\nN=3\n", 0},
    {"", 0},
    {"[SETUP]\nN=258\n", 2},
    {"[SETUP]\nN=256\n", 0},
    {"[SETUP]\nN=150\n", 100},
    {"[SETUP]\nN=-1\n", 100},
};

// A marker coordinate that is no number, and the error it raises.
struct BadCoordinateCase {
  const char* key;
  const char* value;
  std::string message;
};
inline const BadCoordinateCase kBadCoordinateCases[] = {
    {"x", "12,5", "'12,5' is not a valid floating point value"},
    {"y", "", "'' is not a valid floating point value"},
    {"x", "1e", "'1e' is not a valid floating point value"},
    {"y", "inf", "'inf' is not a valid floating point value"},
};

}  // namespace vostrell::maps::test
