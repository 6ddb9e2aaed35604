/*
 * Turns the map data of one terrain into scene objects. Each reader parses into a plain data
 * structure, hands whatever was parsed to a builder, and only then deals with an error, so partial
 * results reach the scene. The polygon step also stores the terrain's offsets in MapState; lines
 * and labels take their offsets from there, so polygons have to be read before them. Markers get
 * their offsets and the view scale as arguments instead.
 */
#include "view/terrain_scene.h"

#include <algorithm>

#include "base/user_error.h"
#include "telemetry/material_library.h"

namespace vostrell::view {
namespace {

using maps::ToSingle;

// Side length in scene units; unlike the marker positions it is not multiplied by viewScale.
constexpr float kMarkerSize = 25;

void StoreOffsets(const maps::TerrainProfile& profile, maps::MapState& state) {
  state.mapOffsetX = profile.offsetX;
  state.mapOffsetY = profile.offsetY;
}

// The polygon and polyline readers fail with the error's text; the label reader reports it.
void ThrowIfStopped(const std::optional<maps::ReadError>& error) {
  // Call this after the builder, because the throw would otherwise lose the part that was read.
  if (error) throw base::UserError(error->message);
}

}  // namespace

SceneObject& AreaMesh(Scene& scene, maps::AreaLayer layer) {
  switch (layer) {
    case maps::AreaLayer::Lowland: return scene.lowlandMesh;
    case maps::AreaLayer::Upland: return scene.uplandMesh;
    case maps::AreaLayer::Mountain: return scene.mountainMesh;
    case maps::AreaLayer::Water: return scene.waterMesh;
    case maps::AreaLayer::City: return scene.cityMesh;
  }
  // Reached only for a value outside the enumerators; it gives the function a valid reference to
  // return.
  return scene.lowlandMesh;
}

void BuildAreaMeshes(const maps::TerrainData& data, Scene& scene) {
  // Without a background in the data, the scene keeps the colour it had.
  if (data.background) scene.SetBackground(*data.background);
  // All five are emptied first, so a layer missing from the new data does not keep the old
  // terrain's quads. Areas that share a layer then append to the same mesh, and the last colour
  // given applies to all of it.
  for (SceneObject* mesh :
       {&scene.lowlandMesh, &scene.uplandMesh, &scene.mountainMesh, &scene.waterMesh, &scene.cityMesh})
    mesh->ClearVertices();
  const double offsetX = data.offsetX;
  const double offsetY = data.offsetY;
  for (const maps::AreaLayerData& area : data.areas) {
    SceneObject& mesh = AreaMesh(scene, area.layer);
    if (area.colour) mesh.SetMeshColour(*area.colour);
    for (const maps::MapPoint& corner : area.corners)
      mesh.AddVertex({ToSingle(corner.x + offsetX), ToSingle(corner.y + offsetY), area.depth});
  }
}

// Lines already under mapLines stay, and calling this twice adds the lines twice. The offsets come
// from the state and not from data, so they must have been stored beforehand.
void BuildMapLines(const maps::TerrainData& data, Scene& scene, const maps::MapState& state) {
  const double offsetX = state.mapOffsetX;
  const double offsetY = state.mapOffsetY;
  for (const maps::PolylineData& source : data.polylines) {
    SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
    // The line's own depth adds to that of its nodes: a nodeDepth of 0.02 ends up at 0.03 within
    // mapLines.
    line.SetPosition({0, 0, depth::kMapLine});
    line.SetLineColour(source.colour);
    line.SetNodeDepth(source.nodeDepth);
    line.SetAntialiased(source.antialiased);
    line.SetLineWidth(ToSingle(source.width));
    for (const maps::MapPoint& node : source.nodes)
      line.AddNode({ToSingle(node.x + offsetX), ToSingle(node.y + offsetY), source.nodeDepth});
  }
}

void BuildMapLabels(const maps::TerrainData& data, Scene& scene, maps::MapState& state,
                    std::uint8_t uiLanguage) {
  using maps::LabelRead;
  SceneObject& parent = scene.mapLabels;
  // Destroys the previous labels, so no pointer to one may be kept across a load.
  parent.DeleteChildren();
  // For other terrains the stored count is left as it was.
  if (data.twoLanguageLabels) state.mapLabelCount = data.twoLanguageLabelCount;
  for (const maps::LabelData& source : data.labels) {
    SceneObject& label = parent.AddChild(ObjectKind::FlatText);
    // Each field is set only when it was read, so an unfinished label keeps what it got.
    if (source.read < LabelRead::Size) continue;
    // This scale is the base that the style's factor multiplies further down: a size of 8 with a
    // labelScale of 0.5 gives 4, and a factor of 2 then makes it 8.
    const float scale = ToSingle(source.size * data.labelScale);
    label.SetScale(scale, scale);
    if (source.read < LabelRead::X) continue;
    const float x = ToSingle(source.position.x + state.mapOffsetX);
    label.SetXY(x, label.Position().y);
    if (source.read < LabelRead::Y) continue;
    const float y = ToSingle(source.position.y + state.mapOffsetY);
    // The depth arrives together with y, so a label that stopped after x still has y and z at 0.
    label.SetPosition({x, y, data.labelDepth});
    if (source.read < LabelRead::Kind) continue;
    // With no style for this language, the label keeps its default colour, its visibility and the
    // scale from its size, but still gets its layout and font.
    if (const maps::LabelStyle* style = maps::StyleUnder(data, source, uiLanguage)) {
      label.SetTextColour(style->colour);
      label.SetVisible(maps::VisibleUnder(data, source, uiLanguage));
      if (style->scaleFactor != 1)
        label.SetScale(ToSingle(label.ScaleX() * style->scaleFactor),
                       ToSingle(label.ScaleY() * style->scaleFactor));
    }
    label.SetLayout(TextLayout::Centre);
    label.SetHasFont(true);
    if (source.read < LabelRead::Text) continue;
    label.SetText(source.text);
  }
}

void BuildMarkerSprites(const maps::MarkerData& data, Scene& scene, MarkerTables& tables,
                        std::int16_t mapOffsetX, std::int16_t mapOffsetY, float viewScale) {
  // Only the tables are reset here. Sprites already under iconSprites stay in the tree, and the
  // new ones are added after them.
  tables.markerCount = 0;
  tables.markerSprites.fill(nullptr);
  for (auto* lines : {&tables.markerTitles, &tables.markerDetails})
    for (auto& pair : *lines)
      for (std::u16string& text : pair) text.clear();

  // The cap keeps i + 1 inside the text tables, which have kMaxMarkers + 1 entries; further
  // markers are ignored.
  const std::size_t count = std::min(data.markers.size(), maps::kMaxMarkers);
  for (std::size_t i = 0; i < count; ++i) {
    const maps::MarkerData::Marker& marker = data.markers[i];
    SceneObject& sprite = scene.iconSprites.AddChild(ObjectKind::Sprite, "metki" + std::to_string(i));
    tables.markerSprites[i] = &sprite;
    // Counted as soon as the sprite exists, so a marker that stopped the load never leaves a
    // counted slot empty.
    tables.markerCount = static_cast<std::uint8_t>(i + 1);
    sprite.SetSize(kMarkerSize, kMarkerSize);
    sprite.SetMaterial(telemetry::FindMaterial(marker.material));
    // Sets the depth that the SetXY calls below preserve. It adds to the layer's own 0.205, giving
    // 0.41, so a unit icon at 0.21 in the same layer comes to 0.415 and lies above the markers.
    sprite.SetPosition({0, 0, depth::kIconLayer});
    // A marker without x stays at the layer's origin; one with x but no y gets x alone and is not
    // rotated.
    if (!marker.x) continue;
    // Icons live in scaled units, unlike lines and labels: x 100 with an offset of 20 and a
    // viewScale of 0.5 is placed at 60.
    sprite.SetXY(ToSingle((*marker.x + mapOffsetX) * viewScale), sprite.Position().y);
    if (!marker.y) continue;
    sprite.SetXY(sprite.Position().x, ToSingle((*marker.y + mapOffsetY) * viewScale));
    sprite.SetRotation(static_cast<float>(marker.rotation));
  }
  // Texts are shifted by one against the sprites: the sprite in slot 0 has its title and details
  // in pair 1. Code that goes from a sprite slot to its text must add 1.
  for (std::size_t i = 0; i < count; ++i) {
    tables.markerTitles[i + 1] = data.markers[i].line1;
    tables.markerDetails[i + 1] = data.markers[i].line2;
  }
}

void ReadPolygonsFromBytes(maps::Terrain terrain, std::string_view plain, Scene& scene,
                           maps::MapState& state) {
  const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
  // Profiles with offsetsBeforeRead change the state even if the read fails. For the others a
  // failed read throws before the store at the end, and the state keeps its earlier offsets.
  if (profile.offsetsBeforeRead) StoreOffsets(profile, state);
  maps::TerrainData data = maps::NewTerrainData(terrain);
  const auto error = maps::ReadPolygons(plain, data);
  BuildAreaMeshes(data, scene);
  // Must stay between the build, which keeps the quads read so far, and the late store, which is
  // for complete reads only.
  ThrowIfStopped(error);
  if (!profile.offsetsBeforeRead) StoreOffsets(profile, state);
}

// Reads the offsets from the state without setting them, so the same terrain's polygons come
// first.
void ReadPolylinesFromBytes(maps::Terrain terrain, std::string_view plain, Scene& scene,
                            const maps::MapState& state) {
  maps::TerrainData data = maps::NewTerrainData(terrain);
  const auto error = maps::ReadPolylines(plain, data);
  BuildMapLines(data, scene, state);
  ThrowIfStopped(error);
}

void ReadLabelsFromBytes(maps::Terrain terrain, std::string_view plain, Scene& scene, maps::MapState& state,
                         std::uint8_t uiLanguage, std::ostream& diagnostics) {
  maps::TerrainData data = maps::NewTerrainData(terrain);
  const auto error = maps::ReadLabels(plain, data);
  BuildMapLabels(data, scene, state, uiLanguage);
  // A parse error is reported and not thrown, so a caller can tell a shortened label set only from
  // the diagnostics.
  if (error) {
    const char* kind = error->kind == maps::ReadError::Kind::BadTextLength ? "EFormatError" : "EReadError";
    diagnostics << kind << ": " << error->message << '\n' << std::flush;
  }
}

void ReadPolygonFile(maps::Terrain terrain, Scene& scene, maps::MapState& state, std::uint8_t shift,
                     const std::filesystem::path& baseFolder) {
  const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
  // Before the file is opened, so the offsets hold even when it cannot be.
  if (profile.offsetsBeforeRead) StoreOffsets(profile, state);
  const std::string plain =
      maps::UnscrambleMapFile(maps::TerrainFilePath(terrain, maps::kPolygonFileName, baseFolder), shift);
  // Stores early offsets a second time with the same values, which changes nothing.
  ReadPolygonsFromBytes(terrain, plain, scene, state);
}

void ReadPolylineFile(maps::Terrain terrain, Scene& scene, maps::MapState& state, std::uint8_t shift,
                      const std::filesystem::path& baseFolder) {
  // The reader gets a view of this string, so it has to stay alive until the call below returns.
  const std::string plain =
      maps::UnscrambleMapFile(maps::TerrainFilePath(terrain, maps::kPolylineFileName, baseFolder), shift);
  ReadPolylinesFromBytes(terrain, plain, scene, state);
}

void ReadLabelFile(maps::Terrain terrain, Scene& scene, maps::MapState& state, std::uint8_t shift,
                   std::uint8_t uiLanguage, std::ostream& diagnostics,
                   const std::filesystem::path& baseFolder) {
  // Only parse errors end up in diagnostics; nothing here catches an exception thrown while the
  // file is being fetched.
  const std::string plain =
      maps::UnscrambleMapFile(maps::TerrainFilePath(terrain, maps::kLabelFileName, baseFolder), shift);
  ReadLabelsFromBytes(terrain, plain, scene, state, uiLanguage, diagnostics);
}

void LoadMarkersFromBytes(std::string_view fileBytes, Scene& scene, MarkerTables& tables,
                          std::int16_t mapOffsetX, std::int16_t mapOffsetY, float viewScale) {
  maps::MarkerData data;
  const auto error = maps::ReadMarkers(fileBytes, data);
  // Building before the throw leaves tables and scene in agreement: each counted slot points to a
  // sprite that exists, even when the caller receives an exception.
  BuildMarkerSprites(data, scene, tables, mapOffsetX, mapOffsetY, viewScale);
  ThrowIfStopped(error);
}

void LoadMarkers(maps::Terrain terrain, Scene& scene, MarkerTables& tables, std::int16_t mapOffsetX,
                 std::int16_t mapOffsetY, float viewScale, const std::filesystem::path& baseFolder) {
  maps::MarkerData data;
  const auto error = maps::ReadMarkerFile(terrain, data, baseFolder);
  // The same order as in LoadMarkersFromBytes, for the same reason; only the source of the data
  // differs.
  BuildMarkerSprites(data, scene, tables, mapOffsetX, mapOffsetY, viewScale);
  ThrowIfStopped(error);
}

}  // namespace vostrell::view
