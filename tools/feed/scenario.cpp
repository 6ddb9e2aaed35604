#include "feed/scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "base/user_error.h"

namespace vostrell::feed {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Shares of the units after the own aircraft, by category (enum order). NTTR has only Lake
// Mead for ships, so it gets few.
constexpr std::array<double, kCategoryCount> kCaucasusMix = {17, 8, 12, 10, 7, 9, 10, 6, 14, 7};
constexpr std::array<double, kCategoryCount> kNttrMix = {20, 9, 13, 12, 8, 10, 12, 7, 3, 6};

// Units that share a path (columns, flotillas) or a site (air defence) form a group.
constexpr std::array<int, kCategoryCount> kGroupSize = {1, 1, 4, 4, 4, 4, 5, 3, 3, 1};

// A small generator whose output is the same on every platform and library (the standard
// distributions are not), so a seed gives the same layout everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }
  bool Coin() { return (Next() >> 63) != 0; }
  Vec2 In(const Box& box) { return {Uniform(box.west, box.east), Uniform(box.south, box.north)}; }

 private:
  std::uint64_t state_;
};

std::uint64_t GroupSeed(std::uint64_t seed, Terrain terrain, Category category, char coalition,
                        std::size_t group) {
  Random mix(seed);
  std::uint64_t h = mix.Next();
  for (const std::uint64_t part :
       {static_cast<std::uint64_t>(terrain), static_cast<std::uint64_t>(category),
        static_cast<std::uint64_t>(coalition), static_cast<std::uint64_t>(group)}) {
    Random step(h ^ (part * 0xD6E8FEB86659FD93ULL));
    h = step.Next();
  }
  return h;
}

// Unit counts per category for `total` units: shares by largest remainder, so the counts add
// up exactly and follow the shares at every size.
std::array<std::size_t, kCategoryCount> SplitByShares(std::size_t total,
                                                      std::array<double, kCategoryCount> shares) {
  std::array<std::size_t, kCategoryCount> counts{};
  const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
  if (sum <= 0 || total == 0) return counts;
  std::array<double, kCategoryCount> rest{};
  std::size_t given = 0;
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    const double quota = static_cast<double>(total) * shares[i] / sum;
    counts[i] = static_cast<std::size_t>(std::floor(quota));
    rest[i] = shares[i] > 0 ? quota - std::floor(quota) : -1;
    given += counts[i];
  }
  while (given < total) {
    const auto best = static_cast<std::size_t>(std::max_element(rest.begin(), rest.end()) - rest.begin());
    ++counts[best];
    rest[best] = -1;
    ++given;
  }
  return counts;
}

// How far `p` lies off the line through `a` and `b`.
double OffLine(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 along = b - a;
  const Vec2 rel = p - a;
  return std::abs(along.east * rel.north - along.north * rel.east) / Length(along);
}

// Racetrack or orbit inside `box` (the whole loop, not only its centre).
LoopPath LoopIn(Random& rng, const Box& box, bool racetrack, double lengthLow, double lengthHigh,
                double radiusLow, double radiusHigh) {
  const double radius = rng.Uniform(radiusLow, radiusHigh);
  const bool clockwise = rng.Coin();
  if (!racetrack) {
    const Vec2 centre = rng.In(box.Shrunk(radius));
    return LoopPath::Orbit(centre, radius, rng.Uniform(0, 2 * kPi), clockwise);
  }
  const double straight = rng.Uniform(lengthLow, lengthHigh);
  const double axis = rng.Uniform(0, 360);
  // Any axis fits inside a box shrunk by the loop's half extent.
  const Vec2 centre = rng.In(box.Shrunk(straight / 2 + radius));
  return LoopPath::Racetrack(centre, axis, straight, radius, clockwise);
}

