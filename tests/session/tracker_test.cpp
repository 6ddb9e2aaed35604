// The unit tracker: units moving on known paths keep their track ids through crossings, formations,
// units leaving and arriving, and at 1 and 60 frames per second; the gate, the lifetime and the
// bounds hold.
#include "session/tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vostrell::session {
namespace {

using telemetry::kBlueColour;
using telemetry::kOwnColour;
using telemetry::kRedColour;

struct Point {
  double x, y;
};

// A unit on a known path: where it is at time t, or nothing while it is not in the frames.
struct ScriptedUnit {
  std::uint32_t colour;
  std::int16_t l2, l3, l4;
  std::function<std::optional<Point>(double)> at;
};

// Straight line at constant velocity, present from `from` to `until` seconds.
std::function<std::optional<Point>(double)> Line(Point start, Point velocity, double from = 0,
                                                 double until = 1e9) {
  return [=](double t) -> std::optional<Point> {
    if (t < from || t > until) return std::nullopt;
    return Point{start.x + velocity.x * (t - from), start.y + velocity.y * (t - from)};
  };
}

// A small deterministic generator, so the scenes are the same with every standard library.
struct Lcg {
  std::uint64_t state;
  double Next() {  // 0..1
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// 1000 units of 20 types (10 type codes, each red and blue): straight paths at up to 1.2 km/s in a 120 km
// square; units of one type start at least 6 km apart.
std::vector<ScriptedUnit> ThousandUnitsOfTwentyTypes() {
  Lcg random{12345};
  std::vector<ScriptedUnit> units;
  std::map<int, std::vector<Point>> starts;
  while (units.size() < 1000) {
    const int type = static_cast<int>(units.size() % 20);
    const Point start{random.Next() * 120, random.Next() * 120};
    bool crowded = false;
    for (const Point& p : starts[type]) crowded |= std::hypot(p.x - start.x, p.y - start.y) < 6;
    const double speed = random.Next() * 1.2, angle = random.Next() * 6.283185307179586;
    if (crowded) continue;
    starts[type].push_back(start);
    units.push_back({type % 2 ? kRedColour : kBlueColour, static_cast<std::int16_t>(1 + type / 2), 1, 1,
                     Line(start, {speed * std::cos(angle), speed * std::sin(angle)})});
  }
  return units;
}

struct Scenario {
  std::string name;
  std::function<std::vector<ScriptedUnit>()> units;
  double seconds;
  // Distinct track ids each unit is expected to carry over the run (more than one where it leaves
  // for longer than a track lives).
  std::vector<std::size_t> idsPerUnit;  // empty: one each
};

struct ScenarioRun {
  // Per scripted unit, the ids it was given, in frame order (no repeats of consecutive equal ids).
  std::vector<std::vector<TrackId>> idsOf;
  std::size_t frames = 0;
};

// Runs the scenario at `fps`; the units of a frame come in an order that changes from frame to
// frame, as a sender's might.
ScenarioRun RunScenario(const std::vector<ScriptedUnit>& scripted, double seconds, double fps) {
  Tracker tracker;
  ScenarioRun run;
  run.idsOf.resize(scripted.size());
  const auto frameCount = static_cast<std::size_t>(seconds * fps);
  for (std::size_t f = 0; f <= frameCount; ++f) {
    const double t = static_cast<double>(f) / fps;
    std::vector<TrackInput> inputs;
    std::vector<std::size_t> whose;
    // Rotate the order by the frame number, and reverse it every other frame.
    for (std::size_t k = 0; k < scripted.size(); ++k) {
      std::size_t i = (k + f) % scripted.size();
      if (f % 2) i = scripted.size() - 1 - i;
      const ScriptedUnit& u = scripted[i];
      if (const auto p = u.at(t)) {
        inputs.push_back({u.colour, u.l2, u.l3, u.l4, p->x, p->y});
        whose.push_back(i);
      }
    }
    const std::vector<TrackId>& ids = tracker.Update(inputs, t);
    EXPECT_EQ(ids.size(), inputs.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
      EXPECT_NE(ids[k], kNoTrack);
      auto& list = run.idsOf[whose[k]];
      if (list.empty() || list.back() != ids[k]) list.push_back(ids[k]);
    }
    ++run.frames;
  }
  return run;
}

std::vector<Scenario> Scenarios() {
  return {
      {"CrossingPathsOfOneType",
       [] {
         // Two fighters on an X, and two more meeting head-on in lanes 100 m apart: they pass each
         // other at the same moment.
         return std::vector<ScriptedUnit>{{kRedColour, 1, 1, 1, Line({0, 0}, {0.3, 0.3})},
                                          {kRedColour, 1, 1, 1, Line({6, 0}, {-0.3, 0.3})},
                                          {kBlueColour, 9, 1, 1, Line({0, 50}, {0.02, 0})},
                                          {kBlueColour, 9, 1, 1, Line({0.4, 50.1}, {-0.02, 0})}};
       },
       20,
       {}},
      {"OneVanishesAnotherAppearsInTheSameFrame",
       [] {
         // At 8 s unit 0 leaves and unit 2, of its type, arrives 30 km away; unit 1, of the same type
         // and near unit 0, flies on. Unit 3, of another type, appears where unit 0 left.
         return std::vector<ScriptedUnit>{{kRedColour, 1, 2, 1, Line({10, 10}, {0.2, 0}, 0, 7.99)},
                                          {kRedColour, 1, 2, 1, Line({10, 11.5}, {0.2, 0})},
                                          {kRedColour, 1, 2, 1, Line({40, 10}, {0.2, 0}, 8.0)},
                                          {kRedColour, 1, 3, 1, Line({11.6, 10}, {0.2, 0}, 8.0)}};
       },
       20,
       {}},
      {"TwoIdenticalUnitsInFormation",
       [] {
         // Wingmen 50 m apart on the same heading and speed, and a pair of tanks nose to tail.
         return std::vector<ScriptedUnit>{{kBlueColour, 1, 1, 1, Line({0, 0}, {0.25, 0.1})},
                                          {kBlueColour, 1, 1, 1, Line({0.05, 0}, {0.25, 0.1})},
                                          {kRedColour, 9, 1, 1, Line({5, 5}, {0, 0.01})},
                                          {kRedColour, 9, 1, 1, Line({5, 5.02}, {0, 0.01})}};
       },
       20,
       {}},
      {"LeavingForLongerThanATrackLives",
       [] {
         // Unit 0 is away from 3 s to 9 s (6 s): its track ends and it comes back on a new one; unit 1
         // is away for 3 s and keeps its track; own aircraft throughout.
         return std::vector<ScriptedUnit>{{kRedColour, 2, 1, 1,
                                           [](double t) -> std::optional<Point> {
                                             if (t > 2.99 && t < 9) return std::nullopt;
                                             return Point{0.1 * t, 0};
                                           }},
                                          {kBlueColour, 2, 1, 1,
                                           [](double t) -> std::optional<Point> {
                                             if (t > 2.99 && t < 6) return std::nullopt;
                                             return Point{20 + 0.1 * t, 0};
                                           }},
                                          {kOwnColour, 1, 1, 1, Line({-30, -30}, {0.2, 0.2})}};
       },
       15,
       {2, 1, 1}},
      {"ThousandUnitsOfTwentyTypes", ThousandUnitsOfTwentyTypes, 10, {}},
  };
}

class TrackerScenario : public ::testing::TestWithParam<std::tuple<std::size_t, double>> {};

TEST_P(TrackerScenario, EachUnitKeepsItsOwnTrack) {
  const Scenario scenario = Scenarios()[std::get<0>(GetParam())];
  const double fps = std::get<1>(GetParam());
  const std::vector<ScriptedUnit> units = scenario.units();
  const ScenarioRun run = RunScenario(units, scenario.seconds, fps);
  std::set<TrackId> seen;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::size_t expected = scenario.idsPerUnit.empty() ? 1 : scenario.idsPerUnit[i];
    EXPECT_EQ(run.idsOf[i].size(), expected) << scenario.name << " unit " << i;
    // No id passes from one unit to another.
    for (TrackId id : run.idsOf[i]) EXPECT_TRUE(seen.insert(id).second) << scenario.name << " unit " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, TrackerScenario,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 5),
                                            ::testing::Values(1.0, 60.0)),
                         [](const auto& info) {
                           return Scenarios()[std::get<0>(info.param)].name + "_at" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param))) + "fps";
                         });

