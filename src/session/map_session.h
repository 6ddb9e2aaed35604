// The map session: the scene, scale, pan, hover, map loading and command dispatch of a running map,
// over owners of their own state (the menu marks, the tracks and unit list, the controller tools).
// Plain C++ without a window: the shell turns its events into these calls and does what the
// returned effects say (redraw, show an error, start a clock); observers hear what changed.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_readers.h"
#include "maps/markers.h"
#include "maps/terrain_profile.h"
#include "session/controller_tools.h"
#include "session/frame_intake.h"
#include "session/menu_mark_set.h"
#include "session/menu_table.h"
#include "session/roles.h"
#include "session/session_observer.h"
#include "session/settings.h"
#include "session/threat_warning.h"
#include "session/tools.h"
#include "session/tracker.h"
#include "session/trails.h"
#include "session/unit_label_layout.h"
#include "session/unit_list.h"
#include "session/unit_tracks.h"
#include "telemetry/datagram.h"
#include "telemetry/unit_type_names.h"
#include "telemetry/unit_type_table.h"
#include "view/route.h"
#include "view/scene.h"
#include "view/terrain_scene.h"
#include "view/tools_picture.h"
#include "view/unit_picture.h"
#include "view/zoom.h"

namespace vostrell::session {

// What the shell must do after an operation.
struct Effects {
  bool redraw = false;
  bool frameCompleted = false;         // a telemetry frame with units was placed
  bool unitsCleared = false;           // "quit" or a map load dropped every unit: the unit list empties now
  std::optional<std::string> error;    // text for a message box
  std::optional<bool> dataWatchClock;  // the data watch's clock starts (true) or stops (false)
  std::optional<bool> unitListShown;   // the unit list shows (true) or hides (false)
  bool askOwnSide = false;             // the threat warning came on with no side: ask which (SetOwnSide)
  void Merge(const Effects& other);
};

// The three map files and the marker file of a terrain, read from disk ahead of the load (on a
// worker thread): each file's bytes, or the error its reader raises at its place in the load.
struct TerrainFiles {
  std::array<std::string, 3> mapBytes;  // polygons, polylines, labels (unscrambled)
  std::array<std::exception_ptr, 3> mapErrors;
  std::optional<std::string> markerBytes;  // none: no marker file, so no markers
};

// Reads and unscrambles the files of `terrain` relative to the working folder; never throws.
TerrainFiles ReadTerrainFiles(maps::Terrain terrain);

enum class PointerButton { Left, Right, Middle };

class MapSession {
 public:
  MapSession();

  // ---- state, read by the shell, the observers and tests ----
  const view::Scene& Scene() const { return scene_; }
  const telemetry::UnitTypeTable& UnitTypes() const { return unitTypes_; }
  // Type names and weapon ranges (threat rings); empty when the list is missing or bad.
  const telemetry::UnitTypeNames& UnitNames() const { return unitNames_; }
  const telemetry::FrameAssembly& Frame() const { return intake_.Frame(); }
  const Settings& CurrentSettings() const { return settings_; }
  const maps::MapState& LoadedMap() const { return mapState_; }
  const view::MarkerTables& Markers() const { return markers_; }
  const view::UnitPool& UnitIcons() const { return intake_.Icons(); }
  const view::Route& Route() const { return intake_.Route(); }
  float ViewScale() const { return viewScale_; }

  // ---- start-up ----
  // The settings read at start-up (or in a test); the TOOLS menu's marks and the trail time follow.
  // Says whether the data watch's clock runs and the unit list shows.
  Effects ApplySettings(const Settings& settings);
  void SetUnitTypes(telemetry::UnitTypeTable types, telemetry::UnitTypeNames names);

  // The caption set applied to the menu, none while the initial captions stand.
  std::optional<Language> CaptionLanguage() const { return marks_.CaptionLanguage(); }
  // The mark of the item that runs `command` (none for an item that has never been marked).
  MenuMark MarkOf(MenuCommand command) const;

  // ---- view ----
  void SetViewSize(int width, int height);
  int ViewWidth() const { return viewWidth_; }
  // Puts the camera (the scene point at the view's bottom-left corner) at (x, y).
  void PlaceCamera(float x, float y);
  int ViewHeight() const { return viewHeight_; }

