#include "session/tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vostrell::session {
namespace {

// The three levels of a type code in one number, so that a key compares in one step.
std::uint64_t Levels(std::int16_t l2, std::int16_t l3, std::int16_t l4) {
  return (std::uint64_t{static_cast<std::uint16_t>(l2)} << 32) |
         (std::uint64_t{static_cast<std::uint16_t>(l3)} << 16) |
         std::uint64_t{static_cast<std::uint16_t>(l4)};
}

// Grid cell of a coordinate; far-off positions share the outermost cells instead of overflowing.
std::int64_t CellOf(double km, double cellKm) {
  constexpr double kLimit = 1e15;
  return static_cast<std::int64_t>(std::clamp(std::floor(km / cellKm), -kLimit, kLimit));
}

bool Finite(const TrackInput& u) { return std::isfinite(u.xKm) && std::isfinite(u.yKm); }

// Smallest grid cell: keeps the number of cells a coasting track's gate spans small at high frame rates.
constexpr double kMinCellKm = 0.5;

// The same-index shortcut runs only while every position lies within this many km of the origin:
// there a coordinate's rounding (below 1e-8 km) stays far under the margin the grid keeps (see
// LinkSameIndex), so a point within a gate always lies in the cells searched.
constexpr double kGridLimitKm = 1e7;
// Gates wider than this (a clock that jumped) leave every unit to the full search.
constexpr double kMaxGridGateKm = 1e3;
// A grid entry is a unit's index, or a track's with this bit set.
constexpr std::uint32_t kTrackCode = 0x80000000u;
// The shortcut's bounds are worked out afresh once more than one unit in this many went to the full
// search only because they lost too much to the motion.
constexpr std::size_t kLostShare = 32;

bool WithinGate(double unitX, double unitY, double trackX, double trackY, double gate) {
  // The very expression CollectPairs uses, so the shortcut and the full search agree to the last bit.
  const double dx = unitX - trackX, dy = unitY - trackY;
  return !(dx * dx + dy * dy > gate * gate);
}

std::uint64_t TypeKey(std::uint32_t colour, std::int16_t l2, std::int16_t l3, std::int16_t l4) {
  return (std::uint64_t{colour} << 48) ^ Levels(l2, l3, l4);
}

bool SameType(const TrackInput& unit, const Track& track) {
  return unit.coalitionColour == track.coalitionColour && unit.l2 == track.l2 && unit.l3 == track.l3 &&
         unit.l4 == track.l4;
}

}  // namespace

// Minimum-cost assignment of an n x n matrix (row-major), the shortest augmenting path method with
// row and column potentials; O(n^3). Returns the column of each row.
static void SolveAssignment(const std::vector<double>& cost, std::size_t n,
                            std::vector<std::int32_t>& rowToColumn, std::vector<double>& u,
                            std::vector<double>& v, std::vector<double>& minSlack,
                            std::vector<std::size_t>& columnRow, std::vector<std::size_t>& way,
                            std::vector<char>& used) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  // 1-based as in the method's usual statement: row and column 0 are the virtual start.
  u.assign(n + 1, 0);
  v.assign(n + 1, 0);
  minSlack.assign(n + 1, kInfinity);
  columnRow.assign(n + 1, 0);
  way.assign(n + 1, 0);
  used.assign(n + 1, 0);
  for (std::size_t row = 1; row <= n; ++row) {
    columnRow[0] = row;
    std::size_t column = 0;
    std::fill(minSlack.begin(), minSlack.end(), kInfinity);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[column] = 1;
      const std::size_t r = columnRow[column];
      double delta = kInfinity;
      std::size_t next = 0;
      for (std::size_t c = 1; c <= n; ++c) {
        if (used[c]) continue;
        const double slack = cost[(r - 1) * n + (c - 1)] - u[r] - v[c];
        if (slack < minSlack[c]) {
          minSlack[c] = slack;
          way[c] = column;
        }
        if (minSlack[c] < delta) {
          delta = minSlack[c];
          next = c;
        }
      }
      for (std::size_t c = 0; c <= n; ++c) {
        if (used[c]) {
          u[columnRow[c]] += delta;
          v[c] -= delta;
        } else {
          minSlack[c] -= delta;
        }
      }
      column = next;
    } while (columnRow[column] != 0);
    do {
      const std::size_t previous = way[column];
      columnRow[column] = columnRow[previous];
      column = previous;
    } while (column != 0);
  }
  rowToColumn.assign(n, -1);
  for (std::size_t c = 1; c <= n; ++c)
    if (columnRow[c] != 0) rowToColumn[columnRow[c] - 1] = static_cast<std::int32_t>(c - 1);
}

