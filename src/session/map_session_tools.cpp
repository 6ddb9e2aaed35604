// The controller tools of the map session: their menu commands and marks, the pointer's part in
// measuring and in placing the reference point, the data watch's clock, and what they draw.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "base/text_encoding.h"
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
// The range rings lie over the whole map: thin and translucent, so the map reads through them.
constexpr view::Colour kRangeRingColour{1, 0, 1, 0.55f};
constexpr view::Colour kRangeLabelColour{1, 0, 1, 0.8f};
constexpr float kRangeRingWidth = 1;
constexpr float kMargin = 5;  // of the readout and the warning from the view's corners
constexpr float kThreatRingWidth = 1;
constexpr float kTrailDotSize = 4;      // edge of a trail dot's square, pixels
constexpr float kTrailDotMerge = 0.5f;  // pixels between the dots of a trail at the least

// A coalition colour as the telemetry sends it (0xBBGGRR) with the given opacity.
view::Colour ColourOf(std::uint32_t coalitionColour, float alpha) {
  return {static_cast<float>(coalitionColour & 0xFF) / 255.0f,
          static_cast<float>((coalitionColour >> 8) & 0xFF) / 255.0f,
          static_cast<float>((coalitionColour >> 16) & 0xFF) / 255.0f, alpha};
}

double Seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

std::size_t TerrainIndex(maps::Terrain terrain) { return static_cast<std::size_t>(terrain); }

// A map point rounded to the metre, so the settings file holds short numbers.
geo::MapPoint ToMetre(geo::MapPoint p) {
  return {std::round(p.x * 1000.0) / 1000.0, std::round(p.y * 1000.0) / 1000.0};
}

}  // namespace

