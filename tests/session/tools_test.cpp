// The controller tools in the map session with a small terrain, without a window: the readout at
// known map points in both languages, range ring radii through zoom steps, the reference point's
// one-shot click and its keeping per terrain, measuring drags, the data watch on a given clock,
// trails through frames, threat rings through zoom steps and the map's darkening.
// Expected figures come from PROJ (cs2cs, geod) and GeographicLib's GeoConvert, run by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "session/life_cycle.h"
#include "session/map_session.h"
#include "session/menu_marks.h"
#include "session/tools.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"
#include "telemetry/unit_type_names.h"
#include "view/tools_picture.h"

namespace vostrell::session {
namespace {

using namespace std::chrono_literals;
using vostrell::testing::ScratchFolder;

constexpr int kWidth = 813, kHeight = 590;
// The pointer's place in the view, put over the Batumi check point (map 617.309, -355.740) by the
// camera: scene = map + offset (-155, 465) at scale 1, window y down from the view's top.
constexpr float kPointerX = 400, kPointerY = 300;
constexpr float kCameraX = 617.309f - 155 - kPointerX, kCameraY = -355.740f + 465 - (kHeight - kPointerY);

class SessionTools : public ::testing::Test {
 protected:
  void Start(const std::string& tools = "") {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile("vostrell.ini",
                     "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n" +
                         (tools.empty() ? "" : "[Tools]\n" + tools));
    vostrell::testing::WriteTerrains(folder);
    session.SetViewSize(kWidth, kHeight);
    const StartupResult result =
        RunStartup(session, {.loadUnitTypes = [] {},
                             .readSettings = [&] { return ReadSettings(folder.Path() / "vostrell.ini"); },
                             .openListener = [](std::uint16_t) {}});
    ASSERT_FALSE(result.error);
    Load(maps::Terrain::Caucasus);
  }
  void Load(maps::Terrain terrain) {
    ASSERT_FALSE(session.LoadTerrain(terrain, ReadTerrainFiles(terrain), diagnostics).error);
    session.PlaceCamera(kCameraX, kCameraY);
  }
  // The own unit 10 km north of Batumi (north first, then heading, then east).
  void OwnNorthOfBatumi() {
    session.OnDatagram("0;-345.740;0;617.309;1;1;1;");
    session.OnDatagram("*");
  }
  std::pair<float, float> OwnInWindow() const {
    const view::Vec3 p = session.UnitIcons().sprites[view::kOwnSlot]->Position();
    return {p.x - session.Scene().camera.Position().x,
            static_cast<float>(kHeight) - (p.y - session.Scene().camera.Position().y)};
  }