TrackInput TrackInputFromRecord(const telemetry::UnitRecord& record, float viewScale) {
  const double scale = viewScale;
  return {record.coalitionColour, record.l2, record.l3, record.l4, record.sceneX / scale,
          record.sceneY / scale};
}

const Track* Tracker::Find(TrackId id) const {
  for (const Track& t : tracks_)
    if (t.id == id) return &t;
  return nullptr;
}

void Tracker::Clear() {
  tracks_.clear();
  ids_.clear();
  heldBy_.clear();
  heldCount_ = 0;
  apartValid_ = false;
  hadFrame_ = false;
}

// How a frame's units are linked to the tracks:
//  1. Tracks that no frame has matched for kTrackLifetimeSeconds end.
//  2. Each track may take a unit of its own coalition and type code that lies within its gate: the
//     distance the track's unit can have moved since it was last seen, kMaxSpeedKmPerSecond times
//     the time since then, plus kGateAllowanceKm. The gate is measured from the last seen position,
//     so a track that missed frames has a wider one.
//  3. A link costs the squared distance from the track's predicted position (last position moved on
//     by its velocity for the time since it was seen) to the unit. Predicting keeps two units of one
//     type apart where their paths cross: at the crossing their last positions are about the same,
//     their predicted ones are not.
//  4. Tracks and units joined by possible links form clusters; clusters are independent. A cluster
//     of one link takes it. A cluster of at most kMaxExactCluster tracks and units is assigned
//     exactly: most links first, then the least total cost (so a track never takes the unit its
//     neighbour needs when it has another one within reach). A larger cluster takes its links
//     nearest first, each track and unit once.
//  5. Units left without a track start new ones.
// Most clusters are a single link, and senders mostly list their units in the same order every
// frame, so before the full search each unit tries the track that the unit at its index got in the
// frame before, and takes it where that link is provably a cluster of its own (LinkSameIndex). Only
// the units and tracks left over go through the full search; as no possible link joins them to the
// ones taken, their clusters, and so their links, are the ones the full search of everything gives.
const std::vector<TrackId>& Tracker::Update(std::span<const TrackInput> units, double now) {
  const double t = hadFrame_ && !(now >= lastTime_) ? lastTime_ : now;
  const double previous = lastTime_;
  hadFrame_ = true;
  lastTime_ = t;

  DropEndedTracks(t, previous);  // and the gates of the tracks that stay

  trackMatch_.assign(tracks_.size(), -1);
  unitMatch_.assign(units.size(), -1);
  sameIndexLinks_ = 0;
  // The shortcut's bounds hold for the next frame only where it sets them again.
  const bool hadApart = apartValid_;
  apartValid_ = false;
  // Without tracks the next frame's smallest gate is at least the allowance.
  if (sameIndexFirst_ && !units.empty())
    LinkSameIndex(units, tracks_.empty() ? kGateAllowanceKm : smallestGate_, hadApart);
  // Where the shortcut linked every unit, the full search has nothing left to link.
  if (!tracks_.empty() && sameIndexLinks_ < units.size()) {
    CollectPairs(units, t);
    AssignClusters();
  }

  // One pass in unit order: a linked unit moves its track on, one left over starts a new track (in
  // the order of the units, as tracks are only added here).
  ids_.resize(units.size());
  heldBy_.resize(units.size());
  heldCount_ = 0;
  constexpr double kMaxSpeedSquared = kMaxSpeedKmPerSecond * kMaxSpeedKmPerSecond;
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    const std::int32_t matched = unitMatch_[u];
    if (matched >= 0) {
      Track& track = tracks_[static_cast<std::size_t>(matched)];
      const double dt = t - track.lastSeen;
      if (dt > 0) {
        track.velocityX = (unit.xKm - track.xKm) / dt;
        track.velocityY = (unit.yKm - track.yKm) / dt;
        // Rounding in the positions over a short frame can suggest any speed; no unit goes faster.
        // The square, with a margin far above its rounding, rules out most speeds without the
        // slower hypot; those it lets through are decided by hypot as before.
        const double squared = track.velocityX * track.velocityX + track.velocityY * track.velocityY;
        if (squared > kMaxSpeedSquared * (1 - 1e-9)) {
          const double speed = std::hypot(track.velocityX, track.velocityY);
          if (speed > kMaxSpeedKmPerSecond) {
            track.velocityX *= kMaxSpeedKmPerSecond / speed;
            track.velocityY *= kMaxSpeedKmPerSecond / speed;
          }
        }
      }
      track.xKm = unit.xKm;
      track.yKm = unit.yKm;
      track.lastSeen = t;
      ids_[u] = track.id;
      heldBy_[u] = matched;
      ++heldCount_;
      continue;
    }
    if (!Finite(unit) || tracks_.size() >= kMaxTracks) {
      ids_[u] = kNoTrack;
      heldBy_[u] = -1;
      continue;
    }
    Track track;
    track.id = nextId_++;
    track.coalitionColour = unit.coalitionColour;
    track.l2 = unit.l2;
    track.l3 = unit.l3;
    track.l4 = unit.l4;
    track.xKm = unit.xKm;
    track.yKm = unit.yKm;
    track.lastSeen = track.firstSeen = t;
    heldBy_[u] = static_cast<std::int32_t>(tracks_.size());
    ++heldCount_;
    tracks_.push_back(track);
    ids_[u] = track.id;
  }
  return ids_;
}

