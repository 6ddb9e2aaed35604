// Label placement figures: 300 units in a 1920 x 1080 view (flights of two to four aircraft crossing
// each other, helicopters, ground sites), 150 of them labelled with three-line labels, moving at
// their real speeds for 600 frames at 60 frames a second, with the pointer hovering a different
// unit every two seconds. The placement of each frame is timed against a baseline measured in the
// same run: a brute-force scan of the same frame's output for overlaps (every label against every
// label and every icon), which also gives the overlap count independently of the placer; the
// hovered label, which shows even where each of its places covers an icon, is counted apart. Slot
// changes are counted from the output too: a shown label whose offset from its icon differs from
// the frame before; such a change counts as forced when the old offset would have left the view or
// met an icon or another shown label of the new frame.
// Every figure is a line "name: value", so scripts can read them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "view/label_placement.h"

using namespace vostrell;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kUnits = 300, kFrames = 600;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr float kPixelsPerKm = 12;  // a view some 160 km wide
constexpr float kIconSize = 24;
constexpr float kLineHeight = 14;

struct Unit {
  double x, y;    // window pixels at the start
  double vx, vy;  // pixels per second
  bool labelled;
  float labelWidth;
  view::LabelPriority priority;
};

// A small deterministic generator, so every run places the same traffic.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  double Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double Between(double a, double b) { return a + (b - a) * Next(); }
};

std::vector<Unit> Traffic() {
  Random random;
  std::vector<Unit> units;
  const double kmPerSecondToPixels = kPixelsPerKm;
  // The own aircraft in the middle, at 250 m/s.
  units.push_back({960, 540, 0.25 * kmPerSecondToPixels, 0, true, 130, view::LabelPriority::Own});
  // Flights of two to four aircraft, 1 to 2 km apart, at 150 to 300 m/s in all directions (so
  // flights cross), 170 aircraft; then 30 helicopters at 40 to 70 m/s; then ground sites of six
  // units 0.6 km apart, standing or at up to 15 m/s.
  while (units.size() < 171) {
    const double cx = random.Between(100, 1820), cy = random.Between(80, 1000);
    const double heading = random.Between(0, 6.283185307179586);
    const double speed = random.Between(0.15, 0.3) * kmPerSecondToPixels;
    const int size = 2 + static_cast<int>(random.Next() * 3);
    const double spacing = random.Between(1, 2) * kPixelsPerKm;
    for (int i = 0; i < size && units.size() < 171; ++i)
      units.push_back({cx - i * spacing * std::sin(heading + 0.6), cy + i * spacing * std::cos(heading + 0.6),
                       speed * std::sin(heading), -speed * std::cos(heading), false, 0,
                       view::LabelPriority::Other});
  }
  while (units.size() < 201) {
    const double heading = random.Between(0, 6.283185307179586);
    const double speed = random.Between(0.04, 0.07) * kmPerSecondToPixels;
    units.push_back({random.Between(20, 1900), random.Between(20, 1060), speed * std::sin(heading),
                     -speed * std::cos(heading), false, 0, view::LabelPriority::Other});
  }
  while (units.size() < static_cast<std::size_t>(kUnits)) {
    const double cx = random.Between(60, 1860), cy = random.Between(60, 1020);
    const double speed = random.Next() < 0.5 ? 0 : random.Between(0, 0.015) * kmPerSecondToPixels;
    for (int i = 0; i < 6 && units.size() < static_cast<std::size_t>(kUnits); ++i)
      units.push_back({cx + (i % 3) * 0.6 * kPixelsPerKm, cy + (i / 3) * 0.6 * kPixelsPerKm, speed, 0, false,
                       0, view::LabelPriority::Other});
  }
  // Every other unit labelled (the own aircraft too), with widths of type names 90 to 170 pixels;
  // the ground units nearest the own aircraft hold it in their rings.
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i % 2 == 0) {
      units[i].labelled = true;
      units[i].labelWidth = static_cast<float>(random.Between(90, 170));
    }
    if (i > 200 && std::hypot(units[i].x - 960, units[i].y - 540) < 25 * kPixelsPerKm)
      units[i].priority = view::LabelPriority::Threat;
  }
  return units;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

bool InsideView(const view::LabelBox& b) {
  return b.x >= 0 && b.y >= 0 && b.Right() <= static_cast<float>(kWidth) &&
         b.Bottom() <= static_cast<float>(kHeight);
}

}  // namespace

