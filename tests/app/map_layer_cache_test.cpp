// The map layers drawn through the offscreen copy give the same pixels as drawn directly, on both
// bundled terrains in both languages, through the moves that keep the copy (whole-pixel pans) and
// those that redraw it (half-pixel pans, zoom steps, tracking jumps, a resize, a pan past the margin).
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_test_support.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

using session::MenuCommand;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

// Pixels that differ between two pictures of the same size, with the first one found.
std::string Difference(const QImage& cached, const QImage& direct) {
  // Checked first because the loops below read both pictures at the coordinates of the cached one.
  // An empty result means that the pictures are equal.
  if (cached.size() != direct.size()) return "sizes differ";
  // Raised only for differing pixels, and its old value is 0 just once, so the first difference is
  // described once while the count goes on.
  long count = 0;
  std::ostringstream first;
  for (int y = 0; y < cached.height(); ++y)
    for (int x = 0; x < cached.width(); ++x)
      if (cached.pixel(x, y) != direct.pixel(x, y) && count++ == 0)
        first << "(" << x << ", " << y << ") " << QColor(cached.pixel(x, y)).name().toStdString()
              << " cached, " << QColor(direct.pixel(x, y)).name().toStdString() << " direct";
  if (count == 0) return {};
  std::ostringstream out;
  out << count << " pixels differ, first " << first.str();
  return out.str();
}

// Whether a step can reuse the offscreen map picture or has to draw the map layers into it anew.
enum class Copy { Kept, Redrawn };

// One move and what it should do to the copy. The expectation holds only in the table's order,
// since it depends on where the step before left the copy.
struct Step {
  const char* what;
  std::function<void(MainWindow&)> act;
  Copy expected;
};

// Calls the session directly instead of sending mouse events, so that distances of half a pixel
// can be given.
void Pan(MainWindow& form, float dx, float dy) {
  session::MapSession& session = form.Session();
  session.PointerDown(300, 300);
  session.PointerMove(300 + dx, 300 + dy);
  session.PointerUp();
}

// Sends one datagram for each unit, then the asterisk that completes the frame.
void Frame(MainWindow& form, const std::vector<std::string>& units) {
  for (const auto& unit : units) form.Session().OnDatagram(unit);
  form.Session().OnDatagram("*");
}

class MapLayerCache : public ::testing::Test {
 protected:
  MapLayerCache() : folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    vostrell::testing::UseBundledTerrains(folder);
  }
  ScratchFolder folder;
};

