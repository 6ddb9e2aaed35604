// Helpers of the terrain compiler's tests: the map frames of the two terrains, numbers as the
// extracts write them, map files unscrambled, and a tiny terrain around Batumi from hand-made
// extracts.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <string>

#include "base/atomic_file.h"
#include "maps/map_format.h"
#include "support/temp_folder.h"

namespace vostrell::mapc {

using vostrell::testing::TempFolder;

inline const std::string kCaucasusFrame =
    "+proj=tmerc +lat_0=0 +lon_0=33 +k_0=0.9996 +x_0=-99516.9999999732 +y_0=-4998114.999999984 +ellps=WGS84";
inline const std::string kNttrFrame =
    "+proj=tmerc +lat_0=0 +lon_0=-117 +k_0=0.9996 +x_0=-193996.80999964548 +y_0=-4410028.063999966 "
    "+ellps=WGS84";

inline std::string Decimal(double v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

inline std::string Plain(const std::filesystem::path& file) {
  std::string bytes = base::ReadWholeFile(file);
  maps::UnscrambleBytes(bytes, maps::BuildShift());
  return bytes;
}

// The files of a tiny terrain around Batumi by name: mini.recipe and its extracts.
std::map<std::string, std::string> MiniTerrain();

// Writes the files into the folder.
void WriteAll(const TempFolder& folder, const std::map<std::string, std::string>& files);

}  // namespace vostrell::mapc
