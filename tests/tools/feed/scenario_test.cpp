// The demo traffic, checked against the viewer's own datagram reader and the bundled maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/user_error.h"
#include "feed/feed_test_support.h"
#include "feed/scenario.h"
#include "feed/terrain_layout.h"
#include "telemetry/datagram.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// Builds demo traffic for both terrains at several sizes and checks it in two forms: the unit
// states that StatesAt computes for a time, and the datagrams that FrameAt writes for the same
// time. Both list the units in the same order, with the own aircraft first, so the tests compare
// them by index. States at neighbouring times give speed and direction, and the bundled map cells
// tell water from land. The later tests look at the mix of categories, the own aircraft's circuit
// and the exact text of a datagram.
bool Standing(Category c) { return c == Category::Sam || c == Category::Aaa || c == Category::Beacon; }
// Air defence counts both as standing and as on the ground. Beacons stand but are not held to
// land.
bool OnGround(Category c) {
  return c == Category::Tank || c == Category::Armour || c == Category::Truck || c == Category::Infantry ||
         c == Category::Sam || c == Category::Aaa;
}

struct TrafficCase {
  Terrain terrain;
  int units;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TrafficCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TrafficCase& c, std::ostream* os) {
  *os << TerrainName(c.terrain) << " with " << c.units << " units";
}

class Traffic : public ::testing::TestWithParam<TrafficCase> {
 protected:
  Scenario Make() const {
    return Scenario(GetParam().terrain, BundledCatalog(), BundledAirfields(GetParam().terrain),
                    GetParam().units);
  }
};

// Test names may hold only letters, digits and underscores and must differ within the suite;
// terrain and size together make each one distinct.
std::string TrafficName(const ::testing::TestParamInfo<TrafficCase>& info) {
  return std::string(TerrainName(info.param.terrain)) + "_" + std::to_string(info.param.units);
}

// One unit is the own aircraft alone, the smallest frame these tests ask for.
INSTANTIATE_TEST_SUITE_P(BothTerrains, Traffic,
                         ::testing::Values(TrafficCase{Terrain::Caucasus, 1},
                                           TrafficCase{Terrain::Caucasus, 7},
                                           TrafficCase{Terrain::Caucasus, 60},
                                           TrafficCase{Terrain::Caucasus, 1000},
                                           TrafficCase{Terrain::Nttr, 1}, TrafficCase{Terrain::Nttr, 7},
                                           TrafficCase{Terrain::Nttr, 60}, TrafficCase{Terrain::Nttr, 1000}),
                         TrafficName);

// Every datagram reads whole with the viewer's own reader and carries the unit's state.
TEST_P(Traffic, FramesReadWholeWithTheViewersReader) {
  const Scenario scenario = Make();
  ASSERT_EQ(scenario.UnitCount(), static_cast<std::size_t>(GetParam().units));
  std::vector<std::string> frame;
  std::vector<UnitState> states;
  for (const double t : {0.0, 0.1, 29.9, 60.0, 3600.0}) {
    scenario.FrameAt(t, frame);
    scenario.StatesAt(t, states);
    // One datagram for each unit, and the end mark after them.
    ASSERT_EQ(frame.size(), states.size() + 1);
    EXPECT_EQ(telemetry::ClassifyDatagram(frame.back()), telemetry::DatagramKind::EndOfFrame);
    EXPECT_EQ(frame.back(), "*");
    telemetry::FrameAssembly assembly;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
      SCOPED_TRACE(frame[i]);
      ASSERT_EQ(telemetry::ClassifyDatagram(frame[i]), telemetry::DatagramKind::UnitRecord);
      // With these placement values the scene coordinates come out as kilometres east and north,
      // so they can be compared directly with the state.
      ASSERT_TRUE(assembly.AddUnitDatagram(frame[i], {0, 0, 1.0f}));
      const telemetry::UnitRecord& r = assembly.frameUnits.back();
      const UnitState& s = states[i];
      const std::uint32_t colour = s.coalition == '0'   ? telemetry::kOwnColour
                                   : s.coalition == '1' ? telemetry::kRedColour
                                                        : telemetry::kBlueColour;
      EXPECT_EQ(r.coalitionColour, colour);
      // Positions are sent with three decimals, so rounding may move them by half of the last
      // digit, 0.0005 km. The small extra allows for floating-point error.
      EXPECT_NEAR(r.sceneY, s.position.north, 0.0005 + 1e-9);
      EXPECT_NEAR(r.sceneX, s.position.east, 0.0005 + 1e-9);
      // One decimal gives at most 0.05 degrees of rounding. The difference is taken around the
      // circle: 359.96 is sent as 0.0, which is 0.04 away and not 359.96.
      EXPECT_LE(AngleBetween(r.heading, s.heading), 0.05 + 1e-9);
      EXPECT_GE(r.heading, 0);
      EXPECT_LT(r.heading, 360);
      EXPECT_EQ(r.type.l2, s.l2);
      EXPECT_EQ(r.type.l3, s.l3);
      EXPECT_EQ(r.type.l4, s.l4);
      // A line break would also make the datagram impossible to record, since RecordingWriter
      // refuses it.
      EXPECT_EQ(frame[i].find_first_of(",\r\n "), std::string::npos);
    }
    EXPECT_EQ(assembly.frameUnitCount, static_cast<std::uint16_t>(GetParam().units));
    // One own aircraft, sent first.
    EXPECT_EQ(frame.front().front(), '0');
    EXPECT_EQ(
        std::count_if(frame.begin(), frame.end(), [](const std::string& d) { return d.front() == '0'; }), 1);
  }
}

