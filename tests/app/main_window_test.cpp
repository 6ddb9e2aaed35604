// The real window under a display: pixels of the drawn map and the real widget driven by mouse and
// wheel events. Skipped where GL cannot run (no display).
#include <gtest/gtest.h>

#include <QFrame>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "app/main_window.h"
#include "app_test_support.h"
#include "support/terrain_fixture.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

const QColor kSea(17, 136, 255);
const QColor kLowland(35, 142, 35);

// A pointer move delivered to the widget itself rather than by moving the desktop pointer, which
// may lie over a window of a test running beside this one.
void MoveTo(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                   QGuiApplication::mouseButtons(), Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  void SetUp() override {
    if (!view::SceneViewer::Supported()) GTEST_SKIP() << "no display for GL";
    form = vostrell::testing::OpenOnFixtureTerrains(folder);
    ASSERT_TRUE(form);
    viewer = form->Viewer();
    h = viewer->height();
  }
  QImage Shot() { return viewer->RenderToImage(); }
  void Wheel(int delta, QPoint angle = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (angle.isNull()) angle = QPoint(0, delta);
    QWheelEvent ev(QPointF(300, 200), QPointF(300, 200), QPoint(), angle, Qt::NoButton, modifiers,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.get(), &ev);
  }
  static bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
  }

  ScratchFolder folder;
  MessageBoxWatcher boxes;
  std::unique_ptr<MainWindow> form;
  view::SceneViewer* viewer = nullptr;
  int h = 0;
};

TEST_F(MainWindowTest, LoadedMapDrawsBackgroundQuadMarkerAndScaleBar) {
  const QImage img = Shot();
  EXPECT_TRUE(Near(img.pixelColor(400, 100), kSea));
  // The lowland square covers layer (0..100, 0..100): window x 0..100, y h-100..h.
  EXPECT_TRUE(Near(img.pixelColor(90, h - 50), kLowland)) << img.pixelColor(90, h - 50).name().toStdString();
  EXPECT_TRUE(Near(img.pixelColor(110, h - 50), kSea));
  EXPECT_TRUE(Near(img.pixelColor(90, h - 95), kLowland));
  // The second marker: map (400, -300) -> scene (245, 165).
  bool markerDrawn = false;
  for (int dx = -5; dx <= 5; ++dx)
    for (int dy = -5; dy <= 5; ++dy) markerDrawn |= !Near(img.pixelColor(245 + dx, h - 165 + dy), kSea);
  EXPECT_TRUE(markerDrawn);
  EXPECT_TRUE(Near(img.pixelColor(245 + 20, h - 165), kSea));
  // The scale bar: black, 5 pixels above the bottom, from x 5 to 105, with end marks.
  EXPECT_EQ(img.pixelColor(50, h - 5), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(5, h - 9), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(105, h - 9), QColor(0, 0, 0));
  EXPECT_TRUE(Near(img.pixelColor(50, h - 9), kLowland));
  int blackInLabel = 0;
  for (int x = 30; x < 70; ++x)
    for (int y = h - 23; y < h - 11; ++y) blackInLabel += img.pixelColor(x, y) == QColor(0, 0, 0);
  EXPECT_GT(blackInLabel, 10);
}

TEST_F(MainWindowTest, WheelZoomsAboutTheBottomLeftCorner) {
  Wheel(120);  // one notch away from the user
  EXPECT_FLOAT_EQ(form->Session().ViewScale(), 1.2f);
  QImage img = Shot();
  // The square's right edge moves from x 100 to x 120.
  EXPECT_TRUE(Near(img.pixelColor(115, h - 50), kLowland));
  EXPECT_TRUE(Near(img.pixelColor(125, h - 50), kSea));
  Wheel(60);  // half a notch does nothing yet
  EXPECT_FLOAT_EQ(form->Session().ViewScale(), 1.2f);
  Wheel(-180);  // together with the half: one notch towards the user
  EXPECT_EQ(form->Session().ViewScale(), 1.0f);
  form->RunCommand(session::MenuCommand::ZoomOut);
  img = Shot();
  EXPECT_TRUE(Near(img.pixelColor(80, h - 50), kLowland));
  EXPECT_TRUE(Near(img.pixelColor(88, h - 50), kSea));  // 100 / 1.2 = 83.3
}

TEST_F(MainWindowTest, ASecondResizeNeitherReloadsNorResizesTheIcons) {
  // A reload would tell the session's observers of a map load, the icon size of a settings change.
  struct Heard : session::SessionObserver {
    int loads = 0, settingsChanges = 0;
    void MapLoaded(const session::MapSession&, maps::Terrain, const session::TerrainFiles&) override {
      ++loads;
    }
    void SettingsChanged(const session::MapSession&) override { ++settingsChanges; }
  } heard;
  session::MapSession& session = form->Session();
  ASSERT_FALSE(session.Scene().lowlandMesh.Vertices().empty());
  const float edge = session.Scene().iconSprites.Child(0).Width();
  session.AddObserver(&heard);
  form->resize(900, 700);
  QApplication::processEvents();
  session.RemoveObserver(&heard);
  EXPECT_EQ(heard.loads, 0);
  EXPECT_EQ(heard.settingsChanges, 0);
  EXPECT_EQ(session.Scene().iconSprites.Child(0).Width(), edge);
}

