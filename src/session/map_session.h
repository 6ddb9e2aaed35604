// The map session: all state of a running map (scene, unit types, the frame under assembly, the icon
// pool, route, loaded terrain and its markers, settings values, scale, pointer and pan state) and
// the operations that change it. Plain C++ without a window: the shell turns its events into these
// calls and does what the returned effects say (redraw, show an error, set the caption).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "maps/map_readers.h"
#include "maps/markers.h"
#include "maps/terrain_profile.h"
#include "session/menu_table.h"
#include "session/roles.h"
#include "session/settings.h"
#include "session/tools.h"
#include "session/tracker.h"
#include "session/trails.h"
#include "session/unit_list.h"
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
  bool frameCompleted = false;       // a telemetry frame with units was placed
  bool unitsCleared = false;         // "quit" or a map load dropped every unit: the unit list empties now
  std::optional<std::string> error;  // text for a message box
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

// The mark of a menu item: checked, and drawn as its group's default (bold).
struct MenuMark {
  bool marked = false;
  bool isDefault = false;
  bool operator==(const MenuMark&) const = default;
};

enum class PointerButton { Left, Right, Middle };

class MapSession {
 public:
  MapSession();

  // ---- state, readable by the shell and by tests ----
  view::Scene scene;
  telemetry::UnitTypeTable unitTypes;
  // Type names and weapon ranges (threat rings); empty when the list is missing or bad.
  telemetry::UnitTypeNames unitNames;
  telemetry::FrameAssembly frame;
  Settings settings;
  maps::MapState mapState;
  view::MarkerTables markers;
  view::UnitPool unitIcons;
  view::Route route;
  float viewScale = 1.0f;
  std::string mapDataKey;
  bool panning = false;
  float dragAnchorX = 0, dragAnchorY = 0;
  float pointerX = 0, pointerY = 0;

  // The caption set applied to the menu, none while the initial captions stand.
  std::optional<Language> CaptionLanguage() const { return captionLanguage_; }
  // The mark of the item that runs `command` (none for an item that has never been marked).
  MenuMark MarkOf(MenuCommand command) const;

  // ---- view ----
  void SetViewSize(int width, int height);
  int ViewWidth() const { return viewWidth_; }
  int ViewHeight() const { return viewHeight_; }

  // ---- telemetry: one datagram's text, in arrival order ----
  Effects OnDatagram(std::string_view text);

  // ---- menu commands (ShowNetSetup is the shell's own: it only shows a panel) ----
  Effects Run(MenuCommand command);
  void ApplyCaptionSet(Language language);
  // TRACK shows its mark (start-up does this once the listener is open and tracking is on).
  void ShowTrackingMark() { SetMark(MenuCommand::ToggleTracking, true, false); }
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

  // ---- controller tools (map_session_tools.cpp) ----
  // The time that the next operations see; frames are stamped with it.
  void SetNow(Clock::time_point now) { now_ = now; }
  // Sets the time; a redraw when the data watch's warning changes.
  Effects Tick(Clock::time_point now);
  // What the tools and the scale bar draw in the current view, in window pixels.
  view::ToolsPicture ToolsDrawing() const;
  // The position readout's lines (carriage returns between them), empty when it is not shown.
  std::u16string PositionReadout() const;
  // The data watch's warning, if it shows now.
  std::optional<std::u16string> DataWatchWarning() const;
  // The measured line, start and end, in map units.
  std::optional<std::pair<geo::MapPoint, geo::MapPoint>> Measurement() const { return measurement_; }
  bool ReferenceArmed() const { return referenceArmed_; }
  // The terrain of the last map load, if any.
  std::optional<maps::Terrain> LoadedTerrain() const { return loadedTerrain_; }
  // Sets the marks of the TOOLS menu and the trail time from the settings (start-up does this once
  // they are read).
  void SyncToolMarks();
  // The tracks and trails of the completed frames; both are cleared by "quit" and a map load.
  const Tracker& UnitTracker() const { return tracker_; }
  const TrailStore& Trails() const { return trails_; }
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

  // The terrain that the first resize after start-up loads, if any (mapIndex 0 or 1).
  std::optional<maps::Terrain> StartupTerrain() const;
  // The icon-size command that the first resize runs, if any (iconScale 1, 2 or 3).
  std::optional<MenuCommand> StartupIconCommand() const;
  // The view filter command that start-up runs for the settings read, if any.
  std::optional<MenuCommand> StartupViewFilterCommand() const;

 private:
  void SetMark(MenuCommand command, bool marked, bool isDefault);
  // Marks the item of `group` that stands for `chosen` and unmarks the others; the marked item is
  // also the default where `asDefault`.
  void MarkChoice(MenuGroup group, int chosen, bool asDefault);
  void LanguageCommand(Language language);
  void ViewFilterCommand(ViewFilter filter);
  void IconSizeCommand(IconSize size);
  Effects ClearRoute();
  void UpdateUnitPicture(Effects& effects);
  view::ZoomTargets ZoomTargetsNow();
  void ResetMapLayers(maps::Terrain terrain);
  Effects RunToolCommand(MenuCommand command);
  MapView ViewNow() const;
  // The own unit of the latest frame with units, in map km; none when that frame had none.
  std::optional<geo::MapPoint> OwnPosition() const;
  void KeepPlacedFrame();
  void PlaceIconsAnew();
  bool AnyUnitShown() const;
  Effects ToolsPointerMove(float x, float y);
  void TrackFrame(Effects& effects);
  void ClearTracks();
  bool ShownByFilter(std::uint32_t coalitionColour) const;
  template <class Visit>
  void ForEachUnitWithIcon(Visit visit) const;

  std::optional<Language> captionLanguage_;
  std::map<MenuCommand, MenuMark> marks_;
  int viewWidth_ = 0, viewHeight_ = 0;
  const view::SceneObject* pickedObject_ = nullptr;

  // Controller tools.
  std::optional<maps::Terrain> loadedTerrain_;
  bool measureOn_ = false;
  bool measuring_ = false;  // a measuring drag is under way
  float measurePressX_ = 0, measurePressY_ = 0;
  geo::MapPoint measureStart_;
  std::optional<std::pair<geo::MapPoint, geo::MapPoint>> measurement_;
  bool referenceArmed_ = false;
  bool referenceRefused_ = false;  // the last reference click lay outside the frame's valid area
  bool pointerInside_ = false;
  Clock::time_point now_{};
  std::optional<Clock::time_point> lastFrame_;
  std::optional<std::u16string> shownWarning_;
  // Tracks and trails: frame times are the session's clock in seconds.
  Tracker tracker_;
  TrailStore trails_;
  double lastFrameSeconds_ = 0;
  std::vector<TrackInput> frameInputs_;        // the frame being tracked (memory reused)
  std::vector<TrailStore::Position> tracked_;  // its tracked units (memory reused)
  std::vector<TrackInput> shownUnits_;         // the units of the frame the icons show
  std::vector<TrackId> shownTracks_;           // and their tracks
  // The records of the frame the icons show, as they came, with the view filter they were placed
  // by, and the own unit's record that slot 0 shows (it may be of an earlier frame): a zoom step
  // places the icons anew from them.
  std::vector<telemetry::UnitRecord> placedUnits_;
  std::uint8_t placedViewFilter_ = 0;
  std::optional<telemetry::UnitRecord> ownIconUnit_;
  std::vector<telemetry::UnitRecord> replaced_;  // placedUnits_ at the new scale (memory reused)
};

}  // namespace vostrell::session
