/*
 * Turns datagrams, menu commands, pointer events and map loads into changes of the scene, the
 * tracks and the settings. What the caller has to redraw, show or ask comes back as an Effects,
 * while observers hear of changes through Publish. A completed frame passes through the intake and
 * the tracks before the threat warning and the observers read it, and its records are given up
 * last. The menu marks and the trail length are derived from settings_ and have to be synced after
 * it changes. Scale, map offsets and camera are shared by placing, zooming and drawing.
 */
#include "session/map_session.h"

#include "session/tool_drawing.h"

#include <algorithm>
#include <system_error>
#include <utility>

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

// Flags add up, while an optional value of `other` replaces the one held here. Merging a later
// result therefore keeps the latest error and the latest state of the clock and the unit list, and
// an empty optional changes nothing.
void Effects::Merge(const Effects& other) {
  redraw = redraw || other.redraw;
  frameCompleted = frameCompleted || other.frameCompleted;
  unitsCleared = unitsCleared || other.unitsCleared;
  if (other.error) error = other.error;
  if (other.dataWatchClock) dataWatchClock = other.dataWatchClock;
  if (other.unitListShown) unitListShown = other.unitListShown;
  askOwnSide = askOwnSide || other.askOwnSide;
}

// Needs no session. A failure of one map file is kept as an exception in its slot and the others
// are still read; LoadTerrain rethrows it when that file's turn comes. The slots are polygons 0,
// polylines 1 and labels 2, and LoadTerrain relies on that order.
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

MapSession::MapSession() { SyncToolMarks(); }

MenuMark MapSession::MarkOf(MenuCommand command) const { return marks_.Of(command); }

// Marks and trail length are copies of what settings_.tools says, so ApplySettings and
// RunToolCommand call this after changing the tools and before they tell the observers.
void MapSession::SyncToolMarks() {
  marks_.SyncTools(settings_.tools, tools_.MeasureOn());
  tracks_.SetTrailSeconds(settings_.tools.trailSeconds);
}

// Takes the settings over whole. The data watch clock and the unit list belong to the caller and
// go out as effects; the caption set and the view filter are not applied here, RunStartup does
// that next.
Effects MapSession::ApplySettings(const Settings& settings) {
  settings_ = settings;
  SyncToolMarks();
  Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
  Effects effects;
  effects.dataWatchClock = settings_.tools.dataWatch;
  effects.unitListShown = settings_.tools.unitList;
  return effects;
}

void MapSession::SetUnitTypes(telemetry::UnitTypeTable types, telemetry::UnitTypeNames names) {
  unitTypes_ = std::move(types);
  unitNames_ = std::move(names);
}

void MapSession::SetViewSize(int width, int height) {
  if (width == viewWidth_ && height == viewHeight_) return;
  viewWidth_ = width;
  viewHeight_ = height;
  PublishView();
}

void MapSession::PlaceCamera(float x, float y) {
  scene_.camera.SetXY(x, y);
  PublishView();
}

// ---- observers ----

