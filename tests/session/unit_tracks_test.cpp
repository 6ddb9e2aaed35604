// The tracks of the shown units (unit_tracks.cpp) through the session: the unit list's rows follow
// the frames and the view filter and centre the view, and a frame without the own unit ends the
// bearings from it.
#include "session/session_tools_fixture.h"

namespace vostrell::session {
namespace {

TEST_F(SessionTools, UnitListRowsFollowTheFrameAndTheViewFilterAndCentreTheView) {
  Start("UnitList=1\n");
  EXPECT_TRUE(MarkOfItem(session, "UnitListItem").marked);
  std::string message;
  session.SetUnitTypes(session.UnitTypes(),
                       telemetry::UnitTypeNames::FromText(
                           "9 4 2 samA sam 40km Medium-range missile launcher\n", "unit_types.txt", message));
  ASSERT_EQ(message, "");
  EXPECT_TRUE(session.UnitList().empty());
  session.SetNow(Clock::time_point{} + 100s);
  session.OnDatagram(Unit('1', 617.309, -355.740, "9;4;2"));  // at the Batumi check point
  session.OnDatagram(Unit('2', 620, -350, "7;7;7"));          // not in the type list
  session.OnDatagram(Unit('0', 617.309, -345.740, "1;1;1"));  // the own unit, listed first
  session.OnDatagram("*");

  struct Row {
    std::u16string coalition, type, latitude, bearing, distance;
  };
  auto rows = [&] {
    std::vector<Row> out;
    for (const UnitListRow& r : session.UnitList())
      out.push_back({UnitListCell(r, UnitListColumn::Coalition, Language::English), r.typeName,
                     UnitListCell(r, UnitListColumn::Latitude, Language::English),
                     UnitListCell(r, UnitListColumn::Bearing, Language::English),
                     UnitListCell(r, UnitListColumn::Distance, Language::English)});
    return out;
  };
  auto coalitions = [&] {
    std::u16string out;
    for (const Row& r : rows()) out += r.coalition + u" ";
    return out;
  };
  const std::vector<Row> all = rows();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].coalition, u">I<");
  EXPECT_EQ(all[0].bearing, u"");
  EXPECT_EQ(all[1].coalition, u"RED");
  EXPECT_EQ(all[1].type, u"Medium-range missile launcher");
  EXPECT_EQ(all[1].latitude, u"N 41°36.62'");
  EXPECT_EQ(all[1].bearing, u"186°");  // as the readout over the same point
  EXPECT_EQ(all[1].distance, u"9.9 km");
  EXPECT_EQ(all[2].coalition, u"BLUE");
  EXPECT_EQ(all[2].type, u"7.7.7");

  // The view filter picks the rows as it picks the icons.
  session.Run(MenuCommand::ShowOwnAndBlue);
  EXPECT_EQ(coalitions(), u">I< BLUE ");
  session.Run(MenuCommand::ShowOwnOnly);
  EXPECT_EQ(coalitions(), u">I< ");
  session.Run(MenuCommand::ShowAllUnits);
  // A frame without units keeps the list.
  session.OnDatagram("*");
  EXPECT_EQ(coalitions(), u">I< RED BLUE ");

  // Double-click: the view centres on the unit's newest position, found through its track, even
  // with a row from before it moved.
  const UnitListRow red = session.UnitList()[1];
  session.SetNow(Clock::time_point{} + 101s);
  session.OnDatagram(Unit('1', 617.309 + 0.5, -355.740, "9;4;2"));
  session.OnDatagram(Unit('2', 620, -350, "7;7;7"));
  session.OnDatagram("*");
  EXPECT_TRUE(session.CentreOnUnit(red).redraw);
  const auto [x, y] = ViewNow().ToWindow({617.809, -355.740});
  EXPECT_NEAR(x, kWidth / 2.0, 0.01);
  EXPECT_NEAR(y, kHeight / 2.0, 0.01);

