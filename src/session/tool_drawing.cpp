#include "session/tool_drawing.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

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
constexpr float kMargin = 5;       // of the readout and the warning from the view's corners
constexpr float kNoticeLine = 24;  // the notice's top below the warning's
constexpr float kThreatRingWidth = 1;
constexpr float kTrailDotSize = 4;      // edge of a trail dot's square, pixels
constexpr float kTrailDotMerge = 0.5f;  // pixels between the dots of a trail at the least

// A coalition colour as the telemetry sends it (0xBBGGRR) with the given opacity.
view::Colour ColourOf(std::uint32_t coalitionColour, float alpha) {
  return {static_cast<float>(coalitionColour & 0xFF) / 255.0f,
          static_cast<float>((coalitionColour >> 8) & 0xFF) / 255.0f,
          static_cast<float>((coalitionColour >> 16) & 0xFF) / 255.0f, alpha};
}

}  // namespace

void DrawMapDim(const ToolSettings& tools, view::ToolsPicture& picture) {
  picture.mapDim = static_cast<float>(tools.dimPercent) / 100.0f;
}

void DrawNotice(const std::optional<std::u16string>& notice, view::ToolsPicture& picture) {
  if (!notice) return;
  picture.onTop.panels.push_back(
      {kMargin, kMargin + kNoticeLine, view::PanelAnchor::TopLeft, *notice, kWarningColour, kBoxColour, 3});
}

void DrawDataWatch(const std::optional<std::u16string>& warning, view::ToolsPicture& picture) {
  if (!warning) return;
  picture.onTop.panels.push_back(
      {kMargin, kMargin, view::PanelAnchor::TopLeft, *warning, kWarningColour, kBoxColour, 3});
}

void DrawRangeRings(const ToolContext& context, const ToolSettings& t, view::ToolsPicture& picture) {
  if (t.ringsStep <= 0 || !context.own) return;
  const MapView& view = context.view;
  const auto [cx, cy] = view.ToWindow(*context.own);
  for (const RangeRing& ring :
       RingRadii(RingStepKm(t.ringsStep, t.ringsUnit), view.viewScale, cx, cy, view.width, view.height)) {
    picture.underRoute.rings.push_back({cx, cy, ring.radius, kRangeRingWidth, kRangeRingColour});
    // Above the ring's top, just right of the centre line.
    if (ring.labelled)
      picture.underRoute.texts.push_back(
          {cx + 3, cy - ring.radius - kRingLabelHeight,
           RingLabel(t.ringsStep, t.ringsUnit, ring.multiple, context.language), kRangeLabelColour});
  }
}

void DrawThreatRings(const ToolContext& context, const UnitTracks& units, std::uint8_t viewFilter,
                     const telemetry::UnitTypeNames& names, view::ToolsPicture& picture) {
  const MapView& view = context.view;
  const float scale = view.viewScale;
  // Thin circles in the coalition's colour; the rings of units at one place with one range (the
  // launchers of a site) are drawn once, so a site's rings stay readable.
  std::set<std::tuple<long, long, long, std::uint32_t>> drawn;
  units.ForEachUnitWithIcon(viewFilter, [&](std::size_t i) {
    const TrackInput& unit = units.ShownUnits()[i];
    if (unit.coalitionColour == telemetry::kOwnColour) return;
    const double rangeKm = names.RangeKm(unit.type);
    if (!(rangeKm > 0)) return;
    const auto [cx, cy] =
        view.SceneToWindow(static_cast<float>(unit.xKm * scale), static_cast<float>(unit.yKm * scale));
    const auto radius = static_cast<float>(rangeKm * scale);
    // A ring wholly outside the view draws nothing.
    if (cx + radius < 0 || cy + radius < 0 || cx - radius > static_cast<float>(view.width) ||
        cy - radius > static_cast<float>(view.height))
      return;
    if (!drawn.emplace(std::lround(cx), std::lround(cy), std::lround(radius), unit.coalitionColour).second)
      return;
    picture.underRoute.rings.push_back({cx, cy, radius, kThreatRingWidth, ColourOf(unit.coalitionColour, 1)});
  });
}

