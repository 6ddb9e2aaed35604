// Rules shared by the tracker's parts (tracker.cpp, tracker_shortcut.cpp, tracker_search.cpp): type
// keys, the grid's cells and limits, and the gate test both searches use.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "session/tracker.h"

namespace vostrell::session::tracker_rules {

// The three levels of a type code in one number, so that a key compares in one step.
inline std::uint64_t Levels(telemetry::TypeCode type) {
  return (std::uint64_t{static_cast<std::uint16_t>(type.l2)} << 32) |
         (std::uint64_t{static_cast<std::uint16_t>(type.l3)} << 16) |
         std::uint64_t{static_cast<std::uint16_t>(type.l4)};
}

// Grid cell of a coordinate; far-off positions share the outermost cells instead of overflowing.
inline std::int64_t CellOf(double km, double cellKm) {
  constexpr double kLimit = 1e15;
  return static_cast<std::int64_t>(std::clamp(std::floor(km / cellKm), -kLimit, kLimit));
}

inline bool Finite(const TrackInput& u) { return std::isfinite(u.xKm) && std::isfinite(u.yKm); }

// Smallest grid cell: keeps the number of cells a coasting track's gate spans small at high frame rates.
inline constexpr double kMinCellKm = 0.5;

// The same-index shortcut runs only while every position lies within this many km of the origin:
// there a coordinate's rounding (below 1e-8 km) stays far under the margin the grid keeps (see
// LinkSameIndex), so a point within a gate always lies in the cells searched.
inline constexpr double kGridLimitKm = 1e7;
// Gates wider than this (a clock that jumped) leave every unit to the full search.
inline constexpr double kMaxGridGateKm = 1e3;
// A grid entry is a unit's index, or a track's with this bit set.
inline constexpr std::uint32_t kTrackCode = 0x80000000u;
// The shortcut's bounds are worked out afresh once more than one unit in this many went to the full
// search only because they lost too much to the motion.
inline constexpr std::size_t kLostShare = 32;

inline bool WithinGate(double unitX, double unitY, double trackX, double trackY, double gate) {
  // The very expression CollectPairs uses, so the shortcut and the full search agree to the last bit.
  const double dx = unitX - trackX, dy = unitY - trackY;
  return !(dx * dx + dy * dy > gate * gate);
}

inline std::uint64_t TypeKey(std::uint32_t colour, telemetry::TypeCode type) {
  return (std::uint64_t{colour} << 48) ^ Levels(type);
}

inline bool SameType(const TrackInput& unit, const Track& track) {
  return unit.coalitionColour == track.coalitionColour && unit.type == track.type;
}

}  // namespace vostrell::session::tracker_rules
