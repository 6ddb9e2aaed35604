// Tests of the telemetry sender: its paths and demo traffic (checked against the viewer's own
// datagram reader and the bundled maps), the unit and airfield inputs, the recording format, the
// sending loops over a real loopback socket, the options and the program itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this. The termination test passes it to posix_spawn,
// so the started sender gets the same environment as the test.
extern char** environ;
#endif

#include "base/atomic_file.h"
#include "base/user_error.h"
#include "feed/airfields.h"
#include "feed/feed_options.h"
#include "feed/feed_runner.h"
#include "feed/loop_path.h"
#include "feed/recording.h"
#include "feed/repo_files.h"
#include "feed/scenario.h"
#include "feed/terrain_layout.h"
#include "feed/unit_catalog.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "telemetry/datagram.h"
#include "telemetry/udp_socket.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// The source folder comes from the build, so the bundled files are found whatever folder the tests
// are started in.
const fs::path kRepo = VOSTRELL_SOURCE_DIR;

// An empty folder under the system's temporary directory for as long as the object lives. Declare
// it before the objects that keep files open in it, so that it is destroyed after them.
class TempFolder {
 public:
  TempFolder() {
    // Counts over the whole process, so two folders made by the same test get different names.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("feed_test_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(counter++);
    // Suite and test names of parameterised tests contain '/', which would otherwise split the
    // name into nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = fs::temp_directory_path() / name;
    // The counter starts at 0 in each process, so names come back from run to run. What an aborted
    // run left behind has to go first.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code does not throw when a file cannot be deleted; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps line ends as given on Windows too. Several tests depend on the exact "\n" and
// "\r\n" in their files.
void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// A file that does not exist reads as empty text, so a program run that left no log fails at the
// check of its output and not with an exception here.
std::string ReadText(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec) ? base::ReadWholeFile(file) : std::string();
}

// Parsed at the first call and kept until the process ends, so the returned reference stays valid
// across tests and the table is read once.
const UnitCatalog& BundledCatalog() {
  static const UnitCatalog catalog =
      UnitCatalog::Parse(base::ReadWholeFile(kRepo / "terrain" / "unit_types.txt"), "unit_types.txt");
  return catalog;
}

std::vector<Airfield> BundledAirfields(Terrain terrain) {
  std::vector<std::string> warnings;
  const fs::path file = kRepo / "terrain" / std::string(TerrainFolder(terrain)) / "AFB.ini";
  auto airfields = ParseAirfields(base::ReadWholeFile(file), file.string(), warnings);
  // The message is evaluated when the check fails, that is, when there is a warning, so front() is
  // not called on an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  return airfields;
}

// The smaller angle between two headings in degrees, from 0 to 180 and the same in either order.
// For 359 and 1 the difference is 358, and min(358, 2) gives 2. The fmod takes out whole turns.
double AngleBetween(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// Categories that must stay in place. The motion test leaves them before it looks up a speed, and
// its speed table has no entry for them.
bool Standing(Category c) { return c == Category::Sam || c == Category::Aaa || c == Category::Beacon; }
// Units that must be on land of the bundled map. Beacons are not among them, although they stand
// still too.
bool OnGround(Category c) {
  return c == Category::Tank || c == Category::Armour || c == Category::Truck || c == Category::Infantry ||
         c == Category::Sam || c == Category::Aaa;
}

// Water and land of a bundled terrain as the viewer draws them: the 1 km cells of
// allpolygons.dat. The Caucasus draws land (kinds 1-3) over the sea; NTTR draws water (kind 8)
// over the desert.
class TerrainCells {
 public:
  // Marks cells by bounding box: four records form one shape, and each cell touched by the box
  // around its corners becomes 1. For a slanted shape the box covers more than the shape itself.
  // What a mark means depends on the terrain, which Water resolves.
  explicit TerrainCells(Terrain terrain) : terrain_(terrain), cells_(kWidth * kHeight, 0) {
    const fs::path file = kRepo / "terrain" / std::string(TerrainFolder(terrain)) / "allpolygons.dat";
    const auto records = maps::DecodePolygonRecords(maps::UnscrambleMapFile(file, maps::BuildShift()));
    // Four records are taken at a time, and an incomplete group at the end is left out. The kind
    // of the first record counts for the whole group.
    for (std::size_t i = 0; i + 3 < records.size(); i += 4) {
      const int kind = static_cast<int>(records[i].kind);
      const bool marks = terrain == Terrain::Nttr ? kind == 8 : (kind >= 1 && kind <= 3);
      if (!marks) continue;
      // The start values lie far outside the map, so the first corner replaces all four.
      double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
      for (std::size_t k = i; k < i + 4; ++k) {
        west = std::min(west, records[k].x);
        east = std::max(east, records[k].x);
        south = std::min(south, records[k].y);
        north = std::max(north, records[k].y);
      }
      // Rounding outwards includes cells that are partly covered: a shape from 2.3 to 4.1 km marks
      // cells 2, 3 and 4, one from 2 to 4 km marks 2 and 3. The Inside check drops what lies
      // beyond the grid.
      for (int y = static_cast<int>(std::floor(south)); y < static_cast<int>(std::ceil(north)); ++y)
        for (int x = static_cast<int>(std::floor(west)); x < static_cast<int>(std::ceil(east)); ++x)
          if (Inside(x, y)) cells_[Index(x, y)] = 1;
    }
  }
  // A mark means water on NTTR and land on the Caucasus. A point outside the grid counts as
  // unmarked, so it is land on NTTR and water on the Caucasus. The floor matters for negative
  // coordinates: -0.5 belongs to cell -1, while a plain cast would give 0.
  bool Water(Vec2 p) const {
    const int x = static_cast<int>(std::floor(p.east)), y = static_cast<int>(std::floor(p.north));
    const bool marked = Inside(x, y) && cells_[Index(x, y)] != 0;
    return terrain_ == Terrain::Nttr ? marked : !marked;
  }

 private:
  // In kilometres, one cell each: east from -1000 to 1199, north from -1000 to 399.
  static constexpr int kWest = -1000, kSouth = -1000, kWidth = 2200, kHeight = 1400;
  // Has to hold before Index is used, since Index turns the differences into unsigned numbers and
  // a cell west or south of the grid would become a huge index.
  static bool Inside(int x, int y) { return x >= kWest && x < kWest + kWidth && y >= kSouth && y < kSouth + kHeight; }
  // Row by row from the south-west corner: (-1000, -1000) is 0, (-999, -1000) is 1 and (-1000,
  // -999) is 2200.
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y - kSouth) * kWidth + static_cast<std::size_t>(x - kWest);
  }
  Terrain terrain_;
  std::vector<std::uint8_t> cells_;
};

// ---------------------------------------------------------------------------------------------
// Paths

struct PathCase {
  const char* name;
  LoopPath path;
  double minRadius;  // km: the tightest turn on the path
};

// Each radius repeats the one given to its path, because the test derives its limits from it. The
// circuits include the awkward shapes: two waypoints, which force a full turn back at either end,
// and three waypoints almost in one line, where there is next to nothing to turn.
std::vector<PathCase> PathCases() {
  return {
      {"racetrack clockwise", LoopPath::Racetrack({10, -20}, 30, 40, 5, true), 5},
      {"racetrack anticlockwise", LoopPath::Racetrack({10, -20}, 250, 12, 0.15, false), 0.15},
      {"orbit", LoopPath::Orbit({-5, 7}, 12, 1.0, true), 12},
      {"circuit of four", LoopPath::Circuit({{0, 0}, {60, 10}, {40, 80}, {-20, 50}}, 6.4), 6.4},
      {"circuit of two", LoopPath::Circuit({{0, 0}, {50, 0}}, 6.4), 6.4},
      {"circuit straight on", LoopPath::Circuit({{0, 0}, {40, 0}, {80, 0.001}, {40, 60}}, 6.4), 6.4},
  };
}