TEST_F(MapLayerCache, CopiedMapLayersMatchDirectDrawingPixelForPixel) {
  MainWindow form({folder.Path() / "vostrell.ini"});
  form.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.FirstResizeDone(); }, 10000));
  view::SceneViewer* viewer = form.Viewer();
  // Has to come before the first use of the viewer, which is null where there are no OpenGL
  // widgets.
  if (!viewer) GTEST_SKIP() << "no OpenGL widgets on this platform";

  // Units, a route and a hover text over the map, so the copy is checked under everything drawn on it.
  const std::vector<std::string> units = {"0;-355.74;45;617.31;1;1;1;", "1;-300;90;700;2;1;1;",
                                          "2;-250;180;800;1;1;1;", "1;-420;10;580;3;1;1;"};
  // Offsets add up from the last redraw. The half-pixel pan redraws the copy at its new place, so
  // the whole-pixel pan after it fits again. Then -3 and -120 give 123 pixels sideways, still
  // kept, while +400 and +250 bring it to 277 and 255, past the margin.
  const std::vector<Step> steps = {
      {"first picture", [](MainWindow& f) { f.Session().ZoomIn(); }, Copy::Redrawn},
      {"units and a route",
       [&](MainWindow& f) {
         Frame(f, units);
         f.Session().PointerMove(200, 200);
         f.Session().DoubleClick();
         f.Session().PointerMove(420, 330);
         f.Session().DoubleClick();
       },
       Copy::Kept},
      {"whole-pixel pan", [](MainWindow& f) { Pan(f, 37, -21); }, Copy::Kept},
      {"half-pixel pan", [](MainWindow& f) { Pan(f, 0.5f, 0); }, Copy::Redrawn},
      {"whole-pixel pan after it", [](MainWindow& f) { Pan(f, -3, 5); }, Copy::Kept},
      {"pan to the margin's edge", [](MainWindow& f) { Pan(f, -120, 0); }, Copy::Kept},
      {"pan past the margin", [](MainWindow& f) { Pan(f, 400, 250); }, Copy::Redrawn},
      {"zoom in", [](MainWindow& f) { f.Session().ZoomIn(); }, Copy::Redrawn},
      {"zoom in again", [](MainWindow& f) { f.Session().ZoomIn(); }, Copy::Redrawn},
      {"zoom out", [](MainWindow& f) { f.Session().ZoomOut(); }, Copy::Redrawn},
      {"tracking jump",
       [&](MainWindow& f) {
         f.RunCommand(MenuCommand::ToggleTracking);
         // Unit 0 moves by fractions of a pixel from its earlier place and the view follows it, so
         // the copy no longer fits. The next step repeats the same position, which leaves the view
         // still.
         Frame(f, {"0;-340.3;45;630.7;1;1;1;", units[1]});
       },
       Copy::Redrawn},
      {"tracked unit holds still", [&](MainWindow& f) { Frame(f, {"0;-340.3;45;630.7;1;1;1;"}); },
       Copy::Kept},
      {"tracking off, hover",
       [](MainWindow& f) {
         // Switches tracking off again. The table runs four times on one window, so each run has
         // to leave tracking as it found it.
         f.RunCommand(MenuCommand::ToggleTracking);
         f.Session().PointerMove(250, 250);
       },
       Copy::Kept},
      {"resize", [](MainWindow& f) { f.resize(f.width() - 37, f.height() - 55); }, Copy::Redrawn},
  };

  for (const MenuCommand terrain : {MenuCommand::SelectCaucasusMap, MenuCommand::SelectNttrMap}) {
    for (const MenuCommand language : {MenuCommand::SelectEnglish, MenuCommand::SelectRussian}) {
      // The last step of a run shrinks the window to 776 by 558, so each run starts by restoring
      // the size.
      form.resize(813, 613);
      form.RunCommand(terrain);
      form.RunCommand(language);
      // The condition is never true, so this handles events for the full time and pending repaints
      // are not counted against the first step.
      ProcessEventsUntil([] { return false; }, 100);
      for (const Step& step : steps) {
        SCOPED_TRACE(std::string(terrain == MenuCommand::SelectNttrMap ? "NTTR, " : "Caucasus, ") +
                     (language == MenuCommand::SelectRussian ? "Russian, " : "English, ") + step.what);
        // Paints the window itself gets in between (after a resize) count too.
        const auto redrawsBefore = viewer->Renderer().Stats().mapRedraws;
        step.act(form);
        ProcessEventsUntil([] { return false; }, 20);
        const QImage cached = viewer->RenderToImage().convertToFormat(QImage::Format_RGB32);
        // Read before the direct picture is drawn, since that goes through the same renderer.
        const bool copied = viewer->Renderer().Stats().mapCopied;
        const bool redrawn = viewer->Renderer().Stats().mapRedraws != redrawsBefore;
        // The copy has to outlast this switch off and on: a following step marked Kept would
        // otherwise count a redraw.
        viewer->SetMapLayerCache(false);
        const QImage direct = viewer->RenderToImage().convertToFormat(QImage::Format_RGB32);
        viewer->SetMapLayerCache(true);
        // Holds for redrawn steps too: the layers are first drawn into the copy and then shown
        // from it.
        EXPECT_TRUE(copied);
        EXPECT_EQ(redrawn, step.expected == Copy::Redrawn);
        EXPECT_EQ(Difference(cached, direct), "");
      }
    }
  }
}

}  // namespace
}  // namespace vostrell::app
