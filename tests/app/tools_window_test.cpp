// The controller tools in the real window under a display: range ring pixels at their radii before
// and after a wheel notch, the data watch's red warning after frames stop and gone after the next
// one, the settings file the close writes, threat rings and the dimmed map, trails of crossing units
// and their square dots, the measuring label inside the window. Skipped where GL cannot run (no
// display).
#include <gtest/gtest.h>

#include <QRect>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app_test_support.h"
#include "support/terrain_fixture.h"
#include "telemetry/udp_socket.h"
#include "view/gl/glyph_atlas.h"
#include "view/gl/scene_viewer.h"
#include "view/tools_picture.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

// The range rings' translucent magenta over the fixture's sea (17, 136, 255): red up, green down.
bool IsMagenta(QColor c) { return c.red() > 110 && c.green() < 100 && c.blue() > 200; }
bool IsRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

// Pixels of a kind in the square of `half` pixels around a point.
int Count(const QImage& img, int cx, int cy, int half, bool (*kind)(QColor)) {
  int n = 0;
  for (int x = cx - half; x <= cx + half; ++x)
    for (int y = cy - half; y <= cy + half; ++y) n += kind(img.pixelColor(x, y));
  return n;
}

class ToolsWindowTest : public ::testing::Test {
 protected:
  void Open(const std::string& tools, std::function<session::Clock::time_point()> clock = {}) {
    if (!view::SceneViewer::Supported()) GTEST_SKIP() << "no display for GL";
    form = vostrell::testing::OpenOnFixtureTerrains(folder, "[Tools]\n" + tools, std::move(clock));
    ASSERT_TRUE(form);
    viewer = form->Viewer();
    h = viewer->height();
    ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
    QObject::connect(form.get(), &MainWindow::FrameCompleted, [this] { ++frames; });
  }
  // The own unit over the sea at map (east 555, north -165): scene (400, 300) on the Caucasus fixture.
  void SendFrame() {
    frames = 0;
    for (const char* t : {"0;-165;0;555;1;1;1;", "*"}) sender.Send(t, std::strlen(t));
    ASSERT_TRUE(ProcessEventsUntil([&] { return frames > 0; }));
  }
  QImage Shot() { return viewer->RenderToImage(); }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MessageBoxWatcher boxes;
  std::unique_ptr<MainWindow> form;
  view::SceneViewer* viewer = nullptr;
  telemetry::UdpSocket sender;
  int frames = 0;
  int h = 0;
};

TEST_F(ToolsWindowTest, RangeRingsLieAtTheirRadiiBeforeAndAfterAWheelNotch) {
  Open("Rings=50\nRingsUnit=km\n");
  ASSERT_TRUE(form->Item("Rings50Km")->isChecked());
  SendFrame();
  // The rings stay about the own unit without a new frame: the zoom scales its distance from the
  // view's bottom-left corner, scene (0, 0).
  struct Case {
    int wheel;
    double scale;
    int ring;     // radius where magenta must show: right of, left of and below the centre
    int between;  // radius where it must not
  } cases[] = {{0, 1, 50, 40}, {120, 1.2, 60, 50}, {-240, 1 / 1.2, 42, 50}};
  int cx = 0, cy = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ring);
    if (c.wheel != 0) {
      QWheelEvent ev(QPointF(300, 200), QPointF(300, 200), QPoint(), QPoint(0, c.wheel), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(form.get(), &ev);
    }
    cx = static_cast<int>(std::lround(400 * c.scale));
    cy = h - static_cast<int>(std::lround(300 * c.scale));
    const QImage img = Shot();
    for (int k = 1; k <= 2; ++k) {
      EXPECT_GT(Count(img, cx + k * c.ring, cy, 1, IsMagenta), 0) << "ring " << k << " right";
      EXPECT_GT(Count(img, cx - k * c.ring, cy, 1, IsMagenta), 0) << "ring " << k << " left";
      EXPECT_GT(Count(img, cx, cy + k * c.ring, 1, IsMagenta), 0) << "ring " << k << " below";
    }
    EXPECT_EQ(Count(img, cx + c.between, cy, 2, IsMagenta), 0);
    EXPECT_EQ(Count(img, cx - c.between, cy, 2, IsMagenta), 0);
  }
  // OFF removes them; the sea shows where they were.
  form->RunCommand(session::MenuCommand::RingsOff);
  const QImage off = Shot();
  EXPECT_EQ(Count(off, cx + 42, cy, 3, IsMagenta) + Count(off, cx - 84, cy, 3, IsMagenta), 0);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(ToolsWindowTest, DataWatchWarnsInRedAfterFramesStopAndTheNextFrameRemovesIt) {
  Open("DataWatch=1\n");
  SendFrame();
  // The warning's corner: the text runs right from (8, 8).
  auto redInCorner = [&] {
    const QImage img = Shot();
    int red = 0;
    for (int x = 5; x < 100; ++x)
      for (int y = 5; y < 22; ++y) red += IsRed(img.pixelColor(x, y));
    return red;
  };
  EXPECT_EQ(redInCorner(), 0);
  // Three seconds after the frame (a little more under a slow build) the warning shows.
  ASSERT_TRUE(ProcessEventsUntil([&] { return redInCorner() > 20; }, 8000));
  const auto warning = form->Session().DataWatchWarning();
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->rfind(u"NO DATA ", 0), 0u);
  SendFrame();
  ASSERT_TRUE(ProcessEventsUntil([&] { return redInCorner() == 0; }, 2000));
  EXPECT_FALSE(form->Session().DataWatchWarning());
  // The close writes the tool settings back.
  form->close();
  EXPECT_EQ(session::ReadSettings(folder.Path() / "vostrell.ini").tools,
            session::ToolSettings{.dataWatch = true});
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace vostrell::app

