// Linking a frame to the tracks: the rules, the per-frame pass and the ending of tracks. The
// same-index shortcut lives in tracker_shortcut.cpp, the full search in tracker_search.cpp.
#include "session/tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "session/tracker_rules.h"

namespace vostrell::session {

using namespace tracker_rules;

TrackInput TrackInputFromRecord(const telemetry::UnitRecord& record, std::int16_t mapOffsetX,
                                std::int16_t mapOffsetY) {
  return {record.coalitionColour, record.type, record.east + mapOffsetX, record.north + mapOffsetY};
}

const Track* Tracker::Find(TrackId id) const {
  // Tracks are kept in the order they began, and ids count up: they are sorted by id.
  const auto it = std::lower_bound(tracks_.begin(), tracks_.end(), id,
                                   [](const Track& t, TrackId wanted) { return t.id < wanted; });
  return it != tracks_.end() && it->id == id ? &*it : nullptr;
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
    track.type = unit.type;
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

}  // namespace vostrell::session
