// One drawing function per controller tool: each adds what its tool shows in the current view to
// the tools' picture, in window pixels, over a small context of where the view lies.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "session/controller_tools.h"
#include "session/unit_tracks.h"
#include "telemetry/unit_type_names.h"
#include "view/tools_picture.h"

namespace vostrell::session {

void DrawMapDim(const ToolSettings& tools, view::ToolsPicture& picture);
void DrawDataWatch(const std::optional<std::u16string>& warning, view::ToolsPicture& picture);
// The window's notice (why recording stopped), one line below the data watch's warning.
void DrawNotice(const std::optional<std::u16string>& notice, view::ToolsPicture& picture);
// The range rings around the own unit.
void DrawRangeRings(const ToolContext& context, const ToolSettings& tools, view::ToolsPicture& picture);
// The weapon ranges of the red and blue units with an icon.
void DrawThreatRings(const ToolContext& context, const UnitTracks& units, std::uint8_t viewFilter,
                     const telemetry::UnitTypeNames& names, view::ToolsPicture& picture);
void DrawTrails(const ToolContext& context, const TrailStore& trails, double now, std::uint8_t viewFilter,
                view::ToolsPicture& picture);
void DrawReferencePoint(const ToolContext& context, const ToolSettings& tools, view::ToolsPicture& picture);
void DrawMeasurement(const ToolContext& context, const std::pair<geo::MapPoint, geo::MapPoint>& line,
                     view::ToolsPicture& picture);
// The threat warning: red, in the middle of the view's top.
void DrawThreatWarning(const ToolContext& context, const std::u16string& text,
                       const view::GlyphMetrics& metrics, view::ToolsPicture& picture);
void DrawReadout(const ToolContext& context, const std::u16string& readout, view::ToolsPicture& picture);

}  // namespace vostrell::session
