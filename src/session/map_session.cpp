#include "session/map_session.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "view/hover_info.h"
#include "view/picking.h"

namespace vostrell::session {
namespace {

// The items of the menu groups, by the value they stand for.
constexpr const char* kViewFilterItems[] = {"N5", "N7", "N6", "N8"};
constexpr const char* kIconScaleItems[] = {"x11", "x21", "x31"};

Effects RedrawOnly() {
  Effects effects;
  effects.redraw = true;
  return effects;
}

std::u16string Ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

void Effects::Merge(const Effects& other) {
  redraw = redraw || other.redraw;
  frameCompleted = frameCompleted || other.frameCompleted;
  unitsCleared = unitsCleared || other.unitsCleared;
  if (other.error) error = other.error;
}

TerrainFiles ReadTerrainFiles(maps::Terrain terrain) {
  TerrainFiles files;
  const std::uint8_t shift = maps::BuildShift();
  const std::string_view names[3] = {maps::kPolygonFileName, maps::kPolylineFileName, maps::kLabelFileName};
  for (std::size_t i = 0; i < 3; ++i) {
    try {
      files.mapBytes[i] = maps::UnscrambleMapFile(maps::TerrainFilePath(terrain, names[i]), shift);
    } catch (...) {
      files.mapErrors[i] = std::current_exception();
    }
  }
  try {
    files.markerBytes = base::ReadWholeFile(maps::TerrainFilePath(terrain, maps::kMarkerFileName));
  } catch (const std::system_error&) {
    // A terrain without markers.
  }
  return files;
}

MapSession::MapSession() : mapDataKey(maps::BuildMapDataKey()) {
  for (const MenuItemDef& def : kMenuTree)
    if (def.initiallyMarked) marks_[std::string(def.name)] = {true, true};
  SyncToolMarks();
}

MenuMark MapSession::MarkOf(std::string_view item) const {
  const auto it = marks_.find(item);
  return it == marks_.end() ? MenuMark{} : it->second;
}

void MapSession::SetMark(std::string_view item, bool marked, bool isDefault) {
  marks_[std::string(item)] = {marked, isDefault};
}

void MapSession::SetViewSize(int width, int height) {
  viewWidth_ = width;
  viewHeight_ = height;
}

// ---- telemetry ----

Effects MapSession::OnDatagram(std::string_view text) {
  using telemetry::DatagramKind;
  Effects effects;
  switch (telemetry::ClassifyDatagram(text)) {
    case DatagramKind::Reset:
      lastFrame_.reset();
      view::HideAllUnits(unitIcons);
      frame.FrameUnitCount = 0;
      effects.Merge(ClearRoute());
      ClearTracks();
      frame.Clear();
      effects.redraw = true;
      effects.unitsCleared = true;
      break;
    case DatagramKind::EndOfFrame:
      if (frame.FrameUnitCount > 0) UpdateUnitPicture(effects);
      TrackFrame(effects);
      KeepPlacedFrame();
      frame.Clear();
      break;
    case DatagramKind::UnitRecord:
      frame.AddUnitDatagram(text, {mapState.MapOffsetX, mapState.MapOffsetY, viewScale});
      break;
  }
  return effects;
}

void MapSession::UpdateUnitPicture(Effects& effects) {
  // Before the first map load there are no icons: the frame is dropped.
  if (!unitIcons.Exists()) return;
  view::UpdateUnitPicture(frame.FrameUnits, settings.ViewFilter, unitTypes, unitIcons);
  const view::SceneObject& own = *unitIcons.sprites[view::kOwnSlot];
  view::AdvanceRoute(scene, route, own, viewScale);
  effects.redraw = true;
  if (settings.TrackOwn == 1) view::CentreOnOwnUnit(scene, own, viewWidth_, viewHeight_);
  effects.frameCompleted = true;
  lastFrame_ = now_;
}

void MapSession::KeepPlacedFrame() {
  if (!unitIcons.Exists() || frame.FrameUnitCount == 0) return;
  // The frame's records are not needed once it is placed and tracked: taken over, not copied.
  placedUnits_.swap(frame.FrameUnits);
  placedViewFilter_ = settings.ViewFilter;
  for (auto it = placedUnits_.rbegin(); it != placedUnits_.rend(); ++it) {
    if (it->coalitionColour == telemetry::kOwnColour) {
      ownIconUnit_ = *it;
      break;
    }
  }
}

// The icons of the frame they show, placed at the present scale by the frame's own placement rule
// (slots, materials, rotations and the view filter the frame was placed with), so that they land
// where the same frame arriving now would put them. The route and tracking wait for the next frame.
void MapSession::PlaceIconsAnew() {
  if (!unitIcons.Exists()) return;
  const telemetry::PositionContext context{mapState.MapOffsetX, mapState.MapOffsetY, viewScale};
  if (ownIconUnit_) {
    telemetry::UnitRecord own = *ownIconUnit_;
    if (telemetry::PlaceRecordAt(own, context))
      unitIcons.sprites[view::kOwnSlot]->SetXY(static_cast<float>(own.sceneX),
                                               static_cast<float>(own.sceneY));
  }
  if (placedUnits_.empty()) return;
  replaced_.clear();
  for (telemetry::UnitRecord unit : placedUnits_)
    if (telemetry::PlaceRecordAt(unit, context)) replaced_.push_back(unit);
  view::UpdateUnitPicture(replaced_, placedViewFilter_, unitTypes, unitIcons);
}

// ---- menu commands ----

Effects MapSession::Run(MenuCommand command) {
  Effects effects;
  switch (command) {
    case MenuCommand::SelectEnglish:
      LanguageCommand(0);
      effects.redraw = true;
      break;
    case MenuCommand::SelectRussian:
      LanguageCommand(1);
      effects.redraw = true;
      break;
    case MenuCommand::ClearRoute: return ClearRoute();
    case MenuCommand::ShowAllUnits: ViewFilterCommand(0); break;
    case MenuCommand::ShowOwnAndRed: ViewFilterCommand(1); break;
    case MenuCommand::ShowOwnAndBlue: ViewFilterCommand(2); break;
    case MenuCommand::ShowOwnOnly: ViewFilterCommand(3); break;
    case MenuCommand::ToggleTracking: {
      const bool marked = MarkOf("N10").marked;
      SetMark("N10", !marked, false);
      settings.TrackOwn = marked ? 0 : 1;
      break;
    }
    case MenuCommand::IconScale1:
      IconSizeCommand(1);
      effects.redraw = true;
      break;
    case MenuCommand::IconScale2:
      IconSizeCommand(2);
      effects.redraw = true;
      break;
    case MenuCommand::IconScale3:
      IconSizeCommand(3);
      effects.redraw = true;
      break;
    case MenuCommand::ZoomOut: return ZoomOut();
    case MenuCommand::ZoomIn: return ZoomIn();
    case MenuCommand::TogglePosition:
    case MenuCommand::ToggleMeasure:
    case MenuCommand::RingsOff:
    case MenuCommand::Rings10Km:
    case MenuCommand::Rings20Km:
    case MenuCommand::Rings50Km:
    case MenuCommand::Rings10Nm:
    case MenuCommand::Rings20Nm:
    case MenuCommand::SetReferencePoint:
    case MenuCommand::ClearReferencePoint:
    case MenuCommand::ToggleDataWatch:
    case MenuCommand::TrailsOff:
    case MenuCommand::Trails30S:
    case MenuCommand::Trails1Min:
    case MenuCommand::Trails3Min:
    case MenuCommand::ToggleThreats:
    case MenuCommand::DimOff:
    case MenuCommand::Dim25:
    case MenuCommand::Dim50:
    case MenuCommand::Dim75:
    case MenuCommand::ToggleUnitList: return RunToolCommand(command);
    // The map commands need the terrain files and the network panel is a widget: the shell runs them.
    case MenuCommand::SelectNttrMap:
    case MenuCommand::SelectCaucasusMap:
    case MenuCommand::ShowNetSetup:
    case MenuCommand::None: break;
  }
  return effects;
}

void MapSession::ApplyCaptionSet(int language) {
  SetMark(language == 0 ? "RU1" : "EN1", false, false);
  SetMark(language == 0 ? "EN1" : "RU1", true, true);
  captionLanguage_ = language;
}

void MapSession::LanguageCommand(int language) {
  const bool changed = settings.UiLanguage != language;
  settings.UiLanguage = static_cast<std::uint8_t>(language);
  ApplyCaptionSet(language);
  // The Caucasus labels come in pairs, one per language, exactly one of them visible.
  if (changed && settings.MapIndex == 0) {
    view::SceneObject& labels = scene.mapLabels;
    const auto count = static_cast<std::size_t>(std::max<int>(0, mapState.MapLabelCount));
    for (std::size_t i = 0; i < count && i < labels.ChildCount(); ++i)
      labels.Child(i).SetVisible(!labels.Child(i).Visible());
  }
}

void MapSession::ViewFilterCommand(std::uint8_t value) {
  settings.ViewFilter = value;
  for (std::uint8_t v = 0; v < 4; ++v) SetMark(kViewFilterItems[v], v == value, v == value);
}

void MapSession::IconSizeCommand(std::uint8_t scale) {
  for (std::uint8_t s = 1; s <= 3; ++s) SetMark(kIconScaleItems[s - 1], s == scale, s == scale);
  settings.IconScale = scale;
  view::SetUnitIconSize(unitIcons, view::IconEdge(scale, settings.IconBaseSize));
}

void MapSession::ApplyNetSetup(std::string_view portText) {
  const auto value = base::ParseInt32(portText);
  settings.UdpPort = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value.value_or(0)) & 0xFFFF);
}

