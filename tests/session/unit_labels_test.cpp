// The unit label texts: type names and codes, ground speed and true track on a table of motions,
// bearing and range from the reference point at two points of each terrain, the lines of each level,
// in both languages.
// Expected figures come from PROJ and GeographicLib, run by hand: cs2cs with the terrain's frame
// (+proj=tmerc ... as the terrain profile gives it) turned the positions between latitude and
// longitude and map metres, and `GeodSolve -i` gave the geodesic bearing and distance between them.
#include "session/unit_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/text_encoding.h"

namespace vostrell::session {
namespace {

constexpr base::Language kEnglish = base::Language::English;
constexpr base::Language kRussian = base::Language::Russian;

const maps::MapFrame& FrameOf(maps::Terrain terrain) { return maps::ProfileOf(terrain).frame; }

std::string Utf8(const std::u16string& text) { return base::Utf16ToUtf8(text); }

// Map points (km, no map offset) from cs2cs of these latitudes and longitudes:
// Caucasus: 42.18N 42.48E -> (683.7221422, -284.6342965); 41.93N 41.86E -> (635.3602114, -317.9816206);
//           43.0N 44.0E -> (797.4402642, -178.2007565).
// NTTR: 36.2362N 115.0343W -> (-17.3522216, -398.0894811); 37.25N 115.8W -> (-87.5740093, -286.7471643);
//       36.0N 114.5W -> (31.3445332, -423.1888810).
constexpr geo::MapPoint kCaucasusReference{683.7221422, -284.6342965};
constexpr geo::MapPoint kCaucasusWest{635.3602114, -317.9816206};
constexpr geo::MapPoint kCaucasusEast{797.4402642, -178.2007565};
constexpr geo::MapPoint kNttrReference{-17.3522216, -398.0894811};
constexpr geo::MapPoint kNttrNorth{-87.5740093, -286.7471643};
constexpr geo::MapPoint kNttrEast{31.3445332, -423.1888810};

TEST(UnitLabels, BullseyeAgainstGeodesyAtTwoPointsOfEachTerrain) {
  struct Case {
    maps::Terrain terrain;
    geo::MapPoint reference, unit;
    RingsUnit rangeUnit;
    base::Language language;
    std::string expected;
  } cases[] = {
      // GeodSolve: azimuth -118.2078385 (241.79), 58.353585 km = 31.508 NM.
      {maps::Terrain::Caucasus, kCaucasusReference, kCaucasusWest, RingsUnit::Km, kEnglish, "BE 242/58"},
      {maps::Terrain::Caucasus, kCaucasusReference, kCaucasusWest, RingsUnit::Nm, kEnglish, "BE 242/32"},
      // 53.3543152, 154.472601 km = 83.41 NM.
      {maps::Terrain::Caucasus, kCaucasusReference, kCaucasusEast, RingsUnit::Km, kRussian, "ОП 053/154"},
      {maps::Terrain::Caucasus, kCaucasusReference, kCaucasusEast, RingsUnit::Nm, kEnglish, "BE 053/83"},
      // -31.0646615 (328.94), 131.656166 km = 71.09 NM.
      {maps::Terrain::Nttr, kNttrReference, kNttrNorth, RingsUnit::Km, kEnglish, "BE 329/132"},
      {maps::Terrain::Nttr, kNttrReference, kNttrNorth, RingsUnit::Nm, kRussian, "ОП 329/71"},
      // 118.4264338, 54.779123 km = 29.58 NM.
      {maps::Terrain::Nttr, kNttrReference, kNttrEast, RingsUnit::Km, kRussian, "ОП 118/55"},
      {maps::Terrain::Nttr, kNttrReference, kNttrEast, RingsUnit::Nm, kEnglish, "BE 118/30"},
      // The unit on the reference point: due north, no range.
      {maps::Terrain::Nttr, kNttrReference, kNttrReference, RingsUnit::Km, kEnglish, "BE 000/0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(BullseyeText(FrameOf(c.terrain), c.reference, c.unit, c.rangeUnit, c.language)),
              c.expected)
        << c.expected;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(BullseyeText(FrameOf(maps::Terrain::Nttr), kNttrReference, {nan, 0}, RingsUnit::Km, kEnglish),
            u"");
}

TEST(UnitLabels, SpeedAndTrueTrackOnATableOfMotions) {
  // Far from a central meridian grid north and true north part by several degrees: a unit going
  // grid east at 41.9E flies a true track of 096. Expected: cs2cs of the position and of where ten
  // seconds of the velocity take it, then GeodSolve -i between the two.
  struct Case {
    maps::Terrain terrain;
    geo::MapPoint position;
    double vx, vy;  // km/s in the map plane
    std::string english, russian;
  } cases[] = {
      // 95.9469446, 2484.410979 m in 10 s: 482.93 kt, 894.39 km/h.
      {maps::Terrain::Caucasus, kCaucasusWest, 0.25, 0, "483 kt 096°", "894 км/ч 096°"},
      // -172.4485914 (187.55), 990.577189 m: 192.55 kt, 356.61 km/h.
      {maps::Terrain::Caucasus, kCaucasusEast, 0, -0.1, "193 kt 188°", "357 км/ч 188°"},
      // -44.2734671 (315.73), 2121.877213 m: 412.46 kt, 763.88 km/h.
      {maps::Terrain::Nttr, kNttrNorth, -0.15, 0.15, "412 kt 316°", "764 км/ч 316°"},
      // A truck: 91.1622225, 10.000155 m: 1.94 kt, 3.60 km/h.
      {maps::Terrain::Nttr, kNttrReference, 0.001, 0, "2 kt 091°", "4 км/ч 091°"},
      // Standing, and creeping below half a knot: no track.
      {maps::Terrain::Nttr, kNttrReference, 0, 0, "0 kt", "0 км/ч"},
      {maps::Terrain::Caucasus, kCaucasusWest, 0.0001, 0, "0 kt", "0 км/ч"},
  };
  for (const Case& c : cases) {
    const auto motion = GroundMotionOf(FrameOf(c.terrain), c.position, c.vx, c.vy);
    ASSERT_TRUE(motion) << c.english;
    EXPECT_EQ(Utf8(SpeedTrackText(*motion, kEnglish)), c.english);
    EXPECT_EQ(Utf8(SpeedTrackText(*motion, kRussian)), c.russian);
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(GroundMotionOf(FrameOf(maps::Terrain::Nttr), kNttrReference, inf, 0));
  EXPECT_FALSE(GroundMotionOf(FrameOf(maps::Terrain::Nttr), {std::nan(""), 0}, 0.1, 0));
}

TEST(UnitLabels, TypeNameElseTheCodeAsTheUnitListShowsIt) {
  std::string message;
  const telemetry::UnitTypeNames names = telemetry::UnitTypeNames::FromText(
      "9 4 2 samA sam 40km Medium-range missile launcher\n9 3 1 pnzA aaa 2.5km Зенитная установка\n",
      "unit_types.txt", message);
  ASSERT_EQ(message, "");
  EXPECT_EQ(UnitTypeText(names, {9, 4, 2}), u"Medium-range missile launcher");
  EXPECT_EQ(Utf8(UnitTypeText(names, {9, 3, 1})), "Зенитная установка");
  EXPECT_EQ(UnitTypeText(names, {1, 2, 3}), u"1.2.3");
  EXPECT_EQ(UnitTypeText(telemetry::UnitTypeNames{}, {9, 4, 2}), u"9.4.2");
  EXPECT_EQ(UnitTypeCodeText({-1, 0, 32767}), u"-1.0.32767");
}

TEST(UnitLabels, LinesOfEachLevelInBothLanguages) {
  std::string message;
  const telemetry::UnitTypeNames names = telemetry::UnitTypeNames::FromText(
      "9 4 2 samA sam 40km Medium-range missile launcher\n", "t.txt", message);
  const maps::MapFrame& frame = FrameOf(maps::Terrain::Caucasus);
  const UnitLabelInput moving{{9, 4, 2}, kCaucasusWest, geo::MapPoint{0.25, 0}};
  const UnitLabelInput fresh{{1, 1, 1}, kCaucasusWest, std::nullopt};
  struct Case {
    LabelLevel level;
    const UnitLabelInput* unit;
    bool reference;
    base::Language language;
    std::vector<std::string> lines;
  } cases[] = {
      {LabelLevel::Off, &moving, true, kEnglish, {}},
      {LabelLevel::Type, &moving, true, kEnglish, {"Medium-range missile launcher"}},
      {LabelLevel::TypeSpeed, &moving, true, kEnglish, {"Medium-range missile launcher", "483 kt 096°"}},
      {LabelLevel::TypeSpeedBullseye,
       &moving,
       true,
       kEnglish,
       {"Medium-range missile launcher", "483 kt 096°", "BE 242/58"}},
      {LabelLevel::TypeSpeedBullseye,
       &moving,
       true,
       kRussian,
       {"Medium-range missile launcher", "894 км/ч 096°", "ОП 242/58"}},
      // No reference point on this terrain: no bullseye line.
      {LabelLevel::TypeSpeedBullseye,
       &moving,
       false,
       kEnglish,
       {"Medium-range missile launcher", "483 kt 096°"}},
      // A track seen once has no motion yet.
      {LabelLevel::TypeSpeedBullseye, &fresh, true, kEnglish, {"1.1.1", "BE 242/58"}},
  };
  for (const Case& c : cases) {
    const auto reference = c.reference ? std::optional<geo::MapPoint>(kCaucasusReference) : std::nullopt;
    std::vector<std::string> lines;
    for (const auto& line :
         UnitLabelLines(c.level, *c.unit, names, frame, reference, RingsUnit::Km, c.language))
      lines.push_back(Utf8(line));
    EXPECT_EQ(lines, c.lines) << static_cast<int>(c.level) << " " << static_cast<int>(c.language);
  }
}

TEST(UnitLabels, LevelsCaptionsAndTheHiddenCounter) {
  struct Case {
    int setting;
    LabelLevel level;
    std::string english, russian;
  } cases[] = {
      {0, LabelLevel::Off, "OFF", "ВЫКЛ"},
      {1, LabelLevel::Type, "TYPE", "ТИП"},
      {2, LabelLevel::TypeSpeed, "TYPE + SPEED", "ТИП + СКОРОСТЬ"},
      {3, LabelLevel::TypeSpeedBullseye, "TYPE + SPEED + BULLSEYE", "ТИП + СКОРОСТЬ + ОП"},
      {4, LabelLevel::Off, "OFF", "ВЫКЛ"},
      {-1, LabelLevel::Off, "OFF", "ВЫКЛ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelLevelFromSetting(c.setting), c.level) << c.setting;
    EXPECT_EQ(Utf8(LabelLevelCaption(c.level, kEnglish)), c.english);
    EXPECT_EQ(Utf8(LabelLevelCaption(c.level, kRussian)), c.russian);
  }
  EXPECT_EQ(HiddenLabelsText(0, kEnglish), u"");
  EXPECT_EQ(HiddenLabelsText(1, kEnglish), u"1 label hidden");
  EXPECT_EQ(HiddenLabelsText(12, kEnglish), u"12 labels hidden");
  EXPECT_EQ(Utf8(HiddenLabelsText(12, kRussian)), "скрыто меток: 12");
}

}  // namespace
}  // namespace vostrell::session