TEST_F(MainWindowTest, AltWheelZoomsLikeTheWheelAlone) {
  // With Alt held the platform may deliver the notch as a horizontal turn.
  Wheel(0, QPoint(120, 0), Qt::AltModifier);
  EXPECT_FLOAT_EQ(form->Session().ViewScale(), 1.2f);
  Wheel(0, QPoint(0, -120), Qt::AltModifier);
  EXPECT_EQ(form->Session().ViewScale(), 1.0f);
  // A horizontal turn without Alt is not a zoom.
  Wheel(0, QPoint(120, 0), Qt::NoModifier);
  EXPECT_EQ(form->Session().ViewScale(), 1.0f);
}

TEST_F(MainWindowTest, MouseOnTheNetSetupPanelStaysWithThePanel) {
  form->RunCommand(session::MenuCommand::ShowNetSetup);
  ASSERT_TRUE(form->NetSetupPanel()->isVisible());
  const auto cam = form->Session().Scene().camera.Position();
  // The panel's margin, left of the port field.
  const QPoint margin(10, 60);
  QTest::mousePress(form->NetSetupPanel(), Qt::LeftButton, {}, margin);
  MoveTo(form->NetSetupPanel(), margin + QPoint(30, 20));
  QTest::mouseRelease(form->NetSetupPanel(), Qt::LeftButton, {}, margin + QPoint(30, 20));
  QTest::mouseDClick(form->NetSetupPanel(), Qt::LeftButton, {}, margin);
  EXPECT_EQ(form->Session().Scene().camera.Position(), cam);
  EXPECT_EQ(form->Session().Route().waypointCount, 0);
  // The map beside the panel still pans.
  QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(400, 300));
  MoveTo(viewer, QPoint(410, 300));
  QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(410, 300));
  EXPECT_EQ(form->Session().Scene().camera.Position().x, cam.x - 10);
}

TEST_F(MainWindowTest, DraggingWithAnyButtonPansPixelForPixel) {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    const auto cam = form->Session().Scene().camera.Position();
    QTest::mousePress(viewer, button, {}, QPoint(300, 300));
    MoveTo(viewer, QPoint(310, 310));
    QTest::mouseRelease(viewer, button, {}, QPoint(310, 310));
    EXPECT_EQ(form->Session().Scene().camera.Position().x, cam.x - 10);
    EXPECT_EQ(form->Session().Scene().camera.Position().y, cam.y + 10);
  }
  // The square moved 30 pixels right and 30 down.
  const QImage img = Shot();
  EXPECT_TRUE(Near(img.pixelColor(125, h - 30), kLowland));
  EXPECT_TRUE(Near(img.pixelColor(135, h - 30), kSea));
}

TEST_F(MainWindowTest, HoverShowsTheMarkerLinesAndDoubleClickLaysAWaypoint) {
  MoveTo(viewer, QPoint(245, h - 165));
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Session().Scene().hoverText.Visible(); }));
  EXPECT_EQ(form->Session().Scene().hoverText.Text(), u"Kutaisi\n\r2");
  // White text 15 pixels right of and below the pointer.
  const QImage img = Shot();
  int white = 0;
  for (int x = 260; x < 300; ++x)
    for (int y = h - 150; y < h - 128; ++y) white += img.pixelColor(x, y) == QColor(255, 255, 255);
  EXPECT_GT(white, 5);
  MoveTo(viewer, QPoint(500, 100));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Session().Scene().hoverText.Visible(); }));

  // The waypoint goes where the pointer last moved to, as a user's pointer does before a click.
  MoveTo(viewer, QPoint(400, h - 300));
  QTest::mouseDClick(viewer, Qt::LeftButton, {}, QPoint(400, h - 300));
  EXPECT_EQ(form->Session().Route().waypointCount, 1);
  EXPECT_EQ(form->Session().Scene().routeLine.Nodes()[1], (view::Vec3{400, 300, 0.22f}));
  EXPECT_EQ(form->Session().Route().waypointLabels[0]->Text(), u"500.00");
  MoveTo(viewer, QPoint(100, 100));
  QTest::mouseDClick(viewer, Qt::RightButton, {}, QPoint(100, 100));
  EXPECT_EQ(form->Session().Route().waypointCount, 1);  // only the left button lays waypoints
}

}  // namespace
}  // namespace vostrell::app
