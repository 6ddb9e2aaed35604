// The tracker's full search: candidate links within the gates, their clusters, and the assignment
// of each cluster (exact for small ones, nearest first for large ones).
#include <algorithm>
#include <cmath>
#include <limits>

#include "session/tracker.h"
#include "session/tracker_rules.h"

namespace vostrell::session {

using namespace tracker_rules;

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
    cells_.push_back({TypeKey(unit.coalitionColour, unit.type), CellOf(unit.xKm, cellKm),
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
    const std::uint64_t key = TypeKey(track.coalitionColour, track.type);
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