void MapSession::AddObserver(SessionObserver* observer) {
  // Null and a second registration are ignored, so an observer hears each event once. The pointer
  // is not owned: an observer has to be removed before it is destroyed.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void MapSession::RemoveObserver(SessionObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

template <class Call>
void MapSession::Publish(Call call) const {
  // Walks the vector itself, so a callback must not add or remove observers: either could
  // invalidate the loop's iterators.
  for (SessionObserver* observer : observers_) call(*observer);
}

ViewPlacement MapSession::Placement() const {
  const view::Vec3 cam = scene_.camera.Position();
  return {cam.x, cam.y, viewScale_, viewWidth_, viewHeight_, mapState_.mapOffsetX, mapState_.mapOffsetY};
}

void MapSession::PublishView() const {
  if (observers_.empty()) return;
  const ViewPlacement placement = Placement();
  Publish([&](SessionObserver& o) { o.ViewChanged(*this, placement); });
}

// The completed frame's units with an icon, as the icons show them: the same slot choice, the
// materials and rotations the sprites were given.
void MapSession::PublishFrame(std::span<const telemetry::UnitRecord> records) {
  if (observers_.empty()) return;
  shown_.clear();
  // i is the record's index and serves for its track as well, while slot picks the sprite. The
  // tracks must therefore already hold the frame these records come from, and the sprites must
  // already be placed, because material and rotation are read back from them.
  view::ForEachIconSlot(records, settings_.viewFilter, [&](std::size_t i, std::size_t slot) {
    const telemetry::UnitRecord& r = records[i];
    const TrackInput at = TrackInputFromRecord(r, mapState_.mapOffsetX, mapState_.mapOffsetY);
    const view::SceneObject& sprite = *intake_.Icons().sprites[slot];
    shown_.push_back({r.coalitionColour, at.xKm, at.yKm, r.heading, r.type, sprite.Material(),
                      sprite.Rotation(), tracks_.TrackOf(i)});
  });
  // shown_ holds the units that got a slot, while records.size() counts the whole frame: with 12
  // records of which 10 have a slot, observers get 10 units and the number 12.
  const CompletedFrame completed{shown_, records.size(), tools_.Now()};
  Publish([&](SessionObserver& o) { o.FrameCompleted(*this, completed); });
}

// ---- telemetry ----

Effects MapSession::TakeDatagram(std::string_view text, Clock::time_point arrival) {
  using telemetry::DatagramKind;
  // Set before anything else, because tracking and publishing a frame take its time from
  // tools_.Now().
  tools_.SetNow(arrival);
  Publish([&](SessionObserver& o) { o.DatagramTaken(*this, text, arrival); });
  Effects effects;
  switch (telemetry::ClassifyDatagram(text)) {
    case DatagramKind::Reset:
      tools_.FramesDropped();
      intake_.Reset(scene_);
      tracks_.Clear();
      ClearLabelsAndThreat();
      // EndRebuild then has no frame to publish. unplacedCentring_ stays as it is, so a rebuild
      // that ends after a "quit" still centres the view where the last own unit stood.
      unplacedFrame_ = false;
      effects.redraw = true;
      effects.unitsCleared = true;
      Publish([&](SessionObserver& o) { o.UnitsCleared(*this); });
      break;
    case DatagramKind::EndOfFrame:
      // During a rebuild, frames are tracked but their icons are put once, by EndRebuild. With
      // waypoints this shortcut is not open: PlaceFrame also advances the route, which has to meet
      // the own unit's position in each frame.
      if (rebuilding_ && intake_.Route().waypointCount == 0) {
        TrackFrame(effects);
        // An empty frame leaves the flags and the time of the last frame with units as they are,
        // just as EndFrame keeps that frame as the placed one.
        if (intake_.HasIcons() && intake_.Frame().frameUnitCount > 0) {
          unplacedFrame_ = unplacedCentring_ = true;
          unplacedAt_ = arrival;
          UpdateThreat();
        }
        intake_.EndFrameUnplaced(settings_.viewFilter);
        break;
      }
      // Placing comes first since it decides frameCompleted, then tracking, then the warning and
      // the observers, which read the tracks. An empty frame is not placed or published but is
      // still handed to the tracks.
      if (intake_.Frame().frameUnitCount > 0) UpdateUnitPicture(effects);
      TrackFrame(effects);
      if (effects.frameCompleted) {
        UpdateThreat();
        PublishFrame(intake_.Records());
      }
      // Has to come last: it swaps the records out of the frame and clears it, after which
      // Records() is empty.
      intake_.EndFrame(settings_.viewFilter);
      break;
    case DatagramKind::UnitRecord:
      intake_.AddRecord(text, {mapState_.mapOffsetX, mapState_.mapOffsetY, viewScale_});
      break;
  }
  return effects;
}

// Ends the mode in which frames are tracked without being placed, and catches up on the icons and
// the view in one step.
Effects MapSession::EndRebuild() {
  Effects effects;
  rebuilding_ = false;
  // Both flags are cleared as they are read, so a second call with no new frames neither centres
  // nor publishes. Tracking is asked for now, not as it stood when the frames came.
  const bool frame = std::exchange(unplacedFrame_, false);
  const bool centre =
      std::exchange(unplacedCentring_, false) && TrackingOf(settings_.trackOwn) == Tracking::On;
  intake_.PlaceUnplaced(scene_, unitTypes_, viewScale_, frame, centre, viewWidth_, viewHeight_);
  if (centre) PublishView();
  if (!frame || !intake_.HasIcons()) return effects;
  effects.redraw = true;
  effects.frameCompleted = true;
  // The frame is told as of its own time, as its end of frame told it.
  const Clock::time_point now = tools_.Now();
  tools_.SetNow(unplacedAt_);
  tools_.FrameShown();
  // The frame was moved out of the assembly when it ended, so its records come from the placed
  // frame.
  PublishFrame(intake_.PlacedRecords());
  tools_.SetNow(now);
  return effects;
}

void MapSession::UpdateUnitPicture(Effects& effects) {
  const bool centre = TrackingOf(settings_.trackOwn) == Tracking::On;
  // Before the first map load there are no icons: the frame is dropped.
  if (!intake_.PlaceFrame(scene_, settings_.viewFilter, unitTypes_, viewScale_, centre, viewWidth_,
                          viewHeight_))
    return;
  effects.redraw = true;
  if (centre) PublishView();
  // Reached only with a pool. TakeDatagram takes this flag as its sign to update the warning and
  // publish, so a dropped frame stays silent.
  effects.frameCompleted = true;
  tools_.FrameShown();
}

// ---- menu commands ----

Effects MapSession::Run(MenuCommand command) {
  // A choice item runs by its group, choosing the value the table gives it.
  if (const MenuItemDef* item = ItemOf(command)) {
    // Groups with a value to choose return from here. Map and None fall through to the second
    // switch, where a single command is looked up; a map command finds no case there and comes
    // back with no effects.
    switch (item->group) {
      case MenuGroup::Language: LanguageCommand(static_cast<Language>(item->value)); return RedrawOnly();
      case MenuGroup::ViewFilter: ViewFilterCommand(static_cast<ViewFilter>(item->value)); return {};
      case MenuGroup::IconSize: IconSizeCommand(static_cast<IconSize>(item->value)); return RedrawOnly();
      case MenuGroup::RingsKm:
      case MenuGroup::RingsNm:
      case MenuGroup::Trails:
      case MenuGroup::Labels:
      case MenuGroup::Dim: return RunToolCommand(command);
      // The map commands need the terrain files: the shell runs them.
      case MenuGroup::Map:
      case MenuGroup::None: break;
    }
  }
  switch (command) {
    case MenuCommand::ClearRoute: return ClearRoute();
    case MenuCommand::ToggleTracking: {
      // The new state is taken from the mark, not from trackOwn, and trackOwn then follows it.
      // RunStartup shows the mark for a stored On, which is what brings the two together.
      const bool marked = MarkOf(MenuCommand::ToggleTracking).marked;
      marks_.Set(MenuCommand::ToggleTracking, !marked, false);
      settings_.trackOwn = Raw(marked ? Tracking::Off : Tracking::On);
      Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
      break;
    }
    case MenuCommand::ZoomOut: return ZoomOut();
    case MenuCommand::ZoomIn: return ZoomIn();
    case MenuCommand::TogglePosition:
    case MenuCommand::ToggleMeasure:
    case MenuCommand::SetReferencePoint:
    case MenuCommand::ClearReferencePoint:
    case MenuCommand::ToggleDataWatch:
    case MenuCommand::ToggleRecord:
    case MenuCommand::ToggleThreats:
    case MenuCommand::ToggleThreatWarning:
    case MenuCommand::ToggleUnitList: return RunToolCommand(command);
    // The network panel is a widget: the shell shows it.
    default: break;
  }
  return {};
}

void MapSession::ApplyCaptionSet(Language language) { marks_.ApplyCaptionSet(language); }

void MapSession::LanguageCommand(Language language) {
  // Compared before the assignment, because the loop below flips each label. Choosing the current
  // language again would otherwise bring up the labels of the other one.
  const bool changed = settings_.uiLanguage != Raw(language);
  settings_.uiLanguage = Raw(language);
  ApplyCaptionSet(language);
  // The Caucasus labels come in pairs, one per language, exactly one of them visible.
  if (changed && Loaded() == maps::Terrain::Caucasus) {
    view::SceneObject& labels = scene_.mapLabels;
    // A negative count is raised to 0 before the cast, since -1 would turn into a huge unsigned
    // number. The loop stops at the number of children too, in case the count is larger.
    const auto count = static_cast<std::size_t>(std::max<int>(0, mapState_.mapLabelCount));
    for (std::size_t i = 0; i < count && i < labels.ChildCount(); ++i)
      labels.Child(i).SetVisible(!labels.Child(i).Visible());
  }
  Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
}

// Moves no icon and asks for no redraw. The icons on screen keep the filter their frame was placed
// with, even through a zoom, and the next frame is placed with the new one.
void MapSession::ViewFilterCommand(ViewFilter filter) {
  settings_.viewFilter = Raw(filter);
  marks_.Choose(MenuGroup::ViewFilter, Raw(filter), true);
  Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
}

void MapSession::IconSizeCommand(IconSize size) {
  marks_.Choose(MenuGroup::IconSize, Raw(size), true);
  settings_.iconScale = Raw(size);
  // Resizes the icons of the present pool. Since iconScale is stored, the next LoadTerrain makes
  // its pool with the same edge.
  intake_.SetIconSize(view::IconEdge(settings_.iconScale, settings_.iconBaseSize));
  Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
}

void MapSession::ApplyNetSetup(std::string_view portText) {
  const auto value = base::ParseInt32(portText);
  // Text that gives no value becomes port 0, and a larger or negative number keeps its low 16
  // bits: 70000 becomes 4464 and -1 becomes 65535. The port is only stored and announced here;
  // opening a listener on it is up to the caller.
  settings_.udpPort = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value.value_or(0)) & 0xFFFF);
  Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
}