int main() {
  const std::vector<Unit> units = Traffic();
  view::LabelPlacer placer;
  std::vector<view::LabelBox> icons(units.size());
  std::vector<view::LabelRequest> requests;
  std::vector<std::size_t> unitOfRequest;
  std::vector<double> placeTimes, scanTimes;
  std::size_t overlaps = 0, outside = 0, hiddenSum = 0, hoveredHidden = 0, hoveredOverIcons = 0;
  std::size_t changes = 0, forcedChanges = 0, shownFrames = 0;
  struct Last {
    bool shown = false;
    float dx = 0, dy = 0;
  };
  std::vector<Last> last(units.size());
  std::size_t sink = 0;

  for (int f = 0; f < kFrames; ++f) {
    const double now = f * kFrameSeconds;
    // The pointer rests on another labelled unit every two seconds.
    const std::size_t hovered = 2 * (7 + 13 * static_cast<std::size_t>(f / 120)) % units.size();
    for (std::size_t i = 0; i < units.size(); ++i) {
      const float x = static_cast<float>(units[i].x + units[i].vx * now);
      const float y = static_cast<float>(units[i].y + units[i].vy * now);
      icons[i] = {x - kIconSize / 2, y - kIconSize / 2, kIconSize, kIconSize};
    }
    requests.clear();
    unitOfRequest.clear();
    const view::LabelBox& own = icons[0];
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (!units[i].labelled) continue;
      const bool isHovered = i == hovered;
      requests.push_back({static_cast<std::uint64_t>(i + 1), icons[i], units[i].labelWidth, 3 * kLineHeight,
                          isHovered ? view::LabelPriority::Pointed : units[i].priority,
                          std::hypot(icons[i].x - own.x, icons[i].y - own.y), isHovered});
      unitOfRequest.push_back(i);
    }

    const auto a = Clock::now();
    const view::LabelPlacement& placement = placer.Place(kWidth, kHeight, icons, requests, now);
    const auto b = Clock::now();

    // The brute-force scan: the baseline, and the overlap count from the output alone.
    std::size_t frameOverlaps = 0;
    const auto c = Clock::now();
    for (std::size_t i = 0; i < placement.labels.size(); ++i) {
      const view::PlacedLabel& label = placement.labels[i];
      if (!label.shown) continue;
      for (std::size_t j = i + 1; j < placement.labels.size(); ++j)
        frameOverlaps += placement.labels[j].shown && label.box.Overlaps(placement.labels[j].box);
      // The hovered label is shown even where every place covers an icon; counted on its own.
      std::size_t& count = requests[i].hovered ? hoveredOverIcons : frameOverlaps;
      for (const view::LabelBox& icon : icons) count += label.box.Overlaps(icon);
    }
    const auto d = Clock::now();
    placeTimes.push_back(std::chrono::duration<double>(b - a).count());
    scanTimes.push_back(std::chrono::duration<double>(d - c).count());
    overlaps += frameOverlaps;
    hiddenSum += placement.hidden;

    for (std::size_t r = 0; r < placement.labels.size(); ++r) {
      const view::PlacedLabel& label = placement.labels[r];
      const std::size_t i = unitOfRequest[r];
      if (i == hovered && !label.shown) ++hoveredHidden;
      if (label.shown && !InsideView(label.box)) ++outside;
      Last& before = last[i];
      if (label.shown) {
        ++shownFrames;
        const float dx = label.box.x - icons[i].x, dy = label.box.y - icons[i].y;
        if (before.shown && (std::abs(dx - before.dx) > 0.01f || std::abs(dy - before.dy) > 0.01f)) {
          ++changes;
          // Would the old place still have been free in this frame?
          const view::LabelBox old{icons[i].x + before.dx, icons[i].y + before.dy, label.box.width,
                                   label.box.height};
          bool taken = !InsideView(old);
          for (std::size_t k = 0; k < icons.size() && !taken; ++k) taken = old.Overlaps(icons[k]);
          for (std::size_t s = 0; s < placement.labels.size() && !taken; ++s)
            taken = s != r && placement.labels[s].shown && old.Overlaps(placement.labels[s].box);
          forcedChanges += taken;
        }
        before = {true, dx, dy};
      } else {
        before.shown = false;
      }
    }
    sink += placement.labels.size();
  }

  const double minutes = kFrames * kFrameSeconds / 60;
  const double labelled = static_cast<double>(requests.size());
  const double p95 = Percentile(placeTimes, 0.95), scanP95 = Percentile(scanTimes, 0.95);
  std::printf("labelled units: %zu of %zu\n", requests.size(), units.size());
  std::printf("label placement p95 ms: %.3f\n", p95 * 1e3);
  std::printf("label placement median ms: %.3f\n", Percentile(placeTimes, 0.5) * 1e3);
  std::printf("label placement mean ms: %.3f\n", Mean(placeTimes) * 1e3);
  std::printf("brute-force overlap scan of the output p95 ms: %.3f\n", scanP95 * 1e3);
  std::printf("label placement ratio to brute-force overlap scan p95: %.2f\n", p95 / scanP95);
  std::printf("label placement ratio to brute-force overlap scan median: %.2f\n",
              Percentile(placeTimes, 0.5) / Percentile(scanTimes, 0.5));
  std::printf("label overlaps: %zu\n", overlaps);
  std::printf("hovered label's icons covered (shown where no place was free): %zu\n", hoveredOverIcons);
  std::printf("labels outside the view: %zu\n", outside);
  std::printf("hovered label hidden in frames: %zu\n", hoveredHidden);
  std::printf("labels hidden per frame mean: %.1f\n", static_cast<double>(hiddenSum) / kFrames);
  std::printf("label shown frames share: %.3f\n", static_cast<double>(shownFrames) / (labelled * kFrames));
  std::printf("label slot changes per label per minute: %.2f\n",
              static_cast<double>(changes) / labelled / minutes);
  std::printf("label slot changes not forced by an overlap per label per minute: %.2f\n",
              static_cast<double>(changes - forcedChanges) / labelled / minutes);
  return sink == 42 ? 1 : 0;
}