  // A unit record: coalition digit, then north, heading, east and the type code.
  static std::string Unit(char coalition, double east, double north, const char* type) {
    char text[96];
    std::snprintf(text, sizeof text, "%c;%.3f;0;%.3f;%s;", coalition, north, east, type);
    return text;
  }
  // Where a map point lies in the view now.
  MapView ViewNow() const {
    const view::Vec3 cam = session.Scene().camera.Position();
    return {cam.x,
            cam.y,
            session.ViewScale(),
            kWidth,
            kHeight,
            session.LoadedMap().mapOffsetX,
            session.LoadedMap().mapOffsetY};
  }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MapSession session;
  std::ostringstream diagnostics;
};

TEST(ToolsArithmetic, MapViewConvertsBothWays) {
  const MapView view{.cameraX = 10,
                     .cameraY = -20,
                     .viewScale = 2,
                     .width = 800,
                     .height = 600,
                     .offsetX = -155,
                     .offsetY = 465};
  struct Case {
    float px, py;
    geo::MapPoint map;
  } cases[] = {
      {0, 600, {5 + 155, -10 - 465}}, {100, 100, {55 + 155, 240 - 465}}, {800, 0, {405 + 155, 290 - 465}}};
  for (const Case& c : cases) {
    const geo::MapPoint got = view.FromWindow(c.px, c.py);
    EXPECT_DOUBLE_EQ(got.x, c.map.x);
    EXPECT_DOUBLE_EQ(got.y, c.map.y);
    const auto [x, y] = view.ToWindow(c.map);
    EXPECT_FLOAT_EQ(x, c.px);
    EXPECT_FLOAT_EQ(y, c.py);
  }
}

TEST(ToolsArithmetic, RingRadiiReachTheFarthestCornerAndStopAtTwenty) {
  struct Case {
    double stepKm;
    float scale, cx, cy;
    std::size_t count;
    int every;             // the multiple of the step between drawn rings
    bool everyOtherLabel;  // labels so close that only the even rings have one
  } cases[] = {
      {10, 1, 400, 300, 50, 1, true},            // the corners are 500 px away: rings 1..50, cut to 20
      {100, 1, 400, 300, 5, 1, false},           // 100..500
      {100, 1.2f, 400, 300, 4, 1, false},        // 120..480; 600 misses the corners
      {50, 1, 0, 0, 20, 1, false},               // the far corner (800, 600) is 1000 px away
      {10, 1, -2000, 300, 20, 1, true},          // off the view to the left: rings reach in from outside
      {1000, 1, 400, 300, 0, 1, false},          // the first ring lies beyond every corner
      {28, 1, 400, 300, 17, 1, false},           // labels 28 px apart: each ring has one
      {27, 1, 400, 300, 18, 1, true},            // 27 px: a label on every other ring
      {8, 1, 400, 300, 62, 1, true},             // 8 px apart: close enough to keep every ring
      {10, 0.79f, 400, 300, 31, 2, true},        // 7.9 px apart would merge: every 2nd ring, 15.8 px apart
      {10, 0.3f, 400, 300, 33, 5, true},         // 3 px: every 5th, 15 px apart
      {10, 0.05f, 400, 300, 50, 20, true},       // 0.5 px: every 20th, 10 px apart
      {1, 1e-6f, 400, 300, 50, 10000000, true},  // a millionth of a pixel: every 10,000,000th ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stepKm) + " km at " + std::to_string(c.scale));
    const std::vector<RangeRing> rings = RingRadii(c.stepKm, c.scale, c.cx, c.cy, 800, 600);
    EXPECT_EQ(rings.size(), std::min<std::size_t>(c.count, kMaxRings));
    const double gap = c.every * c.stepKm * c.scale;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const int k = static_cast<int>(i) + 1;
      EXPECT_NEAR(rings[i].radius, k * gap, 1e-3 * k * gap);
      EXPECT_EQ(rings[i].multiple, k * c.every);
      EXPECT_EQ(rings[i].labelled, !c.everyOtherLabel || k % 2 == 0) << k;
      if (i > 0) {
        EXPECT_GE(rings[i].radius - rings[i - 1].radius, kMinRingGap - 1e-3);
      }
    }
  }
  EXPECT_TRUE(RingRadii(0, 1, 0, 0, 800, 600).empty());
  EXPECT_TRUE(RingRadii(1e300, 1e30f, 0, 0, 800, 600).empty());
  EXPECT_TRUE(RingRadii(1e-300, 1, 0, 0, 800, 600).empty());
}

TEST(ToolsArithmetic, TextsInBothLanguages) {
  EXPECT_EQ(RingLabel(10, RingsUnit::Km, 3, Language::English), u"30 km");
  EXPECT_EQ(RingLabel(10, RingsUnit::Km, 3, Language::Russian), u"30 км");
  EXPECT_EQ(RingLabel(20, RingsUnit::Nm, 2, Language::English), u"40 NM");
  EXPECT_EQ(RingLabel(2.5, RingsUnit::Nm, 3, Language::Russian), u"7.5 миль");
  EXPECT_EQ(DataWatchText(2999ms, Language::English), std::nullopt);
  EXPECT_EQ(DataWatchText(3s, Language::English), u"NO DATA 3 s");
  EXPECT_EQ(DataWatchText(5999ms, Language::Russian), u"НЕТ ДАННЫХ 5 с");
  EXPECT_EQ(ReferencePrefix(Language::English), u"REF ");
  EXPECT_EQ(ReferencePrefix(Language::Russian), u"ОТ ОП ");
  EXPECT_EQ(ReferenceLabel(Language::English), u"REF");
  EXPECT_EQ(ReferenceLabel(Language::Russian), u"ОП");
}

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

TEST_F(SessionTools, RingsFollowTheOwnUnitAndTheZoom) {
  Start("Rings=10\n");
  EXPECT_TRUE(MarkOfItem(session, "Rings10Km").marked);
  EXPECT_TRUE(session.ToolsDrawing().Empty());  // no own unit shown yet
  OwnNorthOfBatumi();
  struct Case {
    MenuCommand command;
    float stepPixels;
  } cases[] = {
      {MenuCommand::None, 10},
      {MenuCommand::ZoomIn, 12},
      {MenuCommand::ZoomOut, 10},
      {MenuCommand::ZoomOut, 10 / 1.2f},
      {MenuCommand::Rings10Nm, 18.52f / 1.2f},
      {MenuCommand::Rings50Km, 50 / 1.2f},
  };
  for (const Case& c : cases) {
    session.Run(c.command);
    SCOPED_TRACE(static_cast<int>(c.command));
    const auto [cx, cy] = OwnInWindow();
    const view::ToolsPicture picture = session.ToolsDrawing();
    const auto& rings = picture.underRoute.rings;
    ASSERT_FALSE(rings.empty());
    ASSERT_LE(rings.size(), static_cast<std::size_t>(kMaxRings));
    EXPECT_TRUE(picture.underRoute.strokes.empty());
    // Rings closer than two labels' height have a label on every other ring.
    const bool crowded = c.stepPixels < kRingLabelSpacing;
    EXPECT_EQ(picture.underRoute.texts.size(), crowded ? rings.size() / 2 : rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
      EXPECT_NEAR(rings[i].cx, cx, 0.01);
      EXPECT_NEAR(rings[i].cy, cy, 0.01);
      EXPECT_NEAR(rings[i].radius, (i + 1) * c.stepPixels, 0.01);
      // Thin and translucent over the map.
      EXPECT_EQ(rings[i].width, 1);
      EXPECT_LT(rings[i].colour.a, 0.8f);
    }
    for (const view::ToolsPicture::Text& label : picture.underRoute.texts) EXPECT_LT(label.colour.a, 1);
    // As many as reach the farthest corner of the view.
    const double farthest = std::max({std::hypot(cx, cy), std::hypot(kWidth - cx, cy),
                                      std::hypot(cx, kHeight - cy), std::hypot(kWidth - cx, kHeight - cy)});
    EXPECT_EQ(rings.size(),
              std::min<std::size_t>(kMaxRings, static_cast<std::size_t>(farthest / c.stepPixels)));
  }
  // The rings follow the unit to its next place.
  session.OnDatagram("0;-300;0;600;1;1;1;");
  session.OnDatagram("*");
  const auto [cx, cy] = OwnInWindow();
  const view::ToolsPicture moved = session.ToolsDrawing();
  const view::ToolsPicture::Ring& first = moved.underRoute.rings.at(0);
  EXPECT_NEAR(first.cx, cx, 0.01);
  EXPECT_NEAR(first.cy, cy, 0.01);
  EXPECT_NEAR(first.radius, 50 / 1.2f, 0.01);
  EXPECT_EQ(moved.underRoute.texts.at(1).text, u"100 km");
  session.Run(MenuCommand::RingsOff);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  EXPECT_TRUE(MarkOfItem(session, "RingsOff").marked);
  EXPECT_FALSE(MarkOfItem(session, "Rings50Km").marked);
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

// A font as wide as the map's widest digits and letters: every character 8 pixels on, lines 14 high.
view::GlyphMetrics WideFont() {
  view::GlyphMetrics metrics;
  metrics.lineHeight = 14;
  metrics.glyphs.resize(view::kGlyphCount, view::GlyphInfo{.advance = 8, .width = 8, .height = 12});
  return metrics;
}

// The distance from a point to the nearest point of a box.
double DistanceToBox(const view::PanelPlacement& box, float x, float y) {
  const double dx = std::max({box.left - x, 0.0f, x - box.right});
  const double dy = std::max({box.top - y, 0.0f, y - box.bottom});
  return std::hypot(dx, dy);
}

// The distance from a point to the segment from (x0, y0) to (x1, y1).
double DistanceToSegment(float px, float py, float x0, float y0, float x1, float y1) {
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// The measured line's label stays whole inside the view beside the line, whatever the drag: ends in
// the view, at its edges and corners, beyond them, and a line panned wholly out of the view.
TEST_F(SessionTools, TheMeasuringLabelStaysWholeInsideTheViewBesideTheLine) {
  Start();
  session.Run(MenuCommand::ToggleMeasure);
  const view::GlyphMetrics font = WideFont();
  struct Drag {
    float x0, y0, x1, y1;
    float panX = 0;  // a right drag after the measuring one
  } drags[] = {
      {100, 100, 300, 200},                   // room below and right of the end
      {100, 100, 700, 300},                   // the label would reach past the right edge
      {100, 100, 760, 300},                   //
      {100, 100, kWidth, 300},                // ends at the right edge
      {100, 100, kWidth + 400, 300},          // beyond it
      {400, 300, kWidth - 1, kHeight - 1},    // into the bottom-right corner
      {400, 300, kWidth + 50, kHeight + 80},  // beyond that corner
      {400, 300, 400, kHeight + 500},         // straight down beyond the bottom
      {400, 300, -300, -200},                 // beyond the top-left corner
      {700, 500, 0, 0},                       // into the top-left corner
      {10, 10, 5, 3},                         // a short line in the corner
      {500, 20, 780, 5},                      // along the top edge
      {700, 300, 760, 310, -2000},            // panned wholly out to the left
      {100, 100, 300, 200, 3000},             // panned wholly out to the right
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(std::to_string(d.x1) + ", " + std::to_string(d.y1) + " pan " + std::to_string(d.panX));
    session.PointerDown(d.x0, d.y0, PointerButton::Left);
    session.PointerMove(d.x1, d.y1);
    session.PointerUp();
    if (d.panX != 0) {
      session.PointerDown(0, 300, PointerButton::Right);
      session.PointerMove(d.panX, 300);
      session.PointerUp();
    }
    const view::ToolsPicture picture = session.ToolsDrawing();
    ASSERT_EQ(picture.onTop.panels.size(), 1u);
    ASSERT_EQ(picture.onTop.strokes.size(), 2u);
    const view::ToolsPicture::Panel& label = picture.onTop.panels[0];
    const view::PanelPlacement box = view::PlacePanel(label, font, kWidth, kHeight);
    // The whole text and its box.
    EXPECT_GE(box.right - box.left, view::TextWidth(label.text, font));
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, kWidth);
    EXPECT_LE(box.bottom, kHeight);
    const auto [x0, y0] = picture.onTop.strokes[0].points[0];
    const auto [x1, y1] = picture.onTop.strokes[0].points[1];
    if (d.panX != 0) continue;  // no part of the line to be beside
    if (x1 >= 0 && y1 >= 0 && x1 <= kWidth && y1 <= kHeight) {
      // Beside the end, leaving the end itself free.
      EXPECT_GT(DistanceToBox(box, x1, y1), 3);
      EXPECT_LT(DistanceToBox(box, x1, y1), 16);
    } else {
      // Beside the line where it leaves the view.
      double nearest = 1e9;
      for (float t = 0; t <= 1; t += 0.001f) {
        const float x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
        if (x >= 0 && y >= 0 && x <= kWidth && y <= kHeight)
          nearest = std::min(nearest, DistanceToBox(box, x, y));
      }
      EXPECT_LT(nearest, 16);
      EXPECT_GT(DistanceToSegment((box.left + box.right) / 2, (box.top + box.bottom) / 2, x0, y0, x1, y1), 5);
    }
  }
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

TEST_F(SessionTools, WithEveryToolOffNothingIsDrawnAndLeftDragsPan) {
  Start();
  OwnNorthOfBatumi();
  session.PointerMove(kPointerX, kPointerY);
  session.Tick(Clock::now() + 1h);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  const float x = session.Scene().camera.Position().x;
  EXPECT_FALSE(session.PointerMove(50, 50).redraw);  // no readout to follow the pointer
  session.PointerDown(50, 50, PointerButton::Left);
  session.PointerMove(70, 50);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position().x, x - 20);
  for (const char* item : {"PositionItem", "MeasureItem", "DataWatchItem", "Rings10Km"})
    EXPECT_FALSE(MarkOfItem(session, item).marked) << item;
  EXPECT_TRUE(MarkOfItem(session, "RingsOff").marked);
  EXPECT_EQ(session.CurrentSettings().tools, ToolSettings{});
}

}  // namespace
}  // namespace vostrell::session

