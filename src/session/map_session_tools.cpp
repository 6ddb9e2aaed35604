// The controller tools of the map session: their menu commands and marks, the pointer's part in
// measuring and in placing the reference point, the data watch's clock, and what they draw.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "session/map_session.h"

namespace vostrell::session {
namespace {

constexpr view::Colour kToolColour{1, 0, 1, 1};  // magenta: reads on sea, lowland, snow and desert
constexpr view::Colour kBoxColour{1, 1, 0.94f, 0.9f};
constexpr view::Colour kTextColour{0, 0, 0, 1};
constexpr view::Colour kWarningColour{1, 0, 0, 1};
// The measured line: yellow on a black edge, apart from the rings and readable on every layer.
constexpr view::Colour kMeasureColour{1, 0.9f, 0, 1};
constexpr view::Colour kMeasureEdgeColour{0, 0, 0, 1};
constexpr float kRingWidth = 2;
constexpr float kMargin = 5;  // of the readout and the warning from the view's corners

std::size_t TerrainIndex(maps::Terrain terrain) { return static_cast<std::size_t>(terrain); }

// A map point rounded to the metre, so the settings file holds short numbers.
geo::MapPoint ToMetre(geo::MapPoint p) {
  return {std::round(p.x * 1000.0) / 1000.0, std::round(p.y * 1000.0) / 1000.0};
}

// A circle as a closed polyline, with segments short enough to look round.
view::ToolsPicture::Stroke Circle(float cx, float cy, float radius, float width, view::Colour colour) {
  const int segments = std::clamp(static_cast<int>(std::ceil(radius)), 24, 1440);
  view::ToolsPicture::Stroke stroke{{}, width, colour};
  stroke.points.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const double a = 2 * std::numbers::pi * i / segments;
    stroke.points.emplace_back(static_cast<float>(cx + radius * std::cos(a)),
                               static_cast<float>(cy + radius * std::sin(a)));
  }
  return stroke;
}

}  // namespace

void MapSession::SyncToolMarks() {
  const ToolSettings& t = settings.tools;
  SetMark("PositionItem", t.position, false);
  SetMark("MeasureItem", measureOn_, false);
  SetMark("DataWatchItem", t.dataWatch, false);
  for (const RingChoice& choice : kRingChoices) {
    const bool chosen = choice.step == 0 ? t.ringsStep == 0
                                         : t.ringsStep == choice.step &&
                                               (t.ringsUnit == RingsUnit::Nm) == choice.nauticalMiles;
    SetMark(choice.item, chosen, false);
  }
}

Effects MapSession::RunToolCommand(MenuCommand command) {
  Effects effects;
  effects.redraw = true;
  ToolSettings& t = settings.tools;
  switch (command) {
    case MenuCommand::TogglePosition: t.position = !t.position; break;
    case MenuCommand::ToggleMeasure:
      measureOn_ = !measureOn_;
      measuring_ = false;
      measurement_.reset();
      break;
    case MenuCommand::ToggleDataWatch:
      t.dataWatch = !t.dataWatch;
      shownWarning_ = DataWatchWarning();
      break;
    case MenuCommand::SetReferencePoint:
      referenceArmed_ = true;
      effects.redraw = false;
      break;
    case MenuCommand::ClearReferencePoint:
      referenceArmed_ = false;
      if (loadedTerrain_) t.reference[TerrainIndex(*loadedTerrain_)].reset();
      break;
    default:
      for (const RingChoice& choice : kRingChoices) {
        if (choice.command != command) continue;
        t.ringsStep = choice.step;
        t.ringsUnit = choice.nauticalMiles ? RingsUnit::Nm : RingsUnit::Km;
      }
      break;
  }
  SyncToolMarks();
  return effects;
}

// ---- pointer ----

Effects MapSession::PointerDown(float x, float y, PointerButton button) {
  Effects effects;
  if (button == PointerButton::Left && loadedTerrain_) {
    if (referenceArmed_) {
      // The one-shot click places the point and does not pan.
      referenceArmed_ = false;
      settings.tools.reference[TerrainIndex(*loadedTerrain_)] = ToMetre(ViewNow().FromWindow(x, y));
      effects.redraw = true;
      return effects;
    }
    if (measureOn_) {
      measuring_ = true;
      measurePressX_ = x;
      measurePressY_ = y;
      measureStart_ = ViewNow().FromWindow(x, y);
      return effects;
    }
  }
  PointerDown(x, y);
  return effects;
}

Effects MapSession::PointerLeave() {
  Effects effects;
  effects.redraw = pointerInside_ && settings.tools.position;
  pointerInside_ = false;
  return effects;
}

Effects MapSession::ToolsPointerMove(float x, float y) {
  Effects effects;
  pointerInside_ = true;
  if (settings.tools.position && loadedTerrain_) effects.redraw = true;
  // A press without movement (a click, a double-click) keeps the line measured before.
  if (measuring_ && (x != measurePressX_ || y != measurePressY_)) {
    measurement_ = std::pair{measureStart_, ViewNow().FromWindow(x, y)};
    effects.redraw = true;
  }
  return effects;
}

// ---- data watch ----

Effects MapSession::Tick(Clock::time_point now) {
  now_ = now;
  Effects effects;
  auto warning = DataWatchWarning();
  if (warning != shownWarning_) {
    shownWarning_ = std::move(warning);
    effects.redraw = true;
  }
  return effects;
}