// A racetrack along the longer side of a (narrow) box of water, wholly inside it.
LoopPath SeaLane(Random& rng, const Box& box) {
  const bool eastWest = box.Width() >= box.Height();
  const double major = eastWest ? box.Width() : box.Height();
  const double minor = eastWest ? box.Height() : box.Width();
  const double radius = std::min(rng.Uniform(1, 3), minor / 2);
  const double straight = rng.Uniform(0.3, 1.0) * std::min(major - 2 * radius, 40.0);
  const double slackMajor = (major - 2 * radius - straight) / 2;
  const double slackMinor = minor / 2 - radius;
  const double along = rng.Uniform(-slackMajor, slackMajor);
  const double across = rng.Uniform(-slackMinor, slackMinor);
  const Vec2 centre = box.Centre() + (eastWest ? Vec2{along, across} : Vec2{across, along});
  return LoopPath::Racetrack(centre, eastWest ? 90 : 0, straight, radius, rng.Coin());
}

struct Motion {
  double speedLow, speedHigh;  // km/s
  double spacing;              // km between members of a group on one path
};

Motion MotionOf(Category category) {
  switch (category) {
    case Category::Air: return {0.17, 0.26, 0};
    case Category::Heli: return {0.035, 0.07, 0};
    case Category::Tank: return {0.006, 0.010, 0.2};
    case Category::Armour: return {0.008, 0.014, 0.2};
    case Category::Truck: return {0.010, 0.018, 0.15};
    case Category::Infantry: return {0.0010, 0.0018, 0.02};
    case Category::Ship: return {0.005, 0.012, 0};
    default: return {0, 0, 0};
  }
}

void AppendFixed(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string_view text(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  // "-0.000" would read back fine but looks odd in a recording.
  if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
    text.remove_prefix(1);
  out += text;
}

void AppendInteger(std::string& out, int value) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
}

}  // namespace

Scenario::Scenario(Terrain terrain, const UnitCatalog& catalog, const std::vector<Airfield>& airfields,
                   int unitCount, std::uint64_t seed)
    : terrain_(terrain) {
  if (unitCount < 1 || unitCount > kMaxUnits)
    throw base::UserError("the unit count must be 1.." + std::to_string(kMaxUnits));
  if (catalog.Types().empty()) throw base::UserError("no unit types to choose from");
  units_.reserve(static_cast<std::size_t>(unitCount));
  PlaceOwnAircraft(catalog, airfields);
  PlaceUnits(catalog, airfields, unitCount - 1, seed);
}

void Scenario::PlaceOwnAircraft(const UnitCatalog& catalog, const std::vector<Airfield>& airfields) {
  const TerrainLayout& layout = LayoutOf(terrain_);
  // The turns over an airfield reach up to two turn radii past it; stay inside the view.
  const Box allowed = layout.region.Shrunk(2.5 * kOwnTurnRadius);
  const Vec2 middle = layout.region.Centre();
  std::vector<Airfield> candidates;
  for (const Airfield& a : airfields)
    if (allowed.Contains(a.position)) candidates.push_back(a);
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Airfield& a, const Airfield& b) {
    return Distance(a.position, middle) < Distance(b.position, middle);
  });
  for (const Airfield& a : candidates) {
    if (circuit_.size() == kCircuitAirfields) break;
    bool fits = true;
    for (std::size_t i = 0; i < circuit_.size() && fits; ++i) {
      fits = Distance(a.position, circuit_[i].position) >= kCircuitSpacing;
      for (std::size_t j = i + 1; j < circuit_.size() && fits; ++j)
        fits = OffLine(a.position, circuit_[i].position, circuit_[j].position) >= kCircuitOffLine;
    }
    if (fits) circuit_.push_back(a);
  }
  if (circuit_.size() < 2) {
    throw base::UserError("the " + std::string(TerrainName(terrain_)) +
                          " airfields give no circuit: it needs two airfields at least " +
                          std::to_string(static_cast<int>(kCircuitSpacing)) +
                          " km apart inside the default view");
  }
  // Round the airfields' centre in turn (anticlockwise), so the legs never cross; the flight
  // starts at the airfield nearest the middle of the view.
  Vec2 centre;
  for (const Airfield& a : circuit_)
    centre = centre + a.position * (1.0 / static_cast<double>(circuit_.size()));
  const Vec2 firstAt = circuit_.front().position;
  const auto angle = [&](const Airfield& a) {
    return std::atan2(a.position.north - centre.north, a.position.east - centre.east);
  };
  std::stable_sort(circuit_.begin(), circuit_.end(),
                   [&](const Airfield& a, const Airfield& b) { return angle(a) < angle(b); });
  const auto start = std::find_if(circuit_.begin(), circuit_.end(), [&](const Airfield& a) {
    return a.position.east == firstAt.east && a.position.north == firstAt.north;
  });
  std::rotate(circuit_.begin(), start, circuit_.end());

  std::vector<Vec2> waypoints;
  for (const Airfield& a : circuit_) waypoints.push_back(a.position);
  paths_.push_back(LoopPath::Circuit(waypoints, kOwnTurnRadius));

  Unit own;
  own.fixed.coalition = '0';
  own.fixed.category = Category::Air;
  const auto air = catalog.OfCategory(Category::Air);
  const UnitType& type = air.empty() ? catalog.Types().front() : *air.front();
  own.fixed.l2 = type.l2;
  own.fixed.l3 = type.l3;
  own.fixed.l4 = type.l4;
  own.path = 0;
  own.speed = kOwnSpeed;
  units_.push_back(own);
}

