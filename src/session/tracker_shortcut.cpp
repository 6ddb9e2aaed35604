// The tracker's same-index shortcut: links proved to be clusters of their own before the full
// search, from the units' motion, from bounds of their distance apart, or from a grid.
#include <algorithm>
#include <cmath>
#include <limits>

#include "session/tracker.h"
#include "session/tracker_rules.h"

namespace vostrell::session {

using namespace tracker_rules;

void Tracker::Grid::Begin(double cellKm, std::size_t most) {
  inverseCellKm = 1 / cellKm;
  // At least twice as many buckets as points, so that most buckets hold one (type, cell) or none.
  std::size_t buckets = 16;
  while (buckets < 2 * most) buckets *= 2;
  mask = buckets - 1;
  start.assign(buckets + 1, 0);
  if (bucketOf.size() < most) {
    bucketOf.resize(most);
    points.resize(most);
  }
  size = 0;
}

void Tracker::Grid::Finish() {
  // Counting sort: after the running sum start[b] is the end of bucket b; filling from the back
  // turns it into the bucket's beginning.
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  entries.resize(size);
  for (std::size_t k = size; k-- > 0;) entries[--start[bucketOf[k]]] = points[k];
}

// The same-index shortcut. Unit u takes track t, the track the unit at index u got in the frame
// before, only when the link (t, u) is the whole of its cluster, which the full rule then links:
//  - u and t are of the same coalition and type code and u lies within t's gate (the link exists);
//  - no other unit of that type lies within t's gate (t has no other link);
//  - u lies within the gate of no other track of that type (u has no other link).
// Let G be the smallest track gate. The tracks the units of the last frame got (held tracks) were
// all seen in that frame, so they have gate G, and each lies where its unit was. The shortcut keeps,
// per unit, a lower bound of the distance to the nearest other unit of its type key (apart_), and
// proves the two conditions from it in one of three ways (all tests with margins for rounding):
//  - By motion, in the common frame: the same number of units as the last frame, each of the type
//    of the track its index held, every track held, and no unit moved more than G / 2 from its track
//    (M the most any moved). If another unit v lay within t's gate, v's index held a track within
//    G + M of t; if u lay within the gate of another track s, s would lie within G + M of t: either
//    way the unit of the last frame at u's index (which was at t) had a unit of its type within
//    G + M. So a last-frame bound above G + M proves the link alone. No unit came or went and none
//    moved more than M, so each bound less 2 M holds for this frame, without looking at distances.
//    Once the bounds have run low (less than 2.5 G of the radius left, or more than one unit in
//    kLostShare failing only by the motion since), they are worked out afresh after the links.
//  - By bounds, where the frame is not like that: the bounds are worked out afresh (up to a radius
//    of 6 G). If another unit v lay within t's gate, v would lie within 2 G of u; if u lay within the
//    gate of another held track s, s would lie within 2 G of t, so the unit of the last frame at u's
//    index had one within 2 G. So where u's new bound and the last frame's bound at its index both
//    pass 2 G, neither can happen.
//  - By grid, where what is left of the last frame's radius falls short of 2 G (the frame rate
//    dropped) or that frame has no bounds: the held tracks go into the grid with the units, with
//    cells of 8 G. All points that could link to t or u lie within 1.5 G of the midpoint of t and u
//    along each axis (searched with a margin for rounding), a window that touches one to four cells,
//    and if their buckets hold just u and t, nothing else can link.
// In the last two, tracks no unit of the last frame holds (those that missed frames, with a wider
// gate) are few: each marks the units within its gate as contested, and a contested unit does not
// take the shortcut.
// The bounds come from a grid of the frame's units hashed by (type key, cell) into buckets and
// counting-sorted so that a bucket is one run of `entries`; without the tracks its cells (16 G) are
// wider than the window around a unit, so that touches one, two or four cells. Other types in the
// same cell mostly cost nothing; a bucket shared by chance only adds points that fail the key or
// distance test. The type key mixes the coalition and the levels; two types sharing a key only make
// the bounds lower. The gate tests are the full search's own expression, so the two agree to the
// last bit.
void Tracker::LinkSameIndex(std::span<const TrackInput> units, double cellGate, bool hadApart) {
  if (!(cellGate > 0 && cellGate <= kMaxGridGateKm)) return;
  bool toLink = !tracks_.empty() && !heldBy_.empty();
  if (toLink && hadApart && LinkFromMotion(units, cellGate)) {
    // Bounds that have run low are worked out afresh for the next frames; the 2.5 G that stay let
    // the next frame still prove links by bounds, for a gate up to a fifth wider.
    apartValid_ = true;
    if (apartRadiusKm_ - decayKm_ >= 2.5 * cellGate && lostToMotion_ * kLostShare <= units.size()) return;
    toLink = false;
  }
  const double threshold = 2 * cellGate * (1 + 1e-6) + 1e-6;
  const bool fromApart = toLink && hadApart && apartRadiusKm_ - decayKm_ >= threshold;
  const bool withTracks = toLink && !fromApart;
  const double radius = 6 * cellGate;
  auto nearOrigin = [](double x, double y) {
    return std::abs(x) <= kGridLimitKm && std::abs(y) <= kGridLimitKm;
  };

  grid_.Begin((withTracks ? 8 : 16) * cellGate, units.size() + (withTracks ? tracks_.size() : 0));
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    if (!Finite(unit)) continue;
    if (!nearOrigin(unit.xKm, unit.yKm)) return;
    grid_.Add(TypeKey(unit.coalitionColour, unit.type), unit.xKm, unit.yKm, static_cast<std::uint32_t>(u));
  }
  bool linkable = toLink;
  if (withTracks) {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      const Track& track = tracks_[i];
      if (!nearOrigin(track.xKm, track.yKm) || !(gate_[i] <= kMaxGridGateKm)) {
        linkable = false;
        break;
      }
      if (gate_[i] > cellGate) continue;
      grid_.Add(TypeKey(track.coalitionColour, track.type), track.xKm, track.yKm,
                kTrackCode | static_cast<std::uint32_t>(i));
    }
  }
  grid_.Finish();

  // Without the tracks the cells are wider than the window around a unit, which so spans at most two
  // along each axis; with them (cells of 8 G) it spans up to three.
  fresh_.resize(units.size());
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    fresh_[u] = Finite(unit) ? Apart(TypeKey(unit.coalitionColour, unit.type), unit.xKm, unit.yKm,
                                     static_cast<std::uint32_t>(u), radius)
                             : 0;
  }
  if (linkable) {
    if (fromApart) {
      LinkFromApart(units, cellGate, threshold);
    } else {
      LinkFromGrid(units, cellGate);
    }
  }
  apart_.swap(fresh_);
  apartRadiusKm_ = radius;
  decayKm_ = 0;
  apartValid_ = true;
}