Effects MapSession::ClearRoute() {
  intake_.ClearRoute(scene_);
  return RedrawOnly();
}

std::optional<maps::Terrain> MapSession::StartupTerrain() const { return TerrainOf(settings_.mapIndex); }

// The stored number becomes a menu command, so that start-up takes the same path as a click. A
// number that matches no icon size gives nothing to run; StartupViewFilterCommand treats the
// filter likewise.
std::optional<MenuCommand> MapSession::StartupIconCommand() const {
  if (const auto size = IconSizeOf(settings_.iconScale)) return CommandOf(MenuGroup::IconSize, Raw(*size));
  return std::nullopt;
}

std::optional<MenuCommand> MapSession::StartupViewFilterCommand() const {
  if (const auto filter = ViewFilterOf(settings_.viewFilter))
    return CommandOf(MenuGroup::ViewFilter, Raw(*filter));
  return std::nullopt;
}

// ---- zoom ----

view::ZoomTargets MapSession::ZoomTargetsNow() {
  return {scene_, viewScale_,
          std::span<view::SceneObject* const>(markers_.markerSprites.data(), markers_.markerCount)};
}

Effects MapSession::ZoomIn() {
  view::ZoomIn(ZoomTargetsNow());
  // Has to follow the zoom step, as it reads the new viewScale_. It places the icons from the kept
  // records instead of scaling sprite positions, so repeated steps add up no rounding. Observers
  // are told last and see the finished placement.
  intake_.PlaceAnew({mapState_.mapOffsetX, mapState_.mapOffsetY, viewScale_}, unitTypes_);
  PublishView();
  return RedrawOnly();
}