void Scenario::PlaceUnits(const UnitCatalog& catalog, const std::vector<Airfield>& airfields, int unitCount,
                          std::uint64_t seed) {
  const TerrainLayout& layout = LayoutOf(terrain_);
  std::array<double, kCategoryCount> shares = terrain_ == Terrain::Nttr ? kNttrMix : kCaucasusMix;
  std::array<std::vector<const UnitType*>, kCategoryCount> types;
  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    types[c] = catalog.OfCategory(kAllCategories[c]);
    if (types[c].empty()) shares[c] = 0;
  }
  // A table with none of the shared categories still gives units of what it has.
  if (std::all_of(shares.begin(), shares.end(), [](double s) { return s == 0; })) {
    for (std::size_t c = 0; c < kCategoryCount; ++c) shares[c] = types[c].empty() ? 0 : 1;
  }
  const auto counts = SplitByShares(static_cast<std::size_t>(unitCount), shares);

  // Beacons stand at the airfields of the view, nearest the middle first.
  std::vector<Vec2> beaconSites;
  for (const Airfield& a : airfields)
    if (layout.region.Shrunk(2).Contains(a.position)) beaconSites.push_back(a.position);
  const Vec2 middle = layout.region.Centre();
  std::stable_sort(beaconSites.begin(), beaconSites.end(),
                   [&](Vec2 a, Vec2 b) { return Distance(a, middle) < Distance(b, middle); });
  if (beaconSites.empty()) beaconSites.push_back(middle);

  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    const Category category = kAllCategories[c];
    const std::size_t groupSize = static_cast<std::size_t>(kGroupSize[c]);
    const Motion motion = MotionOf(category);
    // The current group of each side: its path and start, from the group's own seed, so adding
    // units adds groups without moving the ones already there.
    struct Group {
      int path = -1;
      double speed = 0, offset = 0;
      Vec2 site;
      double heading = 0;
    };
    std::array<Group, 2> groups;
    for (std::size_t i = 0; i < counts[c]; ++i) {
      const UnitType& type = *types[c][i % types[c].size()];
      Unit unit;
      unit.fixed.category = category;
      unit.fixed.l2 = type.l2;
      unit.fixed.l3 = type.l3;
      unit.fixed.l4 = type.l4;

      if (category == Category::Beacon) {
        const Vec2 airfield = beaconSites[i % beaconSites.size()];
        const std::size_t ring = i / beaconSites.size();
        // Further beacons of one airfield stand round it on a widening spiral.
        const Vec2 offset =
            ring == 0 ? Vec2{}
                      : HeadingVector(137.5 * static_cast<double>(ring)) * (3.0 * static_cast<double>(ring));
        unit.fixed.position = layout.region.Clamp(airfield + offset);
        const bool nearerRed =
            Distance(airfield, layout.red.ground.Centre()) <= Distance(airfield, layout.blue.ground.Centre());
        unit.fixed.coalition = nearerRed ? '1' : '2';
        units_.push_back(unit);
        continue;
      }

      const bool red = i % 2 == 0;
      const SideLayout& side = red ? layout.red : layout.blue;
      unit.fixed.coalition = red ? '1' : '2';
      const std::size_t index = i / 2;
      const std::size_t member = index % groupSize;
      Group& group = groups[red ? 0 : 1];
      if (member == 0) {
        Random rng(GroupSeed(seed, terrain_, category, unit.fixed.coalition, index / groupSize));
        group = Group{};
        switch (category) {
          case Category::Air:
            paths_.push_back(LoopIn(rng, side.air, (index / groupSize) % 2 == 0, 30, 70, 6, 10));
            break;
          case Category::Heli: paths_.push_back(LoopIn(rng, side.heli, true, 8, 20, 1.5, 3)); break;
          case Category::Tank:
          case Category::Armour:
          case Category::Truck: paths_.push_back(LoopIn(rng, side.ground, true, 8, 25, 0.15, 0.15)); break;
          case Category::Infantry:
            paths_.push_back(LoopIn(rng, side.ground, true, 1.5, 4, 0.03, 0.03));
            break;
          case Category::Ship: paths_.push_back(SeaLane(rng, side.sea)); break;
          default:  // air defence: a site on the ground
            group.site = rng.In(side.ground.Shrunk(3));
            group.heading = 5 * std::floor(rng.Uniform(0, 72));
            break;
        }
        if (motion.speedHigh > 0) {
          group.path = static_cast<int>(paths_.size() - 1);
          group.speed = rng.Uniform(motion.speedLow, motion.speedHigh);
          group.offset = rng.Uniform(0, paths_.back().Length());
        }
      }
      if (group.path >= 0) {
        unit.path = group.path;
        unit.speed = group.speed;
        // Ships of a flotilla spread round their lane; column vehicles follow one another.
        const double gap =
            category == Category::Ship
                ? paths_[static_cast<std::size_t>(group.path)].Length() / static_cast<double>(groupSize)
                : motion.spacing;
        unit.offset = group.offset - gap * static_cast<double>(member);
      } else {
        // Launchers close round the site's centre, guns on a wider ring.
        const double radius = category == Category::Sam ? 0.8 : 2.0;
        const double angle = 90.0 * static_cast<double>(member) + (category == Category::Sam ? 45.0 : 0.0);
        unit.fixed.position = layout.region.Clamp(group.site + HeadingVector(angle) * radius);
        unit.fixed.heading = group.heading;
      }
      units_.push_back(unit);
    }
  }
}

