// What differs between the two terrains, as data: folder, map offsets, backgrounds, label rules and
// the kind tables that give polygons, lines and labels their area layer, depth, colour and width.
// The map readers and the marker loader are written once and look everything terrain-specific up
// here; the types are plain, so the tables serve the viewer and the terrain compiler's preview alike.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "maps/colour.h"

namespace vostrell::maps {

enum class Terrain { Caucasus = 0, Nttr = 1 };

// The five layers of filled quads a terrain draws: three height classes of ground (lowland, upland,
// mountain), water and cities.
enum class AreaLayer { Lowland, Upland, Mountain, Water, City };
inline constexpr std::size_t kAreaLayerCount = 5;

// One of the five area layers. A row without a kind takes no corners; it only colours its layer.
struct PolygonKindRow {
  std::optional<double> kind;
  AreaLayer layer = AreaLayer::Lowland;
  float depth = 0;
  std::optional<Colour> colour;  // none: the layer keeps the colour it has
};

struct PolylineKindRow {
  double kind = 0;
  Colour colour;
  float nodeDepth = 0;
  bool antialiased = true;
  double widthFactor = 0.1;  // drawn width = nominal width x factor
};

// How a label of one kind is shown.
struct LabelStyle {
  Colour colour;
  std::array<bool, 2> visibleIn{true, true};  // by interface language: 0 English, 1 Russian
  double scaleFactor = 1;                     // on top of the terrain's label scale
};

struct LabelKindRow {
  double kind = 0;
  LabelStyle style;
};

// The terrain's map frame: a transverse Mercator projection of the WGS84 ellipsoid with its origin
// on the equator. Map units are the frame's kilometres, x east and y north, before the map offsets.
struct MapFrame {
  double centralMeridian = 0;  // degrees east
  double scaleFactor = 1;      // on the central meridian
  double falseEasting = 0;     // metres
  double falseNorthing = 0;    // metres
};

struct TerrainProfile {
  std::string_view folder;
  MapFrame frame;
  // Added to every map x and y to give the layer coordinates of the terrain.
  std::int16_t offsetX = 0;
  std::int16_t offsetY = 0;
  // Whether the polygon reader stores the offsets before opening its file or after reading it.
  bool offsetsBeforeRead = false;
  // The background the loading sequence paints before the readers run, and the one the polygon
  // reader sets afterwards (none: it keeps the loading sequence's).
  Rgb8 loadBackground;
  std::optional<Rgb8> background;
  // The linear attenuation of the scene's second light, which shades the unit icons per terrain.
  float iconLightAttenuation = 1.0f;
  double labelScale = 0;  // label scale = size x this
  float labelDepth = 0;
  // Every place stored as an English and a Russian label, exactly one of them visible; the
  // labels are counted so the language commands can flip them later.
  bool twoLanguageLabels = false;

  // Always the five layers, each once.
  std::span<const PolygonKindRow> polygonKinds;
  std::span<const PolylineKindRow> polylineKinds;
  PolylineKindRow otherPolylineKind;  // a line whose kind has no row
  // A label whose kind has no row keeps the defaults of a new text: white and visible.
  std::span<const LabelKindRow> labelKinds;
};

const TerrainProfile& ProfileOf(Terrain terrain);

// The row of a kind, or null.
const PolygonKindRow* FindPolygonKind(const TerrainProfile& profile, double kind);
const PolylineKindRow& FindPolylineKind(const TerrainProfile& profile, double kind);
const LabelKindRow* FindLabelKind(const TerrainProfile& profile, double kind);

// A file of the terrain's folder; an empty base folder means the current directory.
std::filesystem::path TerrainFilePath(Terrain terrain, std::string_view fileName,
                                      const std::filesystem::path& baseFolder = {});

}  // namespace vostrell::maps
