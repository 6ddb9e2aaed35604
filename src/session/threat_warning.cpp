/*
 * Decides frame by frame whether the own aircraft is inside a hostile range ring, and builds the
 * warning shown for it. Update reads holding_, the keys from the previous frame, while it collects
 * this frame's keys in next_, then swaps the two; frames must therefore be passed in order. A key
 * found in holding_ gets a slightly wider ring, and wasActive_ tells a warning that comes on from
 * one that goes on. The functions before the class convert the side to and from its settings text.
 */
#include "session/threat_warning.h"

#include <cmath>
#include <limits>

#include "base/text_encoding.h"
#include "session/unit_labels.h"
#include "telemetry/datagram.h"

namespace vostrell::session {

OwnSide OwnSideFromText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  // Only the text is folded to lower case, so the words compared with it must be given in lower
  // case.
  auto is = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = text[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
  };
  if (is("red")) return OwnSide::Red;
  if (is("blue")) return OwnSide::Blue;
  return OwnSide::Unset;
}

std::string_view OwnSideText(OwnSide side) {
  switch (side) {
    case OwnSide::Red: return "red";
    case OwnSide::Blue: return "blue";
    case OwnSide::Unset: break;
  }
  return {};
}

void ThreatWatch::Clear() {
  holding_.clear();
  next_.clear();
  result_ = {};
  wasActive_ = false;
}

const ThreatWarning& ThreatWatch::Update(std::optional<geo::MapPoint> own, std::span<const ThreatUnit> units,
                                         const telemetry::UnitTypeNames& names, OwnSide side,
                                         const maps::MapFrame& frame, base::Language language) {
  result_ = {};
  // After the last swap this set still holds the keys of an older frame; left in, they would make
  // rings already left count as holding.
  next_.clear();
  if (side == OwnSide::Unset || !own || !std::isfinite(own->x) || !std::isfinite(own->y)) {
    // The memory goes too, so the first frame inside a ring after such a gap counts as an entry
    // again.
    holding_.clear();
    wasActive_ = false;
    return result_;
  }
  const std::uint32_t hostile = side == OwnSide::Red ? telemetry::kBlueColour : telemetry::kRedColour;
  const ThreatUnit* nearest = nullptr;
  double nearestSquare = std::numeric_limits<double>::infinity();
  for (const ThreatUnit& unit : units) {
    if (unit.coalitionColour != hostile) continue;
    const double range = names.RangeKm(unit.type);
    if (!(range > 0) || !std::isfinite(range)) continue;
    const double dx = unit.position.x - own->x, dy = unit.position.y - own->y;
    const double square = dx * dx + dy * dy;
    if (!std::isfinite(square)) continue;
    const bool held = unit.key != 0 && holding_.contains(unit.key);
    // A ring of 40 km takes the aircraft in at 40 km but, once holding it, lets go only beyond
    // 40.8 km.
    const double reach = held ? range * (1 + kLeaveMargin) : range;
    if (square > reach * reach) continue;
    ++result_.count;
    if (unit.key != 0) {
      next_.insert(unit.key);
      // A newly entered ring gives the cue even while another ring already holds the aircraft.
      if (!held) result_.entered = true;
    }
    // The nearest first; equal distances keep the frame's order.
    if (square < nearestSquare) {
      nearestSquare = square;
      nearest = &unit;
    }
  }
  holding_.swap(next_);
  const bool wasActive = wasActive_;
  wasActive_ = nearest != nullptr;
  if (!nearest) return result_;
  // A ring of an untracked unit has no memory: it counts as entered when the warning comes on.
  if (!wasActive) result_.entered = true;

  result_.active = true;
  result_.nearestKey = nearest->key;
  const geo::Geodesic g = geo::Inverse(geo::ToLatLon(frame, *own), geo::ToLatLon(frame, nearest->position));
  result_.distanceKm = g.distanceKm;
  result_.bearing = g.initialBearing;
  std::u16string text(base::texts::kThreatPrefix.Pick(language));
  text += UnitTypeText(names, nearest->type);
  // std::lround has no specified result for a non-finite number, so the text shows 0 then;
  // distanceKm keeps the value as computed.
  const long km = std::isfinite(g.distanceKm) ? std::lround(g.distanceKm) : 0;
  text += u"  " + base::AsciiToUtf16(std::to_string(km)) + std::u16string(base::texts::kKm.Pick(language)) +
          u"  ";
  text += geo::BearingText(std::isfinite(g.initialBearing) ? g.initialBearing : 0);
  // The nearest threat is named already, so a count of 3 shows as +2.
  if (result_.count > 1) {
    text += u"  +" + base::AsciiToUtf16(std::to_string(result_.count - 1));
  }
  result_.text = std::move(text);
  return result_;
}

}  // namespace vostrell::session