Effects MapSession::ClearRoute() {
  view::ClearRoute(scene, route);
  return RedrawOnly();
}

std::optional<maps::Terrain> MapSession::StartupTerrain() const {
  if (settings.MapIndex == 0) return maps::Terrain::Caucasus;
  if (settings.MapIndex == 1) return maps::Terrain::Nttr;
  return std::nullopt;
}

std::optional<MenuCommand> MapSession::StartupIconCommand() const {
  switch (settings.IconScale) {
    case 1: return MenuCommand::IconScale1;
    case 2: return MenuCommand::IconScale2;
    case 3: return MenuCommand::IconScale3;
    default: return std::nullopt;
  }
}

std::optional<MenuCommand> MapSession::StartupViewFilterCommand() const {
  switch (settings.ViewFilter) {
    case 0: return MenuCommand::ShowAllUnits;
    case 1: return MenuCommand::ShowOwnAndRed;
    case 2: return MenuCommand::ShowOwnAndBlue;
    case 3: return MenuCommand::ShowOwnOnly;
    default: return std::nullopt;
  }
}

// ---- zoom ----

view::ZoomTargets MapSession::ZoomTargetsNow() {
  return {scene, viewScale,
          std::span<view::SceneObject* const>(markers.MarkerSprites.data(), markers.MarkerCount)};
}