// Runs the same frames through a tracker that tries each unit's same-index track first and one that
// always does the full search; both must give every unit the same id and leave the same tracks.
// Returns the shortcut's count per frame.
struct TimedFrame {
  double t;
  std::vector<TrackInput> units;
};

std::vector<std::size_t> ExpectShortcutAgreesWithFullSearch(const std::vector<TimedFrame>& frames,
                                                            const std::string& name) {
  Tracker withShortcut(true), fullOnly(false);
  std::vector<std::size_t> shortcuts;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::vector<TrackId> fast = withShortcut.Update(frames[f].units, frames[f].t);
    const std::vector<TrackId>& full = fullOnly.Update(frames[f].units, frames[f].t);
    EXPECT_EQ(fast, full) << name << " frame " << f;
    EXPECT_EQ(fullOnly.SameIndexLinks(), 0u);
    shortcuts.push_back(withShortcut.SameIndexLinks());
  }
  const auto fastTracks = withShortcut.Tracks(), fullTracks = fullOnly.Tracks();
  EXPECT_EQ(fastTracks.size(), fullTracks.size()) << name;
  for (std::size_t i = 0; i < std::min(fastTracks.size(), fullTracks.size()); ++i) {
    const Track &a = fastTracks[i], &b = fullTracks[i];
    EXPECT_TRUE(a.id == b.id && a.xKm == b.xKm && a.yKm == b.yKm && a.velocityX == b.velocityX &&
                a.velocityY == b.velocityY && a.lastSeen == b.lastSeen && a.firstSeen == b.firstSeen)
        << name << " track " << i;
  }
  return shortcuts;
}