// Over a simulated minute at 10 frames a second: every unit inside the default view and inside
// its side's box, ships on water and ground units on land of the bundled map, headings along the
// motion, speeds that fit the kind of unit, air defence and beacons standing still.
TEST_P(Traffic, MotionOverAMinute) {
  const Scenario scenario = Make();
  const TerrainLayout& layout = LayoutOf(GetParam().terrain);
  const TerrainCells cells(GetParam().terrain);
  struct Range {
    double low, high;  // m/s
  };
  // Standing categories have no entry, so they must leave the loop before the lookup with at,
  // which throws on a missing key.
  const std::map<Category, Range> speeds = {{Category::Air, {150, 300}}, {Category::Heli, {30, 80}},
                                            {Category::Tank, {5, 12}},   {Category::Armour, {5, 15}},
                                            {Category::Truck, {8, 20}},  {Category::Infantry, {0.8, 2.5}},
                                            {Category::Ship, {4, 15}}};
  constexpr double dt = 0.1;
  std::vector<UnitState> now, later, mid;
  // 601 steps, from 0 to 60 s, with the last comparison reaching 60.1 s.
  for (int frame = 0; frame <= 600; ++frame) {
    const double t = frame * dt;
    scenario.StatesAt(t, now);
    scenario.StatesAt(t + dt, later);
    scenario.StatesAt(t + dt / 2, mid);
    for (std::size_t i = 0; i < now.size(); ++i) {
      const UnitState& u = now[i];
      SCOPED_TRACE(std::string(CategoryName(u.category)) + " " + u.coalition + " unit " + std::to_string(i) +
                   " at " + std::to_string(t) + " s");
      ASSERT_TRUE(layout.region.Contains(u.position)) << u.position.east << " " << u.position.north;
      // The own aircraft flies between airfields and beacons belong to no side's box, so both are
      // held only to the whole region.
      if (u.coalition != '0' && u.category != Category::Beacon) {
        const SideLayout& side = u.coalition == '1' ? layout.red : layout.blue;
        const Box& box = u.category == Category::Air    ? side.air
                         : u.category == Category::Heli ? side.heli
                         : u.category == Category::Ship ? side.sea
                                                        : side.ground;
        ASSERT_TRUE(box.Contains(u.position)) << u.position.east << " " << u.position.north;
      }
      if (u.category == Category::Ship) {
        ASSERT_TRUE(cells.Water(u.position)) << u.position.east << " " << u.position.north;
      }
      if (OnGround(u.category)) {
        ASSERT_FALSE(cells.Water(u.position)) << u.position.east << " " << u.position.north;
      }

      const double moved = Distance(u.position, later[i].position);
      // Exact equality is meant: the position must not even drift by rounding. A step of zero
      // length also has no direction to compare with the heading.
      if (Standing(u.category)) {
        ASSERT_EQ(moved, 0);
        ASSERT_EQ(u.heading, later[i].heading);
        continue;
      }
      // Positions are in kilometres: 0.025 km in 0.1 s is 0.25 km/s, or 250 m/s.
      const double speed = moved / dt * 1000;
      const Range range = u.coalition == '0' ? Range{249, 251} : speeds.at(u.category);
      ASSERT_GE(speed, range.low);
      ASSERT_LE(speed, range.high);
      // On a circular turn the line from start to end of a step runs parallel to the heading
      // halfway through. Comparing with the heading at either end would add half the turn of the
      // step to the error.
      ASSERT_LT(AngleBetween(HeadingOf(later[i].position - u.position), mid[i].heading), 0.2);
    }
  }
}