namespace vostrell::session {
namespace {

// Two units move on known straight paths, one frame a second: each trail holds a dot per second of
// its own unit's past positions for the trail time, fading with age, drawn for the units the view
// filter shows; a third standing still shows only its newest dot, the others lying under it; "quit"
// and a map load clear them.
TEST_F(SessionTools, TrailsAgeThroughFramesAndFollowTheViewFilter) {
  Start("Trails=30\n");
  EXPECT_TRUE(MarkOfItem(session, "Trails30S").marked);
  const Clock::time_point start = Clock::time_point{} + 1000s;
  // At scale 1 (a pixel a kilometre): the own unit goes east at 0.6 km/s, a red one north at
  // 0.8 km/s, a blue one stands.
  auto ownAt = [](int second) { return geo::MapPoint{600 + 0.6 * second, -330}; };
  auto redAt = [](int second) { return geo::MapPoint{610, -340 + 0.8 * second}; };
  const geo::MapPoint blueAt{590, -350};
  auto frameAt = [&](int second) {
    session.SetNow(start + std::chrono::seconds(second));
    session.OnDatagram(Unit('0', ownAt(second).x, ownAt(second).y, "1;1;1"));
    session.OnDatagram(Unit('1', redAt(second).x, redAt(second).y, "1;1;1"));
    session.OnDatagram(Unit('2', blueAt.x, blueAt.y, "1;1;1"));
    session.OnDatagram("*");
  };
  auto expectDotAt = [&](const view::ToolsPicture::Dot& dot, geo::MapPoint where, float alpha) {
    const auto [x, y] = ViewNow().ToWindow(where);
    EXPECT_NEAR(dot.x, x, 0.01);
    EXPECT_NEAR(dot.y, y, 0.01);
    EXPECT_EQ(dot.size, 4);
    EXPECT_NEAR(dot.colour.a, alpha, 1e-5);
  };
  struct Case {
    int lastSecond;    // frames run up to this second
    std::size_t dots;  // per trail
    int oldest;        // second of the oldest dot
  } cases[] = {{0, 1, 0}, {9, 10, 0}, {29, 30, 0}, {30, 30, 1}, {45, 30, 16}};
  int next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastSecond);
    for (; next <= c.lastSecond; ++next) frameAt(next);
    ASSERT_EQ(session.Trails().Trails().size(), 3u);
    EXPECT_EQ(session.Trails().Trails()[2].Count(), c.dots);
    const view::ToolsPicture picture = session.ToolsDrawing();
    const auto& dots = picture.underIcons.dots;
    ASSERT_EQ(dots.size(), 2 * c.dots + 1);
    // The own unit's trail first (its track came first), each oldest dot first.
    const float oldestAlpha = 1 - static_cast<float>(c.lastSecond - c.oldest) / 30;
    expectDotAt(dots[0], ownAt(c.oldest), oldestAlpha);
    expectDotAt(dots[c.dots - 1], ownAt(c.lastSecond), 1);
    expectDotAt(dots[c.dots], redAt(c.oldest), oldestAlpha);
    expectDotAt(dots[2 * c.dots - 1], redAt(c.lastSecond), 1);
    expectDotAt(dots[2 * c.dots], blueAt, 1);
    EXPECT_EQ(dots[0].colour.r, 1);
    EXPECT_EQ(dots[0].colour.b, 1);       // own: white
    EXPECT_EQ(dots[c.dots].colour.b, 0);  // red
  }
  // Only the own unit's trail while the filter shows only it; the red one is kept.
  session.Run(MenuCommand::ShowOwnOnly);
  EXPECT_EQ(session.ToolsDrawing().underIcons.dots.size(), 30u);
  session.Run(MenuCommand::ShowAllUnits);
  // After a zoom and the next frame, the newest dot lies under the own icon again.
  session.Run(MenuCommand::ZoomIn);
  frameAt(next++);
  {
    const view::ToolsPicture picture = session.ToolsDrawing();
    const auto [ox, oy] = OwnInWindow();
    const auto& newest = picture.underIcons.dots.at(29);
    EXPECT_NEAR(newest.x, ox, 0.01);
    EXPECT_NEAR(newest.y, oy, 0.01);
  }
  // "quit" clears the tracks and trails.
  session.OnDatagram("quit");
  EXPECT_EQ(session.Trails().DotCount(), 0u);
  EXPECT_TRUE(session.UnitTracker().Tracks().empty());
  EXPECT_TRUE(session.ToolsDrawing().underIcons.Empty());
  // So does a map load.
  frameAt(next++);
  frameAt(next++);
  EXPECT_EQ(session.Trails().DotCount(), 6u);
  Load(maps::Terrain::Caucasus);
  EXPECT_EQ(session.Trails().DotCount(), 0u);
  EXPECT_TRUE(session.UnitTracker().Tracks().empty());
  // Turned off, nothing is kept.
  frameAt(next++);
  session.Run(MenuCommand::TrailsOff);
  EXPECT_EQ(session.Trails().DotCount(), 0u);
  frameAt(next++);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  EXPECT_TRUE(MarkOfItem(session, "TrailsOff").marked);
}

