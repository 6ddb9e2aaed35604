// The web view's zoom steps against a real map session: a step the window has been at is exactly the
// window's scene at that step, and one it has not been at is what the window shows once it zooms
// there, whatever way it went.
#include "web/scale_ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "session/life_cycle.h"
#include "session/map_session.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"

namespace vostrell::web {
namespace {

using vostrell::testing::ScratchFolder;

class Ladder : public ::testing::Test {
 protected:
  Ladder() {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    vostrell::testing::WriteTerrains(folder);
    session.SetViewSize(813, 590);
    std::ostringstream diagnostics;
    session.LoadTerrain(maps::Terrain::Caucasus, session::ReadTerrainFiles(maps::Terrain::Caucasus),
                        diagnostics);
    ladder.Reset(Now(), session.Scene().camera.Position().x, session.Scene().camera.Position().y);
  }
  ScaleState Now() const { return CaptureScale(session.Scene(), session.Markers(), session.ViewScale()); }
  int Observe() {
    return ladder.Observe(Now(), session.Scene().camera.Position().x, session.Scene().camera.Position().y);
  }

  ScratchFolder folder;
  session::MapSession session;
  ScaleLadder ladder;
};

TEST_F(Ladder, StepsNotVisitedAreWhatTheWindowShowsThere) {
  ASSERT_GT(session.Markers().markerCount, 0);
  // Predicted before the window goes there.
  std::vector<ScaleState> predicted;
  for (int step = 0; step <= 12; ++step) predicted.push_back(*ladder.At(step));
  for (int step = 1; step <= 12; ++step) {
    session.ZoomIn();
    EXPECT_EQ(Observe(), step);
    EXPECT_EQ(Now(), predicted[static_cast<std::size_t>(step)]) << step;
  }
  for (int step = 11; step >= 0; --step) {
    session.ZoomOut();
    EXPECT_EQ(Observe(), step);
    // Coming back, the window's arithmetic may land a bit off the way in: the ladder keeps what
    // the window has now.
    EXPECT_EQ(*ladder.At(step), Now()) << step;
  }
  // Below step 0 from where the window is now.
  const auto below = ladder.At(-5);
  for (int step = -1; step >= -5; --step) {
    session.ZoomOut();
    EXPECT_EQ(Observe(), step);
  }
  EXPECT_EQ(Now(), *below);
}

TEST_F(Ladder, ManyStepsBetweenObservationsAndPhases) {
  for (int i = 0; i < 3; ++i) session.ZoomIn();
  EXPECT_EQ(Observe(), 3);
  for (int i = 0; i < 7; ++i) session.ZoomOut();
  EXPECT_EQ(Observe(), -4);
  EXPECT_EQ(ladder.WindowStep(), -4);
  session.Scene().camera.SetXY(100.75f, -3.25f);
  Observe();
  EXPECT_EQ(ladder.PhaseAt(-4), (std::pair<float, float>{0.75f, -0.25f}));
  EXPECT_EQ(ladder.PhaseAt(5), (std::pair<float, float>{0, 0}));
  EXPECT_FALSE(ladder.At(kHighestStep + 1));
  EXPECT_FALSE(ladder.At(kLowestStep - 1));
}

TEST(ScalePhase, IsTheExactPartBeyondTheWholePixel) {
  const float values[] = {0.0f, 1036.8f, -1000.3f, 12345.678f, -0.001f};
  for (float v : values) {
    const float phase = PhaseOf(v);
    EXPECT_LT(std::abs(phase), 1.0f);
    EXPECT_EQ(static_cast<double>(phase) + std::trunc(v), static_cast<double>(v)) << v;
  }
  EXPECT_EQ(PhaseOf(INFINITY), 0.0f);
}

TEST(ScaleFingerprint, TellsStatesApart) {
  ScaleState a;
  a.markers = {{1, 2}};
  ScaleState b = a;
  EXPECT_EQ(a.Fingerprint(), b.Fingerprint());
  b.markers[0].second = std::nextafter(2.0f, 3.0f);
  EXPECT_NE(a.Fingerprint(), b.Fingerprint());
  b = a;
  b.labelScaleY = 2;
  EXPECT_NE(a.Fingerprint(), b.Fingerprint());
}

}  // namespace
}  // namespace vostrell::web