void DrawTrails(const ToolContext& context, const TrailStore& trails, double now, std::uint8_t viewFilter,
                view::ToolsPicture& picture) {
  if (trails.Duration() <= 0) return;
  const MapView& view = context.view;
  const float scale = view.viewScale;
  const float half = kTrailDotSize / 2;
  std::vector<view::ToolsPicture::Dot>& dots = picture.underIcons.dots;
  dots.reserve(trails.DotCount());
  for (const TrailStore::Trail& trail : trails.Trails()) {
    if (!view::ShownByFilter(viewFilter, trail.CoalitionColour())) continue;
    // Newest first: a dot within kTrailDotMerge of the newer dot kept before it would only darken
    // that dot's square, so a slow unit leaves a dot where it has moved on, not one every second.
    const std::size_t first = dots.size();
    for (std::size_t i = trail.Count(); i-- > 0;) {
      const TrailStore::Dot& dot = trail.At(i);
      const float fade = trails.Fade(now - dot.time);
      if (fade <= 0) break;  // the dots before it are older still
      const auto [x, y] =
          view.SceneToWindow(static_cast<float>(dot.xKm * scale), static_cast<float>(dot.yKm * scale));
      if (x < -half || y < -half || x > static_cast<float>(view.width) + half ||
          y > static_cast<float>(view.height) + half)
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

void DrawReferencePoint(const ToolContext& context, const ToolSettings& tools, view::ToolsPicture& picture) {
  const auto& reference = tools.reference[static_cast<std::size_t>(*context.terrain)];
  if (!reference) return;
  const auto [x, y] = context.view.ToWindow(*reference);
  picture.underRoute.rings.push_back({x, y, 6, kRingWidth, kToolColour});
  picture.underRoute.strokes.push_back({{{x - 10, y}, {x + 10, y}}, kRingWidth, kToolColour});
  picture.underRoute.strokes.push_back({{{x, y - 10}, {x, y + 10}}, kRingWidth, kToolColour});
  picture.underRoute.texts.push_back({x + 9, y - 22, ReferenceLabel(context.language), kToolColour});
}

void DrawMeasurement(const ToolContext& context, const std::pair<geo::MapPoint, geo::MapPoint>& line,
                     view::ToolsPicture& picture) {
  const auto [x0, y0] = context.view.ToWindow(line.first);
  const auto [x1, y1] = context.view.ToWindow(line.second);
  picture.onTop.strokes.push_back({{{x0, y0}, {x1, y1}}, kRingWidth + 2, kMeasureEdgeColour});
  picture.onTop.strokes.push_back({{{x0, y0}, {x1, y1}}, kRingWidth, kMeasureColour});
  const geo::Geodesic g = geo::MapInverse(context.Frame(), line.first, line.second);
  // Beside the line's end, or where the line leaves the view: the renderer, which knows the
  // text's size, keeps the box whole inside the view.
  picture.onTop.panels.push_back({x1, y1, view::PanelAnchor::BesideLineEnd,
                                  geo::BearingDistanceText(g, context.language), kTextColour, kBoxColour, 2,
                                  x0, y0});
}

void DrawThreatWarning(const ToolContext& context, const std::u16string& text,
                       const view::GlyphMetrics& metrics, view::ToolsPicture& picture) {
  constexpr float kPadding = 3;
  const float width = view::TextWidth(text, metrics) + 2 * kPadding;
  // Centred, but never left of the margin in a view narrower than the text.
  const float x = std::max(kMargin, (static_cast<float>(context.view.width) - width) / 2);
  picture.onTop.panels.push_back(
      {x, kMargin, view::PanelAnchor::TopLeft, text, kWarningColour, kBoxColour, kPadding});
}

void DrawReadout(const ToolContext& context, const std::u16string& readout, view::ToolsPicture& picture) {
  if (readout.empty()) return;
  picture.onTop.panels.push_back({static_cast<float>(context.view.width) - kMargin,
                                  static_cast<float>(context.view.height) - kMargin,
                                  view::PanelAnchor::BottomRight, readout, kTextColour, kBoxColour, 3});
}

}  // namespace vostrell::session
