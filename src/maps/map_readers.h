// The readers of a terrain's map files: allpolygons.dat fills the five quad meshes,
// allpolylines.dat adds line objects under mapLines, alllabels.dat rebuilds the labels under
// mapLabels. Each runs from the file (unscrambled in memory) or from plain bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "maps/terrain_profile.h"
#include "view/scene.h"

namespace vostrell::maps {

// Written by the readers, read by the telemetry intake, the markers and the language commands.
struct MapState {
  // Added to every map x / y of the loaded terrain; 0 until the first terrain is loaded.
  std::int16_t MapOffsetX = 0;
  std::int16_t MapOffsetY = 0;
  // The first MapLabelCount children of mapLabels are the two-language labels.
  std::int16_t MapLabelCount = 0;
};

inline constexpr std::string_view kPolygonFileName = "allpolygons.dat";
inline constexpr std::string_view kPolylineFileName = "allpolylines.dat";
inline constexpr std::string_view kLabelFileName = "alllabels.dat";

// The plain bytes of a scrambled map file; the file itself is only read. Throws base::UserError
// `Cannot open file "<absolute path>". <system error text>` when it cannot be read.
std::string UnscrambleMapFile(const std::filesystem::path& path, std::uint8_t shift);

// The file readers open <baseFolder>/<terrain folder>/<file>; an empty base folder is the current
// directory. A file ending inside a quad (polygons) or inside a line (polylines) throws
// base::UserError("Read beyond end of file"); what was added before it stays.
void ReadPolygonFile(Terrain terrain, view::Scene& scene, MapState& state, std::uint8_t shift,
                     const std::filesystem::path& baseFolder = {});
void ReadPolylineFile(Terrain terrain, view::Scene& scene, MapState& state, std::uint8_t shift,
                      const std::filesystem::path& baseFolder = {});
// Label data that does not parse ends the labels there: those made so far stay (the unfinished
// one too), one line "<kind>: <message>" goes to `diagnostics`, and the reader returns normally.
void ReadLabelFile(Terrain terrain, view::Scene& scene, MapState& state, std::uint8_t shift,
                   std::uint8_t uiLanguage, std::ostream& diagnostics,
                   const std::filesystem::path& baseFolder = {});

// The same readers on plain (unscrambled) file contents.
void ReadPolygonsFromBytes(Terrain terrain, std::string_view plain, view::Scene& scene, MapState& state);
void ReadPolylinesFromBytes(Terrain terrain, std::string_view plain, view::Scene& scene,
                            const MapState& state);
void ReadLabelsFromBytes(Terrain terrain, std::string_view plain, view::Scene& scene, MapState& state,
                         std::uint8_t uiLanguage, std::ostream& diagnostics);

// A double narrowed to single precision; values beyond the float range become infinities instead
// of an undefined conversion, so no file content can make a reader misbehave.
float ToSingle(double value);

}  // namespace vostrell::maps
