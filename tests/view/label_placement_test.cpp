// The label placer on small scenes built in code: a tight formation, two flights crossing over many
// frames, units at each edge of the view, more labels than fit, a label that must stay where it is
// while its place is free, the two-second rule, the hovered label and bad input. Every placement is
// checked from its output alone: no label overlaps another label or any icon, every shown label lies
// whole in the view, and the hidden counter is the number of labels not shown.
#include "view/label_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vostrell::view {
namespace {

constexpr float kIcon = 20;
constexpr float kLabelWidth = 90, kLabelHeight = 28;

LabelBox IconAt(float cx, float cy) { return {cx - kIcon / 2, cy - kIcon / 2, kIcon, kIcon}; }

struct Unit {
  std::uint64_t key;
  float x, y;
  LabelPriority priority = LabelPriority::Other;
  double distance = 0;
  bool hovered = false;
};

struct Scene {
  std::vector<LabelBox> icons;
  std::vector<LabelRequest> requests;
};

Scene Build(const std::vector<Unit>& units, const std::vector<LabelBox>& extraIcons = {}) {
  Scene s;
  for (const Unit& u : units) {
    s.icons.push_back(IconAt(u.x, u.y));
    s.requests.push_back(
        {u.key, IconAt(u.x, u.y), kLabelWidth, kLabelHeight, u.priority, u.distance, u.hovered});
  }
  s.icons.insert(s.icons.end(), extraIcons.begin(), extraIcons.end());
  return s;
}

// The placement's promises, from its output and its input only.
void ExpectDecluttered(const LabelPlacement& p, const Scene& s, int width, int height,
                       const std::string& where) {
  ASSERT_EQ(p.labels.size(), s.requests.size()) << where;
  std::size_t hidden = 0;
  for (std::size_t i = 0; i < p.labels.size(); ++i) {
    const PlacedLabel& a = p.labels[i];
    EXPECT_EQ(a.key, s.requests[i].key) << where;
    if (!a.shown) {
      ++hidden;
      continue;
    }
    EXPECT_GE(a.box.x, 0) << where << " label " << a.key;
    EXPECT_GE(a.box.y, 0) << where << " label " << a.key;
    EXPECT_LE(a.box.Right(), static_cast<float>(width)) << where << " label " << a.key;
    EXPECT_LE(a.box.Bottom(), static_cast<float>(height)) << where << " label " << a.key;
    EXPECT_FLOAT_EQ(a.box.width, s.requests[i].width) << where;
    for (std::size_t j = i + 1; j < p.labels.size(); ++j)
      if (p.labels[j].shown) {
        EXPECT_FALSE(a.box.Overlaps(p.labels[j].box))
            << where << " labels " << a.key << " and " << p.labels[j].key;
      }
    for (std::size_t k = 0; k < s.icons.size(); ++k)
      EXPECT_FALSE(a.box.Overlaps(s.icons[k])) << where << " label " << a.key << " covers icon " << k;
    EXPECT_EQ(a.leader, a.place >= kLabelSlotsPerRing) << where;
  }
  EXPECT_EQ(p.hidden, hidden) << where;
}

// A first placement (no memory yet) hides a label only where each of its places leaves the view,
// covers an icon or meets a label that ranks before it (class, then distance, then key): no label
// of a lower rank took its room.
void ExpectHiddenOnlyWithoutRoom(const LabelPlacement& p, const Scene& s, int width, int height,
                                 const std::string& where) {
  auto ranksBefore = [&](const LabelRequest& a, const LabelRequest& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.distance < b.distance || (a.distance == b.distance && a.key < b.key);
  };
  for (std::size_t i = 0; i < s.requests.size(); ++i) {
    if (p.labels[i].shown) continue;
    for (int place = 0; place < kLabelPlaces; ++place) {
      const LabelBox box = LabelPlacer::PlaceBox(s.requests[i].icon, kLabelWidth, kLabelHeight, place);
      bool taken = box.x < 0 || box.y < 0 || box.Right() > static_cast<float>(width) ||
                   box.Bottom() > static_cast<float>(height);
      for (const LabelBox& icon : s.icons) taken = taken || box.Overlaps(icon);
      for (std::size_t j = 0; j < s.requests.size(); ++j)
        taken = taken || (p.labels[j].shown && ranksBefore(s.requests[j], s.requests[i]) &&
                          box.Overlaps(p.labels[j].box));
      EXPECT_TRUE(taken) << where << ": label " << s.requests[i].key << " hidden although place " << place
                         << " was free";
    }
  }
}

TEST(LabelPlacement, PlacesLieAroundTheIconInTheirOrder) {
  const LabelBox icon{100, 100, 20, 20};
  struct Case {
    int place;
    LabelBox box;
  } cases[] = {
      {0, {122, 96, 40, 28}},                           // right, centred
      {1, {122, 70, 40, 28}},                           // upper right
      {2, {122, 122, 40, 28}},                          // lower right
      {3, {58, 96, 40, 28}},                            // left
      {4, {58, 70, 40, 28}},                            // upper left
      {5, {58, 122, 40, 28}},                           // lower left
      {6, {90, 70, 40, 28}},                            // above
      {7, {90, 122, 40, 28}},                           // below
      {8, {122 + LabelPlacer::kRingStep, 96, 40, 28}},  // right, one ring out
      {17,
       {122 + 2 * LabelPlacer::kRingStep, 70 - 2 * LabelPlacer::kRingStep, 40, 28}},  // upper right, two out
  };
  for (const Case& c : cases) EXPECT_EQ(LabelPlacer::PlaceBox(icon, 40, 28, c.place), c.box) << c.place;
}

TEST(LabelPlacement, TightFormationGetsEveryLabelWithoutOverlap) {
  // Four aircraft in finger four, 26 pixels apart: the right-hand places of the left ones are taken
  // by the others' icons and labels.
  struct Case {
    std::string name;
    std::vector<Unit> units;
    std::size_t mostHidden;
  } cases[] = {
      {"finger four", {{1, 400, 300}, {2, 426, 326}, {3, 374, 326}, {4, 348, 352}}, 0},
      {"line abreast", {{1, 400, 300}, {2, 424, 300}, {3, 448, 300}, {4, 472, 300}}, 0},
      {"trail", {{1, 400, 300}, {2, 400, 324}, {3, 400, 348}, {4, 400, 372}}, 0},
      {"box of nine",
       {{1, 400, 300},
        {2, 424, 300},
        {3, 448, 300},
        {4, 400, 324},
        {5, 424, 324},
        {6, 448, 324},
        {7, 400, 348},
        {8, 424, 348},
        {9, 448, 348}},
       0},
  };
  for (const Case& c : cases) {
    LabelPlacer placer;
    const Scene s = Build(c.units);
    const LabelPlacement& p = placer.Place(800, 600, s.icons, s.requests, 0);
    ExpectDecluttered(p, s, 800, 600, c.name);
    ExpectHiddenOnlyWithoutRoom(p, s, 800, 600, c.name);
    EXPECT_LE(p.hidden, c.mostHidden) << c.name;
  }
}

TEST(LabelPlacement, CrossingFlightsStayDeclutteredAndSettled) {
  // Two flights of three cross head-on 10 pixels apart vertically at 3 pixels a frame, 60 frames a
  // second for four seconds: every frame decluttered, and a label leaves a place only when it stops
  // being free, or at most once in two seconds.
  LabelPlacer placer;
  constexpr int kFrames = 240;
  std::map<std::uint64_t, std::vector<double>> unforcedAt;
  for (int f = 0; f < kFrames; ++f) {
    const double now = f / 60.0;
    const float t = static_cast<float>(f) * 3;
    std::vector<Unit> units;
    for (int i = 0; i < 3; ++i) {
      units.push_back(
          {static_cast<std::uint64_t>(1 + i), 100 + t - 30.0f * static_cast<float>(i), 300.0f + 12 * i});
      units.push_back(
          {static_cast<std::uint64_t>(10 + i), 820 - t + 30.0f * static_cast<float>(i), 310.0f + 12 * i});
    }
    const Scene s = Build(units);
    const LabelPlacement& p = placer.Place(900, 600, s.icons, s.requests, now);
    ExpectDecluttered(p, s, 900, 600, "frame " + std::to_string(f));
    for (const PlacedLabel& l : p.labels)
      if (l.changed && !l.forced) unforcedAt[l.key].push_back(now);
  }
  for (const auto& [key, times] : unforcedAt)
    for (std::size_t i = 1; i < times.size(); ++i)
      EXPECT_GE(times[i] - times[i - 1], LabelPlacer::kSettleSeconds - 1e-9) << "label " << key;
}

TEST(LabelPlacement, UnitsAtTheEdgesKeepTheirLabelsWholeInTheView) {
  constexpr int kW = 640, kH = 480;
  struct Case {
    std::string name;
    float x, y;
    int place;  // the first of right, upper right, lower right, left ... that lies whole in the view
  } cases[] = {
      {"left edge", 8, 240, 0},          {"right edge", 632, 240, 3},
      {"top edge", 320, 6, 2},           {"bottom edge", 320, 474, 1},
      {"top left corner", 6, 6, 2},      {"top right corner", 634, 6, 5},
      {"bottom left corner", 6, 474, 1}, {"bottom right corner", 634, 474, 4},
  };
  for (const Case& c : cases) {
    LabelPlacer placer;
    const Scene s = Build({{7, c.x, c.y}});
    const LabelPlacement& p = placer.Place(kW, kH, s.icons, s.requests, 0);
    ExpectDecluttered(p, s, kW, kH, c.name);
    ASSERT_TRUE(p.labels[0].shown) << c.name;
    EXPECT_EQ(p.labels[0].place, c.place) << c.name;
  }
  // An icon half outside the view still keeps labels off its visible part.
  LabelPlacer placer;
  Scene s = Build({{1, 60, 240}}, {LabelBox{-10, 230, 20, 20}});
  const LabelPlacement& p = placer.Place(kW, kH, s.icons, s.requests, 0);
  ExpectDecluttered(p, s, kW, kH, "icon across the edge");
}

TEST(LabelPlacement, MoreLabelsThanFitKeepPrioritiesAndCountTheHidden) {
  // A 300 x 120 view with twenty units in two rows at its middle: far fewer labels fit than there
  // are. Own, pointed and threat labels are placed first and all fit; among the rest the nearer
  // ones come first, so no hidden label is nearer than every shown one of its class.
  constexpr int kW = 300, kH = 120;
  std::vector<Unit> units;
  for (int i = 0; i < 20; ++i) {
    const float x = 40 + 24.0f * static_cast<float>(i % 10), y = i < 10 ? 48.0f : 72.0f;
    units.push_back({static_cast<std::uint64_t>(100 + i), x, y, LabelPriority::Other, 50.0 + ((i * 7) % 20)});
  }
  units[9].priority = LabelPriority::Own;
  units[9].distance = 0;
  units[14].priority = LabelPriority::Pointed;
  units[3].priority = LabelPriority::Threat;
  const Scene s = Build(units);
  LabelPlacer placer;
  const LabelPlacement& p = placer.Place(kW, kH, s.icons, s.requests, 0);
  ExpectDecluttered(p, s, kW, kH, "crowd");
  EXPECT_TRUE(p.labels[9].shown);
  EXPECT_TRUE(p.labels[14].shown);
  EXPECT_TRUE(p.labels[3].shown);
  EXPECT_GT(p.hidden, 5u);
  EXPECT_LT(p.hidden, 20u);
  ExpectHiddenOnlyWithoutRoom(p, s, kW, kH, "crowd");

  // The same crowd with a far unit hovered: its label wins a place although it was hidden.
  std::size_t hiddenOne = units.size();
  for (std::size_t i = 0; i < units.size(); ++i)
    if (!p.labels[i].shown) hiddenOne = i;
  ASSERT_LT(hiddenOne, units.size());
  units[hiddenOne].hovered = true;
  const Scene h = Build(units);
  const LabelPlacement& q = placer.Place(kW, kH, h.icons, h.requests, 0.1);
  EXPECT_TRUE(q.labels[hiddenOne].shown);
  EXPECT_FALSE(q.labels[hiddenOne].box.x < 0 || q.labels[hiddenOne].box.Right() > kW);
  for (std::size_t i = 0; i < q.labels.size(); ++i)
    if (i != hiddenOne && q.labels[i].shown) {
      EXPECT_FALSE(q.labels[i].box.Overlaps(q.labels[hiddenOne].box));
    }
  std::size_t hiddenNow = 0;
  for (const PlacedLabel& l : q.labels) hiddenNow += l.shown ? 0 : 1;
  EXPECT_EQ(q.hidden, hiddenNow);
}

TEST(LabelPlacement, LabelStaysInItsPlaceWhileItIsFree) {
  // Frame 1: a second unit's icon blocks A's right place, so A takes the upper right. Then that
  // unit leaves; A's upper right place stays free, so A stays there, frame after frame and also
  // after the settling time (a near place is as good as another).
  LabelPlacer placer;
  const std::vector<LabelBox> blocker = {LabelBox{225, 290, 20, 20}};
  Scene s = Build({{1, 200, 300}}, blocker);
  const PlacedLabel first = placer.Place(800, 600, s.icons, s.requests, 0).labels.at(0);
  ASSERT_TRUE(first.shown);
  EXPECT_NE(first.place, 0);
  const int place = first.place;
  for (int f = 1; f < 300; ++f) {
    // A drifts slowly right; its place moves with it.
    const float x = 200 + 0.2f * static_cast<float>(f);
    Scene t = Build({{1, x, 300}});
    const LabelPlacement& p = placer.Place(800, 600, t.icons, t.requests, f / 60.0);
    ASSERT_TRUE(p.labels[0].shown);
    EXPECT_EQ(p.labels[0].place, place) << "frame " << f;
    EXPECT_FALSE(p.labels[0].changed);
    EXPECT_NEAR(p.labels[0].box.x - x, first.box.x - 200, 1e-3);
  }
}

TEST(LabelPlacement, AForcedMoveIsAtOnceAndABetterPlaceWaitsTwoSeconds) {
  // Icons all round A push its label out onto a leader line; a newcomer's icon then lands on that
  // place 0.1 s later and the label moves at once; the ring clears at 0.5 s, and the label comes
  // back beside its icon only two seconds after its last move.
  std::vector<LabelBox> ring;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx != 0 || dy != 0)
        ring.push_back(IconAt(400 + 60.0f * static_cast<float>(dx), 300 + 35.0f * static_cast<float>(dy)));
  LabelPlacer placer;
  Scene s = Build({{1, 400, 300}}, ring);
  const LabelPlacement& p0 = placer.Place(800, 600, s.icons, s.requests, 0);
  ExpectDecluttered(p0, s, 800, 600, "ring");
  ASSERT_TRUE(p0.labels[0].shown);
  ASSERT_TRUE(p0.labels[0].leader);
  const int outer = p0.labels[0].place;
  const PlacedLabel first = p0.labels[0];
  // The leader runs from the icon's edge to the label's nearest point.
  EXPECT_LE(std::abs(first.leaderFromX - 400), kIcon / 2 + 1e-3f);
  EXPECT_LE(std::abs(first.leaderFromY - 300), kIcon / 2 + 1e-3f);
  EXPECT_TRUE(first.leaderToX >= first.box.x - 1e-3f && first.leaderToX <= first.box.Right() + 1e-3f);
  EXPECT_TRUE(first.leaderToY >= first.box.y - 1e-3f && first.leaderToY <= first.box.Bottom() + 1e-3f);

