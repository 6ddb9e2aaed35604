#include "session/map_session.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/text_encoding.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "view/hover_info.h"
#include "view/picking.h"

namespace vostrell::session {
namespace {

Effects RedrawOnly() {
  Effects effects;
  effects.redraw = true;
  return effects;
}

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
    if (def.initiallyMarked) marks_[def.command] = {true, true};
  SyncToolMarks();
}

MenuMark MapSession::MarkOf(MenuCommand command) const {
  const auto it = marks_.find(command);
  return it == marks_.end() ? MenuMark{} : it->second;
}

void MapSession::SetMark(MenuCommand command, bool marked, bool isDefault) {
  marks_[command] = {marked, isDefault};
}

void MapSession::MarkChoice(MenuGroup group, int chosen, bool asDefault) {
  for (const MenuItemDef& def : kMenuTree)
    if (def.group == group) SetMark(def.command, def.value == chosen, asDefault && def.value == chosen);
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
      frame.frameUnitCount = 0;
      effects.Merge(ClearRoute());
      ClearTracks();
      frame.Clear();
      effects.redraw = true;
      effects.unitsCleared = true;
      break;
    case DatagramKind::EndOfFrame:
      if (frame.frameUnitCount > 0) UpdateUnitPicture(effects);
      TrackFrame(effects);
      KeepPlacedFrame();
      frame.Clear();
      break;
    case DatagramKind::UnitRecord:
      frame.AddUnitDatagram(text, {mapState.mapOffsetX, mapState.mapOffsetY, viewScale});
      break;
  }
  return effects;
}

void MapSession::UpdateUnitPicture(Effects& effects) {
  // Before the first map load there are no icons: the frame is dropped.
  if (!unitIcons.Exists()) return;
  view::UpdateUnitPicture(frame.frameUnits, settings.viewFilter, unitTypes, unitIcons);
  const view::SceneObject& own = *unitIcons.sprites[view::kOwnSlot];
  view::AdvanceRoute(scene, route, own, viewScale);
  effects.redraw = true;
  if (TrackingOf(settings.trackOwn) == Tracking::On)
    view::CentreOnOwnUnit(scene, own, viewWidth_, viewHeight_);
  effects.frameCompleted = true;
  lastFrame_ = now_;
}

void MapSession::KeepPlacedFrame() {
  if (!unitIcons.Exists() || frame.frameUnitCount == 0) return;
  // The frame's records are not needed once it is placed and tracked: taken over, not copied.
  placedUnits_.swap(frame.frameUnits);
  placedViewFilter_ = settings.viewFilter;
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
  const telemetry::PositionContext context{mapState.mapOffsetX, mapState.mapOffsetY, viewScale};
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
  // A choice item runs by its group, choosing the value the table gives it.
  if (const MenuItemDef* item = ItemOf(command)) {
    switch (item->group) {
      case MenuGroup::Language: LanguageCommand(static_cast<Language>(item->value)); return RedrawOnly();
      case MenuGroup::ViewFilter: ViewFilterCommand(static_cast<ViewFilter>(item->value)); return {};
      case MenuGroup::IconSize: IconSizeCommand(static_cast<IconSize>(item->value)); return RedrawOnly();
      case MenuGroup::RingsKm:
      case MenuGroup::RingsNm:
      case MenuGroup::Trails:
      case MenuGroup::Dim: return RunToolCommand(command);
      // The map commands need the terrain files: the shell runs them.
      case MenuGroup::Map:
      case MenuGroup::None: break;
    }
  }
  switch (command) {
    case MenuCommand::ClearRoute: return ClearRoute();
    case MenuCommand::ToggleTracking: {
      const bool marked = MarkOf(MenuCommand::ToggleTracking).marked;
      SetMark(MenuCommand::ToggleTracking, !marked, false);
      settings.trackOwn = Raw(marked ? Tracking::Off : Tracking::On);
      break;
    }
    case MenuCommand::ZoomOut: return ZoomOut();
    case MenuCommand::ZoomIn: return ZoomIn();
    case MenuCommand::TogglePosition:
    case MenuCommand::ToggleMeasure:
    case MenuCommand::SetReferencePoint:
    case MenuCommand::ClearReferencePoint:
    case MenuCommand::ToggleDataWatch:
    case MenuCommand::ToggleThreats:
    case MenuCommand::ToggleUnitList: return RunToolCommand(command);
    // The network panel is a widget: the shell shows it.
    default: break;
  }
  return {};
}

void MapSession::ApplyCaptionSet(Language language) {
  MarkChoice(MenuGroup::Language, Raw(language), true);
  captionLanguage_ = language;
}

