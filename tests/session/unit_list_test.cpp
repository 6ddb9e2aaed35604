// The unit list and the trails beside the icon pool's cut, in the map session with a small terrain
// and no window: trails only for units that got an icon, the caption counting the units cut off,
// "quit" and a map load emptying the list, and the filter finding a type's category.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "session/life_cycle.h"
#include "session/map_session.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"
#include "telemetry/unit_type_names.h"

namespace vostrell::session {
namespace {

using namespace std::chrono_literals;
using vostrell::testing::ScratchFolder;

class SessionUnitList : public ::testing::Test {
 protected:
  void Start(const std::string& tools) {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile(
        "vostrell.ini",
        "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n[Tools]\n" + tools);
    vostrell::testing::WriteTerrains(folder);
    session.SetViewSize(813, 590);
    const StartupResult result =
        RunStartup(session, {.loadUnitTypes = [] {},
                             .readSettings = [&] { return ReadSettings(folder.Path() / "vostrell.ini"); },
                             .openListener = [](std::uint16_t) {}});
    ASSERT_FALSE(result.error);
    ASSERT_FALSE(Load().error);
    session.SetNow(Clock::time_point{} + 100s);
  }
  Effects Load() {
    return session.LoadTerrain(maps::Terrain::Caucasus, ReadTerrainFiles(maps::Terrain::Caucasus),
                               diagnostics);
  }
  // A unit record: coalition digit, then north, heading, east and the type code.
  static std::string Unit(char coalition, double east, double north, const char* type = "7;7;7") {
    char text[96];
    std::snprintf(text, sizeof text, "%c;%.3f;0;%.3f;%s;", coalition, north, east, type);
    return text;
  }
  // Unit i of a standing crowd on a 2 km grid, 40 to a row: far enough apart that each keeps its
  // own track whatever order the frame lists them in.
  static double CrowdEast(int i) { return 600 + (i % 40) * 2.0; }
  static double CrowdNorth(int i) { return -350 + (i / 40) * 2.0; }
  // The crowd unit at a tracker position (map units with the terrain's offset), -1 for none.
  int CrowdUnitAt(double xKm, double yKm) const {
    const double east = xKm - session.LoadedMap().mapOffsetX, north = yKm - session.LoadedMap().mapOffsetY;
    const long column = std::lround((east - 600) / 2), row = std::lround((north + 350) / 2);
    if (column < 0 || column >= 40 || row < 0 || std::abs(east - CrowdEast(0) - column * 2.0) > 1e-3)
      return -1;
    return static_cast<int>(row * 40 + column);
  }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MapSession session;
  std::ostringstream diagnostics;
};

// Own and 1500 red: the icons, the rows and the trails stop at the same 1000 red units, and when
// the next frame lists the crowd the other way round, the trails follow the icons to the other end.
TEST_F(SessionUnitList, CutUnitsGetNoTrailsAndTheCaptionCountsThem) {
  Start("Trails=30\nUnitList=1\n");
  constexpr int kCrowd = 1500;
  auto sendFrame = [&](bool reversed) {
    session.OnDatagram(Unit('0', 590, -360, "1;1;1"));
    for (int n = 0; n < kCrowd; ++n) {
      const int i = reversed ? kCrowd - 1 - n : n;
      session.OnDatagram(Unit('1', CrowdEast(i), CrowdNorth(i)));
    }
    session.OnDatagram("*");
  };
  // Dots per crowd unit; the own unit's trail counts under -1.
  auto dotsPerUnit = [&] {
    std::map<int, std::size_t> dots;
    for (const TrailStore::Trail& trail : session.Trails().Trails()) {
      const TrailStore::Dot& dot = trail.Newest();
      const int unit = trail.CoalitionColour() == telemetry::kOwnColour ? -1 : CrowdUnitAt(dot.xKm, dot.yKm);
      EXPECT_TRUE(unit >= -1 && unit < kCrowd) << dot.xKm << " " << dot.yKm;
      EXPECT_EQ(dots.count(unit), 0u) << unit;
      dots[unit] = trail.Count();
    }
    return dots;
  };

  sendFrame(false);
  ASSERT_EQ(session.UnitList().size(), 1001u);
  EXPECT_EQ(session.UnitListTotal(), 1501u);
  std::map<int, std::size_t> dots = dotsPerUnit();
  ASSERT_EQ(dots.size(), 1001u);
  EXPECT_EQ(dots.begin()->first, -1);
  EXPECT_EQ(dots.rbegin()->first, 999);  // units 0..999, and none after
  // Each row's track has a trail, and no other track has one.
  for (const UnitListRow& row : session.UnitList()) EXPECT_NE(session.Trails().Find(row.track), nullptr);

  session.SetNow(Clock::time_point{} + 101s);
  sendFrame(true);
  EXPECT_EQ(session.UnitList().size(), 1001u);
  EXPECT_EQ(session.UnitListTotal(), 1501u);
  dots = dotsPerUnit();
  ASSERT_EQ(dots.size(), 1501u);
  EXPECT_EQ(dots[-1], 2u);
  for (int i = 0; i < kCrowd; ++i) {
    // 0..499 had an icon in the first frame only (their trails fade), 1000..1499 in the second.
    const std::size_t expected = i >= 500 && i < 1000 ? 2 : 1;
    if (dots[i] != expected) {
      ADD_FAILURE() << "unit " << i << ": " << dots[i] << " dots";
      break;
    }
  }
}

TEST_F(SessionUnitList, TheCaptionSaysHowManyOfTheShownUnitsHaveRows) {
  Start("UnitList=1\n");
  struct Case {
    MenuCommand filter;
    int reds, blues;  // after the own unit, red and blue taking turns while both last
    std::size_t rows, total;
    std::u16string english, russian;
  } cases[] = {
      {MenuCommand::ShowAllUnits, 1500, 0, 1001, 1501, u"UNIT LIST  1001 of 1501 shown",
       u"СПИСОК ОБЪЕКТОВ  1001 из 1501 показано"},
      {MenuCommand::ShowAllUnits, 600, 600, 1001, 1201, u"UNIT LIST  1001 of 1201 shown",
       u"СПИСОК ОБЪЕКТОВ  1001 из 1201 показано"},
      // The blue units are hidden, so they are not counted as cut.
      {MenuCommand::ShowOwnAndRed, 600, 600, 601, 601, u"UNIT LIST", u"СПИСОК ОБЪЕКТОВ"},
      {MenuCommand::ShowOwnAndBlue, 300, 1200, 1001, 1201, u"UNIT LIST  1001 of 1201 shown",
       u"СПИСОК ОБЪЕКТОВ  1001 из 1201 показано"},
      {MenuCommand::ShowOwnOnly, 1500, 0, 1, 1, u"UNIT LIST", u"СПИСОК ОБЪЕКТОВ"},
      {MenuCommand::ShowAllUnits, 1000, 0, 1001, 1001, u"UNIT LIST", u"СПИСОК ОБЪЕКТОВ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.reds << " red, " << c.blues << " blue, filter " << static_cast<int>(c.filter));
    session.Run(c.filter);
    session.OnDatagram(Unit('0', 590, -360, "1;1;1"));
    for (int i = 0, red = 0, blue = 0; red < c.reds || blue < c.blues; ++i) {
      const bool isRed = blue >= c.blues || (red < c.reds && i % 2 == 0);
      session.OnDatagram(Unit(isRed ? '1' : '2', CrowdEast(i), CrowdNorth(i)));
      ++(isRed ? red : blue);
    }
    session.OnDatagram("*");
    EXPECT_EQ(session.UnitList().size(), c.rows);
    EXPECT_EQ(session.UnitListTotal(), c.total);
    EXPECT_EQ(UnitListCaption(c.rows, c.total, base::Language::English), c.english);
    EXPECT_EQ(UnitListCaption(c.rows, c.total, base::Language::Russian), c.russian);
  }
}

// Own and two others, then "quit" (or a map load): the rows go at once and say so in the effects,
// so the shell empties its panel without waiting for its next hand-over; a row kept from before
// centres the view on nothing.
TEST_F(SessionUnitList, QuitAndAMapLoadEmptyTheListAtOnce) {
  Start("UnitList=1\nTrails=30\n");
  auto sendFrame = [&] {
    Effects effects;
    for (const std::string& t : {Unit('0', 590, -360, "1;1;1"), Unit('1', 600, -350), Unit('2', 610, -340)})
      effects.Merge(session.OnDatagram(t));
    effects.Merge(session.OnDatagram("*"));
    return effects;
  };
  struct Case {
    const char* what;
    std::function<Effects()> clear;
  } cases[] = {
      {"quit", [&] { return session.OnDatagram("quit"); }},
      {"map load", [&] { return Load(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Effects frameEffects = sendFrame();
    EXPECT_TRUE(frameEffects.frameCompleted);
    EXPECT_FALSE(frameEffects.unitsCleared);
    const std::vector<UnitListRow> before = session.UnitList();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(session.UnitListTotal(), 3u);
    const view::Vec3 camera = session.Scene().camera.Position();

    const Effects effects = c.clear();
    EXPECT_TRUE(effects.unitsCleared);
    EXPECT_TRUE(session.UnitList().empty());
    EXPECT_EQ(session.UnitListTotal(), 0u);
    EXPECT_EQ(session.Trails().DotCount(), 0u);
    EXPECT_FALSE(session.CentreOnUnit(before[1]).redraw);
    const view::Vec3 after = session.Scene().camera.Position();
    EXPECT_EQ(after.x, camera.x);
    EXPECT_EQ(after.y, camera.y);
    // A frame without units after it brings nothing back.
    session.OnDatagram("*");
    EXPECT_TRUE(session.UnitList().empty());
  }
  // The next frame fills the list again, and its rows centre the view.
  sendFrame();
  ASSERT_EQ(session.UnitList().size(), 3u);
  EXPECT_TRUE(session.CentreOnUnit(session.UnitList()[1]).redraw);
}

// The filter finds a type by its category in the type list as well as by the shown texts, in
// either language; a type the list does not name has no category.
TEST_F(SessionUnitList, TheFilterFindsTheTypesCategory) {
  Start("UnitList=1\n");
  std::string message;
  session.SetUnitTypes(session.UnitTypes(), telemetry::UnitTypeNames::FromText(
                                                "9 4 2 samA sam 40km Medium-range missile launcher\n"
                                                "9 5 1 navyA ship - Patrol boat\n"
                                                "9 6 1 manA infantry\n",
                                                "unit_types.txt", message));
  ASSERT_EQ(message, "");
  session.OnDatagram(Unit('0', 590, -360, "1;1;1"));
  session.OnDatagram(Unit('1', 600, -350, "9;4;2"));
  session.OnDatagram(Unit('2', 610, -340, "9;5;1"));
  session.OnDatagram(Unit('1', 620, -330, "9;6;1"));
  session.OnDatagram("*");
  const std::vector<UnitListRow> rows = session.UnitList();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].category, u"sam");
  EXPECT_EQ(rows[3].typeName, u"infantry");  // a row without a description is named by its category
  EXPECT_EQ(rows[0].category, u"");

  struct Filter {
    std::u16string_view text;
    base::Language language;
    std::u16string matches;  // the rows' type names, "|" after each
  } filters[] = {
      {u"sam", base::Language::English, u"Medium-range missile launcher|"},
      {u"SAM", base::Language::Russian, u"Medium-range missile launcher|"},
      {u"ship", base::Language::Russian, u"Patrol boat|"},
      {u"missile", base::Language::English, u"Medium-range missile launcher|"},
      {u"infantry", base::Language::English, u"infantry|"},
      {u"blue", base::Language::English, u"Patrol boat|"},
      {u"tank", base::Language::English, u""},
  };
  for (const Filter& f : filters) {
    std::u16string matches;
    for (const UnitListRow& row : rows)
      if (UnitListRowMatches(row, f.text, f.language)) matches += row.typeName + u"|";
    EXPECT_EQ(matches, f.matches) << static_cast<int>(f.language);
  }
}

TEST(UnitListTexts, CellsHeadersSortKeysAndFilterInBothLanguages) {
  UnitListRow red;
  red.coalitionColour = telemetry::kRedColour;
  red.typeName = u"Medium-range missile launcher";
  red.position = {41.61033, 41.59933};
  red.fromOwn = geo::Geodesic{9.94, 185.6};
  UnitListRow own;
  own.coalitionColour = telemetry::kOwnColour;
  own.typeName = u"1.1.1";
  own.position = {-12.5, -70.25};
  struct Case {
    const UnitListRow* row;
    Language language;
    std::array<std::u16string, kUnitListColumns> cells;
  } cases[] = {
      {&red,
       Language::English,
       {u"RED", u"Medium-range missile launcher", u"N 41°36.62'", u"E 041°35.96'", u"186°", u"9.9 km"}},
      {&red,
       Language::Russian,
       {u"КРАСНЫЙ", u"Medium-range missile launcher", u"N 41°36.62'", u"E 041°35.96'", u"186°", u"9.9 км"}},
      {&own, Language::English, {u">I<", u"1.1.1", u"S 12°30.00'", u"W 070°15.00'", u"", u""}},
      {&own, Language::Russian, {u">Я<", u"1.1.1", u"S 12°30.00'", u"W 070°15.00'", u"", u""}},
  };
  for (const Case& c : cases) {
    for (int column = 0; column < kUnitListColumns; ++column)
      EXPECT_EQ(UnitListCell(*c.row, static_cast<UnitListColumn>(column), c.language), c.cells[column])
          << "column " << column << " language " << static_cast<int>(c.language);
  }
  EXPECT_EQ(UnitListHeader(UnitListColumn::Coalition, Language::English), u"COALITION");
  EXPECT_EQ(UnitListHeader(UnitListColumn::Distance, Language::Russian), u"ДАЛЬНОСТЬ");
  EXPECT_EQ(UnitListTitle(Language::English), u"UNIT LIST");
  EXPECT_EQ(UnitListTitle(Language::Russian), u"СПИСОК ОБЪЕКТОВ");

  // Positions, bearing and distance sort as numbers (the own unit's empty ones first); the texts
  // as shown.
  EXPECT_EQ(UnitListSortKeyOf(red, UnitListColumn::Distance, Language::English).number, 9.94);
  EXPECT_EQ(UnitListSortKeyOf(own, UnitListColumn::Bearing, Language::English).number, -1.0);
  EXPECT_EQ(UnitListSortKeyOf(own, UnitListColumn::Latitude, Language::English).number, -12.5);
  EXPECT_EQ(UnitListSortKeyOf(red, UnitListColumn::Type, Language::English).text,
            u"Medium-range missile launcher");
  EXPECT_FALSE(UnitListSortKeyOf(red, UnitListColumn::Coalition, Language::Russian).number);

  struct Filter {
    std::u16string_view text;
    Language language;
    bool red, own;
  } filters[] = {
      {u"", Language::English, true, true},        {u"MISSILE", Language::English, true, false},
      {u"red", Language::English, true, false},    {u"красн", Language::Russian, true, false},
      {u"КРАСН", Language::English, false, false}, {u">i<", Language::English, false, true},
      {u"36.62", Language::English, true, false},  {u"w 070", Language::Russian, false, true},
      {u"9.9 км", Language::Russian, true, false}, {u"tank", Language::English, false, false},
  };
  for (const Filter& f : filters) {
    EXPECT_EQ(UnitListRowMatches(red, f.text, f.language), f.red) << static_cast<int>(f.language);
    EXPECT_EQ(UnitListRowMatches(own, f.text, f.language), f.own) << static_cast<int>(f.language);
  }
}

}  // namespace
}  // namespace vostrell::session