// Frames where the same-index shortcut must not be taken for the units named, and the links the full
// rule gives instead. Units are red, type 1-1-1, unless noted; `shortcuts` is the shortcut's count in
// the last frame, and `expected` the index in the first frame of the unit whose id each unit of the
// last frame carries (-1: a new track).
TEST(Tracker, SameIndexShortcutOnlyWhereTheLinkStandsAlone) {
  const TrackInput blue{kBlueColour, 1, 1, 1, 50, 50};
  auto red = [](double x, double y) { return TrackInput{kRedColour, 1, 1, 1, x, y}; };
  auto moved = [](TrackInput u, double dx) {
    u.xKm += dx;
    return u;
  };
  struct Case {
    std::string name;
    std::vector<TimedFrame> frames;
    std::size_t shortcuts;
    std::vector<int> expected;
  };
  const double frame = 1.0 / 60;
  const Case cases[] = {
      // Two of one type 100 m apart swap their places in the list: the unit at index 0 lies within
      // the gate of the track index 0 had, but so does the other unit.
      {"CloseUnitsSwapListOrder",
       {{0, {red(0, 0), red(0.1, 0), blue}}, {frame, {red(0.101, 0), red(0.001, 0), moved(blue, 0.001)}}},
       1,
       {1, 0, 2}},
      // Two of one type 3 km apart swap their places: each index's old track is outside the gate.
      {"FarUnitsSwapListOrder",
       {{0, {red(0, 0), red(3, 0), blue}}, {frame, {red(3.001, 0), red(0.001, 0), moved(blue, 0.001)}}},
       1,
       {1, 0, 2}},
      // The unit at index 0 jumps 5 km: its old track is outside the gate, it starts a new one.
      {"SameIndexTrackOutsideTheGate",
       {{0, {red(0, 0), blue}}, {frame, {red(5, 0), moved(blue, 0.001)}}},
       1,
       {-1, 1}},
      // The unit keeps its index and stays within its track's gate, but another track of its type
      // reaches it too; the full rule gives it the nearer.
      {"AnotherTrackReachesTheUnit",
       {{0, {red(0, 0), red(0.2, 0), blue}}, {frame, {red(0.08, 0), red(0.5, 0), moved(blue, 0.001)}}},
       1,
       {0, -1, 2}},
      // A track that missed a frame has a wider gate that reaches the unit at index 0.
      {"ACoastingTrackReachesTheUnit",
       {{0, {red(0, 0), blue, red(2, 0)}},
        {1, {red(0, 0), moved(blue, 0.1)}},
        {2, {red(0.5, 0), moved(blue, 0.2)}}},
       1,
       {0, 1}},
      // Nothing else near: both units take the shortcut.
      {"UnitsAloneKeepTheirIndex",
       {{0, {red(0, 0), blue}}, {frame, {red(0.01, 0), moved(blue, 0.01)}}},
       2,
       {0, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<std::size_t> shortcuts = ExpectShortcutAgreesWithFullSearch(c.frames, c.name);
    EXPECT_EQ(shortcuts.back(), c.shortcuts) << c.name;
    Tracker tracker;
    const std::vector<TrackId> first = tracker.Update(c.frames[0].units, c.frames[0].t);
    std::vector<TrackId> last;
    for (std::size_t f = 1; f < c.frames.size(); ++f) last = tracker.Update(c.frames[f].units, c.frames[f].t);
    ASSERT_EQ(last.size(), c.expected.size()) << c.name;
    for (std::size_t k = 0; k < last.size(); ++k) {
      if (c.expected[k] < 0) {
        EXPECT_EQ(std::count(first.begin(), first.end(), last[k]), 0) << c.name << " unit " << k;
      } else {
        EXPECT_EQ(last[k], first[static_cast<std::size_t>(c.expected[k])]) << c.name << " unit " << k;
      }
    }
  }
}

// Every scene, with units listed in the same order each frame (the shortcut's usual case) and in an
// order that changes, at 1 and 60 frames per second: the shortcut gives the full search's ids.
TEST(Tracker, SameIndexShortcutGivesTheFullSearchsLinksInEveryScene) {
  for (const Scenario& scenario : Scenarios()) {
    const std::vector<ScriptedUnit> units = scenario.units();
    for (const double fps : {1.0, 60.0}) {
      for (const bool stableOrder : {true, false}) {
        std::vector<TimedFrame> frames;
        const auto frameCount = static_cast<std::size_t>(std::min(scenario.seconds, 12.0) * fps);
        for (std::size_t f = 0; f <= frameCount; ++f) {
          TimedFrame timed{static_cast<double>(f) / fps, {}};
          for (std::size_t k = 0; k < units.size(); ++k) {
            const std::size_t i = stableOrder ? k : (k * 7 + f) % units.size();
            if (const auto p = units[i].at(timed.t))
              timed.units.push_back({units[i].colour, units[i].l2, units[i].l3, units[i].l4, p->x, p->y});
          }
          frames.push_back(std::move(timed));
        }
        const std::string name = scenario.name + (stableOrder ? " stable" : " shuffled") + " at " +
                                 std::to_string(static_cast<int>(fps));
        const std::vector<std::size_t> shortcuts = ExpectShortcutAgreesWithFullSearch(frames, name);
        // A thousand units of a type that start 6 km apart, listed in the same order: in the second
        // frame, before any paths meet, every one stands alone.
        if (scenario.name == "ThousandUnitsOfTwentyTypes" && stableOrder) {
          EXPECT_EQ(shortcuts[1], units.size()) << name;
        }
      }
    }
  }
}

// The shortcut proves a link from the units' motion while frames follow each other like the last,
// from bounds worked out afresh when they do not (or the bounds ran low), and from a grid of units
// and tracks when the frame rate drops. Frames that move between these ways, and frames that break
// what each relies on: the shortcut still gives the full search's ids, and still takes links.
TEST(Tracker, SameIndexShortcutAgreesWhereItsWayOfProvingChanges) {
  // 60 red and blue units (one type code) 1.1 km apart along x and 1.3 km along y, at up to 0.45 km/s,
  // so that units of a colour pass close to each other within the run.
  struct Mover {
    std::uint32_t colour;
    double x, y, vx, vy;
  };
  std::vector<Mover> movers;
  for (int i = 0; i < 60; ++i)
    movers.push_back({i % 2 ? kRedColour : kBlueColour, 1.1 * (i % 10), 1.3 * (i / 10), 0.2 * (i % 5 - 2),
                      0.15 * (i % 3 - 1)});
  auto at = [](const Mover& m, double t) {
    return TrackInput{m.colour, 1, 1, 1, m.x + m.vx * t, m.y + m.vy * t};
  };
  auto frameAt = [&](double t) {
    TimedFrame frame{t, {}};
    for (const Mover& m : movers) frame.units.push_back(at(m, t));
    return frame;
  };
  auto frames = [&](const std::vector<double>& times) {
    std::vector<TimedFrame> list;
    for (const double t : times) list.push_back(frameAt(t));
    return list;
  };
  auto sixtyPerSecond = [](double from, int count) {
    std::vector<double> times;
    for (int f = 0; f < count; ++f) times.push_back(from + f / 60.0);
    return times;
  };

  // `shortcuts`: the shortcut's count in the last frame, or -1 for any but none.
  struct Case {
    std::string name;
    std::vector<TimedFrame> frames;
    int shortcuts = -1;
  };
  std::vector<Case> cases;
  // One and sixty frames per second in turn: the gate changes sevenfold every frame.
  {
    std::vector<double> times;
    for (int f = 0; f < 24; ++f) times.push_back(f / 2 + (f % 2) / 60.0 + (f / 2) / 60.0);
    cases.push_back({"OneAndSixtyFramesPerSecondInTurn", frames(times)});
    // The same with two units of a colour swapping list places every other frame, so that no frame
    // follows the last like before.
    std::vector<TimedFrame> reordered = frames(times);
    for (std::size_t f = 1; f < reordered.size(); f += 2)
      std::swap(reordered[f].units[20], reordered[f].units[22]);
    cases.push_back({"OneAndSixtyFramesPerSecondInTurnReordered", std::move(reordered)});
  }
  // Twelve seconds at sixty frames per second: paths meet and part, the bounds run low and are
  // worked out afresh many times.
  cases.push_back({"TwelveSecondsAtSixty", frames(sixtyPerSecond(0, 720))});
  // A frame at the time of the one before with half the units gone: the tracks they left were seen
  // at that time too, so their gate is the smallest, yet no unit of the last frame holds them.
  {
    std::vector<TimedFrame> list = frames(sixtyPerSecond(0, 5));
    TimedFrame half = list.back();
    half.units.resize(30);
    list.push_back(half);
    for (TimedFrame& frame : frames(sixtyPerSecond(5 / 60.0, 8))) list.push_back(std::move(frame));
    cases.push_back({"SameTimeTwiceWithHalfTheUnits", std::move(list)});
  }
  // A frame whose time lies before the last one's (counted as no time passed).
  {
    std::vector<double> times = sixtyPerSecond(0, 6);
    times.push_back(2 / 60.0);
    for (const double t : sixtyPerSecond(6 / 60.0, 6)) times.push_back(t);
    cases.push_back({"TimeGoesBack", frames(times)});
  }
  // One unit jumps 3 km (past its gate and into other cells) and back, between steady frames.
  {
    std::vector<TimedFrame> list = frames(sixtyPerSecond(0, 20));
    list[8].units[17].xKm += 3;
    list[14].units[17].yKm -= 3;
    cases.push_back({"UnitJumpsAcrossCells", std::move(list)});
  }
  // A unit leaves for some frames and comes back at the end of the list.
  {
    std::vector<TimedFrame> list = frames(sixtyPerSecond(0, 20));
    for (std::size_t f = 6; f < 12; ++f) list[f].units.erase(list[f].units.begin() + 23);
    for (std::size_t f = 12; f < 20; ++f)
      std::rotate(list[f].units.begin() + 23, list[f].units.begin() + 24, list[f].units.end());
    cases.push_back({"UnitLeavesAndComesBack", std::move(list)});
  }
  // Two units of different colour swap their places in the list for a few frames.
  {
    std::vector<TimedFrame> list = frames(sixtyPerSecond(0, 16));
    for (std::size_t f = 6; f < 10; ++f) std::swap(list[f].units[30], list[f].units[31]);
    cases.push_back({"UnitsOfTwoTypesSwapListPlaces", std::move(list)});
  }
  // A unit moves on by more than half a gate in one frame, the others as before.
  {
    std::vector<TimedFrame> list = frames(sixtyPerSecond(0, 16));
    for (std::size_t f = 8; f < list.size(); ++f) list[f].units[40].xKm += 0.2;
    cases.push_back({"UnitMovesMoreThanHalfAGate", std::move(list)});
  }

  // A unit turns into another type code where it is: its old track must not take it.
  {
    std::vector<TimedFrame> list = frames(sixtyPerSecond(0, 12));
    for (std::size_t f = 8; f < list.size(); ++f) list[f].units[12].type.l2 = 2;
    cases.push_back({"UnitChangesTypeWhereItIs", std::move(list)});
  }
  // Two red units 0.4 km apart move 0.13 km towards each other (less than half the gate, as the
  // others move in steady frames): each now lies within the other's old track's gate, so neither
  // link stands alone; only the blue one takes the shortcut.
  {
    const TrackInput blue{kBlueColour, 1, 1, 1, 50, 50};
    const double frame = 1.0 / 60;
    cases.push_back({"TwoUnitsMoveIntoEachOthersGates",
                     {{0, {{kRedColour, 1, 1, 1, 0, 0}, {kRedColour, 1, 1, 1, 0.4, 0}, blue}},
                      {frame, {{kRedColour, 1, 1, 1, 0.001, 0}, {kRedColour, 1, 1, 1, 0.401, 0}, blue}},
                      {2 * frame, {{kRedColour, 1, 1, 1, 0.131, 0}, {kRedColour, 1, 1, 1, 0.271, 0}, blue}}},
                     1});
  }

  for (const Case& c : cases) {
    const std::vector<std::size_t> shortcuts = ExpectShortcutAgreesWithFullSearch(c.frames, c.name);
    if (c.shortcuts < 0) {
      EXPECT_GT(shortcuts.back(), 0u) << c.name;
    } else {
      EXPECT_EQ(shortcuts.back(), static_cast<std::size_t>(c.shortcuts)) << c.name;
    }
  }
}

// One unit moved `distance` km east between two frames `interval` seconds apart: it keeps its
// track when the distance lies within 1.5 km/s times the interval plus the allowance.
TEST(Tracker, GateIsTheDistanceAUnitCanMoveInTheTimeBetweenFrames) {
  const double allowance = Tracker::kGateAllowanceKm;
  struct Case {
    double interval, distance;
    bool sameTrack;
  };
  const Case cases[] = {
      {1.0, 1.5 + allowance - 0.01, true},
      {1.0, 1.5 + allowance + 0.01, false},
      {1.0 / 60, 0.025 + allowance - 0.001, true},
      {1.0 / 60, 0.025 + allowance + 0.001, false},
      {4.0, 6.0 + allowance - 0.01, true},
      {4.0, 6.0 + allowance + 0.01, false},
      {0.0, allowance - 0.01, true},
      {0.0, allowance + 0.01, false},
  };
  for (const Case& c : cases) {
    Tracker tracker;
    const TrackInput first{kRedColour, 1, 1, 1, 100, 200};
    const TrackId id = tracker.Update({&first, 1}, 10.0)[0];
    const TrackInput moved{kRedColour, 1, 1, 1, 100 + c.distance, 200};
    EXPECT_EQ(tracker.Update({&moved, 1}, 10.0 + c.interval)[0] == id, c.sameTrack)
        << c.interval << " s, " << c.distance << " km";
  }
}

TEST(Tracker, OnlyTheSameCoalitionAndTypeCodeContinueATrack) {
  struct Case {
    std::uint32_t colour;
    std::int16_t l2, l3, l4;
    bool sameTrack;
  };
  const Case cases[] = {{kRedColour, 9, 4, 2, true},  {kBlueColour, 9, 4, 2, false},
                        {kOwnColour, 9, 4, 2, false}, {kRedColour, 1, 4, 2, false},
                        {kRedColour, 9, 3, 2, false}, {kRedColour, 9, 4, 3, false}};
  for (const Case& c : cases) {
    Tracker tracker;
    const TrackInput first{kRedColour, 9, 4, 2, 0, 0};
    const TrackId id = tracker.Update({&first, 1}, 0)[0];
    const TrackInput next{c.colour, c.l2, c.l3, c.l4, 0.01, 0};
    EXPECT_EQ(tracker.Update({&next, 1}, 1)[0] == id, c.sameTrack) << c.colour << " " << c.l2 << c.l3 << c.l4;
  }
}

// A unit that is not seen again comes back on its track within 5 s, on a new one after.
TEST(Tracker, TrackEndsFiveSecondsAfterItsLastMatch) {
  const struct {
    double away;
    bool sameTrack;
  } cases[] = {{1, true}, {4.9, true}, {5.0, false}, {7, false}};
  for (const auto& c : cases) {
    Tracker tracker;
    const TrackInput unit{kBlueColour, 3, 1, 1, 50, 50};
    const TrackInput other{kRedColour, 3, 1, 1, -50, -50};
    const TrackId id = tracker.Update({&unit, 1}, 0)[0];
    tracker.Update({&other, 1}, c.away - 0.5);
    EXPECT_EQ(tracker.Find(id) != nullptr, c.away - 0.5 < Tracker::kTrackLifetimeSeconds);
    EXPECT_EQ(tracker.Update({&unit, 1}, c.away)[0] == id, c.sameTrack) << c.away;
    // The unit's track, old or new, and the other unit's.
    EXPECT_EQ(tracker.Tracks().size(), 2u);
  }
}

// Tracks that began at different times, some of them ended since: each kept one is found by its id
// and is that track, an ended one is not found.
TEST(Tracker, FindGivesEachKeptTrackByItsId) {
  Tracker tracker;
  std::vector<TrackInput> units;
  std::vector<TrackId> ids;
  // A unit more in each of four frames, far apart; the first two are not seen after the second frame.
  for (int frame = 0; frame < 4; ++frame) {
    units.push_back({kRedColour, 1, 4, 2, 100.0 * frame, 0});
    const std::span<const TrackInput> seen =
        frame < 2 ? std::span<const TrackInput>(units) : std::span<const TrackInput>(units).subspan(2);
    const std::vector<TrackId>& got = tracker.Update(seen, frame);
    ids.assign(got.begin(), got.end());
  }
  const std::vector<TrackId> kept = ids;
  tracker.Update(std::span<const TrackInput>(units).subspan(2), 2 + Tracker::kTrackLifetimeSeconds);
  ASSERT_EQ(tracker.Tracks().size(), 2u);
  for (const TrackId id : kept) {
    const Track* track = tracker.Find(id);
    ASSERT_NE(track, nullptr) << id;
    EXPECT_EQ(track->id, id);
  }
  for (TrackId id = 1; id < kept.front(); ++id) EXPECT_EQ(tracker.Find(id), nullptr) << id;
  EXPECT_EQ(tracker.Find(kNoTrack), nullptr);
  EXPECT_EQ(tracker.Find(kept.back() + 1), nullptr);
}

// Track A stands at 0, track B at 1 km. The next units come at 1.6 and 2.7 km: only B reaches 2.7,
// and the nearest pair (B to 1.6) would leave A without a unit. The assignment gives A 1.6, B 2.7.
TEST(Tracker, AssignmentLinksAsManyUnitsAsPossibleBeforeTheNearest) {
  Tracker tracker;
  const TrackInput start[] = {{kRedColour, 1, 1, 1, 0, 0}, {kRedColour, 1, 1, 1, 1, 0}};
  const std::vector<TrackId> ids = tracker.Update(start, 0);
  tracker.Update(start, 1);  // standing: no velocity
  const TrackInput next[] = {{kRedColour, 1, 1, 1, 2.7, 0}, {kRedColour, 1, 1, 1, 1.6, 0}};
  const std::vector<TrackId>& after = tracker.Update(next, 2);
  EXPECT_EQ(after[1], ids[0]);
  EXPECT_EQ(after[0], ids[1]);
}

// Thirty units of one type standing 50 m apart form one cluster too large to assign exactly; the
// nearest-first rule still keeps each on its track.
TEST(Tracker, LargeClusterKeepsEveryTrack) {
  Tracker tracker;
  std::vector<TrackInput> units;
  for (int i = 0; i < 30; ++i) units.push_back({kBlueColour, 9, 1, 1, 0.05 * (i % 6), 0.05 * (i / 6)});
  const std::vector<TrackId> ids = tracker.Update(units, 0);
  for (int frame = 1; frame < 5; ++frame) {
    for (auto& u : units) u.xKm += 0.001;
    std::vector<TrackInput> reversed(units.rbegin(), units.rend());
    const std::vector<TrackId>& now = tracker.Update(reversed, frame);
    for (std::size_t i = 0; i < units.size(); ++i) EXPECT_EQ(now[units.size() - 1 - i], ids[i]) << i;
  }
}

TEST(Tracker, UnitsWithoutAFinitePositionGetNoTrack) {
  Tracker tracker;
  const TrackInput units[] = {{kRedColour, 1, 1, 1, std::nan(""), 0},
                              {kRedColour, 1, 1, 1, 0, HUGE_VAL},
                              {kRedColour, 1, 1, 1, 1e300, -1e300}};
  const std::vector<TrackId>& ids = tracker.Update(units, 0);
  EXPECT_EQ(ids[0], kNoTrack);
  EXPECT_EQ(ids[1], kNoTrack);
  EXPECT_NE(ids[2], kNoTrack);
  EXPECT_EQ(tracker.Tracks().size(), 1u);
  EXPECT_EQ(tracker.Update(units, 1)[2], ids[2]);
}

TEST(Tracker, TracksStopAtTheCap) {
  Tracker tracker;
  std::vector<TrackInput> units;
  for (std::size_t i = 0; i < Tracker::kMaxTracks + 5; ++i)
    units.push_back({kRedColour, 1, 1, 1, 10.0 * static_cast<double>(i), 0});
  const std::vector<TrackId> ids = tracker.Update(units, 0);
  EXPECT_EQ(tracker.Tracks().size(), Tracker::kMaxTracks);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kNoTrack), 5);
  // Once they have ended, new units get tracks again.
  const TrackInput late{kBlueColour, 1, 1, 1, 0, 0};
  EXPECT_NE(tracker.Update({&late, 1}, 6)[0], kNoTrack);
  EXPECT_EQ(tracker.Tracks().size(), 1u);
}