bool Tracker::LinkFromMotion(std::span<const TrackInput> units, double cellGate) {
  // Every unit of the last frame got a track, so all were finite; every track is held by one.
  if (units.size() != heldBy_.size() || heldCount_ != units.size() || tracks_.size() != heldCount_)
    return false;
  double mostSquared = 0;
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    const Track& track = tracks_[static_cast<std::size_t>(heldBy_[u])];
    if (!Finite(unit) || !SameType(unit, track)) return false;
    const double dx = unit.xKm - track.xKm, dy = unit.yKm - track.yKm;
    mostSquared = std::max(mostSquared, dx * dx + dy * dy);
  }
  const double most = std::sqrt(mostSquared) * (1 + 1e-6) + 1e-6;
  if (!(most <= cellGate / 2)) return false;
  const double need = (cellGate + most) * (1 + 1e-6) + 1e-6, decay = 2 * most;
  // Every track has gate G, and no unit lies further than G / 2 from its track, so every link exists
  // (the gate test, the same expression as the largest one above, passes).
  // A unit whose bound passed before the motion since the bounds were worked out counts as lost.
  std::size_t lost = 0;
  for (std::size_t u = 0; u < units.size(); ++u) {
    if (apart_[u] > need) {
      LinkIfAlone(u, static_cast<std::size_t>(heldBy_[u]));
    } else if (apart_[u] + decayKm_ > need) {
      ++lost;
    }
    apart_[u] -= decay;
  }
  decayKm_ += decay;
  lostToMotion_ = lost;
  return true;
}

