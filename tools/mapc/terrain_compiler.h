// Compiles one terrain recipe and its extracts into a terrain folder: the three scrambled map
// files, AFB.ini and, where the recipe names the unit type table, techniks.dat with a copy of the
// table (unit_types.txt) beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vostrell::mapc {

struct CompileOptions {
  // Replaces the recipe's "extracts" folder.
  std::optional<std::filesystem::path> extracts;
};

struct CompileSummary {
  std::string name;
  std::map<int, std::size_t> quadsByKind;
  std::size_t quads = 0;
  std::map<int, std::size_t> linesByKind;
  std::size_t lines = 0;
  std::size_t nodes = 0;
  std::size_t labels = 0;
  std::size_t labelsDropped = 0;
  std::size_t markers = 0;
  std::size_t unitTypes = 0;
  std::vector<std::pair<std::string, std::uintmax_t>> files;  // name, bytes written
  std::vector<std::string> notes;
};

// Reads everything first and writes only when all inputs were good, each file atomically, so
// bad input never leaves a half-made folder. Throws InputError (bad input, naming file and line)
// or std::runtime_error / std::system_error (output cannot be written).
CompileSummary CompileTerrain(const std::filesystem::path& recipeFile, const std::filesystem::path& outFolder,
                              const CompileOptions& options = {});

// The name of the copy of the unit type table in a terrain folder (the viewer's names and ranges).
inline constexpr const char* kUnitTypeListName = "unit_types.txt";

// Unit type table only: `unitTypesFile` to `outFile` (techniks.dat), and the table copied as
// kUnitTypeListName into the folder of `outFile`. Returns the record count.
std::size_t CompileUnitTypes(const std::filesystem::path& unitTypesFile,
                             const std::filesystem::path& outFile);

std::string FormatSummary(const CompileSummary& summary);

}  // namespace vostrell::mapc
