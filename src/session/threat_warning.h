// The threat warning, free of session state: whether the own aircraft is inside the threat ring of
// a unit of the other side, the warning's text (nearest threat first) and the frame that brings the
// aircraft inside, with a margin outside each ring so that the warning does not flicker at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/interface_texts.h"
#include "geo/geodesy.h"
#include "maps/terrain_profile.h"
#include "session/settings.h"
#include "telemetry/type_code.h"
#include "telemetry/unit_type_names.h"

namespace vostrell::session {

// "red" or "blue" in any letter case, blanks around allowed; anything else is Unset.
OwnSide OwnSideFromText(std::string_view text);
// "red", "blue"; empty for Unset.
std::string_view OwnSideText(OwnSide side);

// One unit of the frame for the watch.
struct ThreatUnit {
  std::uint64_t key = 0;  // the track id; 0 (no track): the unit gets no margin, only its ring
  std::uint32_t coalitionColour = 0;
  telemetry::TypeCode type;
  geo::MapPoint position;  // km in the terrain's frame, as the own aircraft's
};

struct ThreatWarning {
  bool active = false;
  // This frame brought the own aircraft inside a ring it was not inside before, or turned the
  // warning on (the sound's cue).
  bool entered = false;
  std::size_t count = 0;  // threats holding the own aircraft
  // "THREAT  Medium-range missile launcher  18 km  045°  +2"; Russian "УГРОЗА  …  18 км  045°  +2".
  std::u16string text;
  // The nearest threat, as the text shows it: geodesic distance and true bearing from the aircraft.
  std::uint64_t nearestKey = 0;
  double distanceKm = 0;
  double bearing = 0;
};

class ThreatWatch {
 public:
  // A threat that holds the aircraft lets it go only when the aircraft is more than this share of
  // the ring's radius outside the ring.
  static constexpr double kLeaveMargin = 0.02;

  // One frame: `own` is the own aircraft's position when the frame has one (none: no warning, and
  // every ring counts as left). A ring is the unit's type range about it in the map plane, as the
  // threat rings are drawn (a circle of range x scale in map units); units of the own aircraft's
  // coalition, of no coalition and of types without a range are no threat. The shown distance and
  // bearing are geodesic. The result stays valid until the next call.
  const ThreatWarning& Update(std::optional<geo::MapPoint> own, std::span<const ThreatUnit> units,
                              const telemetry::UnitTypeNames& names, OwnSide side,
                              const maps::MapFrame& frame, base::Language language);
  // Forgets which rings hold the aircraft (a map load, the warning switched off).
  void Clear();

 private:
  ThreatWarning result_;
  std::unordered_set<std::uint64_t> holding_, next_;  // keys of the threats holding the aircraft
  bool wasActive_ = false;
};

}  // namespace vostrell::session