// Type codes come from the table, with the category the unit moves as.
TEST_P(Traffic, TypeCodesFromTheTable) {
  const Scenario scenario = Make();
  std::vector<UnitState> states;
  scenario.StatesAt(12.5, states);
  for (const UnitState& s : states) {
    const UnitType* type = BundledCatalog().Find(s.l2, s.l3, s.l4);
    ASSERT_NE(type, nullptr) << s.l2 << " " << s.l3 << " " << s.l4;
    EXPECT_EQ(type->category, s.category) << s.l2 << " " << s.l3 << " " << s.l4;
  }
  const auto counts = scenario.CategoryCounts();
  std::size_t sum = 0;
  for (const std::size_t n : counts) sum += n;
  // The own aircraft is included in the category counts, so they add up to the full number of
  // units.
  EXPECT_EQ(sum, static_cast<std::size_t>(GetParam().units));
}

TEST_P(Traffic, SameOptionsSameTraffic) {
  // Two separately built scenarios must agree, which shows that the traffic depends on the options
  // alone and not on state left from an earlier build.
  const Scenario a = Make(), b = Make();
  const Scenario other(GetParam().terrain, BundledCatalog(), BundledAirfields(GetParam().terrain),
                       GetParam().units, Scenario::kDefaultSeed + 1);
  std::vector<std::string> fa, fb, fo;
  bool seedMatters = false;
  for (const double t : {0.0, 7.3, 61.0}) {
    a.FrameAt(t, fa);
    b.FrameAt(t, fb);
    other.FrameAt(t, fo);
    EXPECT_EQ(fa, fb);
    // One differing frame at any of the times is enough to show that the seed has an effect.
    seedMatters = seedMatters || fa != fo;
  }
  // The own aircraft alone flies the same circuit whatever the seed.
  EXPECT_EQ(seedMatters, GetParam().units > 1);
}

// The mix: at the default size every category shows, both sides show, many icon pictures show.
TEST(TrafficMix, DefaultSizeShowsBothSidesAndManyPictures) {
  for (const Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    const Scenario scenario(terrain, BundledCatalog(), BundledAirfields(terrain), 60);
    std::vector<UnitState> states;
    scenario.StatesAt(0, states);
    std::set<std::string> stems;
    std::map<Category, std::set<char>> sides;
    for (const UnitState& s : states) {
      // The set counts a picture once however many units share it, so at least 35 of the 60 units
      // must differ in picture.
      stems.insert(BundledCatalog().Find(s.l2, s.l3, s.l4)->stem);
      sides[s.category].insert(s.coalition);
    }
    for (const Category c : kAllCategories) {
      SCOPED_TRACE(CategoryName(c));
      EXPECT_GT(scenario.CategoryCounts()[static_cast<std::size_t>(c)], 0u);
      if (c != Category::Beacon) {
        EXPECT_TRUE(sides[c].count('1')) << "no red";
        EXPECT_TRUE(sides[c].count('2')) << "no blue";
      }
    }
    EXPECT_GE(stems.size(), 35u);
  }
  // The mix follows the size: ten times the units, about ten times each category.
  const Scenario small(Terrain::Caucasus, BundledCatalog(), BundledAirfields(Terrain::Caucasus), 101);
  const Scenario large(Terrain::Caucasus, BundledCatalog(), BundledAirfields(Terrain::Caucasus), 1001);
  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    const double ratio =
        static_cast<double>(large.CategoryCounts()[c]) / static_cast<double>(small.CategoryCounts()[c]);
    EXPECT_GT(ratio, 8.0) << CategoryName(kAllCategories[c]);
    EXPECT_LT(ratio, 12.5) << CategoryName(kAllCategories[c]);
  }
}

// A table with only some categories still fills the frame, with what it has.
TEST(TrafficMix, SmallTableFillsTheFrame) {
  // The table has no aircraft, so even the own aircraft has to take the ship's type code; the loop
  // below does not exempt it.
  const UnitCatalog ships = UnitCatalog::Parse("3 3 1 navyC ship Corvette\n", "ships.txt");
  const Scenario scenario(Terrain::Caucasus, ships, BundledAirfields(Terrain::Caucasus), 20);
  std::vector<UnitState> states;
  scenario.StatesAt(0, states);
  ASSERT_EQ(states.size(), 20u);
  for (const UnitState& s : states) {
    EXPECT_EQ(s.l2, 3);
    EXPECT_EQ(s.l4, 1);
  }
}

