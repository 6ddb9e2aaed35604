// The controller tools' own state through the session with a small terrain: the readout at known
// map points in both languages, the reference point's one-shot click, its refusal outside the valid
// area and its keeping per terrain, measuring drags and the data watch on a given clock.
// Expected figures come from PROJ (cs2cs, geod) and GeographicLib's GeoConvert, run by hand.
#include "session/session_tools_fixture.h"

namespace vostrell::session {
namespace {

TEST_F(SessionTools, ReadoutAtTheBatumiCheckPointInBothLanguages) {
  Start("Position=1\nReferenceCaucasus=600,-355.74\n");
  session.PointerMove(kPointerX, kPointerY);
  struct Case {
    bool own;
    MenuCommand language;
    std::u16string text;
  } cases[] = {
      {false, MenuCommand::SelectEnglish,
       u"N 41°36.62'  E 041°35.96'\r37T GG 1659 0977\rREF 096° 17.2 km 9.3 NM"},
      {true, MenuCommand::SelectEnglish,
       u"N 41°36.62'  E 041°35.96'\r37T GG 1659 0977\r186° 9.9 km 5.4 NM\rREF 096° 17.2 km 9.3 NM"},
      {true, MenuCommand::SelectRussian,
       u"N 41°36.62'  E 041°35.96'\r37T GG 1659 0977\r186° 9.9 км 5.4 миль\rОТ ОП 096° 17.2 км 9.3 миль"},
  };
  for (const Case& c : cases) {
    if (c.own) OwnNorthOfBatumi();
    session.Run(c.language);
    EXPECT_EQ(session.PositionReadout(), c.text);
    const view::ToolsPicture picture = session.ToolsDrawing();
    ASSERT_EQ(picture.onTop.panels.size(), 1u);
    const view::ToolsPicture::Panel& panel = picture.onTop.panels[0];
    EXPECT_EQ(panel.text, c.text);
    EXPECT_EQ(panel.anchor, view::PanelAnchor::BottomRight);
    EXPECT_EQ(panel.x, kWidth - 5);
    EXPECT_EQ(panel.y, kHeight - 5);
    EXPECT_GT(panel.boxColour.a, 0);
  }
  // Off the view, or with the item unchecked, no readout.
  EXPECT_TRUE(session.PointerLeave().redraw);
  EXPECT_EQ(session.PositionReadout(), u"");
  session.PointerMove(kPointerX, kPointerY);
  session.Run(MenuCommand::TogglePosition);
  EXPECT_EQ(session.PositionReadout(), u"");
  EXPECT_FALSE(MarkOfItem(session, "PositionItem").marked);
}

// Inside each terrain frame's valid area (3,000 km of the map origin on either axis) the readout
// gives the position, MGRS and the bearing and distance from the reference point; outside it each of
// those values reads "—". Expected figures: cs2cs with the frames of /maps (map point to latitude and
// longitude), GeoConvert -d and -m -p -1 (minutes and MGRS), GeodSolve -i from the reference point.
TEST_F(SessionTools, ReadoutGivesNoValueOutsideEachTerrainsValidArea) {
  Start("Position=1\nReferenceCaucasus=617.309,-355.74\nReferenceNttr=-17.352,-398.089\n");
  const std::u16string none = u"—  —\r—\rREF — — —";
  struct Case {
    maps::Terrain terrain;
    geo::MapPoint map;
    std::u16string text;
  } cases[] = {
      {maps::Terrain::Caucasus,
       {2990, 2990},
       u"N 58°10.74'  E 091°22.78'\r46V DK 0470 4978\rREF 045° 3905.1 km 2108.6 NM"},
      {maps::Terrain::Caucasus,
       {-2990, -2990},
       u"N 16°22.92'  E 006°44.39'\r32Q KD 5859 1253\rREF 241° 4348.4 km 2348.0 NM"},
      {maps::Terrain::Caucasus, {3010, 0}, none},
      {maps::Terrain::Caucasus, {0, -3010}, none},
      {maps::Terrain::Caucasus, {-1e30, 1e30}, none},
      {maps::Terrain::Nttr,
       {2990, -2990},
       u"N 11°21.90'  W 088°55.14'\r16P BT 9058 5702\rREF 130° 3804.5 km 2054.3 NM"},
      {maps::Terrain::Nttr,
       {-2990, 2990},
       u"N 56°49.93'  W 165°47.51'\r03V VC 5168 9899\rREF 318° 4377.4 km 2363.6 NM"},
      {maps::Terrain::Nttr, {-3010, 0}, none},
      {maps::Terrain::Nttr, {0, 22000}, none},  // beyond the north pole
      {maps::Terrain::Nttr, {3.0e38, -3.0e38}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.terrain) << " " << c.map.x << "," << c.map.y);
    Load(c.terrain);
    // The camera that puts the pointer over the map point (scene = map + offset at scale 1).
    session.PlaceCamera(static_cast<float>(c.map.x + session.LoadedMap().mapOffsetX - kPointerX),
                        static_cast<float>(c.map.y + session.LoadedMap().mapOffsetY - (kHeight - kPointerY)));
    session.PointerMove(kPointerX, kPointerY);
    EXPECT_EQ(session.PositionReadout(), c.text);
  }
  // An own unit outside the area gives no bearing and distance to a point inside it. The pointer
  // is back on the reference point, at zero range.
  Load(maps::Terrain::Caucasus);
  session.PointerMove(kPointerX, kPointerY);
  session.OnDatagram("0;5000;0;617.309;1;1;1;");
  session.OnDatagram("*");
  ASSERT_TRUE(session.UnitIcons().sprites[view::kOwnSlot]->Visible());
  EXPECT_EQ(session.PositionReadout(),
            u"N 41°36.62'  E 041°35.96'\r37T GG 1659 0977\r— — —\rREF 0.0 km 0.0 NM");
}

TEST_F(SessionTools, AReferenceClickOutsideTheValidAreaPlacesNothingAndSaysWhy) {
  Start("ReferenceCaucasus=617.309,-355.74\n");
  // The pointer 3,005 km east of the map origin.
  session.PlaceCamera(3005 + session.LoadedMap().mapOffsetX - kPointerX, kCameraY);
  struct Case {
    MenuCommand language;
    std::u16string text;
  } cases[] = {
      {MenuCommand::SelectEnglish, u"OUTSIDE THE MAP AREA: REFERENCE POINT NOT SET"},
      {MenuCommand::SelectRussian, u"ВНЕ ОБЛАСТИ КАРТЫ: ОПОРНАЯ ТОЧКА НЕ УСТАНОВЛЕНА"},
  };
  for (const Case& c : cases) {
    session.Run(c.language);
    session.Run(MenuCommand::SetReferencePoint);
    EXPECT_TRUE(session.PointerDown(kPointerX, kPointerY, PointerButton::Left).redraw);
    session.PointerUp();
    EXPECT_FALSE(session.ReferenceArmed());
    // The point set before stays.
    ASSERT_TRUE(session.CurrentSettings().tools.reference[0]);
    EXPECT_EQ(session.CurrentSettings().tools.reference[0]->x, 617.309);
    // Shown where the readout is, with the position readout off too.
    EXPECT_EQ(session.PositionReadout(), c.text);
    const view::ToolsPicture picture = session.ToolsDrawing();
    ASSERT_EQ(picture.onTop.panels.size(), 1u);
    EXPECT_EQ(picture.onTop.panels[0].text, c.text);
    // With the readout on, above its lines of "—".
    session.Run(MenuCommand::TogglePosition);
    session.PointerMove(kPointerX + 1, kPointerY);
    EXPECT_EQ(session.PositionReadout().substr(0, c.text.size() + 1), c.text + u"\r");
    EXPECT_NE(session.PositionReadout().find(u"—  —\r—\r"), std::u16string::npos);
    session.Run(MenuCommand::TogglePosition);
  }
  // The message goes once the pointer is back over the area.
  EXPECT_TRUE(session.PointerMove(kPointerX - 100, kPointerY).redraw);
  EXPECT_EQ(session.PositionReadout(), u"");
  // On the area's edge the click places the point, and it reads back at the next start.
  session.PlaceCamera(3000 + session.LoadedMap().mapOffsetX - kPointerX, kCameraY);
  session.Run(MenuCommand::SetReferencePoint);
  session.PointerDown(kPointerX, kPointerY, PointerButton::Left);
  session.PointerUp();
  ASSERT_TRUE(session.CurrentSettings().tools.reference[0]);
  EXPECT_EQ(session.CurrentSettings().tools.reference[0]->x, 3000);
  WriteSettings(folder.Path() / "vostrell.ini", session.CurrentSettings());
  EXPECT_EQ(ReadSettings(folder.Path() / "vostrell.ini").tools.reference,
            session.CurrentSettings().tools.reference);
}

TEST_F(SessionTools, AtZeroRangeTheTextsGiveNoBearing) {
  Start("Position=1\n");
  session.Run(MenuCommand::SetReferencePoint);
  session.PointerDown(kPointerX, kPointerY, PointerButton::Left);
  session.PointerUp();
  session.PointerMove(kPointerX, kPointerY);
  EXPECT_EQ(session.PositionReadout(), u"N 41°36.62'  E 041°35.96'\r37T GG 1659 0977\rREF 0.0 km 0.0 NM");
  session.Run(MenuCommand::SelectRussian);
  EXPECT_EQ(session.PositionReadout(), u"N 41°36.62'  E 041°35.96'\r37T GG 1659 0977\rОТ ОП 0.0 км 0.0 миль");
  session.Run(MenuCommand::SelectEnglish);
  // A unit where the own unit is: distance 0.0 km and no bearing in its row.
  session.OnDatagram(Unit('0', 617.309, -345.740, "1;1;1"));
  session.OnDatagram(Unit('1', 617.309, -345.740, "9;4;2"));
  session.OnDatagram("*");
  const std::vector<UnitListRow> rows = session.UnitList();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(UnitListCell(rows[1], UnitListColumn::Bearing, Language::English), u"");
  EXPECT_EQ(UnitListCell(rows[1], UnitListColumn::Distance, Language::English), u"0.0 km");
  // A measured line of no length.
  session.Run(MenuCommand::ToggleMeasure);
  session.PointerDown(kPointerX, kPointerY, PointerButton::Left);
  session.PointerMove(kPointerX + 0.01f, kPointerY);  // 10 m
  session.PointerUp();
  const view::ToolsPicture picture = session.ToolsDrawing();
  ASSERT_EQ(picture.onTop.panels.size(), 2u);
  EXPECT_EQ(picture.onTop.panels[0].text, u"0.0 km 0.0 NM");
}

TEST_F(SessionTools, ReferencePointTakesTheNextLeftClickAndIsKeptPerTerrain) {
  Start();
  const view::Vec3 camera = session.Scene().camera.Position();
  session.Run(MenuCommand::SetReferencePoint);
  EXPECT_TRUE(session.ReferenceArmed());
  // Right and middle buttons still pan; the armed click waits for the left one.
  session.PointerDown(10, 10, PointerButton::Right);
  session.PointerUp();
  EXPECT_TRUE(session.ReferenceArmed());
  EXPECT_TRUE(session.PointerDown(kPointerX, kPointerY, PointerButton::Left).redraw);
  session.PointerMove(kPointerX + 30, kPointerY);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position(), camera);  // the click did not pan
  EXPECT_FALSE(session.ReferenceArmed());
  const auto& placed = session.CurrentSettings().tools.reference[0];
  ASSERT_TRUE(placed);
  EXPECT_NEAR(placed->x, 617.309, 0.001);
  EXPECT_NEAR(placed->y, -355.740, 0.001);
  const view::ToolsPicture picture = session.ToolsDrawing();
  ASSERT_EQ(picture.underRoute.texts.size(), 1u);
  EXPECT_EQ(picture.underRoute.texts[0].text, u"REF");
  ASSERT_EQ(picture.underRoute.rings.size(), 1u);  // a small circle on a cross
  EXPECT_NEAR(picture.underRoute.rings[0].cx, kPointerX, 0.01);
  EXPECT_NEAR(picture.underRoute.rings[0].cy, kPointerY, 0.01);
  EXPECT_EQ(picture.underRoute.rings[0].radius, 6);
  ASSERT_EQ(picture.underRoute.strokes.size(), 2u);
  EXPECT_NEAR(picture.underRoute.strokes[0].points[0].first, kPointerX - 10, 0.01);
  EXPECT_NEAR(picture.underRoute.strokes[0].points[0].second, kPointerY, 0.01);
  // A later left press pans again.
  session.PointerDown(kPointerX, kPointerY, PointerButton::Left);
  session.PointerMove(kPointerX + 30, kPointerY);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position().x, camera.x - 30);

  // NTTR has a point of its own; clearing it there leaves the Caucasus one.
  Load(maps::Terrain::Nttr);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  session.Run(MenuCommand::SetReferencePoint);
  session.PointerDown(100, 100, PointerButton::Left);
  session.PointerUp();
  ASSERT_TRUE(session.CurrentSettings().tools.reference[1]);
  session.Run(MenuCommand::ClearReferencePoint);
  EXPECT_FALSE(session.CurrentSettings().tools.reference[1]);
  session.Run(MenuCommand::SetReferencePoint);
  session.PointerDown(200, 100, PointerButton::Left);
  session.PointerUp();

  // Written at close and read back at the next start.
  WriteSettings(folder.Path() / "vostrell.ini", session.CurrentSettings());
  MapSession next;
  next.ApplySettings(ReadSettings(folder.Path() / "vostrell.ini"));
  EXPECT_EQ(next.CurrentSettings().tools.reference, session.CurrentSettings().tools.reference);
  EXPECT_EQ(next.CurrentSettings().tools.reference[0], placed);
  EXPECT_NEAR(next.CurrentSettings().tools.reference[1]->x, 200 + session.Scene().camera.Position().x - 450,
              0.001);
}