void Tracker::DropEndedTracks(double now, double previous) {
  // Ends the tracks past their lifetime and works out the gates of the rest (rule 2). Where a unit
  // of the last frame holds every track, all were seen at `previous`: one gate for all, none ends.
  gate_.resize(tracks_.size());
  if (!tracks_.empty() && heldCount_ == tracks_.size() && now - previous < kTrackLifetimeSeconds) {
    smallestGate_ = kMaxSpeedKmPerSecond * (now - previous) + kGateAllowanceKm;
    std::fill(gate_.begin(), gate_.end(), smallestGate_);
    return;
  }
  // Otherwise, mostly none ends; from the first that does, the rest move down in order, noting
  // where each kept track goes so heldBy_ keeps naming it.
  smallestGate_ = std::numeric_limits<double>::infinity();
  std::size_t first = 0;
  for (; first < tracks_.size(); ++first) {
    const double since = now - tracks_[first].lastSeen;
    if (since >= kTrackLifetimeSeconds) break;
    gate_[first] = kMaxSpeedKmPerSecond * since + kGateAllowanceKm;
    smallestGate_ = std::min(smallestGate_, gate_[first]);
  }
  if (first == tracks_.size()) return;
  remap_.resize(tracks_.size());
  for (std::size_t i = 0; i < first; ++i) remap_[i] = static_cast<std::int32_t>(i);
  std::size_t kept = first;
  for (std::size_t i = first; i < tracks_.size(); ++i) {
    const double since = now - tracks_[i].lastSeen;
    if (since >= kTrackLifetimeSeconds) {
      remap_[i] = -1;
      continue;
    }
    remap_[i] = static_cast<std::int32_t>(kept);
    tracks_[kept] = tracks_[i];
    gate_[kept] = kMaxSpeedKmPerSecond * since + kGateAllowanceKm;
    smallestGate_ = std::min(smallestGate_, gate_[kept]);
    ++kept;
  }
  tracks_.resize(kept);
  gate_.resize(kept);
  heldCount_ = 0;
  for (std::int32_t& held : heldBy_) {
    if (held >= 0) held = remap_[static_cast<std::size_t>(held)];
    heldCount_ += held >= 0 ? 1 : 0;
  }
}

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
    grid_.Add(TypeKey(unit.coalitionColour, unit.l2, unit.l3, unit.l4), unit.xKm, unit.yKm,
              static_cast<std::uint32_t>(u));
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
      grid_.Add(TypeKey(track.coalitionColour, track.l2, track.l3, track.l4), track.xKm, track.yKm,
                kTrackCode | static_cast<std::uint32_t>(i));
    }
  }
  grid_.Finish();

  // Without the tracks the cells are wider than the window around a unit, which so spans at most two
  // along each axis; with them (cells of 8 G) it spans up to three.
  fresh_.resize(units.size());
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    fresh_[u] = Finite(unit) ? Apart(TypeKey(unit.coalitionColour, unit.l2, unit.l3, unit.l4), unit.xKm,
                                     unit.yKm, static_cast<std::uint32_t>(u), radius)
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
    const std::uint64_t key = TypeKey(track.coalitionColour, track.l2, track.l3, track.l4);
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
    const std::uint64_t key = TypeKey(unit.coalitionColour, unit.l2, unit.l3, unit.l4);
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

