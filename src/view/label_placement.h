// Decluttering of the unit labels: each label takes a free place beside its unit's icon, further out
// with a leader line where the near places are taken, or hides; no label overlaps another label or
// any icon, and a label keeps its place from one frame to the next while that place stays free.
// Plain C++ in window pixels (x right, y down from the view's top-left corner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace vostrell::view {

// An axis-aligned box: left, top, width and height in window pixels.
struct LabelBox {
  float x = 0, y = 0, width = 0, height = 0;
  float Right() const { return x + width; }
  float Bottom() const { return y + height; }
  // Whether the insides meet; boxes that only touch do not.
  bool Overlaps(const LabelBox& other) const {
    return x < other.Right() && other.x < Right() && y < other.Bottom() && other.y < Bottom();
  }
  bool operator==(const LabelBox&) const = default;
};

// Who gets a place first: lower values first; within a class the nearer to the own aircraft.
enum class LabelPriority : std::uint8_t {
  Own = 0,      // the own aircraft
  Pointed = 1,  // under the pointer or selected in the unit list
  Threat = 2,   // a unit whose threat ring holds the own aircraft
  Other = 3,
};

struct LabelRequest {
  std::uint64_t key = 0;        // stable between frames (the track id): the placer's memory is keyed by it
  LabelBox icon;                // the unit's own icon square; the places lie around it
  float width = 0, height = 0;  // the label's size
  LabelPriority priority = LabelPriority::Other;
  double distance = 0;   // from the own aircraft, any unit; orders the labels of one class
  bool hovered = false;  // shown even where no free place is left: it is placed before all others
};

// The places around an icon, in order of preference, for each ring: ring 0 touches the icon, rings
// 1 and 2 lie further out and are joined to the icon by a leader line.
enum class LabelSlot : std::uint8_t {
  Right,
  UpperRight,
  LowerRight,
  Left,
  UpperLeft,
  LowerLeft,
  Above,
  Below,
};
inline constexpr int kLabelSlotsPerRing = 8;
inline constexpr int kLabelRings = 3;
inline constexpr int kLabelPlaces = kLabelSlotsPerRing * kLabelRings;

struct PlacedLabel {
  std::uint64_t key = 0;
  bool shown = false;
  LabelBox box;    // where the label is drawn (meaningful when shown)
  int place = -1;  // ring x kLabelSlotsPerRing + slot; -1 hidden
  // A thin line from the icon's edge to the label's nearest point, for the outer rings.
  bool leader = false;
  float leaderFromX = 0, leaderFromY = 0, leaderToX = 0, leaderToY = 0;
  // This call moved the label to another place (or showed or hid it); `forced` when its old place
  // had stopped being free (left the view, or overlapped a label placed before it or an icon).
  bool changed = false;
  bool forced = false;
};

struct LabelPlacement {
  std::vector<PlacedLabel> labels;  // one per request, in the requests' order
  std::size_t hidden = 0;           // labels with no place: the overlay's counter
};

class LabelPlacer {
 public:
  // A label moves from a place that is still free (to a better one, or from hidden to shown) at
  // most once in this many seconds; a place that stops being free is left at once.
  static constexpr double kSettleSeconds = 2.0;
  // The gap between an icon and a label of the innermost ring, and the step between rings.
  static constexpr float kGap = 2;
  static constexpr float kRingStep = 24;

  // Places the labels of one frame in a view of `width` x `height` pixels. `icons` are every unit's
  // icon square in the view, also of units without a label; no label covers any of them. `now` is
  // the caller's clock in seconds (a time before the last call's counts as no time passed). A key
  // that appears twice is placed once (its first request); the other request stays hidden. The
  // result stays valid until the next call.
  const LabelPlacement& Place(int width, int height, std::span<const LabelBox> icons,
                              std::span<const LabelRequest> requests, double now);

  // Forgets every label's place (a map load, the labels switched off).
  void Clear();

  // The box of a place around an icon for a label of the given size.
  static LabelBox PlaceBox(const LabelBox& icon, float width, float height, int place);

 private:
  struct Memory {
    int place = -1;          // last place, -1 hidden
    double changedAt = 0;    // when it last changed place
    std::uint64_t seen = 0;  // the call that last saw it
  };

  // A uniform grid over the view of the boxes placed so far (icons, then labels).
  void GridBegin(int width, int height);
  void GridAdd(const LabelBox& box);
  bool GridFree(const LabelBox& box) const;
  std::size_t GridCount(const LabelBox& box) const;  // how many boxes it overlaps

  bool Inside(const LabelBox& box) const;

  LabelPlacement result_;
  std::unordered_map<std::uint64_t, Memory> memory_;
  std::uint64_t call_ = 0;
  double lastNow_ = 0;
  bool hadCall_ = false;
  int width_ = 0, height_ = 0;

  static constexpr float kCell = 64;
  int columns_ = 0, rows_ = 0;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<LabelBox> boxes_;
  std::vector<std::uint32_t> order_;
};

}  // namespace vostrell::view
