// The window with a terrain: map loading at the first resize and from the menu, zoom, language,
// view filter, telemetry frames, and the mouse handlers, on the scene model (no display needed).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>

#include "app/tform1.h"
#include "app_test_support.h"
#include "telemetry/material_library.h"
#include "terrain_fixture.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

// Prepares a folder with both terrains, the type file and a settings file, but creates no window
// until Start. A derived fixture can therefore pass other settings, and a test can still change
// files first. The folder takes the name of the running test, which keeps the tests of this
// fixture apart.
class TForm1Map : public ::testing::Test {
 protected:
  explicit TForm1Map(std::string settings = "Port=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=2\n")
      : folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile("vostrell.ini", "[Program setup]\n" + settings);
    vostrell::testing::WriteTerrains(folder);
  }
  // Showing the window brings the first resize, and with it the map load. The event loop runs
  // until StartupDone, so tests begin with the load finished.
  void Start() {
    form = std::make_unique<TForm1>(TForm1::Options{folder.Path() / "vostrell.ini"});
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->StartupDone; }));
  }
  bool Marked(const char* item) const { return form->Item(item)->isChecked(); }
  bool Default(const char* item) const { return form->Item(item)->font().bold(); }
  view::Scene& Scene() { return form->Scene1; }
  // Hands the text straight to the receive handler. No socket or waiting is involved, so the
  // effect can be checked on the next line.
  void Datagram(const std::string& text) { form->IdUDPServer1UDPRead(text); }

  ScratchFolder folder;
  MessageBoxWatcher boxes;
  // Declared last and so destroyed first, while the settings folder and the message box watcher
  // still exist.
  std::unique_ptr<TForm1> form;
};

TEST_F(TForm1Map, FirstResizeLoadsTheConfiguredMapWithPoolAndMarkers) {
  Start();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(form->windowTitle(), "Vostrell");
  EXPECT_EQ(Scene().background, (view::Scene::Rgb8{17, 136, 255}));
  EXPECT_EQ(form->mapState.MapOffsetX, -155);
  EXPECT_EQ(form->mapState.MapOffsetY, 465);
  EXPECT_EQ(Scene().areaMesh1.Vertices().front(), (view::Vec3{0, 0, 0.005f}));
  EXPECT_EQ(Scene().mapLines.ChildCount(), 1u);
  EXPECT_EQ(form->mapState.MapLabelCount, 2);
  EXPECT_TRUE(Scene().mapLabels.Child(0).Visible());   // English
  EXPECT_FALSE(Scene().mapLabels.Child(1).Visible());  // Russian
  // The icon pool comes first in the child list, so the markers start at index 1001. Code that
  // adds children before the pool would shift both.
  ASSERT_EQ(Scene().iconSprites.ChildCount(), 1003u);      // 1001 icons, then two markers
  EXPECT_EQ(form->markers.MarkerCount, 2);
  EXPECT_EQ(Scene().iconSprites.Child(1001).Name(), "metki0");
  // Without the offsets checked above this is map position (10, 20): 10 - 155 = -145 and 20 + 465
  // = 485.
  EXPECT_EQ(Scene().iconSprites.Child(1001).Position(), (view::Vec3{-145, 485, 0.205f}));
  EXPECT_EQ(Scene().iconSprites.Child(1001).Rotation(), 90);
  EXPECT_EQ(Scene().iconSprites.Child(0).Width(), 32);  // Icons_scale 2 x Icons_width0 16
  EXPECT_TRUE(Marked("N17"));
  // The current map gets only a check mark, while the icon size below is both checked and bold.
  EXPECT_FALSE(Default("N17"));
  EXPECT_FALSE(Marked("N16"));
  EXPECT_TRUE(Marked("x21") && Default("x21"));
  EXPECT_FALSE(Marked("x11") || Default("x11"));
  EXPECT_EQ(Scene().mapLight.LinearAttenuation(), 0.00001f);
  // A second resize neither reloads nor resizes.
  Scene().areaMesh1.ClearVertices();
  // The mesh was emptied by hand just before. A reload would fill it again, so an empty mesh
  // afterwards proves that the resize left the map alone.
  form->resize(900, 700);
  QApplication::processEvents();
  EXPECT_TRUE(Scene().areaMesh1.Vertices().empty());
}