// Threat rings: about the red and blue units whose type has a range, radius the range times the
// view scale through zoom steps, in the coalition's colour, once per site.
TEST_F(SessionTools, ThreatRingsTakeTheRangesThroughZoomSteps) {
  Start("Threats=1\n");
  EXPECT_TRUE(MarkOfItem(session, "ThreatsItem").marked);
  std::string message;
  session.SetUnitTypes(session.UnitTypes(), telemetry::UnitTypeNames::FromText(
                                                "9 4 2 samA sam 40km Medium-range missile launcher\n"
                                                "9 3 1 pnzA aaa 2.5km Towed twin anti-aircraft gun\n"
                                                "9 4 4 samB sam - Search radar\n"
                                                "1 1 1 aviaA air  Air-superiority fighter\n",
                                                "unit_types.txt", message));
  ASSERT_EQ(message, "");
  session.OnDatagram(Unit('0', 617.309, -345.740, "1;1;1"));
  session.OnDatagram(Unit('1', 620, -350, "9;4;2"));  // 40 km
  session.OnDatagram(Unit('1', 622, -351, "9;4;4"));  // a radar: no range
  session.OnDatagram(Unit('1', 624, -352, "1;1;1"));  // a fighter: no range
  session.OnDatagram(Unit('2', 610, -360, "9;3;1"));  // 2.5 km
  session.OnDatagram(Unit('2', 605, -365, "9;4;2"));  // two launchers of one site: one ring
  session.OnDatagram(Unit('2', 605, -365, "9;4;2"));
  session.OnDatagram(Unit('2', 630, -340, "7;7;7"));  // not in the list
  session.OnDatagram("*");
  struct Ring {
    geo::MapPoint centre;
    double rangeKm;
    bool red;
  };
  const Ring all[] = {{{620, -350}, 40, true}, {{610, -360}, 2.5, false}, {{605, -365}, 40, false}};
  struct Case {
    MenuCommand command;
    float scale;
  } cases[] = {{MenuCommand::None, 1},
               {MenuCommand::ZoomIn, 1.2f},
               {MenuCommand::ZoomOut, 1},
               {MenuCommand::ZoomOut, 1 / 1.2f}};
  for (const Case& c : cases) {
    session.Run(c.command);
    SCOPED_TRACE(c.scale);
    ASSERT_NEAR(session.ViewScale(), c.scale, 1e-5);
    const auto& rings = session.ToolsDrawing().underRoute.rings;
    ASSERT_EQ(rings.size(), std::size(all));
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const auto [cx, cy] = ViewNow().ToWindow(all[i].centre);
      EXPECT_EQ(rings[i].width, 1);
      EXPECT_EQ(rings[i].colour.r, all[i].red ? 1 : 0);
      EXPECT_EQ(rings[i].colour.b, all[i].red ? 0 : 1);
      EXPECT_NEAR(rings[i].cx, cx, 0.01);
      EXPECT_NEAR(rings[i].cy, cy, 0.01);
      EXPECT_NEAR(rings[i].radius, all[i].rangeKm * c.scale, 0.01);
    }
  }
  // The view filter: blue only.
  session.Run(MenuCommand::ShowOwnAndBlue);
  EXPECT_EQ(session.ToolsDrawing().underRoute.rings.size(), 2u);
  session.Run(MenuCommand::ShowOwnOnly);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  session.Run(MenuCommand::ShowAllUnits);
  session.Run(MenuCommand::ToggleThreats);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  EXPECT_FALSE(MarkOfItem(session, "ThreatsItem").marked);
  session.Run(MenuCommand::ToggleThreats);
  // A missing list: one line of message, no names, no rings.
  message.clear();
  session.SetUnitTypes(session.UnitTypes(),
                       telemetry::UnitTypeNames::Load(folder.Path() / "none.txt", message));
  EXPECT_NE(message, "");
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
}

