// What differs between the two terrains, as data: folder, map offsets, background, label rules and
// the kind tables that give polygons, lines and labels their mesh, depth, colour and width. The
// map readers and the marker loader are written once and look everything terrain-specific up here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "view/scene.h"

namespace vostrell::maps {

enum class Terrain { Caucasus = 0, Nttr = 1 };

// One of the five quad meshes. A row without a kind takes no corners; it only colours its mesh.
struct PolygonKindRow {
  std::optional<double> kind;
  std::string_view mesh;  // scene object name: "GLMesh1" ... "GLMeshCity"
  float depth = 0;
  std::optional<view::Colour> colour;  // none: the mesh keeps the colour it has
};

struct PolylineKindRow {
  double kind = 0;
  view::Colour colour;
  float nodeDepth = 0;
  bool antialiased = true;
  double widthFactor = 0.1;  // drawn width = nominal width x factor
};

struct LabelKindRow {
  double kind = 0;
  view::Colour colour;
  std::array<bool, 2> visibleIn{true, true};  // by interface language: 0 English, 1 Russian
  double scaleFactor = 1;                     // on top of the terrain's label scale
};

struct TerrainProfile {
  std::string_view folder;
  // Added to every map x and y to give the layer coordinates of the terrain.
  std::int16_t offsetX = 0;
  std::int16_t offsetY = 0;
  // Whether the polygon reader stores the offsets before opening its file or after reading it.
  bool offsetsBeforeRead = false;
  std::optional<view::Scene::Rgb8> background;  // none: the loading sequence sets it
  double labelScale = 0;                        // label scale = size x this
  float labelDepth = 0;
  // Every place stored as an English and a Russian label, exactly one of them visible; the
  // labels are counted so the language commands can flip them later.
  bool twoLanguageLabels = false;
  std::optional<float> newLineNodeDepth;  // node depth of a new line before its kind row applies

  // Always the five meshes, each once.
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