TEST_F(TForm1Map, LoadResetsZoomCameraAndRouteAndDropsTheFrameUnderAssembly) {
  Start();
  // Negative counts press N11 and positive ones N12. The reset does not have to end on exactly 1:
  // after the twelve presses of the last case it stops at about 0.8333, which is why the marker
  // check below multiplies by the expected scale (460 becomes about 383.33).
  struct Case {
    int zoomIns;
    float scale;
  } cases[] = {{-5, 1.0f}, {3, 1.0f}, {12, 0.8333335518836975f}};  // each from where the last ended
  for (const auto& c : cases) {
    for (int i = 0; i < std::abs(c.zoomIns); ++i) {
      if (c.zoomIns > 0) {
        form->N12Click();
      } else {
        form->N11Click();
      }
    }
    // Each step up to the load leaves something for it to clear: the double click adds a waypoint
    // at the pointer, the camera is moved away, and the datagram without a closing "*" leaves a
    // frame half assembled.
    form->PointerPosX = 100;
    form->PointerPosY = 100;
    form->GLSceneViewer1DblClick();
    Scene().camera.SetXY(55, 66);
    Datagram("1;1;1;1;1;1;1;");
    // The first pass changes from the other map; the later passes load the same map again, so the
    // reset must not depend on the map index changing.
    form->N16Click();
    EXPECT_EQ(form->ViewScale, c.scale) << c.zoomIns;
    EXPECT_EQ(Scene().camera.Position().x, 0);
    EXPECT_EQ(Scene().camera.Position().y, 0);
    EXPECT_EQ(form->route.WaypointCount, 0);
    EXPECT_EQ(form->Frame.FrameUnitCount, 0);
    EXPECT_EQ(form->settings.MapIndex, 1);
    EXPECT_TRUE(Marked("N16"));
    EXPECT_FALSE(Marked("N17"));
    EXPECT_EQ(Scene().background, (view::Scene::Rgb8{198, 158, 96}));
    EXPECT_EQ(Scene().mapLight.LinearAttenuation(), 1.0f);
    // Markers stand at their map position times the scale the reset ended on.
    EXPECT_FLOAT_EQ(Scene().iconSprites.Child(1001).Position().x, 460 * c.scale);
  }
}

TEST_F(TForm1Map, AFailedLoadNamesTheFileAndLeavesTheUnitsUsable) {
  Start();
  // Removed only after Start, so the first map loads normally and just the next load fails. That
  // load stops partway, after the polygons have been read and the old labels dropped.
  std::filesystem::remove(folder.Path() / "QEL_NTTR/allpolylines.dat");
  form->N16Click();
  ASSERT_EQ(boxes.texts.size(), 1);
  const std::string expected = "Cannot open file \"" +
                               (folder.Path() / "QEL_NTTR" / "allpolylines.dat").string() +
                               "\". No such file or directory";
  EXPECT_EQ(boxes.texts[0].toStdString(), expected);
  EXPECT_EQ(form->windowTitle(), "Vostrell");
  EXPECT_FALSE(Scene().areaMesh1.Vertices().empty());  // the polygons read before stay
  EXPECT_EQ(Scene().mapLabels.ChildCount(), 0u);   // the old labels are gone
  ASSERT_TRUE(form->UnitSprites.Exists());
  // One unit and the closing "*" take the whole path from text to sprite, which shows that the
  // icons survive the failed load.
  Datagram("0;100;90;200;1;1;1;");
  Datagram("*");
  EXPECT_TRUE(form->UnitSprites.sprites[0]->Visible());
}

