// The threat warning through frames: entering and leaving a ring, an aircraft hovering at its edge
// (no flicker), two threats (the nearest first), which side is hostile, the own side unset, no type
// table, and frames without the own aircraft. The shown distances and bearings were worked out by
// hand: cs2cs with the Caucasus frame turned the map points into latitude and longitude, and
// `GeodSolve -i` gave the geodesic distance and bearing between them.
#include "session/threat_warning.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "telemetry/datagram.h"

namespace vostrell::session {
namespace {

constexpr base::Language kEnglish = base::Language::English;
constexpr base::Language kRussian = base::Language::Russian;

const maps::MapFrame& Caucasus() { return maps::ProfileOf(maps::Terrain::Caucasus).frame; }

telemetry::UnitTypeNames Names() {
  std::string message;
  auto names = telemetry::UnitTypeNames::FromText(
      "9 4 2 samA sam 40km Medium-range missile launcher\n"
      "9 4 3 samB sam 60km Long-range missile launcher\n"
      "9 3 1 pnzA aaa 2.5km Towed twin anti-aircraft gun\n"
      "9 4 4 samB sam - Search radar\n",
      "unit_types.txt", message);
  EXPECT_EQ(message, "");
  return names;
}

std::string Utf8(const std::u16string& text) { return base::Utf16ToUtf8(text); }

// 42.18N 42.48E and 41.93N 41.86E in the Caucasus frame (cs2cs), km without the map offset.
constexpr geo::MapPoint kOwnAtKutaisi{683.7221422, -284.6342965};
constexpr geo::MapPoint kKobuleti{635.3602114, -317.9816206};

TEST(ThreatWarning, EnteringLeavingAndHoveringAtTheEdge) {
  // A 40 km ring at (600, -300) in the map plane; the aircraft flies along its radius. It enters at
  // 40 km (the edge belongs to the ring) and lets go only beyond 40.8 km (2 % outside).
  const telemetry::UnitTypeNames names = Names();
  const std::vector<ThreatUnit> units = {{5, telemetry::kBlueColour, {9, 4, 2}, {600, -300}}};
  struct Step {
    double distance;
    bool active, entered;
  } steps[] = {
      {45, false, false},   {40.2, false, false}, {39.9, true, true},  {39.5, true, false},
      {40.3, true, false},  {40.79, true, false}, {39.7, true, false}, {40.81, false, false},
      {40.5, false, false}, {40.0, true, true},   {40.3, true, false}, {39.7, true, false},
      {40.3, true, false},  {39.7, true, false},  {40.6, true, false}, {39.95, true, false},
      {41.5, false, false}, {39.0, true, true},
  };
  ThreatWatch watch;
  int frame = 0;
  for (const Step& s : steps) {
    const ThreatWarning& w =
        watch.Update(geo::MapPoint{600 - s.distance, -300}, units, names, OwnSide::Red, Caucasus(), kEnglish);
    EXPECT_EQ(w.active, s.active) << "frame " << frame << " at " << s.distance;
    EXPECT_EQ(w.entered, s.entered) << "frame " << frame << " at " << s.distance;
    EXPECT_EQ(w.count, s.active ? 1u : 0u);
    EXPECT_EQ(w.text.empty(), !s.active);
    if (s.active) {
      EXPECT_EQ(w.nearestKey, 5u);
    }
    ++frame;
  }
}

TEST(ThreatWarning, TextOfTheNearestThreatWithTheCountOfOthers) {
  const telemetry::UnitTypeNames names = Names();
  // GeodSolve from the aircraft: to Kobuleti 241.79° 58.354 km (58.7 km in the map plane, inside
  // 60 km); to the gun one km east and north of the aircraft 51.40° 1.404 km.
  const ThreatUnit longRange{7, telemetry::kBlueColour, {9, 4, 3}, kKobuleti};
  const ThreatUnit gun{8, telemetry::kBlueColour, {9, 3, 1}, {kOwnAtKutaisi.x + 1, kOwnAtKutaisi.y + 1}};
  // Not threats to a red aircraft: a red launcher on top of it, a blue radar with no range, a blue
  // unit of a type the list does not know, the own aircraft's own record.
  const ThreatUnit friendly{9, telemetry::kRedColour, {9, 4, 3}, {kOwnAtKutaisi.x, kOwnAtKutaisi.y + 2}};
  const ThreatUnit radar{10, telemetry::kBlueColour, {9, 4, 4}, kOwnAtKutaisi};
  const ThreatUnit unknown{11, telemetry::kBlueColour, {1, 2, 3}, kOwnAtKutaisi};
  const ThreatUnit self{12, telemetry::kOwnColour, {9, 4, 3}, kOwnAtKutaisi};
  struct Case {
    std::vector<ThreatUnit> units;
    OwnSide side;
    base::Language language;
    std::size_t count;
    std::string text;
  } cases[] = {
      {{longRange, friendly, radar, unknown, self},
       OwnSide::Red,
       kEnglish,
       1,
       "THREAT  Long-range missile launcher  58 km  242°"},
      {{longRange, friendly, radar, unknown, self},
       OwnSide::Red,
       kRussian,
       1,
       "УГРОЗА  Long-range missile launcher  58 км  242°"},
      {{longRange, gun, friendly, radar},
       OwnSide::Red,
       kEnglish,
       2,
       "THREAT  Towed twin anti-aircraft gun  1 km  051°  +1"},
      {{gun, longRange}, OwnSide::Red, kRussian, 2, "УГРОЗА  Towed twin anti-aircraft gun  1 км  051°  +1"},
      // Flying blue, only the red launcher is hostile: two km north of the aircraft.
      {{longRange, gun, friendly, radar, self}, OwnSide::Blue, kEnglish, 1, ""},
      {{longRange, gun, friendly}, OwnSide::Unset, kEnglish, 0, ""},
  };
  for (const Case& c : cases) {
    ThreatWatch watch;
    const ThreatWarning& w = watch.Update(kOwnAtKutaisi, c.units, names, c.side, Caucasus(), c.language);
    EXPECT_EQ(w.count, c.count) << c.text;
    EXPECT_EQ(w.active, c.count > 0);
    EXPECT_EQ(w.entered, c.count > 0);
    if (!c.text.empty()) {
      EXPECT_EQ(Utf8(w.text), c.text);
    }
    if (c.side == OwnSide::Blue) {
      EXPECT_EQ(w.nearestKey, 9u);
      // Two map km are 1.985788 km on the ground there, 6.40° true (GeodSolve).
      EXPECT_NEAR(w.distanceKm, 1.985788, 1e-5);
      EXPECT_NEAR(w.bearing, 6.398925, 1e-5);
      EXPECT_EQ(Utf8(w.text), "THREAT  Long-range missile launcher  2 km  006°");
    }
  }
}

TEST(ThreatWarning, SecondRingEnteredWhileWarnedAndTheNearestTakesOver) {
  const telemetry::UnitTypeNames names = Names();
  // Two 40 km launchers 60 km apart on one line; the aircraft flies from the first to the second.
  const std::vector<ThreatUnit> units = {{1, telemetry::kBlueColour, {9, 4, 2}, {0, 0}},
                                         {2, telemetry::kBlueColour, {9, 4, 2}, {60, 0}}};
  struct Step {
    double x;
    std::size_t count;
    bool entered;
    std::uint64_t nearest;
  } steps[] = {{-45, 0, false, 0}, {-39, 1, true, 1},   {10, 1, false, 1}, {21, 2, true, 1},
               {35, 2, false, 2},  {40.5, 2, false, 2}, {41, 1, false, 2}, {101, 0, false, 0}};
  ThreatWatch watch;
  for (const Step& s : steps) {
    const ThreatWarning& w =
        watch.Update(geo::MapPoint{s.x, 0}, units, names, OwnSide::Red, Caucasus(), kEnglish);
    EXPECT_EQ(w.count, s.count) << s.x;
    EXPECT_EQ(w.entered, s.entered) << s.x;
    EXPECT_EQ(w.nearestKey, s.nearest) << s.x;
    if (s.count == 2) {
      EXPECT_NE(Utf8(w.text).find("  +1"), std::string::npos) << s.x;
    }
  }
}

TEST(ThreatWarning, NoWarningWithoutSideTypeTableOrOwnAircraft) {
  const telemetry::UnitTypeNames names = Names();
  const std::vector<ThreatUnit> units = {{3, telemetry::kBlueColour, {9, 4, 2}, {10, 0}}};
  ThreatWatch watch;
  EXPECT_FALSE(watch.Update(geo::MapPoint{0, 0}, units, names, OwnSide::Unset, Caucasus(), kEnglish).active);
  EXPECT_FALSE(
      watch.Update(geo::MapPoint{0, 0}, units, telemetry::UnitTypeNames{}, OwnSide::Red, Caucasus(), kEnglish)
          .active);
  // The aircraft inside; then a frame without it ends the warning, and its return enters afresh.
  EXPECT_TRUE(watch.Update(geo::MapPoint{0, 0}, units, names, OwnSide::Red, Caucasus(), kEnglish).entered);
  EXPECT_FALSE(watch.Update(geo::MapPoint{0, 0}, units, names, OwnSide::Red, Caucasus(), kEnglish).entered);
  EXPECT_FALSE(watch.Update(std::nullopt, units, names, OwnSide::Red, Caucasus(), kEnglish).active);
  EXPECT_TRUE(watch.Update(geo::MapPoint{0, 0}, units, names, OwnSide::Red, Caucasus(), kEnglish).entered);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(watch.Update(geo::MapPoint{nan, 0}, units, names, OwnSide::Red, Caucasus(), kEnglish).active);
  const std::vector<ThreatUnit> bad = {{4, telemetry::kBlueColour, {9, 4, 2}, {nan, 0}}};
  EXPECT_FALSE(watch.Update(geo::MapPoint{0, 0}, bad, names, OwnSide::Red, Caucasus(), kEnglish).active);
  // An untracked unit enters once, when the warning comes on.
  const std::vector<ThreatUnit> untracked = {{0, telemetry::kBlueColour, {9, 4, 2}, {10, 0}}};
  EXPECT_TRUE(
      watch.Update(geo::MapPoint{0, 0}, untracked, names, OwnSide::Red, Caucasus(), kEnglish).entered);
  EXPECT_FALSE(
      watch.Update(geo::MapPoint{0, 0}, untracked, names, OwnSide::Red, Caucasus(), kEnglish).entered);
}

TEST(ThreatWarning, SideFromItsSettingText) {
  struct Case {
    std::string text;
    OwnSide side;
  } cases[] = {{"red", OwnSide::Red}, {"BLUE", OwnSide::Blue},   {" Red\r", OwnSide::Red},
               {"", OwnSide::Unset},  {"green", OwnSide::Unset}, {"redd", OwnSide::Unset},
               {"re", OwnSide::Unset}};
  for (const Case& c : cases) EXPECT_EQ(OwnSideFromText(c.text), c.side) << c.text;
  EXPECT_EQ(OwnSideText(OwnSide::Red), "red");
  EXPECT_EQ(OwnSideText(OwnSide::Blue), "blue");
  EXPECT_EQ(OwnSideText(OwnSide::Unset), "");
}

}  // namespace
}  // namespace vostrell::session
