// The unit labels of the current view: one label beside every unit the view shows, its lines made
// once per frame, laid out by the label placer at each redraw (so a pan or zoom moves them with the
// icons), drawn as small panels with thin leader lines, and the overlay's count of hidden labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "session/controller_tools.h"
#include "session/settings.h"
#include "session/tracker.h"
#include "session/unit_tracks.h"
#include "telemetry/unit_type_names.h"
#include "view/label_placement.h"
#include "view/text_layout.h"
#include "view/tools_picture.h"
#include "view/unit_picture.h"

namespace vostrell::session {

// What the labels are laid out over: the view and the units with an icon.
struct LabelScene {
  const ToolContext& context;
  const UnitTracks& units;
  const view::UnitPool& icons;
  std::uint8_t viewFilter = 0;
  const telemetry::UnitTypeNames& names;
  const ToolSettings& tools;
  std::optional<std::pair<float, float>> pointer;  // window pixels; none while outside the view
  TrackId selected = kNoTrack;                     // the unit list's selected unit
  double now = 0;                                  // seconds of the session's clock
};

class UnitLabelLayout {
 public:
  UnitLabelLayout();

  // The font the renderer draws with; until it is given, a fixed advance of the map font's size.
  void SetMetrics(const view::GlyphMetrics& metrics);
  const view::GlyphMetrics& Metrics() const { return metrics_; }

  // Lays out and adds the labels to picture.unitLabels, the count of hidden ones to its overlay.
  void Draw(const LabelScene& scene, view::ToolsPicture& picture);
  // The key of the labelled unit whose icon lay under (x, y) at the last layout, if any.
  std::optional<std::uint64_t> IconUnder(float x, float y) const;
  // Forgets the labels' places and lines (a map load, "quit", the labels switched off).
  void Clear();

  // The placer's key of a shown unit: its track, or its index in the frame where it has none.
  static std::uint64_t KeyOf(TrackId track, std::size_t index);
  // The padding of a label's box around its lines, pixels.
  static constexpr float kPadding = 2;

 private:
  struct UnitText {
    std::u16string text;  // the lines, carriage returns between them
    float width = 0, height = 0;
    double madeAt = 0;    // the frame time it was made at
    bool moving = false;  // its track had a motion then
  };
  // A tracked unit's lines are made again every half second or so, each unit at its own moment, and
  // at once when its motion becomes known or what the lines show changes; so a frame makes the
  // lines of a few units, not of all of them. An untracked unit's are made in every frame.
  void BeginTexts(const LabelScene& scene, int level);
  const UnitText& TextOf(const LabelScene& scene, std::size_t shownIndex);
  void MakeText(const LabelScene& scene, std::size_t shownIndex, const Track* track, UnitText& text) const;

  view::LabelPlacer placer_;
  view::GlyphMetrics metrics_;
  std::vector<const UnitText*> frameTexts_;        // by shown unit: its lines in this frame, once looked up
  std::unordered_map<TrackId, UnitText> byTrack_;  // the lines last made for each track
  std::vector<UnitText> untracked_;                // by shown unit, those without a track
  // What the lines show: other lines once it changes.
  struct TextsKey {
    int level = 0;
    Language language = Language::English;
    std::optional<geo::MapPoint> reference;
    RingsUnit rangeUnit = RingsUnit::Km;
    std::optional<maps::Terrain> terrain;
    bool operator==(const TextsKey&) const = default;
  } textsKey_;
  bool textsValid_ = false;
  double frameSeconds_ = -1;  // the frame the per-frame lookups are for
  std::size_t frameUnits_ = 0;
  // The last layout's icons and the keys of the labelled ones, for hovering.
  std::vector<view::LabelBox> icons_;
  std::vector<std::uint64_t> iconKeys_;
  std::vector<view::LabelRequest> requests_;
  std::vector<std::size_t> requestUnits_;
};

}  // namespace vostrell::session
