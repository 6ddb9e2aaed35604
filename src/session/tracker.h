// The unit tracker: the telemetry carries no unit identity, so this links each frame's units to the
// tracks of the frames before and gives every unit a track id that stays the same while it moves.
// Plain C++; the caller hands in one frame at a time with the frame's time in seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "telemetry/datagram.h"

namespace vostrell::session {

using TrackId = std::uint64_t;
// The id of a unit that got no track (a position that is not finite, or every track slot taken).
inline constexpr TrackId kNoTrack = 0;

// One unit of a frame as the tracker sees it. Positions are map units (kilometres, the terrain's map
// offset included), so that a zoom between frames does not move anything.
struct TrackInput {
  std::uint32_t coalitionColour = 0;
  telemetry::TypeCode type;
  double xKm = 0;  // east
  double yKm = 0;  // north
};

// A unit record's position in map units, map km plus the map offset, from its north and east as
// sent: the same at every scale, whatever the scale was when the record came.
TrackInput TrackInputFromRecord(const telemetry::UnitRecord& record, std::int16_t mapOffsetX,
                                std::int16_t mapOffsetY);

// A live track: where and when its unit was last seen, and how fast it was going.
struct Track {
  TrackId id = kNoTrack;
  std::uint32_t coalitionColour = 0;
  telemetry::TypeCode type;
  double xKm = 0, yKm = 0;              // last seen position
  double velocityX = 0, velocityY = 0;  // km per second, from the last two positions
  double lastSeen = 0;                  // frame time of the last match, seconds
  double firstSeen = 0;
};

class Tracker {
 public:
  // Fastest a unit is taken to move, and what is added to the gate for rounding in the positions
  // sent and a frame time that is late by a little.
  static constexpr double kMaxSpeedKmPerSecond = 1.5;
  static constexpr double kGateAllowanceKm = 0.25;
  // A track that no frame has matched for this long ends.
  static constexpr double kTrackLifetimeSeconds = 5.0;
  // At most this many live tracks. The picture shows at most 1001 units; the rest of the cap is
  // room for the tracks of units that left within the lifetime while others came. A frame that
  // would pass it gives its further new units no track (kNoTrack) rather than growing without bound.
  static constexpr std::size_t kMaxTracks = 8192;
  // Clusters of at most this many tracks and as many units are assigned exactly; larger ones (a
  // dense swarm of one type) nearest pair first.
  static constexpr std::size_t kMaxExactCluster = 10;

  // `sameIndexFirst` off makes every unit go through the full search; both give the same links (the
  // shortcut is taken only where it provably gives the full search's link), and tests compare them.
  explicit Tracker(bool sameIndexFirst = true) : sameIndexFirst_(sameIndexFirst) {}

  // Links the frame's units to the tracks and returns each unit's track id, in the order of `units`.
  // `now` is the frame's time in seconds; a time before the last frame's counts as no time passed.
  // The result stays valid until the next call.
  const std::vector<TrackId>& Update(std::span<const TrackInput> units, double now);

  // The live tracks, in no particular order (the tracks that ended in the last update are gone).
  std::span<const Track> Tracks() const { return tracks_; }
  // The track of an id, or none; a look-up in the tracks sorted by id.
  const Track* Find(TrackId id) const;
  // Forgets every track ("quit", a map load). Ids keep counting, so an old id never comes back.
  void Clear();
  // How many units of the last update were linked by the same-index shortcut (see Update).
  std::size_t SameIndexLinks() const { return sameIndexLinks_; }

 private:
  // Candidate link between track t and unit u; cost is the squared distance from the track's
  // predicted position to the unit.
  struct Pair {
    std::uint32_t track, unit;
    double cost;
    std::uint32_t cluster = 0;  // the cluster's root node, set once the clusters are known
  };
  // A unit sorted into the search grid.
  struct Cell {
    std::uint64_t typeKey;
    std::int64_t cx, cy;
    std::uint32_t unit;
  };

