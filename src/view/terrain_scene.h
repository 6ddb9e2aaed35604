// The scene content of a terrain, built from the map data of src/maps: the five quad meshes, the
// lines under mapLines, the labels under mapLabels and the airfield marker sprites under
// iconSprites. The readers with a scene are the data readers followed by these builders, and keep
// their partial results: what a reader read before it failed is in the scene, the rest is not.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "maps/map_readers.h"
#include "maps/markers.h"
#include "maps/terrain_profile.h"
#include "view/scene.h"

namespace vostrell::view {

struct MarkerTables {
  // Slots 0 .. markerCount - 1 of markerSprites hold a sprite; the rest are null.
  std::uint8_t markerCount = 0;
  std::array<SceneObject*, maps::kMaxMarkers + 1> markerSprites{};
  // Pair k holds marker number k's (section 1000 + k) first description line, its title (an
  // airfield's name), and its second, the details, indexed by interface language (0 English,
  // 1 Russian); pair 0 belongs to no marker. The strings start empty without a "{}",
  // which clang 14 cannot compile for nested arrays of strings (the compiler crashes).
  std::array<std::array<std::u16string, 2>, maps::kMaxMarkers + 1> markerTitles, markerDetails;
};

// The scene mesh of an area layer: lowlandMesh, uplandMesh, mountainMesh ("GLMesh1" .. "GLMesh3"), waterMesh,
// cityMesh.
SceneObject& AreaMesh(Scene& scene, maps::AreaLayer layer);
Colour SceneColour(maps::Colour colour);

// --- builders -------------------------------------------------------------------------------

// Sets the background the data has, empties all five meshes, colours the layers that have a
// colour and adds every corner at (x + offset, y + offset, layer depth).
void BuildAreaMeshes(const maps::TerrainData& data, Scene& scene);
// Adds the lines as the last children of mapLines, nodes at (x + state offset, y + state offset).
void BuildMapLines(const maps::TerrainData& data, Scene& scene, const maps::MapState& state);
// Replaces the children of mapLabels by the labels, placed at the state's offsets, styled for the
// interface language; stores the count of a two-language terrain's labels in the state. An
// unfinished label gets the fields that were read.
void BuildMapLabels(const maps::TerrainData& data, Scene& scene, maps::MapState& state,
                    std::uint8_t uiLanguage);
// Clears the tables and adds the markers as the last children of iconSprites ("metki<k>"), at
// (x + offset) * viewScale; a marker without a position stays at the origin.
void BuildMarkerSprites(const maps::MarkerData& data, Scene& scene, MarkerTables& tables,
                        std::int16_t mapOffsetX, std::int16_t mapOffsetY, float viewScale);

// --- readers into the scene -----------------------------------------------------------------

// The file readers open <baseFolder>/<terrain folder>/<file>; an empty base folder is the current
// directory. A file ending inside a quad (polygons) or inside a line (polylines) throws
// base::UserError("Read beyond end of file"); what was added before it stays. The polygon reader
// stores the terrain's offsets in the state before opening its file or after a whole read, as the
// profile says.
void ReadPolygonFile(maps::Terrain terrain, Scene& scene, maps::MapState& state, std::uint8_t shift,
                     const std::filesystem::path& baseFolder = {});
void ReadPolylineFile(maps::Terrain terrain, Scene& scene, maps::MapState& state, std::uint8_t shift,
                      const std::filesystem::path& baseFolder = {});
// Label data that does not parse ends the labels there: those made so far stay (the unfinished
// one too), one line "<kind>: <message>" goes to `diagnostics`, and the reader returns normally.
void ReadLabelFile(maps::Terrain terrain, Scene& scene, maps::MapState& state, std::uint8_t shift,
                   std::uint8_t uiLanguage, std::ostream& diagnostics,
                   const std::filesystem::path& baseFolder = {});

// The same readers on plain (unscrambled) file contents.
void ReadPolygonsFromBytes(maps::Terrain terrain, std::string_view plain, Scene& scene,
                           maps::MapState& state);
void ReadPolylinesFromBytes(maps::Terrain terrain, std::string_view plain, Scene& scene,
                            const maps::MapState& state);
void ReadLabelsFromBytes(maps::Terrain terrain, std::string_view plain, Scene& scene, maps::MapState& state,
                         std::uint8_t uiLanguage, std::ostream& diagnostics);

// The markers of <baseFolder>/<terrain folder>/AFB.ini as sprites (see BuildMarkerSprites). A missing
// or unreadable file gives no markers and no error. An "x" or "y" that is no number throws
// base::UserError "'<text>' is not a valid floating point value"; the markers made before it stay,
// no texts are loaded, and markerCount counts the sprites that were made.
void LoadMarkers(maps::Terrain terrain, Scene& scene, MarkerTables& tables, std::int16_t mapOffsetX,
                 std::int16_t mapOffsetY, float viewScale, const std::filesystem::path& baseFolder = {});
// The same on the bytes of the file, in any encoding base::DecodeTextFile reads.
void LoadMarkersFromBytes(std::string_view fileBytes, Scene& scene, MarkerTables& tables,
                          std::int16_t mapOffsetX, std::int16_t mapOffsetY, float viewScale);

}  // namespace vostrell::view
