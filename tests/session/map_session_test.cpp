// The map session with a small terrain: the first-resize load, map loads from the menu, zoom,
// language, view filter, telemetry frames and the pointer, without a window.
#include "session/map_session.h"

#include <gtest/gtest.h>

#include <sstream>

#include "session/life_cycle.h"
#include "session/menu_marks.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"
#include "telemetry/material_library.h"
#include "view/extended.h"

namespace vostrell::session {
namespace {

using vostrell::testing::ScratchFolder;

class SessionMap : public ::testing::Test {
 protected:
  explicit SessionMap(std::string settings = "Port=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=2\n") {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile("vostrell.ini", "[Program setup]\n" + settings);
    vostrell::testing::WriteTerrains(folder);
  }
  // Start-up and the first resize, as the window runs them.
  void Start() {
    session.SetViewSize(813, 590);
    const StartupResult result =
        RunStartup(session, {.loadUnitTypes =
                                 [&] {
                                   telemetry::UnitTypeTable types;
                                   LoadUnitTypeTable(types, telemetry::UnitTypeFilePath());
                                   session.SetUnitTypes(std::move(types), {});
                                 },
                             .readSettings = [&] { return ReadSettings(folder.Path() / "vostrell.ini"); },
                             .openListener = [](std::uint16_t) {}});
    ASSERT_FALSE(result.error) << *result.error;
    if (const auto terrain = session.StartupTerrain()) {
      ASSERT_FALSE(Load(*terrain).error);
    }
    if (const auto command = session.StartupIconCommand()) session.Run(*command);
  }
  Effects Load(maps::Terrain terrain) {
    return session.LoadTerrain(terrain, ReadTerrainFiles(terrain), diagnostics);
  }
  bool Marked(const char* item) const { return MarkOfItem(session, item).marked; }
  bool Default(const char* item) const { return MarkOfItem(session, item).isDefault; }
  const view::Scene& Scene() const { return session.Scene(); }
  void Datagram(const std::string& text) { session.OnDatagram(text); }