Effects MapSession::ZoomIn() {
  view::ZoomIn(ZoomTargetsNow());
  PlaceIconsAnew();
  return RedrawOnly();
}

Effects MapSession::ZoomOut() {
  view::ZoomOut(ZoomTargetsNow());
  PlaceIconsAnew();
  return RedrawOnly();
}

MapSession::Overlay MapSession::OverlayTexts() const {
  return {Ascii16(view::ScaleText(viewScale) + " km"),
          Ascii16("NObjects: " + std::to_string(frame.FrameUnitCount))};
}

// ---- map loading ----

void MapSession::ResetMapLayers(maps::Terrain terrain) {
  const bool caucasus = terrain == maps::Terrain::Caucasus;
  // The map items are marked by the load but keep whatever default state they had.
  SetMark("N17", caucasus, MarkOf("N17").isDefault);
  SetMark("N16", !caucasus, MarkOf("N16").isDefault);
  settings.MapIndex = caucasus ? 0 : 1;
  // Measurements and an armed click belong to the map they were made on.
  loadedTerrain_ = terrain;
  measurement_.reset();
  measuring_ = false;
  referenceArmed_ = false;
  ClearTracks();
  scene.mapLight.SetLinearAttenuation(maps::ProfileOf(terrain).iconLightAttenuation);
  view::ResetZoom(ZoomTargetsNow());
  scene.camera.SetXY(0, 0);
  for (view::SceneObject* mesh :
       {&scene.areaMesh1, &scene.areaMesh2, &scene.areaMesh3, &scene.waterMesh, &scene.cityMesh})
    mesh->ClearVertices();
  scene.mapLines.DeleteChildren();
  scene.routeLine.DeleteChildren();
  scene.iconSprites.DeleteChildren();
  scene.mapLabels.DeleteChildren();
  unitIcons.sprites.clear();
  markers.MarkerCount = 0;
  markers.MarkerSprites.fill(nullptr);
  pickedObject_ = nullptr;
}