// Walking along a loop in small steps: no jumps, no kinks (the heading turns no faster than the
// tightest turn allows), each step goes the way the heading points, and the end meets the start.
TEST(LoopPath, ContinuousWithHeadingAlongTheMotion) {
  for (const PathCase& c : PathCases()) {
    SCOPED_TRACE(c.name);
    const LoopPath& path = c.path;
    ASSERT_GT(path.Length(), 0);
    // At most 10 m, and at most a fiftieth of the tightest radius: the racetrack with radius 0.15
    // km is walked in steps of 3 m, the others in steps of 10 m.
    const double step = std::min(0.01, c.minRadius / 50);
    // Rounded down, so the walk may stop short of the end by part of a step. The checks after the
    // loop cover the seam.
    const int steps = static_cast<int>(path.Length() / step);
    for (int i = 0; i < steps; ++i) {
      const PathPoint a = path.At(i * step);
      const PathPoint b = path.At((i + 1) * step);
      const PathPoint mid = path.At((i + 0.5) * step);
      // In a turn the straight distance is a little shorter than the way along the arc. With steps
      // of a fiftieth of the radius the difference is about 0.002 percent, far inside the 0.1
      // percent allowed.
      ASSERT_NEAR(Distance(a.position, b.position), step, step * 1e-3) << "at " << i * step;
      // A step along a turn changes the heading by step / radius radians, and 57.3 makes degrees
      // of it. With radius 5 and a step of 0.01 that is about 0.115 degrees; 1 percent is added as
      // margin.
      ASSERT_LT(AngleBetween(a.heading, b.heading), step / c.minRadius * 57.3 * 1.01 + 1e-6) << "at " << i * step;
      // The chord over a join of straight and turn leans by at most step / (8 radius).
      ASSERT_LT(AngleBetween(HeadingOf(b.position - a.position), mid.heading),
                step / c.minRadius * 57.3 / 8 * 1.2 + 1e-6)
          << "at " << i * step;
    }
    // Distances outside the loop wrap around: -0.5 has to give the point half a kilometre before
    // the end.
    const PathPoint start = path.At(0), end = path.At(path.Length()), wrapped = path.At(-0.5);
    EXPECT_LT(Distance(start.position, end.position), 1e-9);
    // The heading just before the start has to match the one at the start, or there would be a
    // kink where the loop closes.
    EXPECT_LT(AngleBetween(path.At(-1e-6).heading, start.heading), 1e-3);
    EXPECT_LT(Distance(wrapped.position, path.At(path.Length() - 0.5).position), 1e-9);
  }
}

TEST(LoopPath, ShapesHaveTheirSize) {
  const LoopPath track = LoopPath::Racetrack({100, 200}, 90, 40, 5, true);
  // Two straights of 40 km and two half circles of radius 5 km: 80 + 31.416 = 111.416 km.
  EXPECT_NEAR(track.Length(), 2 * 40 + 2 * 3.14159265358979 * 5, 1e-9);
  // First straight along the axis (east), on the left of the centre line for a right-turning loop.
  EXPECT_NEAR(track.At(0).position.east, 80, 1e-9);
  EXPECT_NEAR(track.At(0).position.north, 205, 1e-9);
  EXPECT_NEAR(track.At(0).heading, 90, 1e-9);
  // After the first straight and a whole half circle the track runs back the other way, 90 + 180 =
  // 270 degrees.
  EXPECT_NEAR(track.At(40 + 3.14159265358979 * 5).heading, 270, 1e-6);
  // Halfway through the first bend the track is at its easternmost point: centre 100, half a
  // straight 20 and the radius 5 make 125.
  EXPECT_NEAR(track.At(40 + 3.14159265358979 * 2.5).position.east, 125, 1e-9);

  const LoopPath orbit = LoopPath::Orbit({0, 0}, 10, 0, false);
  EXPECT_NEAR(orbit.Length(), 2 * 3.14159265358979 * 10, 1e-9);
  EXPECT_NEAR(orbit.At(0).heading, 0, 1e-9);  // anticlockwise from the east point: heading north

  // A circuit flies over every waypoint, in order.
  const std::vector<Vec2> waypoints{{0, 0}, {60, 10}, {40, 80}, {-20, 50}};
  const LoopPath circuit = LoopPath::Circuit(waypoints, 6.4);
  // Below any distance on the path, so that the first waypoint may lie at distance 0 and still
  // count as later.
  double last = -1;
  for (const Vec2& w : waypoints) {
    double best = 1e9, at = 0;
    // Searches the whole circuit for the point nearest to the waypoint. Samples are 10 m apart, so
    // for a waypoint on the path one of them is at most 5 m away, inside the 10 m allowed below.
    for (double s = 0; s < circuit.Length(); s += 0.01) {
      const double d = Distance(circuit.At(s).position, w);
      if (d < best) best = d, at = s;
    }
    EXPECT_LT(best, 0.01);
    // The distances along the path have to grow from waypoint to waypoint, which is what proves
    // the order.
    EXPECT_GT(at, last);
    last = at;
  }
}

// ---------------------------------------------------------------------------------------------
// Demo traffic

struct TrafficCase {
  Terrain terrain;
  int units;
};

// GoogleTest finds this by argument type and prints the text in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const TrafficCase& c, std::ostream* os) {
  *os << TerrainName(c.terrain) << " with " << c.units << " units";
}

// Runs each of its tests once for every pair of terrain and unit count in the list below.
class Traffic : public ::testing::TestWithParam<TrafficCase> {
 protected:
  // Builds a new scenario from the bundled files with the default seed at each call.
  // SameOptionsSameTraffic depends on two calls being independent of each other.
  Scenario Make() const {
    return Scenario(GetParam().terrain, BundledCatalog(), BundledAirfields(GetParam().terrain), GetParam().units);
  }
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so terrain and count are joined with an underscore.
std::string TrafficName(const ::testing::TestParamInfo<TrafficCase>& info) {
  return std::string(TerrainName(info.param.terrain)) + "_" + std::to_string(info.param.units);
}

// One unit leaves the own aircraft alone and 7 is a very thin mix, while 60 is the sender's
// default number.
INSTANTIATE_TEST_SUITE_P(BothTerrains, Traffic,
                         ::testing::Values(TrafficCase{Terrain::Caucasus, 1}, TrafficCase{Terrain::Caucasus, 7},
                                           TrafficCase{Terrain::Caucasus, 60}, TrafficCase{Terrain::Caucasus, 1000},
                                           TrafficCase{Terrain::Nttr, 1}, TrafficCase{Terrain::Nttr, 7},
                                           TrafficCase{Terrain::Nttr, 60}, TrafficCase{Terrain::Nttr, 1000}),
                         TrafficName);

// Every datagram reads whole with the viewer's own reader and carries the unit's state.
TEST_P(Traffic, FramesReadWholeWithTheViewersReader) {
  const Scenario scenario = Make();
  ASSERT_EQ(scenario.UnitCount(), static_cast<std::size_t>(GetParam().units));
  std::vector<std::string> frame;
  std::vector<UnitState> states;
  // The times jump ahead by up to an hour. A frame depends on the time asked for and not on the
  // frames asked for before, so nothing has to be played through in between.
  for (const double t : {0.0, 0.1, 29.9, 60.0, 3600.0}) {
    scenario.FrameAt(t, frame);
    scenario.StatesAt(t, states);
    // One datagram per unit, in the order of the states, and the "*" that ends the frame. The loop
    // below uses the same index for both lists.
    ASSERT_EQ(frame.size(), states.size() + 1);
    EXPECT_EQ(telemetry::ClassifyDatagram(frame.back()), telemetry::DatagramKind::EndOfFrame);
    EXPECT_EQ(frame.back(), "*");
    telemetry::FrameAssembly assembly;
    // Stops before the last datagram, which is the end marker and no unit record.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
      SCOPED_TRACE(frame[i]);
      ASSERT_EQ(telemetry::ClassifyDatagram(frame[i]), telemetry::DatagramKind::UnitRecord);
      ASSERT_TRUE(assembly.AddUnitDatagram(frame[i], {0, 0, 1.0f}));
      const telemetry::UnitRecord& r = assembly.FrameUnits.back();
      const UnitState& s = states[i];
      // The side is the first field of the record: '0' for the own aircraft, '1' for red, and the
      // test takes what remains as blue.
      const std::uint32_t colour = s.coalition == '0'   ? telemetry::kOwnColour
                                   : s.coalition == '1' ? telemetry::kRedColour
                                                        : telemetry::kBlueColour;
      EXPECT_EQ(r.coalitionColour, colour);
      // Positions are sent with three decimals, so rounding may move them by 0.0005 km. North
      // arrives as sceneY and east as sceneX.
      EXPECT_NEAR(r.sceneY, s.position.north, 0.0005 + 1e-9);
      EXPECT_NEAR(r.sceneX, s.position.east, 0.0005 + 1e-9);
      // Headings have one decimal, hence the 0.05. They are compared as angles because 359.96 is
      // sent as 0.0, which is 0.04 degrees off and not 359.96.
      EXPECT_LE(AngleBetween(r.heading, s.heading), 0.05 + 1e-9);
      EXPECT_GE(r.heading, 0);
      EXPECT_LT(r.heading, 360);
      EXPECT_EQ(r.l2, s.l2);
      EXPECT_EQ(r.l3, s.l3);
      EXPECT_EQ(r.l4, s.l4);
      // The numbers must use a point and no comma, and nothing may break the line: a recording
      // keeps one datagram per line.
      EXPECT_EQ(frame[i].find_first_of(",\r\n "), std::string::npos);
    }
    EXPECT_EQ(assembly.FrameUnitCount, static_cast<std::uint16_t>(GetParam().units));
    // One own aircraft, sent first.
    EXPECT_EQ(frame.front().front(), '0');
    // Counts the records whose first character is '0'. The end marker starts with "*" and does not
    // count.
    EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [](const std::string& d) { return d.front() == '0'; }), 1);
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
  // Air defence and beacons have no range here. The loop leaves them before speeds.at, which would
  // throw for a category that is not listed.
  const std::map<Category, Range> speeds = {{Category::Air, {150, 300}}, {Category::Heli, {30, 80}},
                                            {Category::Tank, {5, 12}},   {Category::Armour, {5, 15}},
                                            {Category::Truck, {8, 20}},  {Category::Infantry, {0.8, 2.5}},
                                            {Category::Ship, {4, 15}}};
  constexpr double dt = 0.1;
  // The states now, one frame later and halfway between. The line from the first to the second
  // position is compared with the heading in the middle, because on a turn that line runs parallel
  // to the direction at the middle of the arc.
  std::vector<UnitState> now, later, mid;
  for (int frame = 0; frame <= 600; ++frame) {
    const double t = frame * dt;
    scenario.StatesAt(t, now);
    scenario.StatesAt(t + dt, later);
    scenario.StatesAt(t + dt / 2, mid);
    for (std::size_t i = 0; i < now.size(); ++i) {
      const UnitState& u = now[i];
      SCOPED_TRACE(std::string(CategoryName(u.category)) + " " + u.coalition + " unit " + std::to_string(i) + " at " +
                   std::to_string(t) + " s");
      ASSERT_TRUE(layout.region.Contains(u.position)) << u.position.east << " " << u.position.north;
      // The own aircraft flies between airfields and beacons belong to no side's area, so for
      // these two just the region above is checked.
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
      if (Standing(u.category)) {
        // Compared exactly, without tolerance: a standing unit has to give the very same position
        // and heading at any time, not merely move very little.
        ASSERT_EQ(moved, 0);
        ASSERT_EQ(u.heading, later[i].heading);
        continue;
      }
      // From kilometres per frame to metres per second: 0.025 km in 0.1 s is 250 m/s.
      const double speed = moved / dt * 1000;
      // The own aircraft is held to 250 m/s within 1 m/s, much closer than the range for other
      // aircraft.
      const Range range = u.coalition == '0' ? Range{249, 251} : speeds.at(u.category);
      ASSERT_GE(speed, range.low);
      ASSERT_LE(speed, range.high);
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
    // The type has to fit the motion: a unit that moves like a ship but carries a tank's code
    // would fail here.
    EXPECT_EQ(type->category, s.category) << s.l2 << " " << s.l3 << " " << s.l4;
  }
  // The counts include the own aircraft, since their sum has to be the full number of units.
  const auto counts = scenario.CategoryCounts();
  std::size_t sum = 0;
  for (const std::size_t n : counts) sum += n;
  EXPECT_EQ(sum, static_cast<std::size_t>(GetParam().units));
}