  // ---- observers: told of every datagram, frame, map load, view, tool and settings change ----
  void AddObserver(SessionObserver* observer);
  void RemoveObserver(SessionObserver* observer);
  // Where the view lies now (camera, scale, size, the terrain's offsets).
  ViewPlacement Placement() const;

  // ---- telemetry: the one entry for datagrams, whatever their source, in arrival order ----
  Effects TakeDatagram(std::string_view text, Clock::time_point arrival);
  // A picture rebuilt from many frames at once (a replay's seek): between BeginRebuild and
  // EndRebuild a completed frame only moves the tracks, the trails and the threat watch; no icons
  // are placed, no view centred, no frame published (while a route is laid, frames are placed as
  // usual: each moves it on). EndRebuild places the last completed frame and publishes it as its
  // end of frame would have, leaving the picture, the view and the data watch's last frame of the
  // frames taken one by one; observers hear of that frame only.
  void BeginRebuild() { rebuilding_ = true; }
  Effects EndRebuild();
  // A datagram at the session's present time.
  Effects OnDatagram(std::string_view text) { return TakeDatagram(text, tools_.Now()); }

  // ---- menu commands (ShowNetSetup is the shell's own: it only shows a panel) ----
  Effects Run(MenuCommand command);
  void ApplyCaptionSet(Language language);
  // TRACK shows its mark (start-up does this once the listener is open and tracking is on).
  void ShowTrackingMark() { marks_.Set(MenuCommand::ToggleTracking, true, false); }
  // Takes the port typed into the network panel: the low 16 bits of an integer, 0 when it is none.
  void ApplyNetSetup(std::string_view portText);

  // ---- map loading ----
  // Starts a load: the caption text to show while the files are read.
  static constexpr std::string_view kLoadingCaption = "Vostrell  LOADING MAP...";
  static constexpr std::string_view kCaption = "Vostrell";
  // Runs the load on files read ahead. A failing reader ends the load at its place with its error;
  // what was done before stays. `diagnostics` takes label parse messages.
  Effects LoadTerrain(maps::Terrain terrain, const TerrainFiles& files, std::ostream& diagnostics);

  // ---- zoom ----
  // A step also places the icons of the last frame anew at the new scale; the route and tracking
  // wait for the next frame.
  Effects ZoomIn();
  Effects ZoomOut();

  // ---- pointer, in view pixels (origin top-left, y down) ----
  // A press of a button that pans (PointerDown with a button decides what a press does).
  void PointerDown(float x, float y);
  // A press: places an armed reference point, starts a measuring drag (left button with MEASURE
  // on), or starts panning.
  Effects PointerDown(float x, float y, PointerButton button);
  // The pointer has left the view: the position readout goes.
  Effects PointerLeave();
  Effects PointerMove(float x, float y);
  void PointerUp();
  // A left-button double-click lays a waypoint where the pointer last moved to.
  Effects DoubleClick();

  // ---- controller tools ----
  // The time that the next operations see; frames are stamped with it.
  void SetNow(Clock::time_point now) { tools_.SetNow(now); }
  // Sets the time; a redraw when the data watch's warning changes.
  Effects Tick(Clock::time_point now);
  // What the tools and the scale bar draw in the current view, in window pixels.
  view::ToolsPicture ToolsDrawing() const;
  // The position readout's lines (carriage returns between them), empty when it is not shown.
  std::u16string PositionReadout() const;
  // A line the window shows under the data watch's warning until it is replaced or cleared (why
  // recording stopped); a redraw when it changes.
  Effects SetNotice(std::optional<std::u16string> notice);
  const std::optional<std::u16string>& Notice() const { return notice_; }
  // The data watch's warning, if it shows now.
  std::optional<std::u16string> DataWatchWarning() const;
  // The measured line, start and end, in map units.
  std::optional<std::pair<geo::MapPoint, geo::MapPoint>> Measurement() const { return tools_.Measurement(); }
  bool ReferenceArmed() const { return tools_.ReferenceArmed(); }
  // The tracks and trails of the completed frames; both are cleared by "quit" and a map load.
  const Tracker& UnitTracker() const { return tracks_.Tracks(); }
  const TrailStore& Trails() const { return tracks_.Trails(); }
  // The unit list's rows: the units of the latest frame with units that have an icon: the frame's
  // own unit first, then the red and blue units the view filter shows in frame order. Empty before
  // a map load.
  std::vector<UnitListRow> UnitList() const;
  // The units of that frame the view filter shows, whether or not they got an icon: its own unit
  // (once) and its red and blue units. More than UnitList's rows when the icon pool cut units off.
  std::size_t UnitListTotal() const;
  // Centres the view on a unit of the list, as tracking centres the own unit: on its track's newest
  // position, or on `row`'s where the track has ended. Nothing once "quit" or a map load has
  // dropped the units.
  Effects CentreOnUnit(const UnitListRow& row);