double Tracker::Apart(std::uint64_t typeKey, double x, double y, std::uint32_t unit, double radius) const {
  // The window reaches a little past the radius, so that rounding cannot hide a unit within it, and
  // the bound found is lowered by more than a distance's rounding. A unit within the allowance (no
  // gate is narrower) ends the search: the bound is then 0, which rules the shortcut out.
  const double reach = radius * (1 + 1e-6);
  constexpr double kClose = kGateAllowanceKm * kGateAllowanceKm;
  double nearest = reach * reach;
  const std::int64_t cx0 = grid_.CellOf(x - reach), cx1 = grid_.CellOf(x + reach);
  const std::int64_t cy0 = grid_.CellOf(y - reach), cy1 = grid_.CellOf(y + reach);
  for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      const std::uint64_t b = grid_.Bucket(typeKey, cx, cy);
      for (std::uint32_t n = grid_.start[b]; n < grid_.start[b + 1]; ++n) {
        const GridEntry& e = grid_.entries[n];
        if (e.typeKey != typeKey || e.code == unit || (e.code & kTrackCode)) continue;
        const double dx = e.x - x, dy = e.y - y;
        const double squared = dx * dx + dy * dy;
        if (squared <= kClose) return 0;
        nearest = std::min(nearest, squared);
      }
    }
  }
  return std::clamp(std::sqrt(nearest) * (1 - 1e-9) - 1e-7, 0.0, radius);
}

// Marks the units within the gate of each track the proof does not cover: with `coveredOnly`, the
// tracks no unit of the last frame holds, otherwise those with a gate wider than `cellGate`. False
// where such a track lies too far out for the grid.
bool Tracker::MarkContested(std::span<const TrackInput> units, double cellGate, bool coveredOnly) {
  contested_.assign(units.size(), 0);
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const double gate = gate_[i];
    if (coveredOnly ? covered_[i] != 0 : gate <= cellGate) continue;
    const Track& track = tracks_[i];
    if (!(std::abs(track.xKm) <= kGridLimitKm && std::abs(track.yKm) <= kGridLimitKm &&
          gate <= kMaxGridGateKm))
      return false;
    const std::uint64_t key = TypeKey(track.coalitionColour, track.type);
    auto mark = [&](const GridEntry& e) {
      if (!(e.code & kTrackCode) && e.typeKey == key && WithinGate(e.x, e.y, track.xKm, track.yKm, gate))
        contested_[e.code] = 1;
    };
    // The cells the gate touches, one more on each side for rounding; past as many cells as there
    // are units, going through the units is cheaper.
    const std::int64_t cx0 = grid_.CellOf(track.xKm - gate) - 1, cx1 = grid_.CellOf(track.xKm + gate) + 1;
    const std::int64_t cy0 = grid_.CellOf(track.yKm - gate) - 1, cy1 = grid_.CellOf(track.yKm + gate) + 1;
    if (static_cast<double>(cx1 - cx0 + 1) * static_cast<double>(cy1 - cy0 + 1) >
        static_cast<double>(units.size())) {
      for (std::size_t k = 0; k < grid_.size; ++k) mark(grid_.points[k]);
      continue;
    }
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
      for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        const std::uint64_t b = grid_.Bucket(key, cx, cy);
        for (std::uint32_t k = grid_.start[b]; k < grid_.start[b + 1]; ++k) mark(grid_.entries[k]);
      }
    }
  }
  return true;
}

void Tracker::LinkIfAlone(std::size_t u, std::size_t track) {
  trackMatch_[track] = static_cast<std::int32_t>(u);
  unitMatch_[u] = static_cast<std::int32_t>(track);
  ++sameIndexLinks_;
}