  // A newcomer sits in the middle of the label's place.
  std::vector<LabelBox> crowded = ring;
  crowded.push_back(IconAt(first.box.x + first.box.width / 2, first.box.y + first.box.height / 2));
  Scene c = Build({{1, 400, 300}}, crowded);
  const LabelPlacement& p1 = placer.Place(800, 600, c.icons, c.requests, 0.1);
  ExpectDecluttered(p1, c, 800, 600, "newcomer");
  ASSERT_TRUE(p1.labels[0].shown);
  EXPECT_NE(p1.labels[0].place, outer);
  EXPECT_TRUE(p1.labels[0].changed);
  EXPECT_TRUE(p1.labels[0].forced);
  const int moved = p1.labels[0].place;

  // The crowd leaves: the label stays out until 2 s after its move at 0.1 s.
  Scene alone = Build({{1, 400, 300}});
  struct Step {
    double now;
    bool near;
  } steps[] = {{0.5, false}, {1.0, false}, {2.05, false}, {2.11, true}, {3.0, true}};
  for (const Step& step : steps) {
    const LabelPlacement& p = placer.Place(800, 600, alone.icons, alone.requests, step.now);
    ASSERT_TRUE(p.labels[0].shown);
    if (step.near) {
      EXPECT_EQ(p.labels[0].place, 0) << step.now;
    } else {
      EXPECT_EQ(p.labels[0].place, moved) << step.now;
    }
  }
}