// The own aircraft flies the circuit over each of its airfields in turn, at 250 m/s.
TEST(OwnAircraft, FliesTheCircuitOverRealAirfields) {
  for (const Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    const auto airfields = BundledAirfields(terrain);
    const Scenario scenario(terrain, BundledCatalog(), airfields, 1);
    const auto& circuit = scenario.Circuit();
    ASSERT_GE(circuit.size(), 3u);
    ASSERT_LE(circuit.size(), Scenario::kCircuitAirfields);
    for (std::size_t i = 0; i < circuit.size(); ++i) {
      EXPECT_TRUE(std::any_of(airfields.begin(), airfields.end(), [&](const Airfield& a) {
        return a.name == circuit[i].name && Distance(a.position, circuit[i].position) == 0;
      })) << circuit[i].name;
      // Each pair is compared, not just neighbours in the circuit, so no two airfields may lie
      // close together.
      for (std::size_t j = i + 1; j < circuit.size(); ++j)
        EXPECT_GE(Distance(circuit[i].position, circuit[j].position), Scenario::kCircuitSpacing);
    }
    // The first pass over each airfield, sampled every second for one and a half hours.
    std::vector<int> firstPass(circuit.size(), -1);
    std::vector<UnitState> states;
    for (int t = 0; t < 5400; ++t) {
      scenario.StatesAt(t, states);
      // The aircraft moves 0.25 km between samples, so the nearest sample is at most about 0.125
      // km from an airfield it flies over. The 0.2 km limit therefore cannot miss a pass, and -1
      // stays only where none happened.
      for (std::size_t i = 0; i < circuit.size(); ++i)
        if (firstPass[i] < 0 && Distance(states[0].position, circuit[i].position) < 0.2) firstPass[i] = t;
    }
    // The start is the first airfield; the others follow in the circuit's order.
    EXPECT_EQ(firstPass[0], 0);
    // An airfield that was never passed still holds -1 and fails here too.
    for (std::size_t i = 1; i < circuit.size(); ++i)
      EXPECT_GT(firstPass[i], firstPass[i - 1]) << circuit[i].name;
  }
}

// Each list fails for its own reason: a single airfield, two only 10 km apart, two far apart but
// not both in usable territory, and none at all.
TEST(OwnAircraft, NeedsTwoAirfieldsApart) {
  const std::vector<Airfield> one{{"Alone", {500, -200}}};
  const std::vector<Airfield> close{{"A", {500, -200}}, {"B", {510, -200}}};
  const std::vector<Airfield> outside{{"A", {0, 0}}, {"B", {2000, 0}}};
  for (const auto& airfields : {one, close, outside, std::vector<Airfield>{}}) {
    try {
      Scenario scenario(Terrain::Caucasus, BundledCatalog(), airfields, 10);
      ADD_FAILURE() << "no error for " << airfields.size() << " airfields";
    } catch (const base::UserError& e) {
      EXPECT_NE(std::string(e.what()).find("no circuit"), std::string::npos) << e.what();
    }
  }
  // 60 km apart is enough, and two airfields are the smallest circuit accepted.
  const std::vector<Airfield> two{{"A", {500, -200}}, {"B", {560, -200}}};
  const Scenario scenario(Terrain::Caucasus, BundledCatalog(), two, 10);
  EXPECT_EQ(scenario.Circuit().size(), 2u);
}

TEST(Datagram, NumbersAndRounding) {
  struct Case {
    UnitState unit;
    const char* expected;
  };
  // A state gives east before north, while the datagram puts north first, then heading, then east.
  // Headings are brought into 0 to 360 and must stay below 360 after rounding: -90 becomes 270.0,
  // and 359.96 would round to 360.0 but is written 0.0. Likewise -0.0001 is written 0.000, without
  // a minus sign.
  const Case cases[] = {
      {{'1', Category::Tank, 9, 1, 1, {700, -300}, 90}, "1;-300.000;90.0;700.000;9;1;1;"},
      {{'0', Category::Air, 1, 2, 3, {-17.3524, -398.0886}, 359.96}, "0;-398.089;0.0;-17.352;1;2;3;"},
      {{'2', Category::Ship, 3, 9, 1, {-0.0001, 0.0004}, -90}, "2;0.000;270.0;0.000;3;9;1;"},
      {{'2', Category::Air, 17, 105, 300, {1234.5678, -0.5}, 720.04}, "2;-0.500;0.0;1234.568;17;105;300;"},
  };
  for (const Case& c : cases) {
    // The function appends, so each case needs a fresh string.
    std::string out;
    AppendUnitDatagram(out, c.unit);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace vostrell::feed