  // As many rows as icons: the own unit and 1000 red and blue units.
  session.OnDatagram(Unit('0', 617.309, -345.740, "1;1;1"));
  for (int i = 0; i < 1200; ++i) session.OnDatagram(Unit(i % 2 ? '1' : '2', 600 + i * 0.01, -350, "7;7;7"));
  session.OnDatagram("*");
  EXPECT_EQ(session.UnitList().size(), 1001u);

  // A unit at an absurd place (3.4e38 km north and east) has "—" for every value it has none of.
  session.OnDatagram(Unit('0', 617.309, -345.740, "1;1;1"));
  session.OnDatagram("1;3.4e38;0;3.4e38;9;4;2;");
  session.OnDatagram("*");
  const std::vector<UnitListRow> absurd = session.UnitList();
  ASSERT_EQ(absurd.size(), 2u);
  for (const Language language : {Language::English, Language::Russian}) {
    for (const UnitListColumn column : {UnitListColumn::Latitude, UnitListColumn::Longitude,
                                        UnitListColumn::Bearing, UnitListColumn::Distance})
      EXPECT_EQ(UnitListCell(absurd[1], column, language), u"—") << static_cast<int>(column);
    EXPECT_EQ(UnitListCell(absurd[1], UnitListColumn::Coalition, language),
              language == Language::English ? u"RED" : u"КРАСНЫЙ");
    // They sort after every number.
    EXPECT_FALSE(UnitListSortKeyOf(absurd[1], UnitListColumn::Distance, language).number);
    EXPECT_EQ(UnitListSortKeyOf(absurd[1], UnitListColumn::Latitude, language).text, u"—");
  }
  EXPECT_EQ(UnitListCell(absurd[0], UnitListColumn::Latitude, Language::English), u"N 41°41.96'");

  // Unchecking keeps the rows for the next showing; a map load empties them.
  session.Run(MenuCommand::ToggleUnitList);
  EXPECT_FALSE(MarkOfItem(session, "UnitListItem").marked);
  EXPECT_FALSE(session.CurrentSettings().tools.unitList);
  Load(maps::Terrain::Caucasus);
  EXPECT_TRUE(session.UnitList().empty());
}

// A frame without the own unit: the own icon keeps showing (slot 0 is left alone), but the tools
// take the own unit of the latest frame only, so there are no range rings and no bearing and
// distance from it until it comes back.
TEST_F(SessionTools, AFrameWithoutTheOwnUnitEndsTheRingsAndTheBearingsFromIt) {
  Start("Position=1\nRings=10\nUnitList=1\n");
  session.PointerMove(kPointerX, kPointerY);
  auto frameOf = [&](bool own, int second) {
    session.SetNow(Clock::time_point{} + std::chrono::seconds(second));
    if (own) session.OnDatagram(Unit('0', 617.309, -345.740 + 0.1 * second, "1;1;1"));
    session.OnDatagram(Unit('1', 617.309, -355.740, "1;1;1"));
    session.OnDatagram("*");
  };
  auto readoutLines = [&] {
    const std::u16string text = session.PositionReadout();
    return std::count(text.begin(), text.end(), u'\r') + 1;
  };
  for (int second = 0; second < 5; ++second) frameOf(true, second);
  EXPECT_FALSE(session.ToolsDrawing().underRoute.rings.empty());
  EXPECT_EQ(readoutLines(), 3);
  ASSERT_EQ(session.UnitList().size(), 2u);
  EXPECT_TRUE(session.UnitList()[1].fromOwn);
  for (int second = 5; second < 11; ++second) {
    SCOPED_TRACE(second);
    frameOf(false, second);
    EXPECT_TRUE(session.UnitIcons().sprites[view::kOwnSlot]->Visible());
    EXPECT_TRUE(session.ToolsDrawing().underRoute.rings.empty());
    EXPECT_EQ(readoutLines(), 2);  // the position and MGRS lines only
    ASSERT_EQ(session.UnitList().size(), 1u);
    EXPECT_FALSE(session.UnitList()[0].fromOwn);
  }
  frameOf(true, 11);
  EXPECT_FALSE(session.ToolsDrawing().underRoute.rings.empty());
  EXPECT_EQ(readoutLines(), 3);
}

}  // namespace
}  // namespace vostrell::session