TEST(LabelPlacement, AHiddenLabelReturnsAfterTheSettlingTime) {
  // A label in a view tiled with icons hides; when room comes back 0.5 s later it waits till 2 s
  // have passed.
  LabelPlacer placer;
  const int kW = 200, kH = 100;
  std::vector<LabelBox> wall;
  for (float x = 0; x < kW; x += 20)
    for (float y = 0; y < kH; y += 20) wall.push_back({x, y, 20, 20});
  Scene blocked = Build({{1, 100, 50}}, wall);
  const LabelPlacement& p0 = placer.Place(kW, kH, blocked.icons, blocked.requests, 0);
  ExpectDecluttered(p0, blocked, kW, kH, "walled in");
  EXPECT_FALSE(p0.labels[0].shown);
  EXPECT_EQ(p0.hidden, 1u);
  Scene open = Build({{1, 100, 50}});
  EXPECT_FALSE(placer.Place(kW, kH, open.icons, open.requests, 0.5).labels[0].shown);
  EXPECT_FALSE(placer.Place(kW, kH, open.icons, open.requests, 1.9).labels[0].shown);
  EXPECT_TRUE(placer.Place(kW, kH, open.icons, open.requests, 2.0).labels[0].shown);
  // Hovering shows it at once, whatever covers it.
  LabelPlacer other;
  other.Place(kW, kH, blocked.icons, blocked.requests, 0);
  Scene hovered = Build({{1, 100, 50, LabelPriority::Pointed, 0, true}}, wall);
  const LabelPlacement& h = other.Place(kW, kH, hovered.icons, hovered.requests, 0.1);
  EXPECT_TRUE(h.labels[0].shown);
  EXPECT_EQ(h.hidden, 0u);
}

