// What the map session tells the pictures other than its window (a web view, a recorder): every
// datagram it takes in, each completed frame with the units its icons show, a map load, a change of
// the view, of the tools or of the settings. Observers are called on the session's thread, after
// the session's own state has changed, and must not call back into the session's operations.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "maps/terrain_profile.h"
#include "session/tracker.h"

namespace vostrell::session {

class MapSession;
struct TerrainFiles;

// One unit of a completed frame as the window's icons show it.
struct ShownUnit {
  std::uint32_t coalitionColour = 0;  // as telemetry::kCoalitionColours names them (0x00BBGGRR)
  double xKm = 0, yKm = 0;            // map position with the terrain's offset, as tracks hold it
  double heading = 0;                 // degrees, clockwise from north
  telemetry::TypeCode type;
  int material = -1;   // the icon material its coalition chose; -1 none
  float rotation = 0;  // the icon's rotation in degrees, counter-clockwise (0: upright)
  TrackId track = kNoTrack;
};

// Where the window's view lies: the camera (the scene point at the view's bottom-left corner), the
// scale (pixels per map kilometre), the view's size in pixels and the terrain's map offsets.
struct ViewPlacement {
  float cameraX = 0, cameraY = 0;
  float viewScale = 1;
  int width = 0, height = 0;
  std::int16_t offsetX = 0, offsetY = 0;
  bool operator==(const ViewPlacement&) const = default;
};

struct CompletedFrame {
  std::span<const ShownUnit> units;  // own unit first, then red and blue in frame order
  std::size_t unitsSent = 0;         // the frame's unit records, those without an icon included
  std::chrono::steady_clock::time_point time;
};

class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  // A datagram's text as the session took it in (after the sender filter), with its arrival time.
  virtual void DatagramTaken(const MapSession&, std::string_view /*text*/,
                             std::chrono::steady_clock::time_point /*arrival*/) {}
  virtual void FrameCompleted(const MapSession&, const CompletedFrame&) {}
  // "quit": every icon is hidden and the route cleared.
  virtual void UnitsCleared(const MapSession&) {}
  // A map load has ended (successfully or at a failing reader); `files` are the bytes it read.
  virtual void MapLoaded(const MapSession&, maps::Terrain, const TerrainFiles& /*files*/) {}
  // A zoom step, a pan, a centring or a resize moved the view.
  virtual void ViewChanged(const MapSession&, const ViewPlacement&) {}
  // A tool was turned on or off, the reference point or the measured line changed.
  virtual void ToolsChanged(const MapSession&) {}
  // A menu command changed a setting (language, view filter, icon size, tracking, ...).
  virtual void SettingsChanged(const MapSession&) {}
};

}  // namespace vostrell::session
