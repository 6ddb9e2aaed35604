// Helpers of the map tests: a temporary terrain folder, terrain files written into it in their
// scrambled on-disk form, and readable printing of scene values in failure messages.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>

#include "base/atomic_file.h"
#include "maps/map_format.h"
#include "maps/terrain_profile.h"
#include "view/scene.h"

namespace vostrell::view {
inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Colour& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace vostrell::view

namespace vostrell::maps::test {

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "vostrell-maps-" + std::string(info ? info->name() : "test") + "-" +
                       std::to_string(counter++);
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // A map file of the terrain, scrambled as the bundled ones are.
  std::filesystem::path WriteMapFile(Terrain terrain, std::string_view fileName, const std::string& plain) const {
    const auto file = TerrainFilePath(terrain, fileName, path_);
    std::filesystem::create_directories(file.parent_path());
    maps::WriteMapFile(file, plain, BuildShift());
    return file;
  }

  // A plain-text file of the terrain (AFB.ini).
  std::filesystem::path WriteTextFile(Terrain terrain, std::string_view fileName, std::string_view bytes) const {
    const auto file = TerrainFilePath(terrain, fileName, path_);
    std::filesystem::create_directories(file.parent_path());
    base::WriteFileAtomically(file, bytes);
    return file;
  }

 private:
  std::filesystem::path path_;
};

// Runs with another current directory and restores the old one.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedCurrentPath() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path old_;
};

inline const char* TerrainName(Terrain terrain) { return terrain == Terrain::Nttr ? "NTTR" : "Caucasus"; }

}  // namespace vostrell::maps::test
