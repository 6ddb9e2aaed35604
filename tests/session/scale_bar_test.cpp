// The scale bar the session lays out in its picture in window pixels: the label follows the zoom,
// the count follows the records of the frame being put together, and the bar keeps to the view's
// bottom edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "session/life_cycle.h"
#include "session/map_session.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"
#include "view/tools_picture.h"

namespace vostrell::session {
namespace {

using vostrell::testing::ScratchFolder;

class SessionScaleBar : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile("vostrell.ini",
                     "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n");
    vostrell::testing::WriteTerrains(folder);
    session.SetViewSize(813, 590);
    ASSERT_FALSE(
        RunStartup(session, {.loadUnitTypes = [] {},
                             .readSettings = [&] { return ReadSettings(folder.Path() / "vostrell.ini"); },
                             .openListener = [](std::uint16_t) {}})
            .error);
    ASSERT_FALSE(
        session.LoadTerrain(maps::Terrain::Caucasus, ReadTerrainFiles(maps::Terrain::Caucasus), diagnostics)
            .error);
  }
  std::u16string TextAt(float x) const {
    for (const view::ToolsPicture::Text& text : session.ToolsDrawing().scaleBar.texts)
      if (text.x == x) return text.text;
    return u"(none)";
  }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MapSession session;
  std::ostringstream diagnostics;
};

TEST_F(SessionScaleBar, TheLabelFollowsTheZoomAndTheCountTheFrameBeingPutTogether) {
  EXPECT_EQ(TextAt(30), u"100 km");
  EXPECT_EQ(TextAt(120), u"NObjects: 0");
  for (const char* record : {"0;-345.740;0;617.309;1;1;1;", "1;-300;0;600;1;1;1;", "2;-310;0;610;1;1;1;"})
    session.OnDatagram(record);
  EXPECT_EQ(TextAt(120), u"NObjects: 3");
  // The frame's end hands its records on and starts the next one.
  session.OnDatagram("*");
  EXPECT_EQ(TextAt(120), u"NObjects: 0");
  session.ZoomIn();
  EXPECT_EQ(TextAt(30), u"83.33 km");
  // Nothing of the tools is on: the scale bar alone does not make the tools' picture non-empty.
  EXPECT_TRUE(session.ToolsDrawing().Empty());
}

TEST_F(SessionScaleBar, TheBarKeepsToTheViewsBottomEdge) {
  for (const int height : {590, 300}) {
    session.SetViewSize(813, height);
    const view::ToolsPicture::Level bar = session.ToolsDrawing().scaleBar;
    ASSERT_EQ(bar.strokes.size(), 1u);
    float lowest = 0;
    for (const auto& [x, y] : bar.strokes[0].points) lowest = std::max(lowest, y);
    EXPECT_EQ(lowest, static_cast<float>(height) - 5) << height;
    for (const view::ToolsPicture::Text& text : bar.texts) EXPECT_EQ(text.y, static_cast<float>(height) - 23);
  }
}

}  // namespace
}  // namespace vostrell::session