TEST(Tracker, ClearForgetsTracksButNeverReusesAnId) {
  Tracker tracker;
  const TrackInput unit{kRedColour, 1, 1, 1, 0, 0};
  const TrackId first = tracker.Update({&unit, 1}, 100)[0];
  tracker.Clear();
  EXPECT_TRUE(tracker.Tracks().empty());
  // After a clear the clock may start again from anything.
  const TrackId second = tracker.Update({&unit, 1}, 0)[0];
  EXPECT_NE(second, first);
  EXPECT_EQ(tracker.Update({&unit, 1}, 0.5)[0], second);
}

// A frame time before the previous one counts as no time since it: the gate stays the allowance.
TEST(Tracker, TimeGoingBackCountsAsNoTimePassed) {
  Tracker tracker;
  const TrackInput unit{kRedColour, 1, 1, 1, 0, 0};
  const TrackId id = tracker.Update({&unit, 1}, 10)[0];
  const TrackInput near{kRedColour, 1, 1, 1, Tracker::kGateAllowanceKm / 2, 0};
  EXPECT_EQ(tracker.Update({&near, 1}, 3)[0], id);
  const TrackInput far{kRedColour, 1, 1, 1, 1.0, 0};
  EXPECT_NE(tracker.Update({&far, 1}, 2)[0], id);
}

// The same record read at any scale gives the same map position: a zoom between the records of a
// frame does not move its units.
TEST(Tracker, InputFromRecordIsMapKilometresWithTheOffsetAtEveryScale) {
  telemetry::FrameAssembly frame;
  for (const float scale : {2.4f, 1.0f, 0.0001f, 1.2f * 1.2f * 1.2f})
    ASSERT_TRUE(frame.AddUnitDatagram("1;-355.7;45;617.3;9;4;2;", {-155, 465, scale}));
  for (const telemetry::UnitRecord& record : frame.frameUnits) {
    const TrackInput input = TrackInputFromRecord(record, -155, 465);
    EXPECT_EQ(input.coalitionColour, kRedColour);
    EXPECT_EQ(input.type.l2, 9);
    EXPECT_EQ(input.type.l3, 4);
    EXPECT_EQ(input.type.l4, 2);
    EXPECT_EQ(input.xKm, 617.3 - 155);
    EXPECT_EQ(input.yKm, -355.7 + 465);
  }
}

}  // namespace
}  // namespace vostrell::session