namespace vostrell::app {
namespace {

// Threat rings from the names-and-ranges list read at start-up, then the map darkened beneath the
// rings: the sea at the chosen fraction of its brightness, the ring's pixels as they were.
TEST_F(ToolsWindowTest, ThreatRingsLieAtTheirRangeAndDimmingDarkensOnlyTheMap) {
  folder.WriteFile("QEL_NTTR/unit_types.txt", "9 4 2 samA sam 40km Medium-range missile launcher\n");
  Open("Threats=1\n");
  ASSERT_TRUE(form->Item("ThreatsItem")->isChecked());
  ASSERT_EQ(form->Session().UnitNames().RangeKm({9, 4, 2}), 40);
  frames = 0;
  // The own unit at scene (400, 300), a red launcher 50 km west of it at scene (350, 300).
  for (const char* t : {"0;-165;0;555;1;1;1;", "1;-165;0;505;9;4;2;", "*"}) sender.Send(t, std::strlen(t));
  ASSERT_TRUE(ProcessEventsUntil([&] { return frames > 0; }));
  const int cx = 350, cy = h - 300;
  const QImage img = Shot();
  EXPECT_GT(Count(img, cx - 40, cy, 1, IsRed), 0) << "left";
  EXPECT_GT(Count(img, cx, cy + 40, 1, IsRed), 0) << "below";
  EXPECT_GT(Count(img, cx, cy - 40, 1, IsRed), 0) << "above";
  EXPECT_EQ(Count(img, cx - 30, cy, 2, IsRed), 0) << "inside";
  EXPECT_EQ(Count(img, cx - 50, cy, 2, IsRed), 0) << "outside";

  // The sea far from everything, and the reddest pixel of the ring's left side.
  const QPoint sea(150, h - 150);
  QPoint ring(cx - 40, cy);
  for (int x = cx - 41; x <= cx - 39; ++x)
    for (int y = cy - 1; y <= cy + 1; ++y)
      if (img.pixelColor(x, y).red() > img.pixelColor(ring).red()) ring = QPoint(x, y);
  ASSERT_TRUE(IsRed(img.pixelColor(ring)));
  struct Case {
    session::MenuCommand command;
    double brightness;  // of the sea, to its undimmed colour
  } cases[] = {{session::MenuCommand::Dim25, 0.75},
               {session::MenuCommand::Dim50, 0.5},
               {session::MenuCommand::Dim75, 0.25},
               {session::MenuCommand::DimOff, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brightness);
    form->RunCommand(c.command);
    const QImage dim = Shot();
    const QColor before = img.pixelColor(sea), after = dim.pixelColor(sea);
    EXPECT_NEAR(after.red(), before.red() * c.brightness, 2);
    EXPECT_NEAR(after.green(), before.green() * c.brightness, 2);
    EXPECT_NEAR(after.blue(), before.blue() * c.brightness, 2);
    EXPECT_EQ(dim.pixelColor(ring), img.pixelColor(ring));
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace vostrell::app

namespace vostrell::app {
namespace {

// How much of the red coalition colour a pixel holds over what lay there before: its opacity, 0 none
// to 1 solid, from the red channel (the background's share falls and red's rises with it).
double RedOver(QColor pixel, QColor background) {
  return (pixel.red() - background.red()) / std::max(1.0, 255.0 - background.red());
}

// Three red units of one type, one frame every 0.9 s of the window's clock, so a trail gains a dot
// every second frame. A (from frame 0) and B (from frame 1) run on straight paths that cross at the
// middle of the view at frame 10, in the same place at the same time; C appears at frame 8 away from
// them. A lays its dots on even frames and B on odd ones, so a trail that took its neighbour's unit
// at the crossing would leave dots on the other's path at the wrong frames.
TEST_F(ToolsWindowTest, TrailsFollowEachUnitThroughACrossingAndFadeWithAge) {
  session::Clock::time_point now = session::Clock::time_point{} + std::chrono::hours(1);
  Open("Trails=30\n", [&] { return now; });
  ASSERT_TRUE(form->Item("Trails30S")->isChecked());
  session::MapSession& session = form->Session();
  ASSERT_EQ(session.CurrentSettings().viewFilter, 0);  // every coalition shown
  // Zoomed in so that a unit moving 1 km between frames moves several pixels.
  for (int i = 0; i < 10; ++i) form->RunCommand(session::MenuCommand::ZoomIn);
  ASSERT_GT(session.ViewScale(), 6);
  const view::Vec3 cam = session.Scene().camera.Position();
  const session::MapView view{cam.x,
                              cam.y,
                              session.ViewScale(),
                              viewer->width(),
                              viewer->height(),
                              session.LoadedMap().mapOffsetX,
                              session.LoadedMap().mapOffsetY};
  const QImage background = Shot();

  constexpr double kStep = 0.9;  // seconds between frames
  const geo::MapPoint cross =
      view.FromWindow(static_cast<float>(viewer->width()) / 2, static_cast<float>(viewer->height()) / 2);
  // Map km at frame f (north up): A east and north, B east and south, both 1.17 km/s; C west.
  auto at = [&](char unit, int f) {
    const double t = (f - 10) * kStep;
    switch (unit) {
      case 'A': return geo::MapPoint{cross.x + 1.0 * t, cross.y + 0.6 * t};
      case 'B': return geo::MapPoint{cross.x + 1.0 * t, cross.y - 0.6 * t};
      default: return geo::MapPoint{cross.x - 1.0 * t, cross.y - 8};
    }
  };
  auto first = [](char unit) { return unit == 'A' ? 0 : unit == 'B' ? 1 : 8; };
  constexpr int kLast = 20;
  for (int f = 0; f <= kLast; ++f) {
    now += std::chrono::milliseconds(900);
    frames = 0;
    for (char unit : {'A', 'B', 'C'}) {
      if (f < first(unit)) continue;
      char text[96];
      std::snprintf(text, sizeof text, "1;%.3f;0;%.3f;1;1;1;", at(unit, f).y, at(unit, f).x);
      sender.Send(text, std::strlen(text));
    }
    sender.Send("*", 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frames > 0; }));
  }
  ASSERT_EQ(session.Trails().Trails().size(), 3u);
  const QImage img = Shot();

  // The red over the background at a unit's place at frame f: at the pixel under it, or the most in
  // the pixels around it.
  auto redAt = [&](char unit, int f, int around) {
    const auto [x, y] = view.ToWindow(at(unit, f));
    double most = -1;
    for (int px = static_cast<int>(x) - around; px <= static_cast<int>(x) + around; ++px)
      for (int py = static_cast<int>(y) - around; py <= static_cast<int>(y) + around; ++py)
        most = std::max(most, RedOver(img.pixelColor(px, py), background.pixelColor(px, py)));
    return most;
  };
  // Each unit: a dot on the frames it laid one, none on the frames between, none before it came.
  // The last frames lie under the unit's icon and are left out.
  for (char unit : {'A', 'B', 'C'}) {
    for (int f = first(unit) - 6; f <= kLast - 4; ++f) {
      SCOPED_TRACE(std::string(1, unit) + " frame " + std::to_string(f));
      const bool laid = f >= first(unit) && (f - first(unit)) % 2 == 0;
      if (laid) {
        // A dot fades evenly over the trail's 30 s.
        const double age = (kLast - f) * kStep;
        EXPECT_NEAR(redAt(unit, f, 0), 1 - age / 30, 0.08);
        // In the coalition's colour: red rises while green and blue fall.
        const auto [x, y] = view.ToWindow(at(unit, f));
        const QColor dot = img.pixelColor(static_cast<int>(x), static_cast<int>(y));
        const QColor under = background.pixelColor(static_cast<int>(x), static_cast<int>(y));
        EXPECT_LE(dot.green(), under.green());
        EXPECT_LE(dot.blue(), under.blue());
      } else if (f != 10 || unit == 'C') {  // at the crossing A's dot lies where B is
        EXPECT_LT(redAt(unit, f, 1), 0.05);
      }
    }
  }
  // Each dot is a square of 4 by 4 pixels: the pixels around A's oldest dot that took its red.
  {
    const auto [x, y] = view.ToWindow(at('A', 0));
    QRect dot;
    for (int px = static_cast<int>(x) - 8; px <= static_cast<int>(x) + 8; ++px)
      for (int py = static_cast<int>(y) - 8; py <= static_cast<int>(y) + 8; ++py)
        if (RedOver(img.pixelColor(px, py), background.pixelColor(px, py)) > 0.15) dot |= QRect(px, py, 1, 1);
    EXPECT_EQ(dot.width(), 4);
    EXPECT_EQ(dot.height(), 4);
    EXPECT_LE(std::abs(dot.center().x() - x), 2.01);
    EXPECT_LE(std::abs(dot.center().y() - y), 2.01);
  }
  // Newer dots are brighter red than older ones on each path.
  EXPECT_GT(redAt('A', 16, 0), redAt('A', 8, 0));
  EXPECT_GT(redAt('A', 8, 0), redAt('A', 0, 0));
  EXPECT_GT(redAt('B', 15, 0), redAt('B', 1, 0));
  // Nothing beside the paths.
  for (const auto& [dx, dy] : {std::pair{0.0, 4.0}, {0.0, -4.0}, {-4.0, 12.0}, {4.0, 0.0}}) {
    const auto [x, y] = view.ToWindow({cross.x + dx, cross.y + dy});
    EXPECT_LT(RedOver(img.pixelColor(static_cast<int>(x), static_cast<int>(y)),
                      background.pixelColor(static_cast<int>(x), static_cast<int>(y))),
              0.05)
        << dx << ", " << dy;
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace vostrell::app

namespace vostrell::app {
namespace {

// The label's box colour over the fixture's sea (the measured line's yellow has no blue).
bool IsLabelBox(QColor c) { return c.red() > 200 && c.green() > 220 && c.blue() > 220; }

// Measuring drags in the real window that end in the view, at its right edge and beyond its corner:
// the label's box shows whole inside the view, where the drawn text's own metrics put it.
TEST_F(ToolsWindowTest, TheMeasuringLabelShowsWholeInsideTheWindowAtAnyDragEnd) {
  Open("");
  form->RunCommand(session::MenuCommand::ToggleMeasure);
  const int w = viewer->width();
  struct Drag {
    QPoint from, to;
  } drags[] = {{{100, 100}, {300, 200}},
               {{100, 100}, {w - 50, 300}},
               {{100, 100}, {w, 300}},
               {{300, 200}, {w + 200, h + 100}}};
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.to.x());
    QTest::mousePress(viewer, Qt::LeftButton, {}, d.from);
    QMouseEvent move(QEvent::MouseMove, QPointF(d.to), QPointF(viewer->mapToGlobal(d.to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &move);
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, d.from);
    const view::ToolsPicture picture = form->Session().ToolsDrawing();
    ASSERT_EQ(picture.onTop.panels.size(), 1u);
    const view::PanelPlacement box =
        view::PlacePanel(picture.onTop.panels[0], view::GlyphAtlas::Shared().Metrics(), static_cast<float>(w),
                         static_cast<float>(h));
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, w);
    EXPECT_LE(box.bottom, h);
    // The box's pixels along its top padding, end to end, and the sea just beyond both ends.
    const QImage img = Shot();
    const int y = static_cast<int>(box.top) + 1;
    for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x)
      ASSERT_TRUE(IsLabelBox(img.pixelColor(x, y))) << x << ", " << y;
    if (box.left >= 2) {
      EXPECT_FALSE(IsLabelBox(img.pixelColor(static_cast<int>(box.left) - 2, y)));
    }
    if (box.right + 2 < w) {
      EXPECT_FALSE(IsLabelBox(img.pixelColor(static_cast<int>(box.right) + 1, y)));
    }
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace vostrell::app
