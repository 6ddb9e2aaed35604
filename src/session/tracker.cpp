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
  hadFrame_ = true;
  lastTime_ = t;

  DropEndedTracks(t);

  ids_.assign(units.size(), kNoTrack);
  trackMatch_.assign(tracks_.size(), -1);
  unitMatch_.assign(units.size(), -1);
  sameIndexLinks_ = 0;
  if (!tracks_.empty() && !units.empty()) {
    PrepareGates(t);
    if (sameIndexFirst_) LinkSameIndex(units);
    CollectPairs(units, t);
    AssignClusters();
  }

  heldBy_.assign(units.size(), -1);
  constexpr double kMaxSpeedSquared = kMaxSpeedKmPerSecond * kMaxSpeedKmPerSecond;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    if (trackMatch_[i] < 0) continue;
    Track& track = tracks_[i];
    const auto u = static_cast<std::size_t>(trackMatch_[i]);
    const TrackInput& unit = units[u];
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
    heldBy_[u] = static_cast<std::int32_t>(i);
  }
  for (std::size_t u = 0; u < units.size(); ++u) {
    if (unitMatch_[u] >= 0 || !Finite(units[u]) || tracks_.size() >= kMaxTracks) continue;
    const TrackInput& unit = units[u];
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
    tracks_.push_back(track);
    ids_[u] = track.id;
  }
  return ids_;
}

void Tracker::DropEndedTracks(double now) {
  // In place and in order, noting where each kept track moves so heldBy_ keeps naming it.
  remap_.resize(tracks_.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    if (now - tracks_[i].lastSeen >= kTrackLifetimeSeconds) {
      remap_[i] = -1;
      continue;
    }
    remap_[i] = static_cast<std::int32_t>(kept);
    if (kept != i) tracks_[kept] = tracks_[i];
    ++kept;
  }
  if (kept == tracks_.size()) return;
  tracks_.resize(kept);
  for (std::int32_t& held : heldBy_)
    if (held >= 0) held = remap_[static_cast<std::size_t>(held)];
}

void Tracker::PrepareGates(double now) {
  gate_.resize(tracks_.size());
  smallestGate_ = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& track = tracks_[i];
    gate_[i] = kMaxSpeedKmPerSecond * (now - track.lastSeen) + kGateAllowanceKm;
    smallestGate_ = std::min(smallestGate_, gate_[i]);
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
// Let G be the smallest track gate; most tracks (those seen in the last frame) have that gate. Units
// and those tracks go into one grid with cells of 8 G. Every unit that could link to t lies within G
// of t, every track that could link to u within G of u, and u within G of t; so all of them lie
// within 1.5 G of the midpoint of t and u along each axis (searched with a margin for rounding).
// That window is narrower than a cell, so it touches one, two or four cells: their buckets hold
// every point the two checks need, and if they hold just u and t, nothing else can link. Tracks with
// a wider gate (they missed frames) are few: each marks the units within its gate as contested, and
// neither they nor a contested unit take the shortcut. The grid hashes (type key, cell) to buckets,
// so other types in the same cell mostly cost nothing; a bucket shared by chance only adds points
// that fail the key or distance test. The type key mixes the coalition and the levels; two types
// sharing a key only make the checks stricter, never looser. The distance tests are the full
// search's own expression, so the two agree to the last bit.
void Tracker::LinkSameIndex(std::span<const TrackInput> units) {
  if (heldBy_.empty()) return;
  const double cellGate = smallestGate_;
  if (!(cellGate > 0 && cellGate <= kMaxGridGateKm)) return;
  const double cellKm = 8 * cellGate;
  const double reach = 1.5 * cellGate * (1 + 1e-6);
  auto nearOrigin = [](double x, double y) {
    return std::abs(x) <= kGridLimitKm && std::abs(y) <= kGridLimitKm;
  };

  grid_.Begin(cellKm, units.size() + tracks_.size());
  for (std::size_t u = 0; u < units.size(); ++u) {
    const TrackInput& unit = units[u];
    if (!Finite(unit)) continue;
    if (!nearOrigin(unit.xKm, unit.yKm)) return;
    grid_.Add(TypeKey(unit.coalitionColour, unit.l2, unit.l3, unit.l4), unit.xKm, unit.yKm,
              static_cast<std::uint32_t>(u));
  }
  bool anyWide = false;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& track = tracks_[i];
    if (!nearOrigin(track.xKm, track.yKm) || !(gate_[i] <= kMaxGridGateKm)) return;
    if (gate_[i] > cellGate) {
      anyWide = true;
      continue;
    }
    grid_.Add(TypeKey(track.coalitionColour, track.l2, track.l3, track.l4), track.xKm, track.yKm,
              kTrackCode | static_cast<std::uint32_t>(i));
  }
  grid_.Finish();

  if (anyWide) {
    contested_.assign(units.size(), 0);
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      const double gate = gate_[i];
      if (gate <= cellGate) continue;
      const Track& track = tracks_[i];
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
  }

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
    if (!alone) continue;
    trackMatch_[i] = static_cast<std::int32_t>(u);
    unitMatch_[u] = static_cast<std::int32_t>(i);
    ++sameIndexLinks_;
  }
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
