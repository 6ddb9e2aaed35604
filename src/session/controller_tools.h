// The controller tools' own state: measuring, the reference point's armed click and its refusal,
// the pointer's presence for the position readout, and the data watch's clock. Their settings
// (the TOOLS menu's choices, the stored reference points) live in ToolSettings; the session hands
// them in with a small context of where the view lies.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "geo/geodesy.h"
#include "maps/terrain_profile.h"
#include "session/menu_table.h"
#include "session/roles.h"
#include "session/settings.h"
#include "session/tools.h"

namespace vostrell::session {

// What a tool needs to know of the map: the view, the loaded terrain (none before the first load),
// the text language and the own unit's position in map km.
struct ToolContext {
  MapView view;
  std::optional<maps::Terrain> terrain;
  Language language = Language::English;
  std::optional<geo::MapPoint> own;
  const maps::MapFrame& Frame() const { return maps::ProfileOf(*terrain).frame; }
};

class ControllerTools {
 public:
  // A tool command (position, measure, reference point, data watch, threats, unit list, rings,
  // trails, dimming) on `tools`; true when the view must be redrawn.
  bool Command(MenuCommand command, ToolSettings& tools, std::optional<maps::Terrain> terrain,
               Language language, bool anyUnitShown);
  // A press: true when a tool took it (an armed reference point was placed or refused, a measuring
  // drag started), so it does not pan. `redraw` is set where the picture changed.
  bool PointerDown(float x, float y, bool leftButton, const ToolContext& context, ToolSettings& tools,
                   bool& redraw);
  // The pointer moved to (x, y); true when the view must be redrawn.
  bool PointerMove(float x, float y, const ToolContext& context, const ToolSettings& tools);
  void PointerUp() { measuring_ = false; }
  // The pointer has left the view; true when the readout or a refusal goes.
  bool PointerLeave(const ToolSettings& tools);
  // A map load: measurements and an armed click belong to the map they were made on.
  void MapLoaded();

  // ---- the data watch's clock ----
  void SetNow(Clock::time_point now) { now_ = now; }
  Clock::time_point Now() const { return now_; }
  // A frame with units was placed now.
  void FrameShown() { lastFrame_ = now_; }
  void FramesDropped() { lastFrame_.reset(); }
  // The warning the data watch shows now, given whether any unit is shown.
  std::optional<std::u16string> Warning(const ToolSettings& tools, Language language,
                                        bool anyUnitShown) const;
  // Takes the warning that shows now; true when it differs from the one shown before.
  bool TakeWarning(std::optional<std::u16string> warning);

  // ---- what the tools show ----
  bool MeasureOn() const { return measureOn_; }
  bool ReferenceArmed() const { return referenceArmed_; }
  std::optional<std::pair<geo::MapPoint, geo::MapPoint>> Measurement() const { return measurement_; }
  // The position readout's lines (carriage returns between them) for the pointer at (x, y), empty
  // when it is not shown.
  std::u16string Readout(const ToolContext& context, const ToolSettings& tools, float x, float y) const;

 private:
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
};

}  // namespace vostrell::session