std::array<std::size_t, kCategoryCount> Scenario::CategoryCounts() const {
  std::array<std::size_t, kCategoryCount> counts{};
  for (const Unit& u : units_) ++counts[static_cast<std::size_t>(u.fixed.category)];
  return counts;
}

UnitState Scenario::StateOf(const Unit& unit, double seconds) const {
  UnitState state = unit.fixed;
  if (unit.path >= 0) {
    const PathPoint p = paths_[static_cast<std::size_t>(unit.path)].At(unit.offset + unit.speed * seconds);
    state.position = p.position;
    state.heading = p.heading;
  }
  return state;
}

void Scenario::StatesAt(double seconds, std::vector<UnitState>& states) const {
  states.clear();
  for (const Unit& u : units_) states.push_back(StateOf(u, seconds));
}

void Scenario::FrameAt(double seconds, std::vector<std::string>& datagrams) const {
  datagrams.resize(units_.size() + 1);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    datagrams[i].clear();
    AppendUnitDatagram(datagrams[i], StateOf(units_[i], seconds));
  }
  datagrams.back() = std::string(1, '*');
}

void AppendUnitDatagram(std::string& out, const UnitState& unit) {
  out += unit.coalition;
  out += ';';
  AppendFixed(out, unit.position.north, 3);
  out += ';';
  // Rounded before formatting so 359.96 reads "0.0", not "360.0".
  double heading = std::round(NormalizeHeading(unit.heading) * 10) / 10;
  if (heading >= 360) heading -= 360;
  AppendFixed(out, heading, 1);
  out += ';';
  AppendFixed(out, unit.position.east, 3);
  out += ';';
  AppendInteger(out, unit.l2);
  out += ';';
  AppendInteger(out, unit.l3);
  out += ';';
  AppendInteger(out, unit.l4);
  out += ';';
}

}  // namespace vostrell::feed
