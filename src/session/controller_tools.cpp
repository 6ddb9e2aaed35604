#include "session/controller_tools.h"

#include <cmath>

#include "base/text_encoding.h"

namespace vostrell::session {
namespace {

std::size_t TerrainIndex(maps::Terrain terrain) { return static_cast<std::size_t>(terrain); }

// A map point rounded to the metre, so the settings file holds short numbers.
geo::MapPoint ToMetre(geo::MapPoint p) {
  return {std::round(p.x * 1000.0) / 1000.0, std::round(p.y * 1000.0) / 1000.0};
}

}  // namespace

bool ControllerTools::Command(MenuCommand command, ToolSettings& t, std::optional<maps::Terrain> terrain,
                              Language language, bool anyUnitShown) {
  bool redraw = true;
  switch (command) {
    case MenuCommand::TogglePosition: t.position = !t.position; break;
    case MenuCommand::ToggleMeasure:
      measureOn_ = !measureOn_;
      measuring_ = false;
      measurement_.reset();
      break;
    case MenuCommand::ToggleDataWatch:
      t.dataWatch = !t.dataWatch;
      shownWarning_ = Warning(t, language, anyUnitShown);
      break;
    case MenuCommand::SetReferencePoint:
      referenceArmed_ = true;
      referenceRefused_ = false;
      redraw = false;
      break;
    case MenuCommand::ClearReferencePoint:
      referenceArmed_ = false;
      referenceRefused_ = false;
      if (terrain) {
        t.reference[TerrainIndex(*terrain)].reset();
        t.keepStoredReference[TerrainIndex(*terrain)] = false;
      }
      break;
    case MenuCommand::ToggleThreats: t.threats = !t.threats; break;
    case MenuCommand::ToggleThreatWarning: t.threatWarning = !t.threatWarning; break;
    case MenuCommand::ToggleRecord:
      t.record = !t.record;
      redraw = false;  // the shell starts or stops the recorder
      break;
    case MenuCommand::ToggleUnitList:
      t.unitList = !t.unitList;
      redraw = false;  // the shell shows or hides the panel; the view's resize redraws
      break;
    default:
      // The choice items set their group's setting to their value.
      if (const MenuItemDef* def = ItemOf(command)) {
        switch (def->group) {
          case MenuGroup::Trails: t.trailSeconds = def->value; break;
          case MenuGroup::Dim: t.dimPercent = def->value; break;
          case MenuGroup::Labels: t.labels = def->value; break;
          case MenuGroup::RingsKm:
          case MenuGroup::RingsNm:
            t.ringsStep = def->value;
            t.ringsUnit = def->group == MenuGroup::RingsNm ? RingsUnit::Nm : RingsUnit::Km;
            break;
          default: break;
        }
      }
      break;
  }
  return redraw;
}

bool ControllerTools::PointerDown(float x, float y, bool leftButton, const ToolContext& context,
                                  ToolSettings& tools, bool& redraw) {
  if (referenceRefused_) {
    referenceRefused_ = false;
    redraw = true;
  }
  if (!leftButton || !context.terrain) return false;
  if (referenceArmed_) {
    // The one-shot click places the point and does not pan.
    referenceArmed_ = false;
    // Checked as it is stored, so the point read back at the next start is the same one.
    const geo::MapPoint point = ToMetre(context.view.FromWindow(x, y));
    const std::size_t terrain = TerrainIndex(*context.terrain);
    referenceRefused_ = !geo::InsideValidArea(context.Frame(), point);
    if (!referenceRefused_) {
      tools.reference[terrain] = point;
      tools.keepStoredReference[terrain] = false;
    }
    redraw = true;
    return true;
  }
  if (measureOn_) {
    measuring_ = true;
    measurePressX_ = x;
    measurePressY_ = y;
    measureStart_ = context.view.FromWindow(x, y);
    return true;
  }
  return false;
}

bool ControllerTools::PointerMove(float x, float y, const ToolContext& context, const ToolSettings& tools) {
  bool redraw = false;
  pointerInside_ = true;
  if (tools.position && context.terrain) redraw = true;
  // The refusal stands while the pointer stays where no reference point can be.
  if (referenceRefused_ && context.terrain &&
      geo::InsideValidArea(context.Frame(), context.view.FromWindow(x, y))) {
    referenceRefused_ = false;
    redraw = true;
  }
  // A press without movement (a click, a double-click) keeps the line measured before.
  if (measuring_ && (x != measurePressX_ || y != measurePressY_)) {
    measurement_ = std::pair{measureStart_, context.view.FromWindow(x, y)};
    redraw = true;
  }
  return redraw;
}

bool ControllerTools::PointerLeave(const ToolSettings& tools) {
  const bool redraw = (pointerInside_ && tools.position) || referenceRefused_;
  pointerInside_ = false;
  referenceRefused_ = false;
  return redraw;
}

void ControllerTools::MapLoaded() {
  measurement_.reset();
  measuring_ = false;
  referenceArmed_ = false;
}

std::optional<std::u16string> ControllerTools::Warning(const ToolSettings& tools, Language language,
                                                       bool anyUnitShown) const {
  if (!tools.dataWatch || !lastFrame_ || !anyUnitShown) return std::nullopt;
  return DataWatchText(now_ - *lastFrame_, language);
}

bool ControllerTools::TakeWarning(std::optional<std::u16string> warning) {
  if (warning == shownWarning_) return false;
  shownWarning_ = std::move(warning);
  return true;
}

std::u16string ControllerTools::Readout(const ToolContext& context, const ToolSettings& tools, float x,
                                        float y) const {
  if (!context.terrain) return {};
  const Language language = context.language;
  // A refused reference click says why on the readout's first line, with the readout or alone.
  std::u16string text = referenceRefused_ ? ReferenceRefusedText(language) : std::u16string();
  if (!tools.position || !pointerInside_) return text;
  if (!text.empty()) text += u'\r';
  const maps::MapFrame& frame = context.Frame();
  // Outside the frame's valid area every value below reads "—".
  const geo::LatLon here = geo::PositionOf(frame, context.view.FromWindow(x, y));
  text += geo::DegreesMinutesText(here);
  text += u'\r';
  text += base::Utf8ToUtf16(geo::MgrsText(here));
  if (context.own) {
    const geo::LatLon from = geo::PositionOf(frame, *context.own);
    text += u'\r';
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  if (const auto& reference = tools.reference[TerrainIndex(*context.terrain)]) {
    const geo::LatLon from = geo::PositionOf(frame, *reference);
    text += u'\r';
    text += ReferencePrefix(language);
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  return text;
}

}  // namespace vostrell::session