TEST_P(Traffic, SameOptionsSameTraffic) {
  const Scenario a = Make(), b = Make();
  // Differs from the other two in the seed alone, which is one above the default.
  const Scenario other(GetParam().terrain, BundledCatalog(), BundledAirfields(GetParam().terrain), GetParam().units,
                       Scenario::kDefaultSeed + 1);
  std::vector<std::string> fa, fb, fo;
  bool seedMatters = false;
  for (const double t : {0.0, 7.3, 61.0}) {
    a.FrameAt(t, fa);
    b.FrameAt(t, fb);
    other.FrameAt(t, fo);
    EXPECT_EQ(fa, fb);
    // One difference at any of the three times is enough to show that the seed has an effect.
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
      stems.insert(BundledCatalog().Find(s.l2, s.l3, s.l4)->stem);
      // Collects the sides seen per category, so that each category can be asked for both red and
      // blue below.
      sides[s.category].insert(s.coalition);
    }
    for (const Category c : kAllCategories) {
      SCOPED_TRACE(CategoryName(c));
      EXPECT_GT(scenario.CategoryCounts()[static_cast<std::size_t>(c)], 0u);
      // Beacons have to be present but may all belong to one side.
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
    // Shares are whole units, and in the small traffic rounding weighs heavily, so the ratio may
    // lie between 8 and 12.5 instead of being exactly 10.
    EXPECT_GT(ratio, 8.0) << CategoryName(kAllCategories[c]);
    EXPECT_LT(ratio, 12.5) << CategoryName(kAllCategories[c]);
  }
}

// A table with only some categories still fills the frame, with what it has.
TEST(TrafficMix, SmallTableFillsTheFrame) {
  // The table holds a single ship type, so all 20 units have to carry its code. That includes the
  // own aircraft, for which there is no air type to choose.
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
      // Circuit points have to be taken from the list unchanged, with the same name and at exactly
      // the same place.
      EXPECT_TRUE(std::any_of(airfields.begin(), airfields.end(), [&](const Airfield& a) {
        return a.name == circuit[i].name && Distance(a.position, circuit[i].position) == 0;
      })) << circuit[i].name;
      // Starts at i + 1, so each pair is measured once and no airfield is compared with itself.
      for (std::size_t j = i + 1; j < circuit.size(); ++j)
        EXPECT_GE(Distance(circuit[i].position, circuit[j].position), Scenario::kCircuitSpacing);
    }
    // The first pass over each airfield, sampled every second for one and a half hours.
    std::vector<int> firstPass(circuit.size(), -1);
    std::vector<UnitState> states;
    // At 250 m/s the samples are 0.25 km apart, so one of them comes within 0.125 km of an
    // airfield on the path, inside the 0.2 km asked for. The 5400 s cover 1350 km of flight.
    for (int t = 0; t < 5400; ++t) {
      scenario.StatesAt(t, states);
      for (std::size_t i = 0; i < circuit.size(); ++i)
        if (firstPass[i] < 0 && Distance(states[0].position, circuit[i].position) < 0.2) firstPass[i] = t;
    }
    // The start is the first airfield; the others follow in the circuit's order.
    EXPECT_EQ(firstPass[0], 0);
    // An airfield not reached in that time still has -1 and fails here, because -1 is not greater
    // than the value before it.
    for (std::size_t i = 1; i < circuit.size(); ++i) EXPECT_GT(firstPass[i], firstPass[i - 1]) << circuit[i].name;
  }
}

TEST(OwnAircraft, NeedsTwoAirfieldsApart) {
  const std::vector<Airfield> one{{"Alone", {500, -200}}};
  // These two lie 10 km apart and are refused, while the pair 60 km apart at the end of the test
  // is accepted. The least spacing has to stay between the two for this test to hold.
  const std::vector<Airfield> close{{"A", {500, -200}}, {"B", {510, -200}}};
  const std::vector<Airfield> outside{{"A", {0, 0}}, {"B", {2000, 0}}};
  for (const auto& airfields : {one, close, outside, std::vector<Airfield>{}}) {
    try {
      Scenario scenario(Terrain::Caucasus, BundledCatalog(), airfields, 10);
      // Reached if the constructor accepts the list. The failure is recorded and the other lists
      // are still tried.
      ADD_FAILURE() << "no error for " << airfields.size() << " airfields";
    } catch (const base::UserError& e) {
      EXPECT_NE(std::string(e.what()).find("no circuit"), std::string::npos) << e.what();
    }
  }
  // The smallest circuit there can be: two airfields, far enough apart, and both are used.
  const std::vector<Airfield> two{{"A", {500, -200}}, {"B", {560, -200}}};
  const Scenario scenario(Terrain::Caucasus, BundledCatalog(), two, 10);
  EXPECT_EQ(scenario.Circuit().size(), 2u);
}

TEST(Datagram, NumbersAndRounding) {
  struct Case {
    UnitState unit;
    const char* expected;
  };
  // A position is given as east, north but sent with north first: {700, -300} becomes -300.000,
  // then the heading, then 700.000. Headings are brought into 0 to 360 after rounding: 359.96 and
  // 720.04 both give 0.0, and -90 gives 270.0. An east of -0.0001 rounds to 0.000 and must not
  // keep its minus sign.
  const Case cases[] = {
      {{'1', Category::Tank, 9, 1, 1, {700, -300}, 90}, "1;-300.000;90.0;700.000;9;1;1;"},
      {{'0', Category::Air, 1, 2, 3, {-17.3524, -398.0886}, 359.96}, "0;-398.089;0.0;-17.352;1;2;3;"},
      {{'2', Category::Ship, 3, 9, 1, {-0.0001, 0.0004}, -90}, "2;0.000;270.0;0.000;3;9;1;"},
      {{'2', Category::Air, 17, 105, 300, {1234.5678, -0.5}, 720.04}, "2;-0.500;0.0;1234.568;17;105;300;"},
  };
  for (const Case& c : cases) {
    // A new string per case, because the function appends to what is already there.
    std::string out;
    AppendUnitDatagram(out, c.unit);
    EXPECT_EQ(out, c.expected);
  }
}