TEST_F(TForm1Map, LanguageCommandsSwitchCaptionsAndFlipCaucasusLabels) {
  Start();
  EXPECT_EQ(form->Item("N3")->text(), "VIEW");
  EXPECT_EQ(form->Item("N6")->text(), ">I< and Blue Coalition");
  EXPECT_EQ(form->Item("N18")->text(), "Icons Size");
  EXPECT_TRUE(Marked("EN1") && Default("EN1"));
  form->RU1Click();
  EXPECT_EQ(form->Item("N16")->text(), QString::fromUtf8("НЕВАДА"));
  EXPECT_EQ(form->Item("N5")->text(), QString::fromUtf8("Отображать Всех"));
  EXPECT_TRUE(Marked("RU1") && Default("RU1"));
  EXPECT_FALSE(Marked("EN1") || Default("EN1"));
  EXPECT_FALSE(Scene().mapLabels.Child(0).Visible());
  EXPECT_TRUE(Scene().mapLabels.Child(1).Visible());
  form->RU1Click();  // the same language again changes nothing
  EXPECT_TRUE(Scene().mapLabels.Child(1).Visible());
  // On NTTR only the captions change; the next Caucasus load shows the language chosen then.
  form->N16Click();
  form->EN1Click();
  EXPECT_EQ(form->Item("N16")->text(), "NTTR");
  form->N17Click();
  EXPECT_TRUE(Scene().mapLabels.Child(0).Visible());
  EXPECT_FALSE(Scene().mapLabels.Child(1).Visible());
}

TEST_F(TForm1Map, ViewFilterAndTrackCommands) {
  Start();
  struct Case {
    // The commands run in the order 1, 2, 3, 0. The start value is 0, so putting N5 last makes
    // every step a real change.
    void (TForm1::*command)();
    const char* item;
    int value;
  } cases[] = {{&TForm1::N7Click, "N7", 1}, {&TForm1::N6Click, "N6", 2}, {&TForm1::N8Click, "N8", 3},
               {&TForm1::N5Click, "N5", 0}};
  for (const auto& c : cases) {
    (form.get()->*c.command)();
    EXPECT_EQ(form->settings.ViewFilter, c.value);
    // The four items act as one group: the chosen one is both checked and bold, and the others
    // must not be both.
    for (const char* item : {"N5", "N6", "N7", "N8"})
      EXPECT_EQ(Marked(item) && Default(item), std::string(item) == c.item) << item;
  }
  EXPECT_FALSE(Marked("N10"));
  form->N10Click();
  EXPECT_TRUE(Marked("N10"));
  EXPECT_EQ(form->settings.TrackOwn, 1);
  form->N10Click();
  EXPECT_FALSE(Marked("N10"));
  EXPECT_EQ(form->settings.TrackOwn, 0);
}

TEST_F(TForm1Map, FramesPlaceIconsAndQuitHidesThemAndClearsTheRoute) {
  Start();
  form->N7Click();  // own and red
  // Units 1 and 2 differ in place, heading and the fifth field. Under this filter the 2 is drawn
  // and the 1 is not, while unit 0 is drawn with a 1 because it is the own unit.
  Datagram("0;-355.74;45;617.31;1;1;1;");
  Datagram("1;-300;90;700;2;1;1;");
  Datagram("2;-250;180;800;1;1;1;");
  EXPECT_EQ(form->Frame.FrameUnitCount, 3);
  Datagram("*");
  EXPECT_EQ(form->Frame.FrameUnitCount, 0);
  const auto& icons = form->UnitSprites.sprites;
  EXPECT_TRUE(icons[0]->Visible());
  // The fourth field gives x and the second gives y: 617.31 - 155 = 462.31 and -355.74 + 465 =
  // 109.26. The heading in the third field changes sign, so 45 becomes a rotation of -45.
  EXPECT_FLOAT_EQ(icons[0]->Position().x, 617.31f - 155);
  EXPECT_FLOAT_EQ(icons[0]->Position().y, -355.74f + 465);
  EXPECT_EQ(icons[0]->Rotation(), -45);
  EXPECT_EQ(telemetry::IconMaterials()[icons[1]->Material()].name, "heli1");
  EXPECT_FALSE(icons[2]->Visible());
  // Tracking centres the view on the own unit at the next frame.
  form->N10Click();
  Datagram("0;-355.74;45;617.31;1;1;1;");
  Datagram("*");
  // The camera position is the left edge of the view, not its middle, so centring takes off half
  // the view width.
  EXPECT_FLOAT_EQ(Scene().camera.Position().x, icons[0]->Position().x - form->ViewWidth() / 2.0f);
  form->PointerPosX = 10;
  form->PointerPosY = 10;
  form->GLSceneViewer1DblClick();
  EXPECT_EQ(form->route.WaypointCount, 1);
  Datagram("quit");
  // The assertion ends the test at the first icon still shown, instead of reporting the whole pool
  // one by one.
  for (auto* s : icons) ASSERT_FALSE(s->Visible());
  EXPECT_EQ(form->route.WaypointCount, 0);
  Datagram("*");  // an empty frame changes nothing
  EXPECT_FALSE(icons[0]->Visible());
}