void MapSession::SyncToolMarks() {
  const ToolSettings& t = settings.tools;
  SetMark(MenuCommand::TogglePosition, t.position, false);
  SetMark(MenuCommand::ToggleMeasure, measureOn_, false);
  SetMark(MenuCommand::ToggleDataWatch, t.dataWatch, false);
  for (const MenuItemDef& def : kMenuTree) {
    if (def.group == MenuGroup::RingsKm || def.group == MenuGroup::RingsNm) {
      // No rings is one choice whatever the unit.
      const bool chosen = def.value == 0 ? t.ringsStep == 0
                                         : t.ringsStep == def.value && (t.ringsUnit == RingsUnit::Nm) ==
                                                                           (def.group == MenuGroup::RingsNm);
      SetMark(def.command, chosen, false);
    }
  }
  MarkChoice(MenuGroup::Trails, t.trailSeconds, false);
  MarkChoice(MenuGroup::Dim, t.dimPercent, false);
  SetMark(MenuCommand::ToggleThreats, t.threats, false);
  SetMark(MenuCommand::ToggleUnitList, t.unitList, false);
  trails_.SetDuration(t.trailSeconds);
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
      referenceRefused_ = false;
      effects.redraw = false;
      break;
    case MenuCommand::ClearReferencePoint:
      referenceArmed_ = false;
      referenceRefused_ = false;
      if (loadedTerrain_) {
        t.reference[TerrainIndex(*loadedTerrain_)].reset();
        t.keepStoredReference[TerrainIndex(*loadedTerrain_)] = false;
      }
      break;
    case MenuCommand::ToggleThreats: t.threats = !t.threats; break;
    case MenuCommand::ToggleUnitList:
      t.unitList = !t.unitList;
      effects.redraw = false;  // the shell shows or hides the panel; the view's resize redraws
      break;
    default:
      // The choice items set their group's setting to their value.
      if (const MenuItemDef* def = ItemOf(command)) {
        switch (def->group) {
          case MenuGroup::Trails: t.trailSeconds = def->value; break;
          case MenuGroup::Dim: t.dimPercent = def->value; break;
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
  SyncToolMarks();
  return effects;
}

// ---- pointer ----

Effects MapSession::PointerDown(float x, float y, PointerButton button) {
  Effects effects;
  if (referenceRefused_) {
    referenceRefused_ = false;
    effects.redraw = true;
  }
  if (button == PointerButton::Left && loadedTerrain_) {
    if (referenceArmed_) {
      // The one-shot click places the point and does not pan.
      referenceArmed_ = false;
      // Checked as it is stored, so the point read back at the next start is the same one.
      const geo::MapPoint point = ToMetre(ViewNow().FromWindow(x, y));
      const std::size_t terrain = TerrainIndex(*loadedTerrain_);
      referenceRefused_ = !geo::InsideValidArea(maps::ProfileOf(*loadedTerrain_).frame, point);
      if (!referenceRefused_) {
        settings.tools.reference[terrain] = point;
        settings.tools.keepStoredReference[terrain] = false;
      }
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
  effects.redraw = (pointerInside_ && settings.tools.position) || referenceRefused_;
  pointerInside_ = false;
  referenceRefused_ = false;
  return effects;
}

Effects MapSession::ToolsPointerMove(float x, float y) {
  Effects effects;
  pointerInside_ = true;
  if (settings.tools.position && loadedTerrain_) effects.redraw = true;
  // The refusal stands while the pointer stays where no reference point can be.
  if (referenceRefused_ && loadedTerrain_ &&
      geo::InsideValidArea(maps::ProfileOf(*loadedTerrain_).frame, ViewNow().FromWindow(x, y))) {
    referenceRefused_ = false;
    effects.redraw = true;
  }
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
  return DataWatchText(now_ - *lastFrame_, TextLanguageOf(settings.uiLanguage));
}

// ---- tracks and trails ----

void MapSession::TrackFrame(Effects& effects) {
  // Before the first map load there are no icons, and the frame is dropped.
  if (!unitIcons.Exists()) return;
  const std::size_t count = std::min<std::size_t>(frame.frameUnitCount, frame.frameUnits.size());
  frameInputs_.clear();
  for (std::size_t i = 0; i < count; ++i)
    frameInputs_.push_back(
        TrackInputFromRecord(frame.frameUnits[i], mapState.mapOffsetX, mapState.mapOffsetY));
  lastFrameSeconds_ = Seconds(now_);
  // Every unit is tracked, so a unit keeps its track while it moves in and out of the icons' cut
  // (the sender may list its units in another order), and no cut unit's position can pass for a
  // neighbour's.
  const std::vector<TrackId>& ids = tracker_.Update(frameInputs_, lastFrameSeconds_);
  // The icons keep showing the last frame with units; the threat rings follow them.
  if (count > 0) {
    shownUnits_ = frameInputs_;
    shownTracks_ = ids;
  }
  // Trails are laid for the units that got an icon in this frame, no others: a unit the pool cut
  // off leaves no trail, and one cut off later lets its trail fade as if it had left.
  tracked_.clear();
  if (count > 0) {
    ForEachUnitWithIcon([&](std::size_t i) {
      if (i < ids.size() && ids[i] != kNoTrack)
        tracked_.push_back(
            {ids[i], frameInputs_[i].coalitionColour, frameInputs_[i].xKm, frameInputs_[i].yKm});
    });
  }
  const std::size_t dotsBefore = trails_.DotCount();
  trails_.AddFrame(tracked_, lastFrameSeconds_);
  if (dotsBefore > 0 || trails_.DotCount() > 0) effects.redraw = true;
}

void MapSession::ClearTracks() {
  tracker_.Clear();
  trails_.Clear();
  shownUnits_.clear();
  shownTracks_.clear();
  placedUnits_.clear();
  ownIconUnit_.reset();
}

bool MapSession::ShownByFilter(std::uint32_t coalitionColour) const {
  // A filter value without a meaning shows the own unit only.
  const std::optional<ViewFilter> filter = ViewFilterOf(settings.viewFilter);
  if (coalitionColour == telemetry::kOwnColour) return true;
  if (coalitionColour == telemetry::kRedColour)
    return filter == ViewFilter::All || filter == ViewFilter::OwnAndRed;
  if (coalitionColour == telemetry::kBlueColour)
    return filter == ViewFilter::All || filter == ViewFilter::OwnAndBlue;
  return false;
}

// The units of the shown frame that have an icon, as the icon placement picks them: first the
// frame's last own unit (slot 0 shows it), then the red and blue units the view filter shows, in
// frame order, as many as there are slots for them.
template <class Visit>
void MapSession::ForEachUnitWithIcon(Visit visit) const {
  std::optional<std::size_t> own;
  for (std::size_t i = 0; i < shownUnits_.size(); ++i)
    if (shownUnits_[i].coalitionColour == telemetry::kOwnColour) own = i;
  if (own) visit(*own);
  std::size_t slotsLeft = view::kUnitSlots - 1;
  for (std::size_t i = 0; i < shownUnits_.size() && slotsLeft > 0; ++i) {
    const std::uint32_t colour = shownUnits_[i].coalitionColour;
    if ((colour == telemetry::kRedColour || colour == telemetry::kBlueColour) && ShownByFilter(colour)) {
      --slotsLeft;
      visit(i);
    }
  }
}

std::vector<UnitListRow> MapSession::UnitList() const {
  std::vector<UnitListRow> rows;
  if (!loadedTerrain_ || !unitIcons.Exists()) return rows;
  const maps::MapFrame& mapFrame = maps::ProfileOf(*loadedTerrain_).frame;
  const MapView view = ViewNow();
  std::optional<geo::LatLon> own;
  if (const auto ownPoint = OwnPosition()) own = geo::PositionOf(mapFrame, *ownPoint);
  ForEachUnitWithIcon([&](std::size_t i) {
    const TrackInput& unit = shownUnits_[i];
    UnitListRow row;
    row.track = i < shownTracks_.size() ? shownTracks_[i] : kNoTrack;
    row.coalitionColour = unit.coalitionColour;
    row.type = unit.type;
    const std::string_view name = unitNames.Name(unit.type);
    row.typeName = name.empty()
                       ? base::Utf8ToUtf16(std::to_string(unit.type.l2) + "." + std::to_string(unit.type.l3) +
                                           "." + std::to_string(unit.type.l4))
                       : base::Utf8ToUtf16(name);
    if (const telemetry::UnitTypeInfo* info = unitNames.Find(unit.type))
      row.category = base::Utf8ToUtf16(telemetry::UnitCategoryName(info->category));
    row.xKm = unit.xKm;
    row.yKm = unit.yKm;
    row.position = geo::PositionOf(mapFrame, {unit.xKm - view.offsetX, unit.yKm - view.offsetY});
    if (own && unit.coalitionColour != telemetry::kOwnColour) row.fromOwn = geo::Inverse(*own, row.position);
    rows.push_back(std::move(row));
  });
  return rows;
}

std::size_t MapSession::UnitListTotal() const {
  if (!loadedTerrain_ || !unitIcons.Exists()) return 0;
  bool own = false;
  std::size_t others = 0;
  for (const TrackInput& unit : shownUnits_) {
    if (unit.coalitionColour == telemetry::kOwnColour) {
      own = true;
    } else if (ShownByFilter(unit.coalitionColour)) {
      ++others;
    }
  }
  return others + (own ? 1 : 0);
}

Effects MapSession::CentreOnUnit(const UnitListRow& row) {
  Effects effects;
  // After "quit" or a map load a row still on screen names a unit that is gone.
  if (!unitIcons.Exists() || shownUnits_.empty()) return effects;
  double x = row.xKm, y = row.yKm;
  if (const Track* track = tracker_.Find(row.track)) {
    x = track->xKm;
    y = track->yKm;
  }
  const view::Vec3 cam = scene.camera.Position();
  scene.camera.SetPosition({static_cast<float>(x * viewScale) - static_cast<float>(viewWidth_) / 2.0f,
                            static_cast<float>(y * viewScale) - static_cast<float>(viewHeight_) / 2.0f,
                            cam.z});
  effects.redraw = true;
  return effects;
}

// ---- drawing ----

MapView MapSession::ViewNow() const {
  const view::Vec3 cam = scene.camera.Position();
  return {cam.x, cam.y, viewScale, viewWidth_, viewHeight_, mapState.mapOffsetX, mapState.mapOffsetY};
}

std::optional<geo::MapPoint> MapSession::OwnPosition() const {
  std::optional<geo::MapPoint> own;
  // The frame's last own unit, as its icon and the unit list take it.
  for (const TrackInput& unit : shownUnits_)
    if (unit.coalitionColour == telemetry::kOwnColour)
      own = geo::MapPoint{unit.xKm - mapState.mapOffsetX, unit.yKm - mapState.mapOffsetY};
  return own;
}

bool MapSession::AnyUnitShown() const {
  for (const view::SceneObject* sprite : unitIcons.sprites)
    if (sprite->Visible()) return true;
  return false;
}

std::u16string MapSession::PositionReadout() const {
  if (!loadedTerrain_) return {};
  const Language language = TextLanguageOf(settings.uiLanguage);
  // A refused reference click says why on the readout's first line, with the readout or alone.
  std::u16string text = referenceRefused_ ? ReferenceRefusedText(language) : std::u16string();
  if (!settings.tools.position || !pointerInside_) return text;
  if (!text.empty()) text += u'\r';
  const maps::MapFrame& frame = maps::ProfileOf(*loadedTerrain_).frame;
  const MapView view = ViewNow();
  // Outside the frame's valid area every value below reads "—".
  const geo::LatLon here = geo::PositionOf(frame, view.FromWindow(pointerX, pointerY));
  text += geo::DegreesMinutesText(here);
  text += u'\r';
  text += base::Utf8ToUtf16(geo::MgrsText(here));
  if (const auto own = OwnPosition()) {
    const geo::LatLon from = geo::PositionOf(frame, *own);
    text += u'\r';
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  if (const auto& reference = settings.tools.reference[TerrainIndex(*loadedTerrain_)]) {
    const geo::LatLon from = geo::PositionOf(frame, *reference);
    text += u'\r';
    text += ReferencePrefix(language);
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  return text;
}

view::ToolsPicture MapSession::ToolsDrawing() const {
  view::ToolsPicture picture;
  picture.scaleBar = view::ScaleBarPicture(viewScale, frame.frameUnitCount, static_cast<float>(viewHeight_));
  picture.mapDim = static_cast<float>(settings.tools.dimPercent) / 100.0f;
  const Language language = TextLanguageOf(settings.uiLanguage);
  if (const auto warning = DataWatchWarning()) {
    picture.onTop.panels.push_back(
        {kMargin, kMargin, view::PanelAnchor::TopLeft, *warning, kWarningColour, kBoxColour, 3});
  }
  if (!loadedTerrain_) return picture;
  const ToolSettings& t = settings.tools;
  const MapView view = ViewNow();

  if (const auto own = OwnPosition(); t.ringsStep > 0 && own) {
    const auto [cx, cy] = view.ToWindow(*own);
    for (const RangeRing& ring :
         RingRadii(RingStepKm(t.ringsStep, t.ringsUnit), viewScale, cx, cy, viewWidth_, viewHeight_)) {
      picture.underRoute.rings.push_back({cx, cy, ring.radius, kRangeRingWidth, kRangeRingColour});
      // Above the ring's top, just right of the centre line.
      if (ring.labelled)
        picture.underRoute.texts.push_back({cx + 3, cy - ring.radius - kRingLabelHeight,
                                            RingLabel(t.ringsStep, t.ringsUnit, ring.multiple, language),
                                            kRangeLabelColour});
    }
  }

  if (t.threats) {
    // Thin circles in the coalition's colour; the rings of units at one place with one range (the
    // launchers of a site) are drawn once, so a site's rings stay readable.
    std::set<std::tuple<long, long, long, std::uint32_t>> drawn;
    ForEachUnitWithIcon([&](std::size_t i) {
      const TrackInput& unit = shownUnits_[i];
      if (unit.coalitionColour == telemetry::kOwnColour) return;
      const double rangeKm = unitNames.RangeKm(unit.type);
      if (!(rangeKm > 0)) return;
      const auto [cx, cy] = view.SceneToWindow(static_cast<float>(unit.xKm * viewScale),
                                               static_cast<float>(unit.yKm * viewScale));
      const auto radius = static_cast<float>(rangeKm * viewScale);
      // A ring wholly outside the view draws nothing.
      if (cx + radius < 0 || cy + radius < 0 || cx - radius > static_cast<float>(viewWidth_) ||
          cy - radius > static_cast<float>(viewHeight_))
        return;
      if (!drawn.emplace(std::lround(cx), std::lround(cy), std::lround(radius), unit.coalitionColour).second)
        return;
      picture.underRoute.rings.push_back(
          {cx, cy, radius, kThreatRingWidth, ColourOf(unit.coalitionColour, 1)});
    });
  }

  if (trails_.Duration() > 0) {
    const float half = kTrailDotSize / 2;
    std::vector<view::ToolsPicture::Dot>& dots = picture.underIcons.dots;
    dots.reserve(trails_.DotCount());
    for (const TrailStore::Trail& trail : trails_.Trails()) {
      if (!ShownByFilter(trail.CoalitionColour())) continue;
      // Newest first: a dot within kTrailDotMerge of the newer dot kept before it would only darken
      // that dot's square, so a slow unit leaves a dot where it has moved on, not one every second.
      const std::size_t first = dots.size();
      for (std::size_t i = trail.Count(); i-- > 0;) {
        const TrailStore::Dot& dot = trail.At(i);
        const float fade = trails_.Fade(lastFrameSeconds_ - dot.time);
        if (fade <= 0) break;  // the dots before it are older still
        const auto [x, y] = view.SceneToWindow(static_cast<float>(dot.xKm * viewScale),
                                               static_cast<float>(dot.yKm * viewScale));
        if (x < -half || y < -half || x > static_cast<float>(viewWidth_) + half ||
            y > static_cast<float>(viewHeight_) + half)
          continue;
        if (dots.size() > first && std::abs(x - dots.back().x) < kTrailDotMerge &&
            std::abs(y - dots.back().y) < kTrailDotMerge)
          continue;
        dots.push_back({x, y, kTrailDotSize, ColourOf(trail.CoalitionColour(), fade)});
      }
      // Drawn oldest first, so newer dots lie over older ones.
      std::reverse(dots.begin() + static_cast<std::ptrdiff_t>(first), dots.end());
    }
  }

  if (const auto& reference = t.reference[TerrainIndex(*loadedTerrain_)]) {
    const auto [x, y] = view.ToWindow(*reference);
    picture.underRoute.rings.push_back({x, y, 6, kRingWidth, kToolColour});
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
    const geo::Geodesic g = geo::MapInverse(frame, measurement_->first, measurement_->second);
    // Beside the line's end, or where the line leaves the view: the renderer, which knows the
    // text's size, keeps the box whole inside the view.
    picture.onTop.panels.push_back({x1, y1, view::PanelAnchor::BesideLineEnd,
                                    geo::BearingDistanceText(g, language), kTextColour, kBoxColour, 2, x0,
                                    y0});
  }

  if (const std::u16string readout = PositionReadout(); !readout.empty()) {
    picture.onTop.panels.push_back({static_cast<float>(viewWidth_) - kMargin,
                                    static_cast<float>(viewHeight_) - kMargin, view::PanelAnchor::BottomRight,
                                    readout, kTextColour, kBoxColour, 3});
  }
  return picture;
}

}  // namespace vostrell::session