// Ground boxes on land and sea boxes on water of the bundled maps, all inside the view; red and
// blue apart.
TEST(Layout, BoxesFitTheBundledMaps) {
  for (const Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    const TerrainLayout& layout = LayoutOf(terrain);
    const TerrainCells cells(terrain);
    for (const SideLayout* side : {&layout.red, &layout.blue}) {
      for (const Box* box : {&side->air, &side->heli, &side->ground, &side->sea}) {
        // This corner and the opposite one are enough for boxes whose sides run along the axes.
        EXPECT_TRUE(layout.region.Contains({box->west, box->south}));
        EXPECT_TRUE(layout.region.Contains({box->east, box->north}));
      }
      // Sampled every 100 m, far finer than the 1 km cells, so a whole cell of land cannot fall
      // between two samples. ASSERT stops at the first bad point and does not report thousands of
      // them.
      for (double e = side->sea.west; e <= side->sea.east; e += 0.1)
        for (double n = side->sea.south; n <= side->sea.north; n += 0.1)
          ASSERT_TRUE(cells.Water({e, n})) << e << " " << n;
      // Half a kilometre is still below the cell size, and it keeps the number of samples small.
      for (double e = side->ground.west; e <= side->ground.east; e += 0.5)
        for (double n = side->ground.south; n <= side->ground.north; n += 0.5)
          ASSERT_FALSE(cells.Water({e, n})) << e << " " << n;
    }
    // Kilometres between the centres of the two ground boxes, which keeps the sides visibly apart.
    EXPECT_GT(Distance(layout.red.ground.Centre(), layout.blue.ground.Centre()), 60);
  }
}

TEST(Layout, TerrainFromTheViewersSettings) {
  // Section and key are matched without regard to case, and blanks around them are ignored. 257 is
  // 256 + 1, so its low byte is 1 and names NTTR. An unknown number, a word, a key in another
  // section and empty text all give the Caucasus.
  const std::pair<const char*, Terrain> cases[] = {
      {"[Program setup]\nPort=6025\nMap=1\n", Terrain::Nttr},
      {"[Program setup]\r\nMap=0\r\n", Terrain::Caucasus},
      {"[program SETUP]\n map = 1 \n", Terrain::Nttr},
      {"[Program setup]\nMap=257\n", Terrain::Nttr},  // the viewer keeps the low byte
      {"[Program setup]\nMap=2\n", Terrain::Caucasus},
      {"[Program setup]\nMap=nttr\n", Terrain::Caucasus},
      {"[Other]\nMap=1\n", Terrain::Caucasus},
      {"", Terrain::Caucasus},
  };
  for (const auto& [text, terrain] : cases) EXPECT_EQ(TerrainFromSettings(text), terrain) << text;
}

// ---------------------------------------------------------------------------------------------
// Unit types and airfields

TEST(UnitTypes, BundledTableHasEveryCategory) {
  // An empty category is reported by name, and the loop goes on to name the others too.
  const UnitCatalog& catalog = BundledCatalog();
  for (const Category c : kAllCategories) EXPECT_FALSE(catalog.OfCategory(c).empty()) << CategoryName(c);
  // Stems take turns: the first air types all show different pictures.
  const auto air = catalog.OfCategory(Category::Air);
  std::set<std::string> firstStems;
  // Stops early when the table has fewer than nine air types; the check below then expects as many
  // stems as there are types.
  for (std::size_t i = 0; i < 9 && i < air.size(); ++i) firstStems.insert(air[i]->stem);
  EXPECT_EQ(firstStems.size(), std::min<std::size_t>(9, air.size()));
  // Counting the rows directly shows that ordering the list by stem neither lost nor repeated a
  // type.
  EXPECT_EQ(air.size(),
            static_cast<std::size_t>(std::count_if(catalog.Types().begin(), catalog.Types().end(),
                                                   [](const UnitType& t) { return t.category == Category::Air; })));
}

// The built-in list, used without the table file, is a part of the table.
TEST(UnitTypes, BuiltInListMatchesTheTable) {
  const UnitCatalog builtIn = UnitCatalog::BuiltIn();
  // Checked in one direction: each built-in type has to be in the table, while the table may hold
  // more.
  for (const UnitType& t : builtIn.Types()) {
    const UnitType* listed = BundledCatalog().Find(t.l2, t.l3, t.l4);
    // Has to stop the test, since the next checks dereference the pointer.
    ASSERT_NE(listed, nullptr) << t.stem;
    EXPECT_EQ(listed->stem, t.stem);
    EXPECT_EQ(listed->category, t.category);
  }
  for (const Category c : kAllCategories) EXPECT_FALSE(builtIn.OfCategory(c).empty()) << CategoryName(c);
}

TEST(UnitTypes, BadRowsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The range messages quote the text as it stands in the file, so 'x' and '106' get the same
  // wording. The stem majak4 is a known one but is refused for its place in the library, with a
  // message of its own. A table of comments alone is an error about the whole file and has no line
  // number.
  const Case cases[] = {
      {"1 1\n", "types.txt:1: expected 'l2 l3 l4 stem category description'"},
      {"# comment\n\n0 1 1 aviaA air Fighter\n", "types.txt:3: l2 '0' is not in 1..17"},
      {"1 106 1 aviaA air\n", "types.txt:1: l3 '106' is not in 1..105"},
      {"1 1 301 aviaA air\n", "types.txt:1: l4 '301' is not in 1..300"},
      {"1 x 1 aviaA air\n", "types.txt:1: l3 'x' is not in 1..105"},
      {"1 1 1 aviaZ air\n", "types.txt:1: unknown icon stem 'aviaZ'"},
      {"10 2 4 majak4 beacon\n",
       "types.txt:1: stem 'majak4' cannot start a record: the three materials from it run past the end of the "
       "library"},
      {"1 1 1 aviaA plane\n", "types.txt:1: unknown category 'plane'"},
      {"1 1 1 aviaA air\r\n1 1 1 aviaB air\r\n", "types.txt:2: type code 1 1 1 already listed on line 1"},
      {"# nothing but comments\n", "types.txt: no unit types listed"},
  };
  for (const Case& c : cases) {
    try {
      UnitCatalog::Parse(c.text, "types.txt");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::UserError& e) {
      // Compared in full, so any change of wording in the parser has to be made here as well.
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
}

TEST(UnitTypes, MissingFileFallsBackWithAWarning) {
  TempFolder folder;
  std::vector<std::string> warnings;
  // A path to a file that does not exist gives the built-in list and one warning that names the
  // file and the replacement.
  const UnitCatalog catalog = LoadUnitCatalog(folder.Path() / "missing.txt", warnings);
  EXPECT_EQ(catalog.Types().size(), UnitCatalog::BuiltIn().Types().size());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("missing.txt"), std::string::npos);
  EXPECT_NE(warnings[0].find("built-in"), std::string::npos);
  warnings.clear();
  // No path at all is treated the same way. The warnings were cleared just before, because the
  // function appends to the list.
  LoadUnitCatalog({}, warnings);
  EXPECT_EQ(warnings.size(), 1u);
  WriteText(folder.Path() / "bad.txt", "1 1 1 aviaA air\n2 1 x heli heli\n");
  // The first row is good and the second has a bad l4. One bad row is enough to refuse the whole
  // file, with no fallback to the built-in types.
  EXPECT_THROW(LoadUnitCatalog(folder.Path() / "bad.txt", warnings), base::UserError);
}

TEST(Airfields, BundledFilesRead) {
  EXPECT_EQ(BundledAirfields(Terrain::Caucasus).size(), 31u);
  EXPECT_EQ(BundledAirfields(Terrain::Nttr).size(), 16u);
  // The check points of the frames: Batumi and Nellis.
  const auto caucasus = BundledAirfields(Terrain::Caucasus);
  const auto batumi =
      std::find_if(caucasus.begin(), caucasus.end(), [](const Airfield& a) { return a.name == "Batumi UGSB"; });
  // Ends the test before the iterator is dereferenced if the name is not in the file.
  ASSERT_NE(batumi, caucasus.end());
  EXPECT_LT(Distance(batumi->position, {617.309, -355.740}), 0.2);
  const auto nttr = BundledAirfields(Terrain::Nttr);
  // Relies on the airfields keeping the order of the file.
  EXPECT_EQ(nttr.front().name, "Nellis AFB KLSV");
  EXPECT_LT(Distance(nttr.front().position, {-17.352, -398.089}), 0.2);
}

// The built-in airfields, used without AFB.ini, are the bundled ones.
TEST(Airfields, BuiltInListMatchesTheBundledFiles) {
  for (const Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    const auto bundled = BundledAirfields(terrain);
    // Each built-in airfield is looked up by name among the bundled ones, which may be more. The
    // places have to agree within a metre.
    for (const Airfield& a : BuiltInAirfields(terrain)) {
      const auto match =
          std::find_if(bundled.begin(), bundled.end(), [&](const Airfield& b) { return b.name == a.name; });
      ASSERT_NE(match, bundled.end()) << a.name;
      EXPECT_LT(Distance(match->position, a.position), 0.001) << a.name;
    }
    // Enough of them for a circuit.
    EXPECT_GE(Scenario(terrain, BundledCatalog(), BuiltInAirfields(terrain), 1).Circuit().size(), 3u);
  }
}

TEST(Airfields, BadMarkersAreLeftOutWithFileAndLine) {
  // Markers are the sections from [1001] up to 1000 + N, so N=5 asks for five although [1005] does
  // not exist. The text also starts with a byte order mark, uses CRLF, and gives [1004] its keys
  // in capitals and its name as str1 instead of str1EN.
  const std::string text =
      "\xEF\xBB\xBF[SETUP]\r\nN=5\r\n[1001]\r\nx=10.5\r\ny=-20\r\nstr1EN=\"Alpha AAAA\"\r\n"
      "[1002]\r\nx=abc\r\ny=5\r\n[1003]\r\ny=7\r\n[1004]\r\nstr1=Delta\r\nX = 1\r\nY = 2\r\n";
  std::vector<std::string> warnings;
  const auto airfields = ParseAirfields(text, "afb.ini", warnings);
  ASSERT_EQ(airfields.size(), 2u);
  EXPECT_EQ(airfields[0].name, "Alpha AAAA");
  EXPECT_EQ(airfields[0].position.east, 10.5);
  EXPECT_EQ(airfields[0].position.north, -20);
  EXPECT_EQ(airfields[1].name, "Delta");
  EXPECT_EQ(airfields[1].position.east, 1);
  // Three of the five markers are left out. A bad value is reported at its own line, a section
  // without x at the line of its heading, and a section that does not exist without any line.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "afb.ini:8: airfield [1002]: x 'abc' is no number; the airfield is left out");
  EXPECT_EQ(warnings[1], "afb.ini:10: airfield [1003]: x is missing; the airfield is left out");
  EXPECT_EQ(warnings[2], "afb.ini: airfield [1005]: x is missing; the airfield is left out");
  // A file that is no marker file gives no airfields, and the viewer's count of at most 100.
  warnings.clear();
  // The length is given because the text starts with a zero byte, where an ordinary C string would
  // already end.
  EXPECT_TRUE(ParseAirfields(std::string("\0\x01garbage\xFF", 11), "x.ini", warnings).empty());
  std::string many = "[SETUP]\nN=150\n";
  for (int i = 1; i <= 150; ++i)
    many.append("[").append(std::to_string(1000 + i)).append("]\nx=").append(std::to_string(i)).append("\ny=0\n");
  // The file asks for 150 markers and has them all, but no more than 100 are taken.
  EXPECT_EQ(ParseAirfields(many, "many.ini", warnings).size(), 100u);
}

TEST(Airfields, MissingFileFallsBackWithAWarning) {
  TempFolder folder;
  std::vector<std::string> warnings;
  // A missing file gives the built-in airfields of the terrain asked for, and the warning has to
  // name that terrain.
  const auto airfields = LoadAirfields(folder.Path() / "AFB.ini", Terrain::Nttr, warnings);
  EXPECT_EQ(airfields.size(), BuiltInAirfields(Terrain::Nttr).size());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("built-in nttr airfields"), std::string::npos) << warnings[0];
}