  // A point of the same-index shortcut's grid: a unit's index, or a track's with kTrackCode set,
  // with its type key and position.
  struct GridEntry {
    std::uint64_t typeKey;
    double x, y;
    std::uint32_t code;
  };
  // Points hashed by (type key, cell) into buckets and counting-sorted so that a bucket is one run
  // of `entries`; rebuilt into the same memory in the frames that need it.
  struct Grid {
    std::vector<std::uint32_t> start;  // bucket b holds entries[start[b], start[b + 1])
    std::vector<GridEntry> entries, points;
    std::vector<std::uint32_t> bucketOf;
    std::uint64_t mask = 0;
    std::size_t size = 0;  // points added
    double inverseCellKm = 1;
    void Begin(double cellKm, std::size_t most);  // for at most `most` points
    void Add(std::uint64_t typeKey, double x, double y, std::uint32_t code) {
      const auto b = static_cast<std::uint32_t>(Bucket(typeKey, CellOf(x), CellOf(y)));
      bucketOf[size] = b;
      points[size++] = {typeKey, x, y, code};
      ++start[b];
    }
    void Finish();
    std::int64_t CellOf(double km) const {
      // Only positions within kGridLimitKm (and a gate) of the origin come here, so the quotient fits.
      const double q = km * inverseCellKm;
      auto cell = static_cast<std::int64_t>(q);
      return cell - (q < static_cast<double>(cell) ? 1 : 0);
    }
    std::uint64_t Bucket(std::uint64_t typeKey, std::int64_t cx, std::int64_t cy) const {
      // Each part multiplied in turn, then the high bits folded down, so every bit of the key and
      // the cell reaches the low bits the mask keeps.
      std::uint64_t h = (typeKey ^ (typeKey >> 29)) * 0x9E3779B97F4A7C15ULL;
      h = (h ^ static_cast<std::uint64_t>(cx)) * 0xC2B2AE3D27D4EB4FULL;
      h = (h ^ static_cast<std::uint64_t>(cy)) * 0x165667B19E3779F9ULL;
      return (h ^ (h >> 32)) & mask;
    }
  };
  // Scratch of the exact assignment, kept to reuse its memory.
  struct AssignmentScratch {
    std::vector<double> u, v, minSlack;
    std::vector<std::size_t> columnRow, way;
    std::vector<char> used;
  };

  void DropEndedTracks(double now, double previous);
  void LinkSameIndex(std::span<const TrackInput> units, double cellGate, bool hadApart);
  bool LinkFromMotion(std::span<const TrackInput> units, double cellGate);
  bool LinkFromApart(std::span<const TrackInput> units, double cellGate, double apartKm);
  bool LinkFromGrid(std::span<const TrackInput> units, double cellGate);
  bool MarkContested(std::span<const TrackInput> units, double cellGate, bool coveredOnly);
  double Apart(std::uint64_t typeKey, double x, double y, std::uint32_t unit, double radius) const;
  void LinkIfAlone(std::size_t u, std::size_t track);
  void CollectPairs(std::span<const TrackInput> units, double now);
  void AssignClusters();
  void AssignExact(std::span<const Pair> pairs);
  void AssignNearestFirst(std::span<Pair> pairs);
  std::uint32_t Root(std::uint32_t node);

  std::vector<Track> tracks_;
  std::vector<TrackId> ids_;
  TrackId nextId_ = 1;
  double lastTime_ = 0;
  bool hadFrame_ = false;
  bool sameIndexFirst_ = true;
  std::size_t sameIndexLinks_ = 0;
  // Per unit index of the last frame, the index in tracks_ of the track it got, -1 none; and how many
  // of them name a track.
  std::vector<std::int32_t> heldBy_;
  std::size_t heldCount_ = 0;
  // Per unit of the last frame (see LinkSameIndex): a lower bound of the distance in km to the nearest
  // other finite unit of its type key, valid while apartValid_; fresh_ takes a frame's new bounds.
  // Bounds are worked out up to apartRadiusKm_ and have since lost decayKm_ to the units' motion.
  std::vector<double> apart_, fresh_;
  bool apartValid_ = false;
  double apartRadiusKm_ = 0, decayKm_ = 0;
  std::size_t lostToMotion_ = 0;  // units whose bounds failed only by the motion, last frame

  // Per update, kept to reuse their memory.
  std::vector<Cell> cells_;
  std::vector<Pair> pairs_, sortedPairs_;
  std::vector<std::uint32_t> clusterStart_, rows_, columns_;
  std::vector<std::int32_t> rowToColumn_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::int32_t> trackMatch_;  // unit index per track, -1 none
  std::vector<std::int32_t> unitMatch_;   // track index per unit, -1 none
  std::vector<double> gate_;
  double smallestGate_ = 0;
  std::vector<double> matrix_;
  std::vector<Pair> largeCluster_;
  AssignmentScratch scratch_;
  std::vector<std::int32_t> remap_;
  std::vector<char> contested_;  // per unit: within the gate of a track the proof does not cover
  std::vector<char> covered_;    // per track: held by a unit of the last frame
  Grid grid_;
};

}  // namespace vostrell::session
