#include "view/ring_keeping.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vostrell::view {
namespace {

// How far a ring's pixels may lie from its circle: half its width (at least one pixel wide), the
// half pixel the layer's quads reach past the band, and room for rounding.
float Reach(const ToolsPicture::Ring& ring) { return 0.5f * std::max(ring.width, 1.0f) + 1.5f; }

// A whole number, or one that is not finite as it stands.
float Whole(float value) {
  const float whole = std::round(value);
  return std::isfinite(whole) ? whole : value;
}

}  // namespace

ToolsPicture::Ring SnappedRing(const ToolsPicture::Ring& ring) {
  ToolsPicture::Ring snapped = ring;
  // A pixel's centre: a whole radius then ends at pixel centres along the rows and columns through it.
  snapped.cx = Whole(ring.cx - 0.5f) + 0.5f;
  snapped.cy = Whole(ring.cy - 0.5f) + 0.5f;
  snapped.radius = Whole(ring.radius);
  return snapped;
}

bool DrawingOrderMatters(const ToolsPicture::Ring& a, const ToolsPicture::Ring& b) {
  if (a.colour == b.colour) return false;
  const double d = std::hypot(static_cast<double>(a.cx) - b.cx, static_cast<double>(a.cy) - b.cy);
  const double aIn = static_cast<double>(a.radius) - Reach(a),
               aOut = static_cast<double>(a.radius) + Reach(a);
  const double bIn = static_cast<double>(b.radius) - Reach(b),
               bOut = static_cast<double>(b.radius) + Reach(b);
  // Two bands meet unless they lie apart, or one lies wholly inside the other's inner circle. A
  // distance or radius that is not a number meets everything.
  const bool apart = d > aOut + bOut;
  const bool aInsideB = d + aOut < bIn;
  const bool bInsideA = d + bOut < aIn;
  return !(apart || aInsideB || bInsideA);
}

RingArea AreaOf(const ToolsPicture::Ring& ring) {
  const float reach = ring.radius + Reach(ring);
  return {ring.cx - reach, ring.cy - reach, ring.cx + reach, ring.cy + reach};
}

void RingsNotInBoth(std::span<const ToolsPicture::Ring> a, std::span<const ToolsPicture::Ring> b,
                    std::vector<ToolsPicture::Ring>& out) {
  out.clear();
  std::unordered_map<ToolsPicture::Ring, long, RingKeeper::RingHash> count;
  for (const ToolsPicture::Ring& ring : a) ++count[ring];
  for (const ToolsPicture::Ring& ring : b) --count[ring];
  for (const auto& [ring, n] : count)
    for (long i = 0; i < std::abs(n); ++i) out.push_back(ring);
}

std::size_t RingKeeper::RingHash::operator()(const Ring& ring) const {
  std::size_t h = 0;
  for (float v : {ring.cx, ring.cy, ring.radius, ring.width, ring.colour.r, ring.colour.g, ring.colour.b,
                  ring.colour.a})
    h = h * 1000003u ^ std::bit_cast<std::uint32_t>(v);
  return h;
}

const RingKeeper::Plan& RingKeeper::Next(std::span<const Ring> rings, bool pictureServes) {
  ++frame_;
  // How long each ring has been there: rings that left are forgotten.
  nextFirstFrame_.clear();
  for (const Ring& ring : rings) {
    const auto before = firstFrame_.find(ring);
    nextFirstFrame_.emplace(ring, before != firstFrame_.end() ? before->second : frame_);
  }
  std::swap(firstFrame_, nextFirstFrame_);

  plan_.remake = false;
  plan_.kept.assign(rings.size(), 0);
  if (pictureServes && !keptRings_.empty() && MatchKept(rings) && KeepOrder(rings)) {
    plan_.keptCount = keptRings_.size();
    // Rings that have settled since are drawn every frame: now and then the picture is made again
    // when it would keep more of them.
    if (frame_ - madeAt_ < kSettleFrames) return plan_;
    held_ = plan_.kept;
    if (PlanSettled(rings) <= keptRings_.size()) {
      plan_.kept.swap(held_);
      madeAt_ = frame_;  // asked again a while later
      return plan_;
    }
  } else {
    PlanSettled(rings);
  }
  // Made again from the rings that have settled.
  madeAt_ = frame_;
  keptRings_.clear();
  for (std::size_t i = 0; i < rings.size(); ++i)
    if (plan_.kept[i]) keptRings_.push_back(rings[i]);
  plan_.keptCount = keptRings_.size();
  plan_.remake = !keptRings_.empty();
  return plan_;
}

std::size_t RingKeeper::PlanSettled(std::span<const Ring> rings) {
  for (std::size_t i = 0; i < rings.size(); ++i)
    plan_.kept[i] = frame_ - firstFrame_[rings[i]] + 1 >= kSettleFrames ? 1 : 0;
  KeepOrder(rings);
  return static_cast<std::size_t>(std::count(plan_.kept.begin(), plan_.kept.end(), 1));
}

bool RingKeeper::MatchKept(std::span<const Ring> rings) {
  // Each kept ring takes one ring of the frame that equals it (a ring listed twice is kept twice).
  wanted_.clear();
  for (const Ring& ring : keptRings_) ++wanted_[ring];
  std::size_t matched = 0;
  for (std::size_t i = 0; i < rings.size() && matched < keptRings_.size(); ++i) {
    const auto it = wanted_.find(rings[i]);
    if (it == wanted_.end() || it->second == 0) continue;
    --it->second;
    plan_.kept[i] = 1;
    ++matched;
  }
  return matched == keptRings_.size();
}

bool RingKeeper::KeepOrder(std::span<const Ring> rings) {
  bool none = true;
  drawnOver_.clear();
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (plan_.kept[i]) {
      const bool covered = std::any_of(drawnOver_.begin(), drawnOver_.end(), [&](std::size_t earlier) {
        return DrawingOrderMatters(rings[earlier], rings[i]);
      });
      if (!covered) continue;
      plan_.kept[i] = 0;
      none = false;
    }
    drawnOver_.push_back(i);
  }
  return none;
}

}  // namespace vostrell::view