TEST(RepoFiles, DefaultsFoundUpwards) {
  TempFolder folder;
  const fs::path root = folder.Path() / "repo";
  fs::create_directories(root / "terrain" / "QEL_NTTR");
  fs::create_directories(root / "build" / "deep");
  fs::create_directories(folder.Path() / "run" / "QEL_CAUCASUS");
  WriteText(root / "terrain" / "unit_types.txt", "1 1 1 aviaA air\n");
  WriteText(root / "terrain" / "QEL_NTTR" / "AFB.ini", "[SETUP]\nN=0\n");
  WriteText(folder.Path() / "run" / "QEL_CAUCASUS" / "AFB.ini", "[SETUP]\nN=0\n");
  // The search starts two levels below the folder that holds "terrain", so it has to climb to find
  // it.
  const std::vector<fs::path> starts{root / "build" / "deep"};
  EXPECT_EQ(DefaultTypesFile(starts), root / "terrain" / "unit_types.txt");
  // Files of the two terrains are put in different places on purpose: NTTR can only be found by
  // climbing, the Caucasus only in the run folder.
  EXPECT_EQ(DefaultAirfieldsFile(Terrain::Nttr, starts, folder.Path() / "run"),
            root / "terrain" / "QEL_NTTR" / "AFB.ini");
  // Not in the repository: the viewer's run folder holds the terrain folders.
  EXPECT_EQ(DefaultAirfieldsFile(Terrain::Caucasus, starts, folder.Path() / "run"),
            folder.Path() / "run" / "QEL_CAUCASUS" / "AFB.ini");
  // A file found nowhere gives an empty path and no error. The loaders turn that into their
  // built-in lists, as the tests for missing files show for the unit types.
  EXPECT_TRUE(FindUpwards({folder.Path() / "run"}, fs::path("terrain") / "nothing.txt").empty());
}

// ---------------------------------------------------------------------------------------------
// Recording format

std::vector<RecordedDatagram> ReadAll(const fs::path& file) {
  // Next fills the same object again and again, so each datagram is copied into the list before
  // the next one is read.
  RecordingReader reader(file);
  std::vector<RecordedDatagram> all;
  RecordedDatagram d;
  while (reader.Next(d)) all.push_back(d);
  return all;
}

TEST(Recording, WriteAndReadBack) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  // Chosen for what the format has to keep: equal times, a tab inside a datagram, where only the
  // first tab of the line separates, bytes outside ASCII, the longest datagram allowed, and a time
  // of 15 digits, the most a line may have.
  const std::vector<std::pair<std::uint64_t, std::string>> lines = {
      {0, "1;-300.000;90.0;700.000;9;1;1;"},
      {0, "*"},
      {17, "quit"},
      {17, "tab\tinside"},
      {250, "\xC3\xA4\x01\x7F bytes"},
      {999999999999999, std::string(kMaxDatagramBytes, 'x')}};
  {
    // The block ends the writer's life before the file is read back.
    RecordingWriter writer(file);
    for (const auto& [ms, text] : lines) writer.Write(ms, text);
    EXPECT_FALSE(fs::exists(file));  // only the partial file so far
    writer.Commit();
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "rec.txt.part"));
  // The first line is 33 bytes long with its newline, and the 34th byte is the time that starts
  // the second line.
  EXPECT_EQ(ReadText(file).substr(0, 34), "0\t1;-300.000;90.0;700.000;9;1;1;\n0");
  const auto back = ReadAll(file);
  ASSERT_EQ(back.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(back[i].milliseconds, lines[i].first);
    EXPECT_EQ(back[i].text, lines[i].second);
  }
  const RecordingSummary summary = CheckRecording(file);
  EXPECT_EQ(summary.datagrams, lines.size());
  // Only "*" ends a frame; "quit" and the other texts count as datagrams alone.
  EXPECT_EQ(summary.frames, 1u);
  // With a single frame end there is no gap between frames to take the pause from, and it is 100
  // ms.
  EXPECT_EQ(summary.loopPauseMs, 100u);
}

TEST(Recording, RefusesLineBreaksAndKeepsAnOlderFile) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  // Stands for an earlier good recording, which has to survive each of the failed runs below.
  WriteText(file, "0\told\n");
  // A line break would split the datagram over two lines, and a carriage return at its end would
  // be lost, since the reader drops it as part of a CRLF. Empty datagrams and those one byte too
  // long are refused as well.
  for (const std::string& bad : {std::string("a\nb"), std::string("a\rb"), std::string("end\r"), std::string(),
                                 std::string(kMaxDatagramBytes + 1, 'x')}) {
    RecordingWriter writer(file);
    // A good line goes first, so the partial file already has content when the bad datagram is
    // refused.
    writer.Write(0, "fine");
    EXPECT_THROW(writer.Write(1, bad), base::UserError);
  }
  {
    RecordingWriter writer(file);  // never committed: a run that failed
    writer.Write(5, "new");
  }
  // Without Commit the new text must not reach the file, and the partial file has to be gone once
  // the writer is destroyed.
  EXPECT_EQ(ReadText(file), "0\told\n");
  EXPECT_FALSE(fs::exists(folder.Path() / "rec.txt.part"));
  // The folder is not created for the caller; the error comes at once from the constructor, before
  // anything is sent.
  EXPECT_THROW(RecordingWriter(folder.Path() / "no such folder" / "rec.txt"), base::UserError);
}