TEST(LabelPlacement, BadInputHidesTheLabelAndNeverFails) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LabelPlacer placer;
  std::vector<LabelBox> icons = {IconAt(100, 100), LabelBox{nan, 0, 20, 20}, LabelBox{0, 0, inf, inf}};
  std::vector<LabelRequest> requests = {
      {1, IconAt(100, 100), 80, 20, LabelPriority::Other, 5, false},
      {1, IconAt(300, 100), 80, 20, LabelPriority::Other, 1, false},  // the same key again
      {2, LabelBox{nan, 5, 20, 20}, 80, 20, LabelPriority::Other, 1, false},
      {3, IconAt(200, 200), -5, 20, LabelPriority::Other, 1, false},
      {4, IconAt(200, 300), 5000, 20, LabelPriority::Own, 0, true},  // wider than the view
      {5, IconAt(400, 300), 80, 20, LabelPriority::Other, std::nan(""), false},
  };
  for (double now : {0.0, -1.0, std::nan(""), 1e300}) {
    const LabelPlacement& p = placer.Place(640, 480, icons, requests, now);
    ASSERT_EQ(p.labels.size(), requests.size());
    EXPECT_TRUE(p.labels[1].shown);  // the nearer of the two requests of key 1 wins
    EXPECT_FALSE(p.labels[0].shown);
    EXPECT_FALSE(p.labels[2].shown);
    EXPECT_FALSE(p.labels[3].shown);
    EXPECT_FALSE(p.labels[4].shown);
    EXPECT_TRUE(p.labels[5].shown);
    EXPECT_EQ(p.hidden, 4u);
  }
  // An empty view shows nothing and counts every label hidden.
  const LabelPlacement& none = placer.Place(0, 0, icons, requests, 1e300);
  EXPECT_EQ(none.hidden, requests.size());
}

}  // namespace
}  // namespace vostrell::view