// The full search, for the tracks and units the same-index shortcut left.
void Tracker::CollectPairs(std::span<const TrackInput> units, double now) {
  pairs_.clear();
  // Units go into a grid of cells as wide as the smallest gate of all tracks (taken or not, so the
  // links come in the same order as without the shortcut), sorted by type and cell, so a track
  // looks only at the cells its gate touches: one search per column of cells.
  const double cellKm = std::max(smallestGate_, kMinCellKm);
  cells_.clear();
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    if (unitMatch_[u] >= 0 || !Finite(unit)) continue;
    cells_.push_back({TypeKey(unit.coalitionColour, unit.l2, unit.l3, unit.l4), CellOf(unit.xKm, cellKm),
                      CellOf(unit.yKm, cellKm), static_cast<std::uint32_t>(u)});
  }
  if (cells_.empty()) return;
  auto order = [](const Cell& a, const Cell& b) {
    if (a.typeKey != b.typeKey) return a.typeKey < b.typeKey;
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cy != b.cy) return a.cy < b.cy;
    return a.unit < b.unit;
  };
  std::sort(cells_.begin(), cells_.end(), order);

  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    if (trackMatch_[i] >= 0) continue;
    const Track& track = tracks_[i];
    const double gate = gate_[i];
    // Where the track's unit would be now at its last velocity; only the links' costs need it.
    const double dt = now - track.lastSeen;
    const double predictedX = track.xKm + track.velocityX * dt, predictedY = track.yKm + track.velocityY * dt;
    const std::uint64_t key = TypeKey(track.coalitionColour, track.l2, track.l3, track.l4);
    const std::int64_t cy0 = CellOf(track.yKm - gate, cellKm), cy1 = CellOf(track.yKm + gate, cellKm);
    const std::int64_t cx1 = CellOf(track.xKm + gate, cellKm);
    for (std::int64_t cx = CellOf(track.xKm - gate, cellKm); cx <= cx1; ++cx) {
      auto it = std::lower_bound(cells_.begin(), cells_.end(), Cell{key, cx, cy0, 0}, order);
      for (; it != cells_.end() && it->typeKey == key && it->cx == cx && it->cy <= cy1; ++it) {
        const TrackInput& unit = units[it->unit];
        // The key mixes coalition and levels; a clash of two keys must not link different types.
        if (!SameType(unit, track)) continue;
        const double dx = unit.xKm - track.xKm, dy = unit.yKm - track.yKm;
        if (dx * dx + dy * dy > gate * gate) continue;
        const double px = unit.xKm - predictedX, py = unit.yKm - predictedY;
        pairs_.push_back({static_cast<std::uint32_t>(i), it->unit, px * px + py * py});
      }
    }
  }
}

std::uint32_t Tracker::Root(std::uint32_t node) {
  while (parent_[node] != node) {
    parent_[node] = parent_[parent_[node]];
    node = parent_[node];
  }
  return node;
}