  // ---- unit labels and the threat warning ----
  // The font the labels are measured with (the renderer's), instead of a fixed advance.
  void SetLabelMetrics(const view::GlyphMetrics& metrics) { labels_.SetMetrics(metrics); }
  // The unit selected in the unit list (kNoTrack: none): its label comes right after the own's.
  Effects SelectUnit(TrackId track);
  TrackId SelectedUnit() const { return selected_; }
  // The coalition the own aircraft flies with, as the side dialog answered.
  Effects SetOwnSide(OwnSide side);
  // The threat warning as the last completed frame left it (inactive while the warning is off).
  const ThreatWarning& Threat() const { return threat_; }

  // The terrain that the first resize after start-up loads, if any (mapIndex 0 or 1).
  std::optional<maps::Terrain> StartupTerrain() const;
  // The icon-size command that the first resize runs, if any (iconScale 1, 2 or 3).
  std::optional<MenuCommand> StartupIconCommand() const;
  // The view filter command that start-up runs for the settings read, if any.
  std::optional<MenuCommand> StartupViewFilterCommand() const;

 private:
  // The marks of the TOOLS menu and the trail time from the settings.
  void SyncToolMarks();

  view::Scene scene_;
  telemetry::UnitTypeTable unitTypes_;
  telemetry::UnitTypeNames unitNames_;
  Settings settings_;
  maps::MapState mapState_;
  view::MarkerTables markers_;
  float viewScale_ = 1.0f;
  bool panning_ = false;
  float dragAnchorX_ = 0, dragAnchorY_ = 0;
  float pointerX_ = 0, pointerY_ = 0;

  void LanguageCommand(Language language);
  void ViewFilterCommand(ViewFilter filter);
  void IconSizeCommand(IconSize size);
  Effects ClearRoute();
  void UpdateUnitPicture(Effects& effects);
  view::ZoomTargets ZoomTargetsNow();
  void ResetMapLayers(maps::Terrain terrain);
  Effects RunToolCommand(MenuCommand command);
  MapView ViewNow() const;
  // The loaded terrain (none before the first load): the map item the settings name once a load ran.
  std::optional<maps::Terrain> Loaded() const;
  ToolContext ToolContextNow() const;
  bool AnyUnitShown() const;
  void TrackFrame(Effects& effects);
  void ClearTracks();
  void PublishFrame(std::span<const telemetry::UnitRecord> records);
  template <class Call>
  void Publish(Call call) const;
  void PublishView() const;
  void UpdateThreat();
  void ClearLabelsAndThreat();

  MenuMarks marks_;
  FrameIntake intake_;
  ControllerTools tools_;
  UnitTracks tracks_;
  int viewWidth_ = 0, viewHeight_ = 0;
  const view::SceneObject* pickedObject_ = nullptr;
  bool mapLoaded_ = false;  // a load has run: settings.mapIndex names the loaded terrain
  std::vector<SessionObserver*> observers_;
  std::vector<ShownUnit> shown_;  // the published frame's units (memory reused)
  // Laid out at each drawing, which only reads the session: the placer's memory of the labels'
  // places is part of what was drawn.
  mutable UnitLabelLayout labels_;
  ThreatWatch threatWatch_;
  ThreatWarning threat_;
  std::vector<ThreatUnit> threatUnits_;  // memory reused
  TrackId selected_ = kNoTrack;
  bool pointerInside_ = false;
  std::optional<std::uint64_t> hoveredLabel_;  // the labelled unit under the pointer
  std::optional<std::u16string> notice_;
  bool rebuilding_ = false;
  bool unplacedFrame_ = false;     // the last completed frame, tracked while rebuilding, waits for its icons
  Clock::time_point unplacedAt_;   // and was completed then
  bool unplacedCentring_ = false;  // a frame completed unplaced since the last load: the view centres
};

}  // namespace vostrell::session
