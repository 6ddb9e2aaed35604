// The readers of a terrain's map files as data: allpolygons.dat gives the corners of the five area
// layers, allpolylines.dat the lines, alllabels.dat the labels, each with its kind resolved through
// the terrain's profile. A reader that stops early keeps what it read before the stop and returns
// the error; the view builds the scene from the data (view/terrain_scene.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_point.h"
#include "maps/terrain_profile.h"

namespace vostrell::maps {

// Written by the scene builders, read by the telemetry intake, the markers and the language commands.
struct MapState {
  // Added to every map x / y of the loaded terrain; 0 until the first terrain is loaded.
  std::int16_t mapOffsetX = 0;
  std::int16_t mapOffsetY = 0;
  // The first mapLabelCount children of mapLabels are the two-language labels.
  std::int16_t mapLabelCount = 0;
};

inline constexpr std::string_view kPolygonFileName = "allpolygons.dat";
inline constexpr std::string_view kPolylineFileName = "allpolylines.dat";
inline constexpr std::string_view kLabelFileName = "alllabels.dat";

// The plain bytes of a scrambled map file; the file itself is only read. Throws base::UserError
// `Cannot open file "<absolute path>". <system error text>` when it cannot be read.
std::string UnscrambleMapFile(const std::filesystem::path& path, std::uint8_t shift);

// Why a reader stopped before the end of its data. The message is the text the user is shown.
struct ReadError {
  enum class Kind {
    EndOfData,      // "Read beyond end of file"
    BadTextLength,  // a label's text length that cannot be one
    BadCoordinate,  // a marker's "x" or "y" that is no number
  };
  Kind kind = Kind::EndOfData;
  std::string message;
  bool operator==(const ReadError&) const = default;
};

struct AreaLayerData {
  AreaLayer layer = AreaLayer::Lowland;
  float depth = 0;
  std::optional<Colour> colour;   // none: the layer keeps the colour it has
  std::vector<MapPoint> corners;  // four per quad, in file order
};

struct PolylineData {
  Colour colour;
  float nodeDepth = 0;
  bool antialiased = true;
  double width = 0;             // drawn width: the nominal width times the kind's factor
  std::vector<MapPoint> nodes;  // never empty
};

// How far a label's record was read; each step includes the ones before it. Only the last label
// of data that ends early or holds a bad text length is short of Text.
enum class LabelRead { Begun, Size, X, Y, Kind, Text };

struct LabelData {
  LabelRead read = LabelRead::Begun;
  double size = 0;  // label scale = size x the terrain's label scale x the style's factor
  MapPoint position;
  std::optional<LabelStyle> style;  // the kind's row; none: the defaults of a new text
  std::u16string text;
};

struct TerrainData {
  Terrain terrain = Terrain::Caucasus;
  // From the terrain's profile.
  std::int16_t offsetX = 0;
  std::int16_t offsetY = 0;
  std::optional<Rgb8> background;  // set with the area layers; none: the background stays
  double labelScale = 0;
  float labelDepth = 0;
  bool twoLanguageLabels = false;

  std::vector<AreaLayerData> areas;  // the five layers in the profile's row order
  std::vector<PolylineData> polylines;
  std::vector<LabelData> labels;
  // Two-language terrains: the number of labels begun, as the 16 bits MapState keeps; 0 elsewhere.
  std::int16_t twoLanguageLabelCount = 0;
};

// The profile's values and the five area layers without corners.
TerrainData NewTerrainData(Terrain terrain);

// The readers on plain (unscrambled) file contents. Polygons replace the layers' corners; a file
// ending inside a quad stops with EndOfData, keeping the corners before the cut (each corner goes
// to the layer of its own kind; unknown kinds are dropped). Polylines are added to the ones there
// are; a head of count 0 (truncated toward zero) makes no line, and a file ending inside a line
// stops with EndOfData, keeping the nodes before the cut. Labels replace the labels; data that does
// not parse stops them there with EndOfData or BadTextLength, keeping the unfinished label too.
std::optional<ReadError> ReadPolygons(std::string_view plain, TerrainData& data);
std::optional<ReadError> ReadPolylines(std::string_view plain, TerrainData& data);
std::optional<ReadError> ReadLabels(std::string_view plain, TerrainData& data);

// The style a label shows under an interface language, or null for the defaults of a new text
// (white, visible, no extra scale). Two-language labels under a third interface language take
// none, so every label stays white and visible rather than half of them hidden.
const LabelStyle* StyleUnder(const TerrainData& data, const LabelData& label, std::uint8_t uiLanguage);
// Whether a label shows under an interface language (languages beyond the style's stay visible).
bool VisibleUnder(const TerrainData& data, const LabelData& label, std::uint8_t uiLanguage);

// A double narrowed to single precision; values beyond the float range become infinities instead
// of an undefined conversion, so no file content can make a reader misbehave.
float ToSingle(double value);

}  // namespace vostrell::maps