void Tracker::AssignClusters() {
  if (pairs_.empty()) return;
  // Clusters: tracks are nodes 0..T-1, units T..T+U-1, joined by their possible links.
  const auto trackCount = static_cast<std::uint32_t>(tracks_.size());
  parent_.resize(tracks_.size() + unitMatch_.size());
  for (std::uint32_t n = 0; n < parent_.size(); ++n) parent_[n] = n;
  for (const Pair& p : pairs_) {
    const std::uint32_t a = Root(p.track), b = Root(trackCount + p.unit);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }
  // The links grouped by cluster (a counting sort by the cluster's root, which keeps the order in
  // which they were found within a cluster).
  clusterStart_.assign(parent_.size() + 1, 0);
  for (Pair& p : pairs_) {
    p.cluster = Root(p.track);
    ++clusterStart_[p.cluster + 1];
  }
  for (std::size_t n = 1; n < clusterStart_.size(); ++n) clusterStart_[n] += clusterStart_[n - 1];
  sortedPairs_.resize(pairs_.size());
  for (const Pair& p : pairs_) sortedPairs_[clusterStart_[p.cluster]++] = p;
  pairs_.swap(sortedPairs_);
  std::size_t begin = 0;
  while (begin < pairs_.size()) {
    std::size_t end = begin + 1;
    while (end < pairs_.size() && pairs_[end].cluster == pairs_[begin].cluster) ++end;
    const std::span<Pair> cluster(pairs_.data() + begin, end - begin);
    if (cluster.size() == 1) {
      trackMatch_[cluster[0].track] = static_cast<std::int32_t>(cluster[0].unit);
      unitMatch_[cluster[0].unit] = static_cast<std::int32_t>(cluster[0].track);
    } else {
      AssignExact(cluster);
    }
    begin = end;
  }
}

void Tracker::AssignExact(std::span<const Pair> pairs) {
  // The cluster's tracks and units, each once, in the order the links name them.
  std::vector<std::uint32_t>& rows = rows_;
  std::vector<std::uint32_t>& columns = columns_;
  rows.clear();
  columns.clear();
  for (const Pair& p : pairs) {
    if (std::find(rows.begin(), rows.end(), p.track) == rows.end()) rows.push_back(p.track);
    if (std::find(columns.begin(), columns.end(), p.unit) == columns.end()) columns.push_back(p.unit);
    if (rows.size() > kMaxExactCluster || columns.size() > kMaxExactCluster) {
      largeCluster_.assign(pairs.begin(), pairs.end());
      AssignNearestFirst(largeCluster_);
      return;
    }
  }
  // A square matrix: a link costs its cost; leaving a track or a unit without a partner costs
  // `unmatched` each, so a pair of rows and columns without a link costs two of them. `unmatched`
  // exceeds what any number of the cluster's links can cost, so more links always win over cheaper
  // ones.
  const std::size_t n = std::max(rows.size(), columns.size());
  double largest = 0;
  for (const Pair& p : pairs) largest = std::max(largest, p.cost);
  const double unmatched = (largest + 1) * static_cast<double>(n + 1);
  matrix_.assign(n * n, unmatched);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < columns.size(); ++c) matrix_[r * n + c] = 2 * unmatched;
  for (const Pair& p : pairs) {
    const auto r = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), p.track) - rows.begin());
    const auto c =
        static_cast<std::size_t>(std::find(columns.begin(), columns.end(), p.unit) - columns.begin());
    matrix_[r * n + c] = p.cost;
  }
  std::vector<std::int32_t>& rowToColumn = rowToColumn_;
  SolveAssignment(matrix_, n, rowToColumn, scratch_.u, scratch_.v, scratch_.minSlack, scratch_.columnRow,
                  scratch_.way, scratch_.used);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::int32_t c = rowToColumn[r];
    if (c < 0 || static_cast<std::size_t>(c) >= columns.size()) continue;
    if (matrix_[r * n + static_cast<std::size_t>(c)] >= 2 * unmatched) continue;  // no link: both stay free
    trackMatch_[rows[r]] = static_cast<std::int32_t>(columns[static_cast<std::size_t>(c)]);
    unitMatch_[columns[static_cast<std::size_t>(c)]] = static_cast<std::int32_t>(rows[r]);
  }
}

void Tracker::AssignNearestFirst(std::span<Pair> pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
  for (const Pair& p : pairs) {
    if (trackMatch_[p.track] >= 0 || unitMatch_[p.unit] >= 0) continue;
    trackMatch_[p.track] = static_cast<std::int32_t>(p.unit);
    unitMatch_[p.unit] = static_cast<std::int32_t>(p.track);
  }
}

}  // namespace vostrell::session