void MapSession::LanguageCommand(Language language) {
  const bool changed = settings.uiLanguage != Raw(language);
  settings.uiLanguage = Raw(language);
  ApplyCaptionSet(language);
  // The Caucasus labels come in pairs, one per language, exactly one of them visible.
  if (changed && TerrainOf(settings.mapIndex) == maps::Terrain::Caucasus) {
    view::SceneObject& labels = scene.mapLabels;
    const auto count = static_cast<std::size_t>(std::max<int>(0, mapState.mapLabelCount));
    for (std::size_t i = 0; i < count && i < labels.ChildCount(); ++i)
      labels.Child(i).SetVisible(!labels.Child(i).Visible());
  }
}

void MapSession::ViewFilterCommand(ViewFilter filter) {
  settings.viewFilter = Raw(filter);
  MarkChoice(MenuGroup::ViewFilter, Raw(filter), true);
}

void MapSession::IconSizeCommand(IconSize size) {
  MarkChoice(MenuGroup::IconSize, Raw(size), true);
  settings.iconScale = Raw(size);
  view::SetUnitIconSize(unitIcons, view::IconEdge(settings.iconScale, settings.iconBaseSize));
}

void MapSession::ApplyNetSetup(std::string_view portText) {
  const auto value = base::ParseInt32(portText);
  settings.udpPort = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value.value_or(0)) & 0xFFFF);
}

Effects MapSession::ClearRoute() {
  view::ClearRoute(scene, route);
  return RedrawOnly();
}

std::optional<maps::Terrain> MapSession::StartupTerrain() const { return TerrainOf(settings.mapIndex); }

std::optional<MenuCommand> MapSession::StartupIconCommand() const {
  if (const auto size = IconSizeOf(settings.iconScale)) return CommandOf(MenuGroup::IconSize, Raw(*size));
  return std::nullopt;
}

std::optional<MenuCommand> MapSession::StartupViewFilterCommand() const {
  if (const auto filter = ViewFilterOf(settings.viewFilter))
    return CommandOf(MenuGroup::ViewFilter, Raw(*filter));
  return std::nullopt;
}

// ---- zoom ----

view::ZoomTargets MapSession::ZoomTargetsNow() {
  return {scene, viewScale,
          std::span<view::SceneObject* const>(markers.markerSprites.data(), markers.markerCount)};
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

// ---- map loading ----

void MapSession::ResetMapLayers(maps::Terrain terrain) {
  // The map items are marked by the load but keep whatever default state they had.
  for (const MenuItemDef& def : kMenuTree)
    if (def.group == MenuGroup::Map)
      SetMark(def.command, def.value == Raw(terrain), MarkOf(def.command).isDefault);
  settings.mapIndex = Raw(terrain);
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
       {&scene.lowlandMesh, &scene.uplandMesh, &scene.mountainMesh, &scene.waterMesh, &scene.cityMesh})
    mesh->ClearVertices();
  scene.mapLines.DeleteChildren();
  scene.routeLine.DeleteChildren();
  scene.iconSprites.DeleteChildren();
  scene.mapLabels.DeleteChildren();
  unitIcons.sprites.clear();
  markers.markerCount = 0;
  markers.markerSprites.fill(nullptr);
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
    view::MakeUnitPool(scene, unitIcons, view::IconEdge(settings.iconScale, settings.iconBaseSize));
    ClearRoute();
    const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
    scene.SetBackground({profile.loadBackground.r, profile.loadBackground.g, profile.loadBackground.b});
    if (profile.offsetsBeforeRead) {
      mapState.mapOffsetX = profile.offsetX;
      mapState.mapOffsetY = profile.offsetY;
    }
    // A file that could not be read fails at its reader's place in the order.
    if (files.mapErrors[0]) std::rethrow_exception(files.mapErrors[0]);
    view::ReadPolygonsFromBytes(terrain, files.mapBytes[0], scene, mapState);
    if (files.mapErrors[1]) std::rethrow_exception(files.mapErrors[1]);
    view::ReadPolylinesFromBytes(terrain, files.mapBytes[1], scene, mapState);
    if (files.mapErrors[2]) std::rethrow_exception(files.mapErrors[2]);
    view::ReadLabelsFromBytes(terrain, files.mapBytes[2], scene, mapState, settings.uiLanguage, diagnostics);
    // Markers are placed at the scale the zoom reset ended on.
    view::LoadMarkersFromBytes(files.markerBytes.value_or(std::string()), scene, markers, mapState.mapOffsetX,
                               mapState.mapOffsetY, viewScale);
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
    const auto lang = static_cast<std::size_t>(TextLanguageOf(settings.uiLanguage));
    const auto marker = static_cast<std::size_t>(look.markerNumber);
    view::ShowInfoText(
        scene, view::InfoText(markers.markerTitles[marker][lang], markers.markerDetails[marker][lang]), x, y,
        h);
    effects.redraw = true;
  }
  return effects;
}

Effects MapSession::DoubleClick() {
  view::AppendWaypoint(scene, route, pointerX, pointerY, static_cast<float>(viewHeight_), viewScale);
  return RedrawOnly();
}

}  // namespace vostrell::session