Effects MapSession::ZoomOut() {
  view::ZoomOut(ZoomTargetsNow());
  intake_.PlaceAnew({mapState_.mapOffsetX, mapState_.mapOffsetY, viewScale_}, unitTypes_);
  PublishView();
  return RedrawOnly();
}

// ---- map loading ----

void MapSession::ResetMapLayers(maps::Terrain terrain) {
  // The map items are marked by the load but keep whatever default state they had.
  marks_.ChooseMap(terrain);
  // Together with mapLoaded_ this makes Loaded() name the new terrain from here on, even when
  // reading its files fails later.
  settings_.mapIndex = Raw(terrain);
  mapLoaded_ = true;
  // Measurements and an armed click belong to the map they were made on.
  tools_.MapLoaded();
  // Drops the placed frame along with the tracks; a zoom before the next frame would otherwise put
  // units of the former map on the new one.
  ClearTracks();
  ClearLabelsAndThreat();
  scene_.mapLight.SetLinearAttenuation(maps::ProfileOf(terrain).iconLightAttenuation);
  // Runs while the old markers still exist, because the zoom targets include their sprites. After
  // iconSprites is emptied below, those pointers would lead nowhere.
  view::ResetZoom(ZoomTargetsNow());
  scene_.camera.SetXY(0, 0);
  for (view::SceneObject* mesh :
       {&scene_.lowlandMesh, &scene_.uplandMesh, &scene_.mountainMesh, &scene_.waterMesh, &scene_.cityMesh})
    mesh->ClearVertices();
  scene_.mapLines.DeleteChildren();
  scene_.routeLine.DeleteChildren();
  scene_.iconSprites.DeleteChildren();
  scene_.mapLabels.DeleteChildren();
  // The pool, the marker table and the picked object hold plain pointers to scene objects, which
  // may be among the children just deleted. They are emptied before anything can use them again.
  intake_.DropPool();
  markers_.markerCount = 0;
  markers_.markerSprites.fill(nullptr);
  pickedObject_ = nullptr;
}