bool Tracker::LinkFromApart(std::span<const TrackInput> units, double cellGate, double apartKm) {
  // Every track is held by at most one unit index, so fewer held indices than tracks means some
  // track no unit of the last frame holds.
  const bool anyUncovered = heldCount_ < tracks_.size();
  if (anyUncovered) {
    covered_.assign(tracks_.size(), 0);
    for (const std::int32_t held : heldBy_)
      if (held >= 0) covered_[static_cast<std::size_t>(held)] = 1;
    if (!MarkContested(units, cellGate, true)) return false;
  }
  const std::size_t count = std::min(units.size(), heldBy_.size());
  for (std::size_t u = 0; u < count; ++u) {
    const std::int32_t held = heldBy_[u];
    if (held < 0 || !(fresh_[u] > apartKm) || !(apart_[u] > apartKm) || (anyUncovered && contested_[u]))
      continue;
    const auto i = static_cast<std::size_t>(held);
    const TrackInput& unit = units[u];
    const Track& track = tracks_[i];
    if (gate_[i] > cellGate || !SameType(unit, track) ||
        !WithinGate(unit.xKm, unit.yKm, track.xKm, track.yKm, gate_[i])) {
      continue;
    }
    LinkIfAlone(u, i);
  }
  return true;
}

bool Tracker::LinkFromGrid(std::span<const TrackInput> units, double cellGate) {
  bool anyWide = false;
  for (std::size_t i = 0; i < tracks_.size() && !anyWide; ++i) anyWide = gate_[i] > cellGate;
  if (anyWide && !MarkContested(units, cellGate, false)) return false;
  const double reach = 1.5 * cellGate * (1 + 1e-6);
  const std::size_t count = std::min(units.size(), heldBy_.size());
  for (std::size_t u = 0; u < count; ++u) {
    const std::int32_t held = heldBy_[u];
    if (held < 0 || (anyWide && contested_[u])) continue;
    const auto i = static_cast<std::size_t>(held);
    const TrackInput& unit = units[u];
    const Track& track = tracks_[i];
    const double gate = gate_[i];
    if (gate > cellGate || !Finite(unit) || !SameType(unit, track) ||
        !WithinGate(unit.xKm, unit.yKm, track.xKm, track.yKm, gate)) {
      continue;
    }
    const std::uint64_t key = TypeKey(unit.coalitionColour, unit.type);
    const double midX = (unit.xKm + track.xKm) / 2, midY = (unit.yKm + track.yKm) / 2;
    const std::int64_t cx0 = grid_.CellOf(midX - reach), cx1 = grid_.CellOf(midX + reach);
    const std::int64_t cy0 = grid_.CellOf(midY - reach), cy1 = grid_.CellOf(midY + reach);
    std::uint64_t buckets[4];
    int bucketCount = 0;
    std::uint32_t inWindow = 0;
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
      for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        const std::uint64_t b = grid_.Bucket(key, cx, cy);
        buckets[bucketCount++] = b;
        inWindow += grid_.start[b + 1] - grid_.start[b];
      }
    }
    // The window holds u and t; if its buckets hold nothing else, nothing else can link.
    bool alone = inWindow <= 2;
    if (!alone) {
      alone = true;
      for (int k = 0; k < bucketCount && alone; ++k) {
        for (std::uint32_t n = grid_.start[buckets[k]]; n < grid_.start[buckets[k] + 1]; ++n) {
          const GridEntry& e = grid_.entries[n];
          if (e.typeKey != key) continue;
          const bool otherLink =
              e.code & kTrackCode ? e.code != (kTrackCode | i) &&
                                        WithinGate(unit.xKm, unit.yKm, e.x, e.y, gate_[e.code & ~kTrackCode])
                                  : e.code != u && WithinGate(e.x, e.y, track.xKm, track.yKm, gate);
          if (otherLink) {
            alone = false;
            break;
          }
        }
      }
    }
    if (alone) LinkIfAlone(u, i);
  }
  return true;
}

}  // namespace vostrell::session
