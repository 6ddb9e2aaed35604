// Trails of tracked units: one dot per second at the unit's past positions, fading with age, gone
// at the trail time, cleared on demand, and bounded in dots per trail and in trails.
#include "session/trails.h"

#include <gtest/gtest.h>

#include <vector>

namespace vostrell::session {
namespace {

using telemetry::kBlueColour;
using telemetry::kRedColour;

using Position = TrailStore::Position;

// A unit flying east at 0.2 km/s, at frame time t.
Position EastBound(TrackId id, double t) { return {id, kRedColour, 0.2 * t, 5}; }

TEST(Trails, OneDotPerSecondAtThePastPositions) {
  for (const double fps : {1.0, 60.0}) {
    TrailStore trails;
    trails.SetDuration(30);
    for (int f = 0; f <= static_cast<int>(10 * fps); ++f) {
      const double t = f / fps;
      const Position p[] = {EastBound(7, t), {8, kBlueColour, -t, -t}};
      trails.AddFrame(p, t);
    }
    const TrailStore::Trail* trail = trails.Find(7);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->CoalitionColour(), kRedColour);
    ASSERT_EQ(trail->Count(), 11u) << fps;
    for (std::size_t i = 0; i < trail->Count(); ++i) {
      EXPECT_DOUBLE_EQ(trail->At(i).time, static_cast<double>(i)) << fps;
      EXPECT_DOUBLE_EQ(trail->At(i).xKm, 0.2 * static_cast<double>(i)) << fps;
      EXPECT_DOUBLE_EQ(trail->At(i).yKm, 5) << fps;
    }
    // The other unit's dots lie on its own path.
    const TrailStore::Trail* other = trails.Find(8);
    ASSERT_NE(other, nullptr);
    for (std::size_t i = 0; i < other->Count(); ++i) EXPECT_DOUBLE_EQ(other->At(i).xKm, -other->At(i).time);
  }
}

TEST(Trails, FadeFallsEvenlyWithAgeToNothingAtTheTrailTime) {
  const struct {
    int duration;
    double age;
    float fade;
  } cases[] = {{30, 0, 1.0f},   {30, 15, 0.5f},  {30, 29, 1.0f / 30},    {30, 30, 0.0f}, {30, 45, 0.0f},
               {60, 15, 0.75f}, {180, 90, 0.5f}, {180, 179, 1.0f / 180}, {30, -1, 1.0f}, {0, 0, 0.0f}};
  for (const auto& c : cases) {
    TrailStore trails;
    trails.SetDuration(c.duration);
    EXPECT_FLOAT_EQ(trails.Fade(c.age), c.fade) << c.duration << " s, age " << c.age;
  }
}

// A unit seen at 0 s and then no more: its dot fades and goes at the trail time, and the trail with it.
TEST(Trails, DotsAgeOutAtTheTrailTime) {
  for (const int duration : {30, 60, 180}) {
    TrailStore trails;
    trails.SetDuration(duration);
    const Position seen[] = {EastBound(1, 0)};
    trails.AddFrame(seen, 0);
    std::vector<float> fades;
    for (const double t : {duration / 2.0, duration - 0.5}) {
      trails.AddFrame({}, t);
      fades.clear();
      for (const TrailStore::Trail& trail : trails.Trails()) {
        for (std::size_t i = 0; i < trail.Count(); ++i) {
          EXPECT_EQ(trail.Id(), 1u);
          EXPECT_EQ(trail.At(i).time, 0);
          fades.push_back(trails.Fade(t - trail.At(i).time));
        }
      }
      ASSERT_EQ(fades.size(), 1u) << duration << " at " << t;
      EXPECT_FLOAT_EQ(fades[0], static_cast<float>(1 - t / duration));
    }
    trails.AddFrame({}, duration);
    EXPECT_EQ(trails.Find(1), nullptr) << duration;
    EXPECT_EQ(trails.DotCount(), 0u);
  }
}

// However long a unit is tracked, its trail holds at most the trail time's dots, the newest ones.
TEST(Trails, AtMostTheTrailTimesDotsPerTrack) {
  for (const int duration : {30, 60, 180}) {
    TrailStore trails;
    trails.SetDuration(duration);
    for (int f = 0; f <= 1000 * 4; ++f) {
      const double t = f / 4.0;
      const Position p[] = {EastBound(3, t)};
      trails.AddFrame(p, t);
      ASSERT_LE(trails.DotCount(), static_cast<std::size_t>(duration)) << t;
    }
    const TrailStore::Trail* trail = trails.Find(3);
    ASSERT_NE(trail, nullptr);
    ASSERT_EQ(trail->Count(), static_cast<std::size_t>(duration));
    EXPECT_DOUBLE_EQ(trail->Newest().time, 1000);
    EXPECT_DOUBLE_EQ(trail->At(0).time, 1000.0 - duration + 1);
  }
}

// A flood of new tracks, frame after frame, never holds more than kMaxTrails trails, and the
// newest frame's tracks always have theirs.
TEST(Trails, AtMostTheCapOfTrailsAndTheNewestStay) {
  TrailStore trails;
  trails.SetDuration(180);
  TrackId next = 1;
  for (int f = 0; f < 40; ++f) {
    std::vector<Position> frame;
    for (int i = 0; i < 300; ++i) frame.push_back({next++, kBlueColour, static_cast<double>(i), 0});
    trails.AddFrame(frame, f);
    ASSERT_LE(trails.Trails().size(), TrailStore::kMaxTrails);
    ASSERT_LE(trails.DotCount(), TrailStore::kMaxTrails * 180);
    for (const Position& p : frame) ASSERT_NE(trails.Find(p.id), nullptr) << f;
  }
  EXPECT_GT(trails.Trails().size(), TrailStore::kMaxTrails / 2);
  // One frame naming more tracks than the cap: the cap holds, the rest get no trail.
  std::vector<Position> flood;
  for (std::size_t i = 0; i < TrailStore::kMaxTrails + 100; ++i) flood.push_back({next++, kRedColour, 0, 0});
  trails.AddFrame(flood, 100);
  EXPECT_EQ(trails.Trails().size(), TrailStore::kMaxTrails);
  EXPECT_EQ(trails.Find(flood.back().id), nullptr);
  EXPECT_NE(trails.Find(flood.front().id), nullptr);
}

TEST(Trails, DurationChangesClampAndOffClears) {
  const struct {
    int set;
    int kept;
    std::size_t dots;  // of a trail of 100 dots laid at 180 s
  } cases[] = {{30, 30, 30}, {60, 60, 60}, {180, 180, 100}, {1000, 180, 100}, {0, 0, 0}, {-5, 0, 0}};
  for (const auto& c : cases) {
    TrailStore trails;
    trails.SetDuration(180);
    for (int t = 0; t < 100; ++t) {
      const Position p[] = {EastBound(9, t)};
      trails.AddFrame(p, t);
    }
    trails.SetDuration(c.set);
    EXPECT_EQ(trails.Duration(), c.kept) << c.set;
    EXPECT_EQ(trails.DotCount(), c.dots) << c.set;
    if (c.dots > 0) {
      EXPECT_DOUBLE_EQ(trails.Find(9)->Newest().time, 99) << c.set;
    }
    // Trails go on from there, or stay off.
    const Position p[] = {EastBound(9, 100)};
    trails.AddFrame(p, 100);
    EXPECT_EQ(trails.DotCount(), c.kept == 0 ? 0 : std::min<std::size_t>(c.dots + 1, c.kept)) << c.set;
  }
}

TEST(Trails, ClearDropsEveryTrailAndUntrackedUnitsLeaveNone) {
  TrailStore trails;
  trails.SetDuration(60);
  const Position p[] = {EastBound(1, 0), EastBound(2, 0), {kNoTrack, kRedColour, 1, 1}};
  trails.AddFrame(p, 0);
  EXPECT_EQ(trails.Trails().size(), 2u);
  EXPECT_EQ(trails.Find(kNoTrack), nullptr);
  trails.Clear();
  EXPECT_TRUE(trails.Trails().empty());
  EXPECT_EQ(trails.DotCount(), 0u);
  EXPECT_EQ(trails.Duration(), 60);
  trails.AddFrame(p, 1);
  EXPECT_EQ(trails.Trails().size(), 2u);
}

}  // namespace
}  // namespace vostrell::session