// Clears the old map, makes the icon pool, then reads polygons, polylines, labels and markers in
// that order. A base::UserError ends the reading and is returned as the effects' error, with the
// layers read so far left in the scene; other exceptions pass through to the caller.
Effects MapSession::LoadTerrain(maps::Terrain terrain, const TerrainFiles& files, std::ostream& diagnostics) {
  Effects effects = RedrawOnly();
  effects.unitsCleared = true;
  unplacedFrame_ = unplacedCentring_ = false;  // the load drops every unit and places the view
  try {
    // Records already gathered were placed with the former map's offsets and scale, so they must
    // not end up in a frame of the new map.
    intake_.ClearFrame();
    ResetMapLayers(terrain);
    // The pool comes before the map files: a load that fails on a broken file still shows the
    // units. It stays the first children of iconSprites, before the markers.
    intake_.MakePool(scene_, view::IconEdge(settings_.iconScale, settings_.iconBaseSize));
    ClearRoute();
    const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
    scene_.SetBackground({profile.loadBackground.r, profile.loadBackground.g, profile.loadBackground.b});
    // With this set, the readers already find the profile's offsets in mapState_. Without it they
    // are handed the offsets mapState_ held before the load.
    if (profile.offsetsBeforeRead) {
      mapState_.mapOffsetX = profile.offsetX;
      mapState_.mapOffsetY = profile.offsetY;
    }
    // A file that could not be read fails at its reader's place in the order.
    if (files.mapErrors[0]) std::rethrow_exception(files.mapErrors[0]);
    view::ReadPolygonsFromBytes(terrain, files.mapBytes[0], scene_, mapState_);
    if (files.mapErrors[1]) std::rethrow_exception(files.mapErrors[1]);
    view::ReadPolylinesFromBytes(terrain, files.mapBytes[1], scene_, mapState_);
    if (files.mapErrors[2]) std::rethrow_exception(files.mapErrors[2]);
    view::ReadLabelsFromBytes(terrain, files.mapBytes[2], scene_, mapState_, settings_.uiLanguage,
                              diagnostics);
    // Markers are placed at the scale the zoom reset ended on.
    view::LoadMarkersFromBytes(files.markerBytes.value_or(std::string()), scene_, markers_,
                               mapState_.mapOffsetX, mapState_.mapOffsetY, viewScale_);
  } catch (const base::UserError& e) {
    effects.error = e.what();
  }
  // Sent after a caught failure too, since the old map is gone by then and the observers must let
  // go of it.
  Publish([&](SessionObserver& o) { o.MapLoaded(*this, terrain, files); });
  PublishView();
  return effects;
}

// ---- pointer ----

void MapSession::PointerDown(float x, float y) {
  // The anchor is where the last step of the drag ended. PointerMove measures from it and then
  // moves it along.
  dragAnchorX_ = x;
  dragAnchorY_ = y;
  panning_ = true;
}

void MapSession::PointerUp() {
  panning_ = false;
  tools_.PointerUp();
}

