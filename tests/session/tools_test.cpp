// The tools' arithmetic (tools.cpp): the view's conversions both ways, range ring radii and the
// texts in both languages.
#include "session/session_tools_fixture.h"

namespace vostrell::session {
namespace {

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

}  // namespace
}  // namespace vostrell::session