Effects MapSession::LoadTerrain(maps::Terrain terrain, const TerrainFiles& files, std::ostream& diagnostics) {
  Effects effects = RedrawOnly();
  effects.unitsCleared = true;
  try {
    frame.Clear();
    ResetMapLayers(terrain);
    // The pool comes before the map files: a load that fails on a broken file still shows the
    // units. It stays the first children of iconSprites, before the markers.
    view::MakeUnitPool(scene, unitIcons, view::IconEdge(settings.IconScale, settings.IconBaseSize));
    ClearRoute();
    const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
    scene.SetBackground({profile.loadBackground.r, profile.loadBackground.g, profile.loadBackground.b});
    if (profile.offsetsBeforeRead) {
      mapState.MapOffsetX = profile.offsetX;
      mapState.MapOffsetY = profile.offsetY;
    }
    // A file that could not be read fails at its reader's place in the order.
    if (files.mapErrors[0]) std::rethrow_exception(files.mapErrors[0]);
    view::ReadPolygonsFromBytes(terrain, files.mapBytes[0], scene, mapState);
    if (files.mapErrors[1]) std::rethrow_exception(files.mapErrors[1]);
    view::ReadPolylinesFromBytes(terrain, files.mapBytes[1], scene, mapState);
    if (files.mapErrors[2]) std::rethrow_exception(files.mapErrors[2]);
    view::ReadLabelsFromBytes(terrain, files.mapBytes[2], scene, mapState, settings.UiLanguage, diagnostics);
    // Markers are placed at the scale the zoom reset ended on.
    view::LoadMarkersFromBytes(files.markerBytes.value_or(std::string()), scene, markers, mapState.MapOffsetX,
                               mapState.MapOffsetY, viewScale);
  } catch (const base::UserError& e) {
    effects.error = e.what();
  }
  return effects;
}

// ---- pointer ----

void MapSession::PointerDown(float x, float y) {
  dragAnchorX = x;
  dragAnchorY = y;
  panning = true;
}

void MapSession::PointerUp() {
  panning = false;
  measuring_ = false;
}

Effects MapSession::PointerMove(float x, float y) {
  Effects effects;
  pointerX = x;
  pointerY = y;
  effects.Merge(ToolsPointerMove(x, y));
  if (panning) {
    // The map follows the pointer pixel for pixel.
    const float dx = x - dragAnchorX, dy = y - dragAnchorY;
    const view::Vec3 cam = scene.camera.Position();
    scene.camera.SetXY(cam.x - dx, cam.y + dy);
    effects.redraw = true;
    dragAnchorX = x;
    dragAnchorY = y;
  }
  const auto h = static_cast<float>(viewHeight_);
  pickedObject_ = view::PickObject(scene, x, y, h);
  const view::Inspection look = view::Inspect(scene, pickedObject_);
  if (look.action == view::InfoAction::Hide) {
    if (scene.hoverText.Visible()) {
      scene.hoverText.SetVisible(false);
      effects.redraw = true;
    }
  } else if (look.action == view::InfoAction::Show &&
             look.markerNumber <= static_cast<int>(maps::kMaxMarkers)) {
    const int lang = TextLanguage(settings.UiLanguage);
    const auto marker = static_cast<std::size_t>(look.markerNumber);
    view::ShowInfoText(
        scene, view::InfoText(markers.MarkerTextLine1[marker][lang], markers.MarkerTextLine2[marker][lang]),
        x, y, h);
    effects.redraw = true;
  }
  return effects;
}

Effects MapSession::DoubleClick() {
  view::AppendWaypoint(scene, route, pointerX, pointerY, static_cast<float>(viewHeight_), viewScale);
  return RedrawOnly();
}

}  // namespace vostrell::session