std::optional<std::u16string> MapSession::DataWatchWarning() const {
  if (!settings.tools.dataWatch || !lastFrame_ || !AnyUnitShown()) return std::nullopt;
  return DataWatchText(now_ - *lastFrame_, TextLanguage(settings.UiLanguage));
}

// ---- drawing ----

MapView MapSession::ViewNow() const {
  const view::Vec3 cam = scene.camera.Position();
  return {cam.x, cam.y, viewScale, viewWidth_, viewHeight_, mapState.MapOffsetX, mapState.MapOffsetY};
}

bool MapSession::OwnUnitShown() const {
  return unitIcons.Exists() && unitIcons.sprites[view::kOwnSlot]->Visible();
}

bool MapSession::AnyUnitShown() const {
  for (const view::SceneObject* sprite : unitIcons.sprites)
    if (sprite->Visible()) return true;
  return false;
}

std::u16string MapSession::PositionReadout() const {
  if (!settings.tools.position || !pointerInside_ || !loadedTerrain_) return {};
  const int language = TextLanguage(settings.UiLanguage);
  const maps::MapFrame& frame = maps::ProfileOf(*loadedTerrain_).frame;
  const MapView view = ViewNow();
  const geo::LatLon here = geo::ToLatLon(frame, view.FromWindow(pointerX, pointerY));
  const std::string mgrs = geo::MgrsText(here);
  std::u16string text = geo::DegreesMinutesText(here);
  text += u'\r';
  text.append(mgrs.begin(), mgrs.end());
  if (OwnUnitShown()) {
    const view::Vec3 own = unitIcons.sprites[view::kOwnSlot]->Position();
    const geo::LatLon from = geo::ToLatLon(frame, view.FromScene(own.x, own.y));
    text += u'\r';
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  if (const auto& reference = settings.tools.reference[TerrainIndex(*loadedTerrain_)]) {
    const geo::LatLon from = geo::ToLatLon(frame, *reference);
    text += u'\r';
    text += ReferencePrefix(language);
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  return text;
}

view::ToolsPicture MapSession::ToolsDrawing() const {
  view::ToolsPicture picture;
  const int language = TextLanguage(settings.UiLanguage);
  if (const auto warning = DataWatchWarning()) {
    picture.onTop.panels.push_back(
        {kMargin, kMargin, view::PanelAnchor::TopLeft, *warning, kWarningColour, kBoxColour, 3});
  }
  if (!loadedTerrain_) return picture;
  const ToolSettings& t = settings.tools;
  const MapView view = ViewNow();

  if (t.ringsStep > 0 && OwnUnitShown()) {
    const view::Vec3 own = unitIcons.sprites[view::kOwnSlot]->Position();
    const auto [cx, cy] = view.SceneToWindow(own.x, own.y);
    const std::vector<float> radii =
        RingRadii(RingStepKm(t.ringsStep, t.ringsUnit), viewScale, cx, cy, viewWidth_, viewHeight_);
    for (std::size_t i = 0; i < radii.size(); ++i) {
      picture.underRoute.strokes.push_back(Circle(cx, cy, radii[i], kRingWidth, kToolColour));
      // Above the ring's top, just right of the centre line.
      picture.underRoute.texts.push_back(
          {cx + 3, cy - radii[i] - 14, RingLabel(t.ringsStep, t.ringsUnit, static_cast<int>(i) + 1, language),
           kToolColour});
    }
  }

  if (const auto& reference = t.reference[TerrainIndex(*loadedTerrain_)]) {
    const auto [x, y] = view.ToWindow(*reference);
    picture.underRoute.strokes.push_back(Circle(x, y, 6, kRingWidth, kToolColour));
    picture.underRoute.strokes.push_back({{{x - 10, y}, {x + 10, y}}, kRingWidth, kToolColour});
    picture.underRoute.strokes.push_back({{{x, y - 10}, {x, y + 10}}, kRingWidth, kToolColour});
    picture.underRoute.texts.push_back({x + 9, y - 22, ReferenceLabel(language), kToolColour});
  }

  if (measureOn_ && measurement_) {
    const maps::MapFrame& frame = maps::ProfileOf(*loadedTerrain_).frame;
    const auto [x0, y0] = view.ToWindow(measurement_->first);
    const auto [x1, y1] = view.ToWindow(measurement_->second);
    picture.onTop.strokes.push_back({{{x0, y0}, {x1, y1}}, kRingWidth + 2, kMeasureEdgeColour});
    picture.onTop.strokes.push_back({{{x0, y0}, {x1, y1}}, kRingWidth, kMeasureColour});
    const geo::Geodesic g =
        geo::Inverse(geo::ToLatLon(frame, measurement_->first), geo::ToLatLon(frame, measurement_->second));
    picture.onTop.panels.push_back({x1 + 12, y1 + 4, view::PanelAnchor::TopLeft,
                                    geo::BearingDistanceText(g, language), kTextColour, kBoxColour, 2});
  }

  if (const std::u16string readout = PositionReadout(); !readout.empty()) {
    picture.onTop.panels.push_back({static_cast<float>(viewWidth_) - kMargin,
                                    static_cast<float>(viewHeight_) - kMargin, view::PanelAnchor::BottomRight,
                                    readout, kTextColour, kBoxColour, 3});
  }
  return picture;
}

}  // namespace vostrell::session
