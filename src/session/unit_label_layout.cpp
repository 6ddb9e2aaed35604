#include "session/unit_label_layout.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

#include "session/unit_labels.h"
#include "telemetry/datagram.h"

namespace vostrell::session {
namespace {

constexpr view::Colour kLabelText{0, 0, 0, 1};
// Opaque: a label reads the same over sea, snow and desert, and it is small.
constexpr view::Colour kLabelBox{1, 1, 0.94f, 1};
constexpr view::Colour kLeaderColour{0.15f, 0.15f, 0.15f, 1};
constexpr float kLeaderWidth = 1;
// The map font's size until the renderer's metrics come: an average advance and its line height.
constexpr float kFallbackAdvance = 7;
constexpr float kFallbackLineHeight = 13;
// The hidden labels' count sits above the scale bar's texts.
constexpr float kCounterX = 5, kCounterAboveBottom = 40;

// Whether a unit of `colour` is hostile to the own aircraft: the other side, or either side while
// the own side is not known.
bool Hostile(std::uint32_t colour, OwnSide side) {
  switch (side) {
    case OwnSide::Red: return colour == telemetry::kBlueColour;
    case OwnSide::Blue: return colour == telemetry::kRedColour;
    case OwnSide::Unset: break;
  }
  return colour == telemetry::kRedColour || colour == telemetry::kBlueColour;
}

// A filled box as a stroke: a line's ends reach half its width beyond its end points, so the line
// runs along the box's longer middle line, half the shorter side in from each end.
view::ToolsPicture::Stroke BoxStroke(const view::LabelBox& box) {
  if (box.width >= box.height) {
    const float middle = box.y + box.height / 2, half = box.height / 2;
    return {{{box.x + half, middle}, {box.Right() - half, middle}}, box.height, kLabelBox};
  }
  const float middle = box.x + box.width / 2, half = box.width / 2;
  return {{{middle, box.y + half}, {middle, box.Bottom() - half}}, box.width, kLabelBox};
}

}  // namespace

UnitLabelLayout::UnitLabelLayout() {
  metrics_.lineHeight = kFallbackLineHeight;
  metrics_.glyphs.assign(static_cast<std::size_t>(view::kGlyphCount), view::GlyphInfo{kFallbackAdvance});
}

void UnitLabelLayout::SetMetrics(const view::GlyphMetrics& metrics) {
  if (metrics.glyphs.empty() || !(metrics.lineHeight > 0)) return;
  metrics_ = metrics;
  textsValid_ = false;  // the sizes change
}

std::uint64_t UnitLabelLayout::KeyOf(TrackId track, std::size_t index) {
  // Track ids count up from 1 and never reach the top bit.
  return track != kNoTrack ? track : (std::uint64_t{1} << 63) | index;
}

void UnitLabelLayout::Clear() {
  placer_.Clear();
  textsValid_ = false;
  frameTexts_.clear();
  byTrack_.clear();
  untracked_.clear();
  icons_.clear();
  iconKeys_.clear();
}

void UnitLabelLayout::BeginTexts(const LabelScene& scene, int level) {
  const ToolContext& context = scene.context;
  const auto terrain = static_cast<std::size_t>(*context.terrain);
  const TextsKey key{level, context.language, scene.tools.reference[terrain], scene.tools.ringsUnit,
                     context.terrain};
  if (!textsValid_ || !(key == textsKey_)) {
    textsKey_ = key;
    textsValid_ = true;
    byTrack_.clear();
    frameSeconds_ = -1;
  }
  const double seconds = scene.units.LastFrameSeconds();
  const std::size_t units = scene.units.ShownUnits().size();
  if (seconds == frameSeconds_ && units == frameUnits_) return;
  frameSeconds_ = seconds;
  frameUnits_ = units;
  frameTexts_.assign(units, nullptr);
  untracked_.assign(units, UnitText{});
  // The lines of tracks long gone.
  if (byTrack_.size() > 2 * units + 64)
    std::erase_if(byTrack_, [&](const auto& entry) { return !(entry.second.madeAt > seconds - 10); });
}

void UnitLabelLayout::MakeText(const LabelScene& scene, std::size_t i, const Track* track,
                               UnitText& text) const {
  const TrackInput& unit = scene.units.ShownUnits()[i];
  const MapView& view = scene.context.view;
  const UnitLabelInput input{
      unit.type, {unit.xKm - view.offsetX, unit.yKm - view.offsetY}, LabelVelocityOf(track)};
  const std::vector<std::u16string> lines =
      UnitLabelLines(LabelLevelFromSetting(textsKey_.level), input, scene.names, scene.context.Frame(),
                     textsKey_.reference, textsKey_.rangeUnit, scene.context.language);
  text.text.clear();
  for (const std::u16string& line : lines) {
    if (!text.text.empty()) text.text += u'\r';
    text.text += line;
  }
  text.width = view::TextWidth(text.text, metrics_) + 2 * kPadding;
  text.height = static_cast<float>(lines.size()) * metrics_.lineHeight + 2 * kPadding;
  text.madeAt = frameSeconds_;
  text.moving = input.velocity.has_value();
}

const UnitLabelLayout::UnitText& UnitLabelLayout::TextOf(const LabelScene& scene, std::size_t i) {
  if (frameTexts_[i]) return *frameTexts_[i];
  const TrackId id = scene.units.TrackOf(i);
  const Track* track = scene.units.Tracks().Find(id);
  if (id == kNoTrack) {
    MakeText(scene, i, track, untracked_[i]);
    return *(frameTexts_[i] = &untracked_[i]);
  }
  const bool moving = LabelVelocityOf(track).has_value();
  auto [entry, fresh] = byTrack_.try_emplace(id);
  UnitText& text = entry->second;
  // Between a quarter and about seven tenths of a second, by track.
  const double lifetime = 0.25 + 0.0625 * static_cast<double>(id % 8);
  if (fresh || text.moving != moving || !(frameSeconds_ - text.madeAt < lifetime) ||
      frameSeconds_ < text.madeAt)
    MakeText(scene, i, track, text);
  return *(frameTexts_[i] = &text);
}

void UnitLabelLayout::Draw(const LabelScene& scene, view::ToolsPicture& picture) {
  icons_.clear();
  iconKeys_.clear();
  const ToolContext& context = scene.context;
  if (LabelLevelFromSetting(scene.tools.labels) == LabelLevel::Off || !context.terrain) {
    if (textsValid_) Clear();
    return;
  }
  // Only the units in the view get their lines made, once per frame.
  BeginTexts(scene, scene.tools.labels);
  const MapView& view = context.view;
  const float scale = view.viewScale;
  const auto width = static_cast<float>(view.width), height = static_cast<float>(view.height);
  const std::span<const TrackInput> shown = scene.units.ShownUnits();
  requests_.clear();
  requestUnits_.clear();
  std::optional<std::size_t> hovered;
  float hoveredDistance = 0;
  view::ForEachIconSlot(shown, scene.viewFilter, [&](std::size_t i, std::size_t slot) {
    const TrackInput& unit = shown[i];
    const auto [x, y] =
        view.SceneToWindow(static_cast<float>(unit.xKm * scale), static_cast<float>(unit.yKm * scale));
    // The icon's square, turned as the sprite is, inside its upright box.
    float half = 0;
    if (slot < scene.icons.sprites.size() && scene.icons.sprites[slot]) {
      const view::SceneObject& sprite = *scene.icons.sprites[slot];
      const double turn = sprite.Rotation() * std::numbers::pi / 180;
      half = std::max(sprite.Width(), sprite.Height()) / 2 *
             static_cast<float>(std::abs(std::cos(turn)) + std::abs(std::sin(turn)));
    }
    const view::LabelBox icon{x - half, y - half, 2 * half, 2 * half};
    // A unit the view does not show gets no label; an icon at the edge is still one to keep clear.
    if (icon.Right() < 0 || icon.Bottom() < 0 || icon.x > width || icon.y > height) return;
    if (i >= frameTexts_.size()) return;
    const UnitText& text = TextOf(scene, i);
    const std::uint64_t key = KeyOf(scene.units.TrackOf(i), i);
    icons_.push_back(icon);
    iconKeys_.push_back(key);
    view::LabelRequest request;
    request.key = key;
    request.icon = icon;
    request.width = text.width;
    request.height = text.height;
    const bool own = unit.coalitionColour == telemetry::kOwnColour;
    const geo::MapPoint at{unit.xKm - view.offsetX, unit.yKm - view.offsetY};
    if (context.own) request.distance = std::hypot(at.x - context.own->x, at.y - context.own->y);
    if (own) {
      request.priority = view::LabelPriority::Own;
    } else if (scene.selected != kNoTrack && scene.units.TrackOf(i) == scene.selected) {
      request.priority = view::LabelPriority::Pointed;
    } else if (context.own && Hostile(unit.coalitionColour, scene.tools.side)) {
      const double range = scene.names.RangeKm(unit.type);
      if (range > 0 && request.distance <= range) request.priority = view::LabelPriority::Threat;
    }
    // Of the icons under the pointer, the one whose centre is nearest.
    if (scene.pointer) {
      const auto [px, py] = *scene.pointer;
      if (px >= icon.x && px <= icon.Right() && py >= icon.y && py <= icon.Bottom()) {
        const float d = std::hypot(px - x, py - y);
        if (!hovered || d < hoveredDistance) {
          hovered = requests_.size();
          hoveredDistance = d;
        }
      }
    }
    requests_.push_back(request);
    requestUnits_.push_back(i);
  });
  if (hovered) {
    requests_[*hovered].hovered = true;
    if (requests_[*hovered].priority != view::LabelPriority::Own)
      requests_[*hovered].priority = view::LabelPriority::Pointed;
  }
  const view::LabelPlacement& placement =
      placer_.Place(view.width, view.height, icons_, requests_, scene.now);
  // Boxes as one batch of wide strokes and the lines as one batch of texts (labels never overlap,
  // so nothing has to be drawn in turn): a few draw calls for any number of labels. The leader
  // lines go first, under the boxes they end at.
  view::ToolsPicture::Level& level = picture.unitLabels;
  for (const view::PlacedLabel& label : placement.labels)
    if (label.shown && label.leader)
      level.strokes.push_back({{{label.leaderFromX, label.leaderFromY}, {label.leaderToX, label.leaderToY}},
                               kLeaderWidth,
                               kLeaderColour});
  for (std::size_t r = 0; r < placement.labels.size(); ++r) {
    const view::PlacedLabel& label = placement.labels[r];
    if (!label.shown) continue;
    const view::LabelBox& box = label.box;
    level.strokes.push_back(BoxStroke(box));
    level.texts.push_back(
        {box.x + kPadding, box.y + kPadding, frameTexts_[requestUnits_[r]]->text, kLabelText});
  }
  if (placement.hidden > 0)
    picture.onTop.texts.push_back({kCounterX, height - kCounterAboveBottom,
                                   HiddenLabelsText(placement.hidden, context.language), kLabelText});
}

std::optional<std::uint64_t> UnitLabelLayout::IconUnder(float x, float y) const {
  std::optional<std::uint64_t> found;
  float nearest = 0;
  for (std::size_t i = 0; i < icons_.size(); ++i) {
    const view::LabelBox& icon = icons_[i];
    if (x < icon.x || x > icon.Right() || y < icon.y || y > icon.Bottom()) continue;
    const float d = std::hypot(x - (icon.x + icon.width / 2), y - (icon.y + icon.height / 2));
    if (!found || d < nearest) {
      found = iconKeys_[i];
      nearest = d;
    }
  }
  return found;
}

}  // namespace vostrell::session