TEST_F(SessionTools, DimChoicesSetTheMapDarkening) {
  Start("Dim=25\n");
  struct Case {
    MenuCommand command;
    const char* item;
    float dim;
  } cases[] = {{MenuCommand::None, "Dim25", 0.25f},
               {MenuCommand::Dim75, "Dim75", 0.75f},
               {MenuCommand::Dim50, "Dim50", 0.5f},
               {MenuCommand::DimOff, "DimOff", 0}};
  for (const Case& c : cases) {
    session.Run(c.command);
    EXPECT_TRUE(MarkOfItem(session, c.item).marked) << c.item;
    EXPECT_FLOAT_EQ(session.ToolsDrawing().mapDim, c.dim) << c.item;
  }
  EXPECT_TRUE(session.ToolsDrawing().Empty());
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

}  // namespace
}  // namespace vostrell::session
namespace vostrell::session {
namespace {

// What the icons and the tools show, to compare a picture after zoom steps with the one the same
// frame sent again at that scale gives.
struct Shown {
  std::vector<std::tuple<bool, float, float, float, int>>
      icons;                                           // slots 0..2: seen, x, y, rotation, material
  std::vector<std::tuple<float, float, float>> rings;  // range and threat rings
  std::u16string readout;
  std::vector<UnitListRow> rows;
  bool operator==(const Shown&) const = default;
};

Shown ShownBy(const MapSession& session) {
  Shown shown;
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const view::SceneObject& icon = *session.UnitIcons().sprites[slot];
    shown.icons.emplace_back(icon.Visible(), icon.Position().x, icon.Position().y, icon.Rotation(),
                             icon.Material());
  }
  for (const auto& ring : session.ToolsDrawing().underRoute.rings)
    shown.rings.emplace_back(ring.cx, ring.cy, ring.radius);
  shown.readout = session.PositionReadout();
  shown.rows = session.UnitList();
  return shown;
}

// The tools and the icons work from the units' map positions: after zoom steps without a frame the
// readout's bearing and range from the own unit, the range and threat rings, the unit list and the
// icons are what the same frame sent again gives.
TEST_F(SessionTools, AfterZoomStepsIconsAndToolsAreWhereTheSameFrameSentAgainPutsThem) {
  Start("Position=1\nThreats=1\nRings=50\n");
  std::string message;
  session.SetUnitTypes(session.UnitTypes(),
                       telemetry::UnitTypeNames::FromText(
                           "9 4 2 samA sam 40km Medium-range missile launcher\n", "unit_types.txt", message));
  ASSERT_EQ(message, "");
  session.SetViewSize(kWidth, 613);
  session.PlaceCamera(0, 0);
  auto sendFrame = [&] {
    for (const char* text : {"0;-355.7;0;617.3;1;1;1;", "1;-300;0;500;9;4;2;", "*"}) session.OnDatagram(text);
  };
  sendFrame();
  session.PointerMove(5, 600);
  struct Case {
    int steps;                // zoom steps in (positive) or out
    const char16_t* bearing;  // the readout's line from the own unit, where checked by hand
  } cases[] = {
      {3, u"263° 469.3 km 253.4 NM"},  // GeographicLib: 263.2°, 469.27 km
      {-1, nullptr},
      {-5, nullptr},
      {2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    for (int i = 0; i < std::abs(c.steps); ++i)
      session.Run(c.steps > 0 ? MenuCommand::ZoomIn : MenuCommand::ZoomOut);
    const Shown zoomed = ShownBy(session);
    ASSERT_FALSE(zoomed.rings.empty());
    if (c.bearing) {
      EXPECT_EQ(zoomed.readout.substr(zoomed.readout.rfind(u'\r') + 1), c.bearing);
    }
    sendFrame();
    EXPECT_EQ(ShownBy(session), zoomed);
  }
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