Effects MapSession::PointerMove(float x, float y) {
  Effects effects;
  pointerX_ = x;
  pointerY_ = y;
  pointerInside_ = true;
  // Hovering a unit shows its label even where it is hidden.
  if (settings_.tools.labels != 0) {
    const auto under = labels_.IconUnder(x, y);
    // A redraw is due only when the pointer comes to another icon or leaves one, not for movement
    // within the same icon.
    if (under != hoveredLabel_) effects.redraw = true;
    hoveredLabel_ = under;
  }
  // Taken before the tools see the move, so that observers are told only when the measurement
  // really changed.
  const auto measured = tools_.Measurement();
  if (tools_.PointerMove(x, y, ToolContextNow(), settings_.tools)) effects.redraw = true;
  if (measured != tools_.Measurement()) Publish([&](SessionObserver& o) { o.ToolsChanged(*this); });
  if (panning_) {
    // The map follows the pointer pixel for pixel.
    const float dx = x - dragAnchorX_, dy = y - dragAnchorY_;
    const view::Vec3 cam = scene_.camera.Position();
    // Pointer y and scene y run in opposite directions, hence the two signs. From an anchor of
    // (100, 100) to (110, 95), dx is 10 and dy is -5, so the camera goes 10 down in x and 5 down
    // in y.
    scene_.camera.SetXY(cam.x - dx, cam.y + dy);
    effects.redraw = true;
    dragAnchorX_ = x;
    dragAnchorY_ = y;
    PublishView();
  }
  const auto h = static_cast<float>(viewHeight_);
  // Picks after the pan, so the object found is the one under the pointer in the moved view.
  pickedObject_ = view::PickObject(scene_, x, y, h);
  const view::Inspection look = view::Inspect(scene_, pickedObject_);
  // Hiding costs a redraw only if the text was visible. An action that is neither Hide nor Show
  // leaves the text as it is, and so does a marker number above kMaxMarkers.
  if (look.action == view::InfoAction::Hide) {
    if (scene_.hoverText.Visible()) {
      scene_.hoverText.SetVisible(false);
      effects.redraw = true;
    }
  } else if (look.action == view::InfoAction::Show &&
             look.markerNumber <= static_cast<int>(maps::kMaxMarkers)) {
    const auto lang = static_cast<std::size_t>(TextLanguageOf(settings_.uiLanguage));
    const auto marker = static_cast<std::size_t>(look.markerNumber);
    view::ShowInfoText(
        scene_, view::InfoText(markers_.markerTitles[marker][lang], markers_.markerDetails[marker][lang]), x,
        y, h);
    effects.redraw = true;
  }
  return effects;
}

Effects MapSession::DoubleClick() {
  // The click brings no position of its own: the waypoint goes where the last PointerMove left the
  // pointer.
  intake_.AppendWaypoint(scene_, pointerX_, pointerY_, static_cast<float>(viewHeight_), viewScale_);
  return RedrawOnly();
}

// ---- controller tools ----

Effects MapSession::RunToolCommand(MenuCommand command) {
  Effects effects;
  // Command changes settings_.tools in place, so the effects below report the state after the
  // switch.
  effects.redraw = tools_.Command(command, settings_.tools, Loaded(), TextLanguageOf(settings_.uiLanguage),
                                  AnyUnitShown());
  if (command == MenuCommand::ToggleDataWatch) effects.dataWatchClock = settings_.tools.dataWatch;
  if (command == MenuCommand::ToggleUnitList) effects.unitListShown = settings_.tools.unitList;
  if (command == MenuCommand::ToggleThreatWarning) {
    // The side is asked for only when the warning has just been switched on and no side is known.
    // Switching it off clears the watch, and UpdateThreat then removes a warning still on screen.
    effects.askOwnSide = settings_.tools.threatWarning && settings_.tools.side == OwnSide::Unset;
    if (!settings_.tools.threatWarning) threatWatch_.Clear();
    UpdateThreat();
  }
  SyncToolMarks();
  Publish([&](SessionObserver& o) { o.ToolsChanged(*this); });
  // Measuring and the armed reference click are state of tools_, not settings, so these two
  // commands are announced as tool changes alone.
  if (command != MenuCommand::ToggleMeasure && command != MenuCommand::SetReferencePoint)
    Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
  return effects;
}

Effects MapSession::PointerDown(float x, float y, PointerButton button) {
  Effects effects;
  // Read before the press is handled, since the press may use the armed click up.
  const bool armed = tools_.ReferenceArmed();
  // The tools get the press first. One they take does not start a pan; any other does, whichever
  // button it came from.
  if (tools_.PointerDown(x, y, button == PointerButton::Left, ToolContextNow(), settings_.tools,
                         effects.redraw)) {
    if (armed) Publish([&](SessionObserver& o) { o.ToolsChanged(*this); });
    return effects;
  }
  PointerDown(x, y);
  return effects;
}