TEST(Recording, ToleratesEditorHabits) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  // A byte order mark, CRLF line ends and a last line without a newline. None of them may end up
  // in a time or in a datagram.
  WriteText(file,
            "\xEF\xBB\xBF"
            "0\t1;2;3;4;5;6;7;\r\n0\t*\r\n100\t2;2;3;4;5;6;7;\r\n100\t*");
  const auto all = ReadAll(file);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].text, "1;2;3;4;5;6;7;");
  EXPECT_EQ(all[3].text, "*");
  EXPECT_EQ(all[3].milliseconds, 100u);
  EXPECT_EQ(CheckRecording(file).loopPauseMs, 100u);
}

TEST(Recording, BadFilesNameFileAndLine) {
  struct Case {
    std::string text;
    std::string expected;  // after "<file>:"
  };
  // Above the limit for a line. It is tried as an unfinished last line and in the middle of a
  // file, which must give the same message.
  const std::string tooLong(70000, 'y');
  // Equal times are fine, but a time may not go back: 15 after 20 is refused. A carriage return
  // inside a datagram is an error, unlike one at the end of a line. Blanks, signs and fractions in
  // a time are refused and not skipped or rounded.
  const Case cases[] = {
      {"0\t*\nno tab here\n", "2: expected '<milliseconds><TAB><datagram>', found no tab"},
      {"x1\t*\n", "1: time 'x1' is not a whole number of milliseconds (at most 15 digits)"},
      {"-5\t*\n", "1: time '-5' is not a whole number of milliseconds (at most 15 digits)"},
      {" 5\t*\n", "1: time ' 5' is not a whole number of milliseconds (at most 15 digits)"},
      {"1.5\t*\n", "1: time '1.5' is not a whole number of milliseconds (at most 15 digits)"},
      {"\t*\n", "1: time '' is not a whole number of milliseconds (at most 15 digits)"},
      {"1234567890123456\t*\n", "1: time '1234567890123456' is not a whole number of milliseconds (at most 15 digits)"},
      {"10\t*\n20\t*\n15\t*\n", "3: time 15 ms is earlier than the line before (20 ms)"},
      {"0\t*\n\n1\t*\n", "2: empty line"},
      {"0\t*\n1\t\n", "2: empty datagram"},
      {"0\ta\rb\n", "1: datagram holds a carriage return (CR)"},
      {"0\t" + std::string(kMaxDatagramBytes + 1, 'x') + "\n",
       "1: datagram of 65508 bytes is longer than a UDP datagram (65507)"},
      {"0\t*\n0\t" + tooLong, "2: line longer than 65524 bytes"},
      {"0\t*\n0\t" + tooLong + "\n0\t*\n", "2: line longer than 65524 bytes"},
      {"", " the recording holds no datagrams"},
  };
  TempFolder folder;
  const fs::path file = folder.Path() / "bad.txt";
  for (const Case& c : cases) {
    WriteText(file, c.text);
    try {
      CheckRecording(file);
      ADD_FAILURE() << "no error for " << c.text.substr(0, 40);
    } catch (const base::UserError& e) {
      // The error for an empty recording concerns the whole file: its expected text starts with a
      // blank instead of a line number, so the same prefix fits all the cases.
      EXPECT_EQ(std::string(e.what()), file.string() + ":" + c.expected);
    }
  }
  EXPECT_THROW(CheckRecording(folder.Path() / "missing.txt"), base::UserError);
  // A folder given in place of a file has to fail with the same kind of error.
  EXPECT_THROW(CheckRecording(folder.Path()), base::UserError);
}

// ---------------------------------------------------------------------------------------------
// Sending

// Collects what is sent; can ask for a stop after a number of datagrams.
class CollectingSink : public DatagramSink {
 public:
  // Without arguments the sink just collects. With a flag it sets it from inside Send, so the stop
  // falls at a known datagram and does not depend on timing.
  explicit CollectingSink(std::atomic<bool>* stop = nullptr, std::size_t stopAfter = 0)
      : stop_(stop), stopAfter_(stopAfter) {}
  bool Send(std::string_view datagram) override {
    sent.emplace_back(datagram);
    // Asks for the stop but still accepts what follows: finishing the frame is up to the sending
    // loop, and that is what the tests check.
    if (stop_ && sent.size() == stopAfter_) stop_->store(true);
    return true;
  }
  std::vector<std::string> sent;

 private:
  // Not owned; it has to outlive the sink. Null means that no stop is wanted.
  std::atomic<bool>* stop_;
  std::size_t stopAfter_;
};

// What SendScenario has to send: frame k shows the traffic at k / fps seconds, whenever it really
// goes out. FrameAt replaces the content of the vector, so one is enough for all frames.
std::vector<std::string> ExpectedFrames(const Scenario& scenario, double fps, int frames) {
  std::vector<std::string> all, frame;
  for (int k = 0; k < frames; ++k) {
    scenario.FrameAt(k / fps, frame);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  return all;
}

TEST(SendScenario, FramesOfFixedRunAndStopFinishesTheFrame) {
  const Scenario scenario(Terrain::Nttr, BundledCatalog(), BundledAirfields(Terrain::Nttr), 9);
  std::atomic<bool> stop{false};
  CollectingSink sink;
  SendStats stats;
  // At 1000 frames a second the frames fall at 0, 1, 2, 3 and 4 ms. The one due at 5 ms is no
  // longer sent, which makes 5 frames of 9 units and an end marker, 50 datagrams.
  SendScenario(scenario, 1000, 0.005, sink, nullptr, stop, stats);
  EXPECT_EQ(sink.sent, ExpectedFrames(scenario, 1000, 5));
  EXPECT_EQ(stats.frames, 5u);
  EXPECT_EQ(stats.datagrams, 50u);
  std::uint64_t bytes = 0;
  for (const auto& d : sink.sent) bytes += d.size();
  EXPECT_EQ(stats.bytes, bytes);
  EXPECT_GT(stats.seconds, 0);

  // A stop asked for in the middle of the third frame ends the run after it.
  CollectingSink stopping(&stop, 25);
  SendStats stopped;
  // A duration of 0 means no limit, so only the stop ends this run. Datagram 25 is inside the
  // third frame, which goes from 21 to 30.
  SendScenario(scenario, 500, 0, stopping, nullptr, stop, stopped);
  EXPECT_EQ(stopping.sent, ExpectedFrames(scenario, 500, 3));
  EXPECT_EQ(stopped.frames, 3u);
}

TEST(SendRecording, LoopsWholeFramesAndStopsAtBoundaries) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  // Two frames 20 ms apart, the first with two units and the second with one: five datagrams per
  // pass.
  WriteText(file, "0\t1;1;0;1;1;1;1;\n0\t2;1;0;1;1;1;1;\n0\t*\n20\t1;2;0;1;1;1;1;\n20\t*\n");
  const std::vector<std::string> pass = {"1;1;0;1;1;1;1;", "2;1;0;1;1;1;1;", "*", "1;2;0;1;1;1;1;", "*"};
  const RecordingSummary summary = CheckRecording(file);
  // The pause before the next pass is the distance between the two frames, so a loop keeps the
  // rhythm of the recording.
  EXPECT_EQ(summary.loopPauseMs, 20u);

  // Looping until a stop that comes inside the third pass: whole frames, in recorded order.
  std::atomic<bool> stop{false};
  // Two passes are 10 datagrams, so the 12th is the second unit of the first frame in pass 3. Its
  // "*" is the 13th.
  CollectingSink sink(&stop, 12);
  SendStats stats;
  SendRecording(file, summary, true, 0, sink, nullptr, stop, stats);
  ASSERT_EQ(sink.sent.size(), 13u);  // the stop came inside the first frame of pass 3, which ends at 13
  for (std::size_t i = 0; i < sink.sent.size(); ++i) EXPECT_EQ(sink.sent[i], pass[i % pass.size()]) << i;
  // Two frames in each of the two full passes and one in the third.
  EXPECT_EQ(stats.frames, 5u);

  // A duration ends the replay before the first frame due at or after it.
  WriteText(file, "0\ta\n0\t*\n60000\tb\n60000\t*\n");
  std::atomic<bool> never{false};
  CollectingSink limited;
  // The second frame is due after 60 s, far past the limit of 0.5 s. The replay has to end without
  // waiting for it.
  SendRecording(file, CheckRecording(file), false, 0.5, limited, nullptr, never, stats);
  EXPECT_EQ(limited.sent, (std::vector<std::string>{"a", "*"}));

  // A recording without frame ends stops at any datagram.
  WriteText(file, "0\tquit\n0\tquit\n0\tquit\n");
  // The run above left the flag set, which would end the next one too early.
  stop.store(false);
  CollectingSink unframed(&stop, 1);
  SendRecording(file, CheckRecording(file), true, 0, unframed, nullptr, stop, stats);
  // Without any "*" there is no frame to finish. The stop takes effect right after the first
  // datagram, although looping is on.
  EXPECT_EQ(unframed.sent, std::vector<std::string>{"quit"});
}

