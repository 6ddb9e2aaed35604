// Helpers of the sender's tests: the bundled unit table and airfields, the water and land of the
// bundled maps as the viewer draws them, and datagrams received on a loopback socket.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "feed/airfields.h"
#include "feed/loop_path.h"
#include "feed/recording.h"
#include "feed/terrain_layout.h"
#include "feed/unit_catalog.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "support/temp_folder.h"
#include "telemetry/udp_socket.h"

namespace vostrell::feed {

using vostrell::testing::TempFolder;

inline const std::filesystem::path kRepo = VOSTRELL_SOURCE_DIR;

inline const UnitCatalog& BundledCatalog() {
  static const UnitCatalog catalog =
      UnitCatalog::Parse(base::ReadWholeFile(kRepo / "terrain" / "unit_types.txt"), "unit_types.txt");
  return catalog;
}

inline std::vector<Airfield> BundledAirfields(Terrain terrain) {
  std::vector<std::string> warnings;
  const std::filesystem::path file = kRepo / "terrain" / std::string(TerrainFolder(terrain)) / "AFB.ini";
  auto airfields = ParseAirfields(base::ReadWholeFile(file), file.string(), warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  return airfields;
}

inline double AngleBetween(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// Water and land of a bundled terrain as the viewer draws them: the 1 km cells of
// allpolygons.dat. The Caucasus draws land (kinds 1-3) over the sea; NTTR draws water (kind 8)
// over the desert.
class TerrainCells {
 public:
  explicit TerrainCells(Terrain terrain) : terrain_(terrain), cells_(kWidth * kHeight, 0) {
    const std::filesystem::path file =
        kRepo / "terrain" / std::string(TerrainFolder(terrain)) / "allpolygons.dat";
    const auto records = maps::DecodePolygonRecords(maps::UnscrambleMapFile(file, maps::BuildShift()));
    for (std::size_t i = 0; i + 3 < records.size(); i += 4) {
      const int kind = static_cast<int>(records[i].kind);
      const bool marks = terrain == Terrain::Nttr ? kind == 8 : (kind >= 1 && kind <= 3);
      if (!marks) continue;
      double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
      for (std::size_t k = i; k < i + 4; ++k) {
        west = std::min(west, records[k].x);
        east = std::max(east, records[k].x);
        south = std::min(south, records[k].y);
        north = std::max(north, records[k].y);
      }
      for (int y = static_cast<int>(std::floor(south)); y < static_cast<int>(std::ceil(north)); ++y)
        for (int x = static_cast<int>(std::floor(west)); x < static_cast<int>(std::ceil(east)); ++x)
          if (Inside(x, y)) cells_[Index(x, y)] = 1;
    }
  }
  bool Water(Vec2 p) const {
    const int x = static_cast<int>(std::floor(p.east)), y = static_cast<int>(std::floor(p.north));
    const bool marked = Inside(x, y) && cells_[Index(x, y)] != 0;
    return terrain_ == Terrain::Nttr ? marked : !marked;
  }

 private:
  static constexpr int kWest = -1000, kSouth = -1000, kWidth = 2200, kHeight = 1400;
  static bool Inside(int x, int y) {
    return x >= kWest && x < kWest + kWidth && y >= kSouth && y < kSouth + kHeight;
  }
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y - kSouth) * kWidth + static_cast<std::size_t>(x - kWest);
  }
  Terrain terrain_;
  std::vector<std::uint8_t> cells_;
};

inline std::vector<RecordedDatagram> ReadAll(const std::filesystem::path& file) {
  RecordingReader reader(file);
  std::vector<RecordedDatagram> all;
  RecordedDatagram d;
  while (reader.Next(d)) all.push_back(d);
  return all;
}

// Datagrams from a bound loopback socket until `frames` frame ends have come (or nothing comes
// for ten seconds, which fails the test).
inline std::vector<std::string> ReceiveFrames(telemetry::UdpSocket& socket, std::size_t frames) {
  std::vector<std::string> got;
  std::size_t ends = 0;
  std::vector<char> buffer(70000);
  while (ends < frames) {
    if (!socket.WaitReadable(10000)) break;
    std::uint32_t sender = 0;
    const long n = socket.ReceiveFrom(buffer.data(), buffer.size(), sender);
    if (n < 0) continue;
    got.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    if (got.back() == "*") ++ends;
  }
  return got;
}

}  // namespace vostrell::feed