  ScratchFolder folder;
  MapSession session;
  std::ostringstream diagnostics;
};

TEST_F(SessionMap, FirstResizeLoadsTheConfiguredMapWithPoolAndMarkers) {
  Start();
  EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
  EXPECT_EQ(Scene().background, (maps::Rgb8{17, 136, 255}));
  EXPECT_EQ(session.LoadedMap().mapOffsetX, -155);
  EXPECT_EQ(session.LoadedMap().mapOffsetY, 465);
  EXPECT_EQ(Scene().lowlandMesh.Vertices().front(), (view::Vec3{0, 0, 0.005f}));
  EXPECT_EQ(Scene().mapLines.ChildCount(), 1u);
  EXPECT_EQ(session.LoadedMap().mapLabelCount, 2);
  EXPECT_TRUE(Scene().mapLabels.Child(0).Visible());   // English
  EXPECT_FALSE(Scene().mapLabels.Child(1).Visible());  // Russian
  ASSERT_EQ(Scene().iconSprites.ChildCount(), 1003u);  // 1001 icons, then two markers
  EXPECT_EQ(session.Markers().markerCount, 2);
  EXPECT_EQ(Scene().iconSprites.Child(1001).Name(), "metki0");
  EXPECT_EQ(Scene().iconSprites.Child(1001).Position(), (view::Vec3{-145, 485, 0.205f}));
  EXPECT_EQ(Scene().iconSprites.Child(1001).Rotation(), 90);
  EXPECT_EQ(Scene().iconSprites.Child(0).Width(), 32);  // Icons_scale 2 x Icons_width0 16
  EXPECT_TRUE(Marked("N17"));
  EXPECT_FALSE(Default("N17"));
  EXPECT_FALSE(Marked("N16"));
  EXPECT_TRUE(Marked("x21") && Default("x21"));
  EXPECT_FALSE(Marked("x11") || Default("x11"));
  EXPECT_EQ(Scene().mapLight.LinearAttenuation(), 0.00001f);
}

TEST_F(SessionMap, LoadResetsZoomCameraAndRouteAndDropsTheFrameUnderAssembly) {
  Start();
  struct Case {
    int zoomIns;
    float scale;
  } cases[] = {{-5, 1.0f}, {3, 1.0f}, {12, 0.8333335518836975f}};  // each from where the last ended
  for (const auto& c : cases) {
    for (int i = 0; i < std::abs(c.zoomIns); ++i) {
      if (c.zoomIns > 0) {
        session.Run(MenuCommand::ZoomIn);
      } else {
        session.Run(MenuCommand::ZoomOut);
      }
    }
    session.PointerMove(100, 100);
    session.DoubleClick();
    session.PlaceCamera(55, 66);
    Datagram("1;1;1;1;1;1;1;");
    Load(maps::Terrain::Nttr);
    EXPECT_EQ(session.ViewScale(), c.scale) << c.zoomIns;
    EXPECT_EQ(Scene().camera.Position().x, 0);
    EXPECT_EQ(Scene().camera.Position().y, 0);
    EXPECT_EQ(session.Route().waypointCount, 0);
    EXPECT_EQ(session.Frame().frameUnitCount, 0);
    EXPECT_EQ(session.CurrentSettings().mapIndex, 1);
    EXPECT_TRUE(Marked("N16"));
    EXPECT_FALSE(Marked("N17"));
    EXPECT_EQ(Scene().background, (maps::Rgb8{198, 158, 96}));
    EXPECT_EQ(Scene().mapLight.LinearAttenuation(), 1.0f);
    // Markers stand at their map position times the scale the reset ended on.
    EXPECT_FLOAT_EQ(Scene().iconSprites.Child(1001).Position().x, 460 * c.scale);
  }
}

TEST_F(SessionMap, AFailedLoadNamesTheFileAndLeavesTheUnitsUsable) {
  Start();
  std::filesystem::remove(folder.Path() / "QEL_NTTR/allpolylines.dat");
  const Effects effects = Load(maps::Terrain::Nttr);
  const std::string expected = "Cannot open file \"" +
                               (folder.Path() / "QEL_NTTR" / "allpolylines.dat").string() +
                               "\". No such file or directory";
  EXPECT_EQ(effects.error, expected);
  EXPECT_TRUE(effects.redraw);
  EXPECT_FALSE(Scene().lowlandMesh.Vertices().empty());  // the polygons read before stay
  EXPECT_EQ(Scene().mapLabels.ChildCount(), 0u);         // the old labels are gone
  ASSERT_TRUE(session.UnitIcons().Exists());
  Datagram("0;100;90;200;1;1;1;");
  Datagram("*");
  EXPECT_TRUE(session.UnitIcons().sprites[0]->Visible());
}

TEST_F(SessionMap, LanguageCommandsSwitchCaptionsAndFlipCaucasusLabels) {
  Start();
  EXPECT_EQ(session.CaptionLanguage(), Language::English);
  EXPECT_TRUE(Marked("EN1") && Default("EN1"));
  session.Run(MenuCommand::SelectRussian);
  EXPECT_EQ(session.CaptionLanguage(), Language::Russian);
  EXPECT_EQ(session.CurrentSettings().uiLanguage, 1);
  EXPECT_TRUE(Marked("RU1") && Default("RU1"));
  EXPECT_FALSE(Marked("EN1") || Default("EN1"));
  EXPECT_FALSE(Scene().mapLabels.Child(0).Visible());
  EXPECT_TRUE(Scene().mapLabels.Child(1).Visible());
  session.Run(MenuCommand::SelectRussian);  // the same language again changes nothing
  EXPECT_TRUE(Scene().mapLabels.Child(1).Visible());
  // On NTTR only the captions change; the next Caucasus load shows the language chosen then.
  Load(maps::Terrain::Nttr);
  session.Run(MenuCommand::SelectEnglish);
  EXPECT_EQ(session.CaptionLanguage(), Language::English);
  Load(maps::Terrain::Caucasus);
  EXPECT_TRUE(Scene().mapLabels.Child(0).Visible());
  EXPECT_FALSE(Scene().mapLabels.Child(1).Visible());
}

TEST_F(SessionMap, ViewFilterAndTrackCommands) {
  Start();
  struct Case {
    MenuCommand command;
    const char* item;
    int value;
  } cases[] = {{MenuCommand::ShowOwnAndRed, "N7", 1},
               {MenuCommand::ShowOwnAndBlue, "N6", 2},
               {MenuCommand::ShowOwnOnly, "N8", 3},
               {MenuCommand::ShowAllUnits, "N5", 0}};
  for (const auto& c : cases) {
    session.Run(c.command);
    EXPECT_EQ(session.CurrentSettings().viewFilter, c.value);
    for (const char* item : {"N5", "N6", "N7", "N8"})
      EXPECT_EQ(Marked(item) && Default(item), std::string(item) == c.item) << item;
  }
  EXPECT_FALSE(Marked("N10"));
  session.Run(MenuCommand::ToggleTracking);
  EXPECT_TRUE(Marked("N10"));
  EXPECT_EQ(session.CurrentSettings().trackOwn, 1);
  session.Run(MenuCommand::ToggleTracking);
  EXPECT_FALSE(Marked("N10"));
  EXPECT_EQ(session.CurrentSettings().trackOwn, 0);
}

// Each item with a mark is marked by its own command, as the table's columns say: a choice marks
// its item alone in its group, a toggle flips its item, a map load marks its map's item only.
TEST_F(SessionMap, EveryItemWithAMarkFollowsItsCommand) {
  Start();
  for (const MenuItemDef& item : kMenuTree) {
    if (item.check == MenuCheck::None) continue;
    // WEB VIEW is marked while the web view serves, which the shell knows (tests/web check it).
    if (item.command == MenuCommand::ToggleWebView) continue;
    SCOPED_TRACE(std::string(item.name));
    if (item.group == MenuGroup::None) {
      const bool before = session.MarkOf(item.command).marked;
      session.Run(item.command);
      EXPECT_NE(session.MarkOf(item.command).marked, before);
      session.Run(item.command);
      EXPECT_EQ(session.MarkOf(item.command).marked, before);
      continue;
    }
    if (item.group == MenuGroup::Map) {
      ASSERT_FALSE(Load(static_cast<maps::Terrain>(item.value)).error);
    } else {
      session.Run(item.command);
    }
    for (const MenuItemDef& other : kMenuTree) {
      if (other.group != item.group) continue;
      EXPECT_EQ(session.MarkOf(other.command).marked, &other == &item) << other.name;
    }
  }
  // The rings of both units form one group of the menu: choosing a nautical-mile step unmarks the
  // kilometre steps and the other way round.
  session.Run(MenuCommand::Rings10Nm);
  EXPECT_FALSE(MarkOfItem(session, "Rings10Km").marked);
  EXPECT_FALSE(MarkOfItem(session, "RingsOff").marked);
  session.Run(MenuCommand::Rings10Km);
  EXPECT_FALSE(MarkOfItem(session, "Rings10Nm").marked);
}

TEST_F(SessionMap, FramesPlaceIconsAndQuitHidesThemAndClearsTheRoute) {
  Start();
  session.Run(MenuCommand::ShowOwnAndRed);  // own and red
  Datagram("0;-355.74;45;617.31;1;1;1;");
  Datagram("1;-300;90;700;2;1;1;");
  Datagram("2;-250;180;800;1;1;1;");
  EXPECT_EQ(session.Frame().frameUnitCount, 3);
  Datagram("*");
  EXPECT_EQ(session.Frame().frameUnitCount, 0);
  const auto& icons = session.UnitIcons().sprites;
  EXPECT_TRUE(icons[0]->Visible());
  EXPECT_FLOAT_EQ(icons[0]->Position().x, 617.31f - 155);
  EXPECT_FLOAT_EQ(icons[0]->Position().y, -355.74f + 465);
  EXPECT_EQ(icons[0]->Rotation(), -45);
  EXPECT_EQ(telemetry::IconMaterials()[icons[1]->Material()].name, "heli1");
  EXPECT_FALSE(icons[2]->Visible());
  // Tracking centres the view on the own unit at the next frame.
  session.Run(MenuCommand::ToggleTracking);
  Datagram("0;-355.74;45;617.31;1;1;1;");
  Datagram("*");
  EXPECT_FLOAT_EQ(Scene().camera.Position().x, icons[0]->Position().x - session.ViewWidth() / 2.0f);
  session.PointerMove(10, 10);
  session.DoubleClick();
  EXPECT_EQ(session.Route().waypointCount, 1);
  Datagram("quit");
  for (auto* s : icons) ASSERT_FALSE(s->Visible());
  EXPECT_EQ(session.Route().waypointCount, 0);
  Datagram("*");  // an empty frame changes nothing
  EXPECT_FALSE(icons[0]->Visible());
}

// A zoom step places the icons of the last frame anew, where that frame arriving at the new scale
// would put them, with the slots, materials and rotations and the view filter it was placed with;
// the route, tracking and a changed view filter wait for the next frame.
TEST_F(SessionMap, AZoomStepPlacesTheLastFrameIconsAnewAndLeavesTheRestToTheNextFrame) {
  Start();
  const auto& icons = session.UnitIcons().sprites;
  const char* const frame[] = {"0;-355.74;45;617.31;1;1;1;", "1;-300;90;700;2;1;1;", "2;-250;180;800;1;1;1;"};
  // Where a record arriving now lies in the scene.
  auto sceneOf = [&](const char* text) {
    telemetry::UnitRecord r;
    EXPECT_TRUE(telemetry::ParseUnitRecord(
        text, {session.LoadedMap().mapOffsetX, session.LoadedMap().mapOffsetY, session.ViewScale()}, r));
    return std::pair{static_cast<float>(r.sceneX), static_cast<float>(r.sceneY)};
  };
  auto expectAt = [&](std::size_t slot, const char* text) {
    EXPECT_TRUE(icons[slot]->Visible()) << slot;
    EXPECT_EQ(icons[slot]->Position().x, sceneOf(text).first) << slot;
    EXPECT_EQ(icons[slot]->Position().y, sceneOf(text).second) << slot;
  };
  session.Run(MenuCommand::ToggleTracking);
  for (const char* text : frame) Datagram(text);
  Datagram("*");
  session.PointerMove(10, 10);
  session.DoubleClick();
  const std::vector<view::Vec3> route = Scene().routeLine.Nodes();
  const std::u16string legText = Scene().legLabels.Child(0).Text();
  const int material = icons[1]->Material();
  session.Run(MenuCommand::ShowOwnOnly);
  for (const MenuCommand step : {MenuCommand::ZoomIn, MenuCommand::ZoomIn, MenuCommand::ZoomOut}) {
    const view::Vec3 camera = Scene().camera.Position();
    session.Run(step);
    for (std::size_t slot = 0; slot < 3; ++slot) expectAt(slot, frame[slot]);
    EXPECT_EQ(icons[0]->Rotation(), -45);
    EXPECT_EQ(icons[1]->Rotation(), -90);
    EXPECT_EQ(icons[1]->Material(), material);
    EXPECT_FALSE(icons[3]->Visible());
    // Not centred on the own unit: the camera only took the zoom step.
    const auto zoomed = step == MenuCommand::ZoomIn ? view::TimesZoomFactor : view::ByZoomFactor;
    EXPECT_EQ(Scene().camera.Position().x, zoomed(camera.x));
    EXPECT_EQ(Scene().routeLine.Nodes(), route);
    EXPECT_EQ(Scene().legLabels.Child(0).Text(), legText);
  }
  // The next frame applies the view filter and tracking.
  for (const char* text : frame) Datagram(text);
  Datagram("*");
  expectAt(0, frame[0]);
  EXPECT_FALSE(icons[1]->Visible());
  EXPECT_EQ(Scene().camera.Position().x, icons[0]->Position().x - session.ViewWidth() / 2.0f);
  // A frame without the own unit leaves slot 0 showing the earlier one, which a zoom places anew too.
  session.Run(MenuCommand::ShowAllUnits);
  Datagram(frame[1]);
  Datagram("*");
  session.Run(MenuCommand::ZoomOut);
  expectAt(0, frame[0]);
  expectAt(1, frame[1]);
  EXPECT_FALSE(icons[2]->Visible());
  // After "quit" and after a map load a zoom shows no icon again.
  Datagram("quit");
  session.Run(MenuCommand::ZoomIn);
  for (auto* icon : icons) ASSERT_FALSE(icon->Visible());
  for (const char* text : frame) Datagram(text);
  Datagram("*");
  ASSERT_FALSE(Load(maps::Terrain::Caucasus).error);
  session.Run(MenuCommand::ZoomIn);
  for (auto* icon : icons) ASSERT_FALSE(icon->Visible());
}

TEST_F(SessionMap, DragPansAndHoverShowsTheMarkerLinesOfTheLanguage) {
  Start();
  const float h = static_cast<float>(session.ViewHeight());
  session.PointerDown(100, 100);
  session.PointerMove(110, 110);
  session.PointerUp();
  EXPECT_EQ(Scene().camera.Position().x, -10);
  EXPECT_EQ(Scene().camera.Position().y, 10);
  session.PointerMove(120, 120);  // no button: no pan
  EXPECT_EQ(Scene().camera.Position().x, -10);
  // The first marker lies at scene (-145, 485): window (-145 + 10, h - (485 - 10)).
  const float mx = -135, my = h - 475;
  session.PointerMove(mx, my);
  EXPECT_TRUE(Scene().hoverText.Visible());
  EXPECT_EQ(Scene().hoverText.Text(), u"Batumi UGSB\n\rRWY 13/31");
  session.PointerMove(mx + 300, my);  // empty map
  EXPECT_FALSE(Scene().hoverText.Visible());
  session.Run(MenuCommand::SelectRussian);
  session.PointerMove(mx, my);
  EXPECT_EQ(Scene().hoverText.Text(), u"Батуми UGSB\n\rВПП 13/31");
}

class SessionNoMap : public SessionMap {
 protected:
  SessionNoMap() : SessionMap("Port=0\nLang=7\nMark=9\nSled=1\nMap=2\nIcons_width0=16\nIcons_scale=5\n") {}
};

TEST_F(SessionNoMap, ValuesWithoutAMeaningKeepTheDesignStateAndLoadNoMap) {
  Start();
  EXPECT_EQ(session.CaptionLanguage(), std::nullopt);
  EXPECT_TRUE(Marked("RU1") && Default("RU1"));
  EXPECT_TRUE(Marked("N5") && Default("N5"));
  EXPECT_TRUE(Marked("x11") && Default("x11"));
  EXPECT_TRUE(Marked("N10"));  // Sled=1
  EXPECT_EQ(Scene().iconSprites.ChildCount(), 0u);
  // Icon size before any map: marks and the setting only; the next load uses it.
  session.Run(MenuCommand::IconScale3);
  EXPECT_EQ(session.CurrentSettings().iconScale, 3);
  Load(maps::Terrain::Caucasus);
  EXPECT_EQ(Scene().iconSprites.Child(0).Width(), 48);
  // Frames with a filter value above 3 draw the own unit only.
  Datagram("1;0;0;0;1;1;1;");
  Datagram("0;0;0;0;1;1;1;");
  Datagram("*");
  EXPECT_TRUE(session.UnitIcons().sprites[0]->Visible());
  EXPECT_FALSE(session.UnitIcons().sprites[1]->Visible());
}

}  // namespace
}  // namespace vostrell::session