// Datagrams from a bound loopback socket until `frames` frame ends have come (or nothing comes
// for ten seconds, which fails the test).
std::vector<std::string> ReceiveFrames(telemetry::UdpSocket& socket, std::size_t frames) {
  std::vector<std::string> got;
  std::size_t ends = 0;
  // Larger than the longest UDP datagram, 65507 bytes, so nothing is cut off.
  std::vector<char> buffer(70000);
  while (ends < frames) {
    // In milliseconds. After a timeout the list is returned short, and the caller's comparison
    // then fails.
    if (!socket.WaitReadable(10000)) break;
    std::uint32_t sender = 0;
    const long n = socket.ReceiveFrom(buffer.data(), buffer.size(), sender);
    if (n < 0) continue;
    got.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    // Returns right after the last frame end asked for. Datagrams that come later stay in the
    // socket, where the termination test collects them.
    if (got.back() == "*") ++ends;
  }
  return got;
}

TEST(SendStats, Summary) {
  struct Case {
    SendStats stats;
    const char* expected;
  };
  // In the first row 600 frames in 10 s make 60.0 a second. The second has every count at one to
  // show the singular forms, and the notes on refused, late and skipped frames, which are left out
  // when their counts are zero. The last shows that a run of no length gives rates of 0.0 and no
  // division by zero.
  const Case cases[] = {
      {{600, 600600, 17969052, 0, 0, 0, 10.0},
       "sent 600 frames, 600600 datagrams, 17969052 bytes in 10.00 s: 60.0 frames/s, 60060.0 datagrams/s"},
      {{1, 1, 1, 1, 1, 1, 0.5},
       "sent 1 frame, 1 datagram, 1 byte in 0.50 s: 2.0 frames/s, 2.0 datagrams/s; 1 refused (no receiver "
       "listening); 1 frame late; fell behind by over a second 1 time and moved on"},
      {{0, 0, 0, 0, 0, 0, 0}, "sent 0 frames, 0 datagrams, 0 bytes in 0.00 s: 0.0 frames/s, 0.0 datagrams/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSummary(c.stats), c.expected);
}

// Demo frames over a real loopback socket, recorded, then the recording replayed over another
// socket: the same datagrams arrive in the same order both times.
TEST(RecordAndReplay, SameDatagramsOverLoopback) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  const Scenario scenario(Terrain::Caucasus, BundledCatalog(), BundledAirfields(Terrain::Caucasus), 25);
  // 0.1 s at 200 frames a second are 20 frames, each with 25 units and an end marker: 520
  // datagrams.
  const std::vector<std::string> expected = ExpectedFrames(scenario, 200, 20);
  std::atomic<bool> stop{false};

  telemetry::UdpSocket receiver;
  std::string error;
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  // Asks for 4 MiB. UDP drops what does not fit into the receive buffer, and a single lost
  // datagram would fail the comparison.
  receiver.SetReceiveBuffer(4 << 20);
  SendStats sent;
  // Sends from a second thread while this one receives. The writer is committed inside the thread,
  // so the recording is complete once join returns.
  std::thread sender([&] {
    UdpSink sink;
    // In a lambda this ends the thread's function and not the test. The receiver then gets nothing
    // and gives up after its timeout.
    ASSERT_TRUE(sink.Connect(telemetry::kLoopbackAddress, receiver.LocalPort()));
    RecordingWriter writer(file);
    SendScenario(scenario, 200, 0.1, sink, &writer, stop, sent);
    writer.Commit();
  });
  const auto received = ReceiveFrames(receiver, 20);
  sender.join();
  EXPECT_EQ(sent.frames, 20u);
  // A datagram refused because nobody listens would be counted here. The receiver is bound before
  // the thread starts, so there must be none.
  EXPECT_EQ(sent.undelivered, 0u);
  EXPECT_EQ(received, expected);

  const auto recorded = ReadAll(file);
  ASSERT_EQ(recorded.size(), expected.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].text, expected[i]);

  telemetry::UdpSocket second;
  ASSERT_EQ(second.Bind(0, error), telemetry::BindResult::Ok) << error;
  second.SetReceiveBuffer(4 << 20);
  SendStats replayed;
  std::thread replayer([&] {
    UdpSink sink;
    ASSERT_TRUE(sink.Connect(telemetry::kLoopbackAddress, second.LocalPort()));
    // The recording is checked first, since the replay needs the summary. Its datagrams go out
    // without being recorded again.
    SendRecording(file, CheckRecording(file), false, 0, sink, nullptr, stop, replayed);
  });
  const auto again = ReceiveFrames(second, 20);
  replayer.join();
  EXPECT_EQ(again, expected);
  EXPECT_EQ(replayed.frames, 20u);
  EXPECT_EQ(replayed.datagrams, expected.size());
}

// ---------------------------------------------------------------------------------------------
// Options and the program

TEST(Options, Accepted) {
  // With no arguments: the loopback address as a number, the automatic choice of terrain, and a
  // duration of 0, which means no limit.
  const Options d = ParseOptions({});
  EXPECT_EQ(d.address, 0x7F000001u);
  EXPECT_EQ(d.port, 6025);
  EXPECT_EQ(d.terrain, TerrainChoice::Auto);
  EXPECT_EQ(d.fps, 10);
  EXPECT_EQ(d.units, 60);
  EXPECT_EQ(d.duration, 0);
  EXPECT_FALSE(d.quiet);

  // Values may follow as the next argument or after "=", and both forms can be mixed. The
  // terrain's name is read without regard to case.
  const Options o = ParseOptions({"--host",     "10.0.0.255",  "--port",   "7000",    "--terrain",
                                  "NTTR",       "--fps",       "59.94",    "--units", "1000",
                                  "--duration", "2.5",         "--record", "r.txt",   "--types",
                                  "t.txt",      "--airfields", "a.ini",    "--quiet", "--settings=s.ini"});
  // The first part of the address is the highest byte: 10 gives 0A and 255 gives FF.
  EXPECT_EQ(o.address, 0x0A0000FFu);
  EXPECT_EQ(o.port, 7000);
  EXPECT_EQ(o.terrain, TerrainChoice::Nttr);
  EXPECT_DOUBLE_EQ(o.fps, 59.94);
  EXPECT_EQ(o.units, 1000);
  EXPECT_DOUBLE_EQ(o.duration, 2.5);
  EXPECT_EQ(o.recordFile, "r.txt");
  EXPECT_EQ(o.typesFile, "t.txt");
  EXPECT_EQ(o.airfieldsFile, "a.ini");
  EXPECT_EQ(o.settingsFile, "s.ini");
  EXPECT_TRUE(o.quiet);

  const Options r = ParseOptions({"--replay=x.txt", "--loop", "--host=localhost", "--port=1", "--duration", "0"});
  EXPECT_EQ(r.replayFile, "x.txt");
  EXPECT_TRUE(r.loop);
  EXPECT_EQ(r.address, 0x7F000001u);
  EXPECT_EQ(r.port, 1);
  // The upper limits themselves are allowed; one more is refused in the test below.
  EXPECT_TRUE(ParseOptions({"--units", "65535", "--fps", "1000", "--terrain", "caucasus"}).units == 65535);
}