Effects MapSession::PointerLeave() {
  Effects effects;
  effects.redraw = tools_.PointerLeave(settings_.tools);
  // pointerX_ and pointerY_ keep their last values, so this flag is what stops the labels from
  // treating the pointer as still over the map.
  pointerInside_ = false;
  if (hoveredLabel_) {
    hoveredLabel_.reset();
    effects.redraw = true;
  }
  return effects;
}

Effects MapSession::SetNotice(std::optional<std::u16string> notice) {
  Effects effects;
  // Compared before the move below empties `notice`. Setting the same notice again causes neither
  // a redraw nor a message to the observers.
  effects.redraw = notice != notice_;
  notice_ = std::move(notice);
  if (effects.redraw) Publish([&](SessionObserver& o) { o.ToolsChanged(*this); });
  return effects;
}

Effects MapSession::Tick(Clock::time_point now) {
  // Moves the clock on without a datagram, so the warning can appear when none arrive. It has to
  // come before the warning is worked out.
  tools_.SetNow(now);
  Effects effects;
  effects.redraw = tools_.TakeWarning(DataWatchWarning());
  return effects;
}

std::optional<std::u16string> MapSession::DataWatchWarning() const {
  return tools_.Warning(settings_.tools, TextLanguageOf(settings_.uiLanguage), AnyUnitShown());
}

std::u16string MapSession::PositionReadout() const {
  return tools_.Readout(ToolContextNow(), settings_.tools, pointerX_, pointerY_);
}

view::ToolsPicture MapSession::ToolsDrawing() const {
  view::ToolsPicture picture;
  picture.scaleBar =
      view::ScaleBarPicture(viewScale_, intake_.Frame().frameUnitCount, static_cast<float>(viewHeight_));
  DrawMapDim(settings_.tools, picture);
  DrawDataWatch(DataWatchWarning(), picture);
  DrawNotice(notice_, picture);
  const ToolContext context = ToolContextNow();
  // Scale bar, dimming, data watch and notice are drawn without a map. The rest needs a terrain
  // and is left out until one is loaded.
  if (!context.terrain) return picture;
  DrawRangeRings(context, settings_.tools, picture);
  if (settings_.tools.threats) DrawThreatRings(context, tracks_, settings_.viewFilter, unitNames_, picture);
  DrawTrails(context, tracks_.Trails(), tracks_.LastFrameSeconds(), settings_.viewFilter, picture);
  DrawReferencePoint(context, settings_.tools, picture);
  if (const auto line = tools_.Measurement(); tools_.MeasureOn() && line)
    DrawMeasurement(context, *line, picture);
  DrawReadout(context, PositionReadout(), picture);
  // Counted in the same way as the seconds TrackFrame gives the tracks, so the two can be
  // compared.
  const double now = std::chrono::duration<double>(tools_.Now().time_since_epoch()).count();
  labels_.Draw(
      {context, tracks_, intake_.Icons(), settings_.viewFilter, unitNames_, settings_.tools,
       pointerInside_ ? std::optional(std::pair(pointerX_, pointerY_)) : std::nullopt, selected_, now},
      picture);
  if (threat_.active) DrawThreatWarning(context, threat_.text, labels_.Metrics(), picture);
  return picture;
}

// ---- unit labels and the threat warning ----

Effects MapSession::SelectUnit(TrackId track) {
  Effects effects;
  // The selection shows in the labels alone here, so with labels off it is stored without a
  // redraw.
  effects.redraw = track != selected_ && settings_.tools.labels != 0;
  selected_ = track;
  return effects;
}

Effects MapSession::SetOwnSide(OwnSide side) {
  settings_.tools.side = side;
  // What the watch remembers was judged for the former side, so it starts afresh and the warning
  // is worked out at once instead of at the next frame.
  threatWatch_.Clear();
  UpdateThreat();
  Publish([&](SessionObserver& o) { o.SettingsChanged(*this); });
  return RedrawOnly();
}

