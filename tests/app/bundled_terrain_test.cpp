// The terrains that ship with the program load cleanly through the window, and the Caucasus map
// shows the coast where it is: sea west of Batumi, land east of it, and Batumi's airfield marker.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "app/main_window.h"
#include "app_test_support.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

class BundledTerrain : public ::testing::Test {
 protected:
  BundledTerrain() : folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    vostrell::testing::UseBundledTerrains(folder);
  }
  ScratchFolder folder;
  MessageBoxWatcher boxes;
};

TEST_F(BundledTerrain, BothTerrainsLoadWithoutErrorOrDiagnostic) {
  std::ostringstream diagnostics;
  std::streambuf* previous = std::cout.rdbuf(diagnostics.rdbuf());
  MainWindow form({folder.Path() / "vostrell.ini"});
  form.show();
  const bool started = ProcessEventsUntil([&] { return form.FirstResizeDone(); }, 10000);
  const int caucasusLabels = form.Session().LoadedMap().mapLabelCount;
  const int caucasusMarkers = form.Session().Markers().markerCount;
  const std::size_t caucasusCorners = form.Session().Scene().lowlandMesh.Vertices().size();
  form.RunCommand(session::MenuCommand::SelectNttrMap);
  std::cout.rdbuf(previous);
  ASSERT_TRUE(started);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  // Only the start-up line about the telemetry port: no label diagnostics.
  EXPECT_EQ(diagnostics.str().find("Error"), std::string::npos) << diagnostics.str();
  EXPECT_GT(caucasusLabels, 100);
  EXPECT_EQ(caucasusLabels % 2, 0);  // English and Russian pairs
  EXPECT_GT(caucasusMarkers, 10);
  EXPECT_GT(caucasusCorners, 1000u);
  EXPECT_GT(form.Session().Markers().markerCount, 5);
  EXPECT_GT(form.Session().Scene().mapLabels.ChildCount(), 50u);
  EXPECT_TRUE(form.Session().UnitTypes().At({1, 1, 1}) ==
              (telemetry::UnitTypeEntry{19, 20, 21}));  // aviaA from techniks.dat
}

TEST_F(BundledTerrain, CaucasusCoastAndBatumiMarkerSitWhereBatumiIs) {
  MainWindow form({folder.Path() / "vostrell.ini"});
  form.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.FirstResizeDone(); }, 10000));
  // Batumi: east 617.309 km, north -355.740 km -> scene (462.3, 109.3) at the default zoom.
  const float bx = 617.309f - 155, by = -355.740f + 465;
  bool markerThere = false;
  for (std::size_t i = 1001; i < form.Session().Scene().iconSprites.ChildCount(); ++i) {
    const auto p = form.Session().Scene().iconSprites.Child(i).Position();
    markerThere |= std::abs(p.x - bx) < 2 && std::abs(p.y - by) < 2;
  }
  EXPECT_TRUE(markerThere);
  if (!form.Viewer()) GTEST_SKIP() << "pixels need a display";
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Viewer()->isValid(); }));
  const QImage img = form.Viewer()->RenderToImage();
  const int h = form.Viewer()->height();
  const QColor sea(17, 136, 255);
  const QColor west = img.pixelColor(static_cast<int>(bx) - 20, h - static_cast<int>(by));
  const QColor east = img.pixelColor(static_cast<int>(bx) + 20, h - static_cast<int>(by));
  EXPECT_EQ(west, sea) << west.name().toStdString();
  EXPECT_NE(east, sea) << east.name().toStdString();
  int markerPixels = 0;
  for (int dx = -10; dx <= 10; ++dx)
    for (int dy = -10; dy <= 10; ++dy)
      markerPixels +=
          img.pixelColor(static_cast<int>(bx) + dx, h - static_cast<int>(by) + dy) == QColor(255, 255, 255);
  EXPECT_GT(markerPixels, 5);
}

}  // namespace
}  // namespace vostrell::app