TEST_F(SessionTools, MeasuringDragDrawsALineThatStaysUntilTheNextDragOrUncheck) {
  Start();
  session.Run(MenuCommand::ToggleMeasure);
  EXPECT_TRUE(MarkOfItem(session, "MeasureItem").marked);
  const view::Vec3 camera = session.Scene().camera.Position();
  // Batumi to 22.691 km east of it: map (640, -355.74).
  const float endX = kPointerX + (640 - 617.309f);
  session.PointerDown(kPointerX, kPointerY, PointerButton::Left);
  EXPECT_TRUE(session.PointerMove(endX, kPointerY).redraw);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position(), camera);
  ASSERT_TRUE(session.Measurement());
  view::ToolsPicture picture = session.ToolsDrawing();
  ASSERT_EQ(picture.onTop.strokes.size(), 2u);  // a black edge under a yellow line
  for (const auto& stroke : picture.onTop.strokes) {
    EXPECT_NEAR(stroke.points[0].first, kPointerX, 0.01);
    EXPECT_NEAR(stroke.points[1].first, endX, 0.01);
  }
  ASSERT_EQ(picture.onTop.panels.size(), 1u);
  EXPECT_EQ(picture.onTop.panels[0].text, u"096° 22.6 km 12.2 NM");

  // A double-click lays a waypoint and keeps the line; a right drag pans.
  const auto before = session.Measurement();
  session.PointerMove(100, 100);
  session.PointerDown(100, 100, PointerButton::Left);
  session.PointerUp();
  session.PointerDown(100, 100, PointerButton::Left);
  session.DoubleClick();
  session.PointerUp();
  EXPECT_EQ(session.Route().waypointCount, 1);
  EXPECT_EQ(session.Measurement(), before);
  session.PointerDown(100, 100, PointerButton::Right);
  session.PointerMove(110, 100);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position().x, camera.x - 10);
  // The line is kept in map units: the pan moved it along.
  EXPECT_NEAR(session.ToolsDrawing().onTop.strokes.at(0).points[0].first, kPointerX + 10, 0.01);

  // The next drag replaces it; unchecking removes it.
  session.PointerDown(50, 50, PointerButton::Left);
  session.PointerMove(60, 80);
  session.PointerUp();
  EXPECT_NE(session.Measurement(), before);
  session.Run(MenuCommand::ToggleMeasure);
  EXPECT_FALSE(session.Measurement());
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  // Unchecked, a left drag pans as before.
  const float x = session.Scene().camera.Position().x;
  session.PointerDown(50, 50, PointerButton::Left);
  session.PointerMove(70, 50);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position().x, x - 20);
}