TEST_F(TForm1Map, DragPansAndHoverShowsTheMarkerLinesOfTheLanguage) {
  Start();
  const float h = static_cast<float>(form->ViewHeight());
  form->GLSceneViewer1MouseDown(100, 100);
  // Window y grows downwards and scene y upwards. Moving the pointer 10 right and 10 down
  // therefore puts the camera at (-10, 10), and the map follows the pointer.
  form->GLSceneViewer1MouseMove(110, 110);
  form->GLSceneViewer1MouseUp();
  EXPECT_EQ(Scene().camera.Position().x, -10);
  EXPECT_EQ(Scene().camera.Position().y, 10);
  form->GLSceneViewer1MouseMove(120, 120);  // no button: no pan
  EXPECT_EQ(Scene().camera.Position().x, -10);
  // The first marker lies at scene (-145, 485): window (-145 + 10, h - (485 - 10)).
  const float mx = -135, my = h - 475;
  form->GLSceneViewer1MouseMove(mx, my);
  EXPECT_TRUE(Scene().hoverText.Visible());
  EXPECT_EQ(Scene().hoverText.Text(), u"Batumi UGSB\n\rRWY 13/31");
  form->GLSceneViewer1MouseMove(mx + 300, my);  // empty map
  EXPECT_FALSE(Scene().hoverText.Visible());
  form->RU1Click();
  form->GLSceneViewer1MouseMove(mx, my);
  EXPECT_EQ(Scene().hoverText.Text(), u"Батуми UGSB\n\rВПП 13/31");
}

// Lang=7, Mark=9, Map=2 and Icons_scale=5 match no menu item; Sled=1 is an ordinary value among
// them. The base fixture writes this text before the window exists, so they are in place when the
// window first reads its settings.
class TForm1NoMap : public TForm1Map {
 protected:
  TForm1NoMap() : TForm1Map("Port=0\nLang=7\nMark=9\nSled=1\nMap=2\nIcons_width0=16\nIcons_scale=5\n") {}
};

TEST_F(TForm1NoMap, ValuesWithoutAMeaningKeepTheDesignStateAndLoadNoMap) {
  Start();
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(form->Item("N3")->text(), QString::fromUtf8("ВИД"));
  // This is the caption from the design. Choosing Russian by command sets the shorter "НЕВАДА", so
  // the longer text shows that no language was applied at start.
  EXPECT_EQ(form->Item("N16")->text(), QString::fromUtf8("НЕВАДА (в разработке)"));
  EXPECT_TRUE(Marked("RU1") && Default("RU1"));
  EXPECT_TRUE(Marked("N5") && Default("N5"));
  EXPECT_TRUE(Marked("x11") && Default("x11"));
  EXPECT_TRUE(Marked("N10"));  // Sled=1
  // The icon pool is built by a map load, so without a map there are no sprites to resize yet.
  EXPECT_EQ(Scene().iconSprites.ChildCount(), 0u);
  // Icon size before any map: marks and the setting only; the next load uses it.
  form->x31Click();
  EXPECT_EQ(form->settings.IconScale, 3);
  form->N17Click();
  // Scale 3 times the base size 16.
  EXPECT_EQ(Scene().iconSprites.Child(0).Width(), 48);
  // Frames with a filter value above 3 draw the own unit only.
  Datagram("1;0;0;0;1;1;1;");
  Datagram("0;0;0;0;1;1;1;");
  Datagram("*");
  EXPECT_TRUE(form->UnitSprites.sprites[0]->Visible());
  EXPECT_FALSE(form->UnitSprites.sprites[1]->Visible());
}

}  // namespace
}  // namespace vostrell::app