// The warning follows the completed frames: the frame that brings the own aircraft inside a ring
// shows it, the one that takes it beyond the margin clears it.
void MapSession::UpdateThreat() {
  const auto terrain = Loaded();
  if (!settings_.tools.threatWarning || !terrain) {
    threat_ = {};
    return;
  }
  threatUnits_.clear();
  // Index i names the same unit here and in TrackOf. The map offsets come off each position to
  // match the own position, which is worked out with the same offsets: a unit at xKm 250 under an
  // offset of 40 is passed on as 210.
  const std::span<const TrackInput> units = tracks_.ShownUnits();
  for (std::size_t i = 0; i < units.size(); ++i)
    threatUnits_.push_back({tracks_.TrackOf(i),
                            units[i].coalitionColour,
                            units[i].type,
                            {units[i].xKm - mapState_.mapOffsetX, units[i].yKm - mapState_.mapOffsetY}});
  threat_ = threatWatch_.Update(tracks_.OwnPosition(mapState_.mapOffsetX, mapState_.mapOffsetY), threatUnits_,
                                unitNames_, settings_.tools.side, maps::ProfileOf(*terrain).frame,
                                TextLanguageOf(settings_.uiLanguage));
}

// Shared by "quit" and the map load. The selected track is left alone.
void MapSession::ClearLabelsAndThreat() {
  labels_.Clear();
  hoveredLabel_.reset();
  threatWatch_.Clear();
  threat_ = {};
}

MapView MapSession::ViewNow() const {
  const view::Vec3 cam = scene_.camera.Position();
  return {cam.x, cam.y, viewScale_, viewWidth_, viewHeight_, mapState_.mapOffsetX, mapState_.mapOffsetY};
}

std::optional<maps::Terrain> MapSession::Loaded() const {
  // mapIndex alone is not enough: it comes from the settings and names a terrain before any map is
  // loaded.
  if (!mapLoaded_) return std::nullopt;
  return TerrainOf(settings_.mapIndex);
}

ToolContext MapSession::ToolContextNow() const {
  return {ViewNow(), Loaded(), TextLanguageOf(settings_.uiLanguage),
          tracks_.OwnPosition(mapState_.mapOffsetX, mapState_.mapOffsetY)};
}

bool MapSession::AnyUnitShown() const { return intake_.AnyIconShown(); }

// ---- tracks and the unit list ----

void MapSession::TrackFrame(Effects& effects) {
  // Before the first map load there are no icons, and the frame is dropped.
  if (!intake_.HasIcons()) return;
  // The time is the frame's arrival as TakeDatagram set it, so frames tracked during a rebuild
  // keep their own times although their icons come later.
  const double seconds = std::chrono::duration<double>(tools_.Now().time_since_epoch()).count();
  if (tracks_.AddFrame(intake_.Records(), mapState_.mapOffsetX, mapState_.mapOffsetY, seconds,
                       settings_.viewFilter))
    effects.redraw = true;
}

void MapSession::ClearTracks() {
  tracks_.Clear();
  intake_.DropPlaced();
}

std::vector<UnitListRow> MapSession::UnitList() const {
  const auto terrain = Loaded();
  if (!terrain || !intake_.HasIcons()) return {};
  return tracks_.Rows(unitNames_, maps::ProfileOf(*terrain).frame, ViewNow(), settings_.viewFilter);
}

std::size_t MapSession::UnitListTotal() const {
  // The same conditions as in UnitList, so the total is 0 whenever the list is empty for want of a
  // map or a pool.
  if (!Loaded() || !intake_.HasIcons()) return 0;
  return tracks_.RowsTotal(settings_.viewFilter);
}

Effects MapSession::CentreOnUnit(const UnitListRow& row) {
  Effects effects;
  if (!intake_.HasIcons()) return effects;
  const auto centre = tracks_.CentreOf(row);
  // No position for the row, so the view stays where it is.
  if (!centre) return effects;
  const view::Vec3 cam = scene_.camera.Position();
  // The camera stands at the view's corner, so half the view is taken off the scaled position: x
  // 300 at scale 2 in a view 800 wide gives 600 - 400 = 200. The camera's z is kept.
  scene_.camera.SetPosition(
      {static_cast<float>(centre->x * viewScale_) - static_cast<float>(viewWidth_) / 2.0f,
       static_cast<float>(centre->y * viewScale_) - static_cast<float>(viewHeight_) / 2.0f, cam.z});
  effects.redraw = true;
  PublishView();
  return effects;
}

}  // namespace vostrell::session