TEST(Options, RejectedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  // Numbers have to use up the whole text, so "12ab", " 5" and "1,5" are refused, and so is "nan".
  // With --replay it matters that an option was given and not what it says: --terrain auto is
  // refused although it is the default.
  const Case cases[] = {
      {{"--port", "0"}, "--port needs a whole number in 1..65535, got '0'"},
      {{"--port", "65536"}, "--port needs a whole number"},
      {{"--port", "12ab"}, "--port needs a whole number"},
      {{"--port"}, "--port needs a value"},
      {{"--fps", "0"}, "--fps needs a number above 0 up to 1000, got '0'"},
      {{"--fps", "-1"}, "--fps needs a number"},
      {{"--fps", "1001"}, "--fps needs a number"},
      {{"--fps", "nan"}, "--fps needs a number"},
      {{"--fps", "1,5"}, "--fps needs a number"},
      {{"--fps", " 5"}, "--fps needs a number"},
      {{"--units", "0"}, "--units needs a whole number in 1..65535, got '0'"},
      {{"--units", "65536"}, "--units needs a whole number"},
      {{"--units", "1.5"}, "--units needs a whole number"},
      {{"--duration", "-1"}, "--duration needs a number from 0 up to 1000000000, got '-1'"},
      {{"--terrain", "mars"}, "--terrain needs caucasus, nttr or auto, got 'mars'"},
      {{"--host", "256.1.1.1"}, "--host needs an IPv4 address"},
      {{"--host", "1.2.3"}, "--host needs an IPv4 address"},
      {{"--host", "1.2.3.4.5"}, "--host needs an IPv4 address"},
      {{"--host", "example.org"}, "--host needs an IPv4 address"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--loop"}, "--loop repeats a --replay file; there is none"},
      {{"--replay", "f", "--units", "5"}, "--units does not apply to --replay"},
      {{"--replay", "f", "--terrain", "auto"}, "--terrain does not apply to --replay"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--port", "6000", "--port=6001"}, "--port is given twice"},
      {{"--record", ""}, "--record needs a file name"},
  };
  for (const Case& c : cases) {
    try {
      ParseOptions(c.args);
      ADD_FAILURE() << "accepted " << c.args.front();
    } catch (const OptionError& e) {
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // message begins with the expected text. Most cases give just the beginning.
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
    }
  }
}

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs the built program through the shell and reads both of its streams back from the log. The
// arguments are inserted as they are, so callers have to put quotes around paths.
ProgramRun RunProgram(const std::string& args, const fs::path& log) {
  const std::string command = std::string("\"") + VOSTRELL_FEED_EXE + "\" " + args + " > \"" + log.string() + "\" 2>&1";
  int status = std::system(command.c_str());
#ifndef _WIN32
  // On POSIX systems std::system returns a wait status from which the exit code has to be taken. A
  // run ended by a signal gives -1, which matches none of the expected codes.
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return {status, ReadText(log)};
}

// Three results are told apart: 0 for success, 1 for files that cannot be used and 2 for arguments
// that cannot be used.
TEST(Program, ExitCodes) {
  TempFolder folder;
  const fs::path log = folder.Path() / "log.txt";
  const ProgramRun help = RunProgram("--help", log);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* name : {"--host", "--port", "--terrain", "--settings", "--fps", "--units", "--duration", "--record",
                           "--replay", "--loop", "--types", "--airfields", "--quiet", "--help"})
    EXPECT_NE(help.output.find(name), std::string::npos) << name;

  for (const char* bad : {"--units 0", "--loop", "--frobnicate", "--fps fast", "--port 70000", "extra"}) {
    const ProgramRun run = RunProgram(bad, log);
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_NE(run.output.find("vostrell-feed: "), std::string::npos) << run.output;
  }

  const fs::path recording = folder.Path() / "bad.txt";
  WriteText(recording, "0\t*\n5\n");
  const ProgramRun bad = RunProgram("--replay \"" + recording.string() + "\"", log);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find(recording.string() + ":2: expected"), std::string::npos) << bad.output;

  // The file is the bad one from above, yet the exit code is 2 and not 1: the clash of names is
  // noticed before the recording is read.
  const ProgramRun same =
      RunProgram("--replay \"" + recording.string() + "\" --record \"" + recording.string() + "\"", log);
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_NE(same.output.find("the same file"), std::string::npos) << same.output;
}

// The whole program run in-process: terrain from the viewer's settings file, file warnings,
// the start line and the summary.
TEST(Program, TerrainFromSettingsAndWarnings) {
  TempFolder folder;
  telemetry::UdpSocket receiver;
  std::string error;
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  std::atomic<bool> stop{false};
  // Runs the program's main function with captured streams. The arguments added here apply to each
  // call, so the callers list just what differs.
  const auto run = [&](std::vector<std::string> args, std::string& out, std::string& err) {
    // 0.002 s at 1000 frames a second gives two frames, enough for the summary and still quick.
    args.insert(args.end(), {"--port", std::to_string(receiver.LocalPort()), "--fps", "1000", "--duration", "0.002"});
    std::ostringstream o, e;
    Environment env;
    env.workingDir = folder.Path();
    env.out = &o;
    env.err = &e;
    env.stop = &stop;
    const int code = RunFeed(ParseOptions(args), env);
    out = o.str();
    err = e.str();
    return code;
  };
  std::string out, err;
  WriteText(folder.Path() / "vostrell.ini", "[Program setup]\nPort=6025\nMap=1\n");
  EXPECT_EQ(run({"--terrain", "auto", "--settings", (folder.Path() / "vostrell.ini").string()}, out, err), 0);
  EXPECT_NE(out.find("nttr (Map of "), std::string::npos) << out;
  EXPECT_NE(out.find("Creech AFB KINS"), std::string::npos) << out;
  // The default of 60 units and the end marker make 61 datagrams a frame, 122 for two.
  EXPECT_NE(out.find("sent 2 frames, 122 datagrams"), std::string::npos) << out;
  EXPECT_EQ(err, "");

  // Without --settings: vostrell.ini beside the program (here: no program folder, the working one).
  EXPECT_EQ(run({}, out, err), 0);
  EXPECT_NE(out.find("nttr (Map of "), std::string::npos) << out;

  // Quiet empties the normal output but not the warnings. A settings file that cannot be read is
  // no reason to stop, so the result is still 0.
  EXPECT_EQ(run({"--settings", (folder.Path() / "none.ini").string(), "--quiet"}, out, err), 0);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("warning: cannot read the settings file"), std::string::npos) << err;

  // Files that were named but do not exist are replaced by the built-in lists with a warning each,
  // and the run succeeds.
  EXPECT_EQ(run({"--terrain", "caucasus", "--types", (folder.Path() / "none.txt").string(), "--airfields",
                 (folder.Path() / "none.ini").string()},
                out, err),
            0);
  EXPECT_NE(out.find("caucasus demo"), std::string::npos) << out;
  EXPECT_NE(err.find("built-in types"), std::string::npos) << err;
  EXPECT_NE(err.find("built-in caucasus airfields"), std::string::npos) << err;

  // The file exists but lists a code twice, so the run ends with 1. Falling back here would hide
  // the mistake from the user.
  WriteText(folder.Path() / "types.txt", "1 1 1 aviaA air\n1 1 1 aviaA air\n");
  EXPECT_EQ(run({"--types", (folder.Path() / "types.txt").string()}, out, err), 1);
  EXPECT_NE(err.find("types.txt:2: type code 1 1 1 already listed on line 1"), std::string::npos) << err;

  // The file reads without error, but one airfield makes no circuit. The message has to name the
  // file the airfields came from.
  WriteText(folder.Path() / "afb.ini", "[SETUP]\nN=1\n[1001]\nx=600\ny=-200\nstr1EN=Lonely\n");
  EXPECT_EQ(run({"--terrain", "caucasus", "--airfields", (folder.Path() / "afb.ini").string()}, out, err), 1);
  EXPECT_NE(err.find("afb.ini: the caucasus airfields give no circuit"), std::string::npos) << err;
}

#ifndef _WIN32
// SIGTERM ends the program after the frame under way, with exit code 0 and the summary, and
// every frame sent arrives whole.
TEST(Program, TerminateFinishesTheFrame) {
  TempFolder folder;
  telemetry::UdpSocket receiver;
  std::string error;
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  receiver.SetReceiveBuffer(4 << 20);
  const std::string port = std::to_string(receiver.LocalPort());
  const std::string out = (folder.Path() / "out.txt").string();
  // The pointers passed to posix_spawn point into these strings, so the list must not change or go
  // out of scope before the program is started. There is no duration: without the signal the
  // sender would go on.
  std::vector<std::string> args = {VOSTRELL_FEED_EXE, "--port", port,    "--terrain", "nttr",
                                   "--units",         "40",     "--fps", "50"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The argument list has to end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is standard output, sent to a file to be read after the end. Standard error stays
  // that of the test.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // Unlike most POSIX calls this returns the error number itself, so 0 is the only good result.
  ASSERT_EQ(posix_spawn(&pid, VOSTRELL_FEED_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Three whole frames show that the program is up and sending before it gets the signal.
  auto received = ReceiveFrames(receiver, 3);
  kill(pid, SIGTERM);
  int status = 0;
  // Waits for the end before the rest is collected; by then the program can send nothing more, and
  // what it sent is in the receive buffer.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Whatever is still queued.
  std::vector<char> buffer(70000);
  std::uint32_t sender = 0;
  // Reads until nothing is left, which a negative result tells. An empty datagram would give 0 and
  // not end the loop.
  for (long n; (n = receiver.ReceiveFrom(buffer.data(), buffer.size(), sender)) >= 0;)
    received.emplace_back(buffer.data(), static_cast<std::size_t>(n));

  ASSERT_GE(received.size(), 3u * 41u);
  // 40 units and the end marker make 41 datagrams a frame. A remainder would mean that the signal
  // cut a frame short.
  EXPECT_EQ(received.size() % 41, 0u);
  EXPECT_EQ(received.back(), "*");
  const auto frames = static_cast<std::size_t>(std::count(received.begin(), received.end(), "*"));
  const std::string printed = ReadText(out);
  // The summary is compared with what really arrived, since the number of frames sent before the
  // signal took effect differs from run to run.
  EXPECT_NE(printed.find("vostrell-feed: sent " + std::to_string(frames) + " frames, " +
                         std::to_string(received.size()) + " datagrams"),
            std::string::npos)
      << printed;
}
#endif

}  // namespace
}  // namespace vostrell::feed
