// The demo traffic: units laid out from a seed whose positions and headings are functions of
// time alone, so the same options always give the same pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "feed/airfields.h"
#include "feed/loop_path.h"
#include "feed/terrain_layout.h"
#include "feed/unit_catalog.h"

namespace vostrell::feed {

struct UnitState {
  char coalition = '1';  // '0' own aircraft, '1' red, '2' blue
  Category category = Category::Air;
  std::int16_t l2 = 0, l3 = 0, l4 = 0;
  Vec2 position;       // map kilometres
  double heading = 0;  // degrees clockwise from north, [0, 360)
};

// The own aircraft flies a circuit between airfields, red and blue aircraft fly orbits and
// racetracks, helicopters smaller ones, ground columns drive along roads, ships cruise, air
// defence and beacons stand. Red keeps to one area of the terrain and blue to another.
class Scenario {
 public:
  static constexpr std::uint64_t kDefaultSeed = 0x76'6F73'7472'656CULL;
  static constexpr int kMaxUnits = 65535;  // a frame holds at most this many records
  // The own aircraft: 250 m/s, turning at 45 degrees of bank.
  static constexpr double kOwnSpeed = 0.25;      // km/s
  static constexpr double kOwnTurnRadius = 6.4;  // km
  // Circuit airfields lie at least this far apart, so every leg is more than a turn.
  static constexpr double kCircuitSpacing = 30;  // km
  // From the third on, an airfield must also lie this far off the line through any two already
  // taken, so the circuit is a loop rather than a shuttle along a coast.
  static constexpr double kCircuitOffLine = 20;  // km
  static constexpr std::size_t kCircuitAirfields = 4;

  // Throws base::UserError when the airfields give no circuit (fewer than two inside the
  // terrain's default view, kCircuitSpacing apart) or `unitCount` is outside 1..kMaxUnits.
  // The circuit takes the airfields nearest the middle of the view that keep those distances.
  Scenario(Terrain terrain, const UnitCatalog& catalog, const std::vector<Airfield>& airfields, int unitCount,
           std::uint64_t seed = kDefaultSeed);

  Terrain GetTerrain() const { return terrain_; }
  std::size_t UnitCount() const { return units_.size(); }
  // The airfields of the own aircraft's circuit, in flying order.
  const std::vector<Airfield>& Circuit() const { return circuit_; }
  // Units of each category; the own aircraft counts as air.
  std::array<std::size_t, kCategoryCount> CategoryCounts() const;

  void StatesAt(double seconds, std::vector<UnitState>& states) const;
  // The datagrams of the frame at `seconds`: one per unit, the own aircraft first, then "*".
  // Strings already in `datagrams` are reused.
  void FrameAt(double seconds, std::vector<std::string>& datagrams) const;

 private:
  struct Unit {
    UnitState fixed;    // coalition, category, code; position and heading of a standing unit
    int path = -1;      // index into paths_, -1 for a standing unit
    double speed = 0;   // km/s
    double offset = 0;  // km along the path at time 0
  };
  UnitState StateOf(const Unit& unit, double seconds) const;
  void PlaceOwnAircraft(const UnitCatalog& catalog, const std::vector<Airfield>& airfields);
  void PlaceUnits(const UnitCatalog& catalog, const std::vector<Airfield>& airfields, int unitCount,
                  std::uint64_t seed);

  Terrain terrain_;
  std::vector<LoopPath> paths_;
  std::vector<Unit> units_;
  std::vector<Airfield> circuit_;
};

// "<coalition>;<north>;<heading>;<east>;<l2>;<l3>;<l4>;" with "." decimals: kilometres to the
// metre, heading to a tenth of a degree.
void AppendUnitDatagram(std::string& out, const UnitState& unit);

}  // namespace vostrell::feed