TEST_F(SessionTools, DataWatchCountsTheSecondsSinceTheLastFrame) {
  Start("DataWatch=1\n");
  const Clock::time_point t0 = Clock::time_point{} + 1000h;
  struct Step {
    Clock::duration at;
    const char* datagram;  // sent at `at`, before the tick; nullptr: none
    MenuCommand command;
    std::optional<std::u16string> warning;
    bool redraw;
  } steps[] = {
      {0s, nullptr, MenuCommand::None, std::nullopt, false},  // no units shown yet
      {0s, "0;-345.740;0;617.309;1;1;1;", MenuCommand::None, std::nullopt, false},
      {0s, "*", MenuCommand::None, std::nullopt, false},
      {2999ms, nullptr, MenuCommand::None, std::nullopt, false},
      {3s, nullptr, MenuCommand::None, u"NO DATA 3 s", true},
      {3500ms, nullptr, MenuCommand::None, u"NO DATA 3 s", false},
      {5s, nullptr, MenuCommand::SelectRussian, u"НЕТ ДАННЫХ 5 с", true},
      {5s, "0;-345.740;0;617.309;1;1;1;", MenuCommand::None, u"НЕТ ДАННЫХ 5 с", false},  // not a frame yet
      {6s, "*", MenuCommand::None, std::nullopt, true},
      {9s, nullptr, MenuCommand::SelectEnglish, u"NO DATA 3 s", true},
      {10s, "quit", MenuCommand::None, std::nullopt, true},
      {20s, nullptr, MenuCommand::None, std::nullopt, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count());
    session.SetNow(t0 + s.at);
    if (s.datagram) session.OnDatagram(s.datagram);
    session.Run(s.command);
    EXPECT_EQ(session.Tick(t0 + s.at).redraw, s.redraw);
    EXPECT_EQ(session.DataWatchWarning(), s.warning);
    const view::ToolsPicture picture = session.ToolsDrawing();
    if (s.warning) {
      ASSERT_EQ(picture.onTop.panels.size(), 1u);
      EXPECT_EQ(picture.onTop.panels[0].text, *s.warning);
      EXPECT_EQ(picture.onTop.panels[0].anchor, view::PanelAnchor::TopLeft);
      EXPECT_EQ(picture.onTop.panels[0].textColour, (view::Colour{1, 0, 0, 1}));
    } else {
      EXPECT_TRUE(picture.Empty());
    }
  }
  // Unchecked, the warning never shows.
  OwnNorthOfBatumi();
  session.Run(MenuCommand::ToggleDataWatch);
  EXPECT_FALSE(session.Tick(t0 + 60s).redraw);
  EXPECT_EQ(session.DataWatchWarning(), std::nullopt);
}

}  // namespace
}  // namespace vostrell::session
