// The replay controller over real recordings: play-through against seeks at a table of moments
// (forward and backward), speeds and reverse play, frame steps, bookmarks and terrain loads.
#include "recording/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "recording/recording_edit.h"
#include "recording_test_support.h"
#include "telemetry/datagram.h"

namespace vostrell::recording {
namespace {

using testing::Datagram;
using testing::TerrainLoad;

// A picture in memory, taking what a session takes: the last completed frame's texts, the frame
// under assembly, the terrain, and per unit (its record's first field) a trail of dots laid by the
// session's trail rule: a dot when the newest is at least a second old, dropped at 180 s, all
// trails forgotten on "quit", a terrain load and a reset.
class PictureTarget : public ReplayTarget {
 public:
  struct Dot {
    std::int64_t timeMs;
    std::string record;
    bool operator==(const Dot&) const = default;
  };
  std::optional<RecordedTerrain> terrain;
  std::vector<std::string> lastFrame, assembling;
  std::map<std::string, std::vector<Dot>> trails;
  std::vector<std::string> log;  // every call, for the forward-play order
  int resets = 0;

  void ResetPicture() override {
    ++resets;
    lastFrame.clear();
    assembling.clear();
    trails.clear();
    terrain.reset();
    log.push_back("reset");
  }
  void LoadTerrain(RecordedTerrain t) override {
    terrain = t;
    trails.clear();
    lastFrame.clear();
    assembling.clear();
    log.push_back("terrain " + std::to_string(static_cast<int>(t)));
  }
  void TakeDatagram(std::string_view text, std::int64_t timeMs) override {
    log.push_back(std::to_string(timeMs) + " " + std::string(text));
    switch (telemetry::ClassifyDatagram(text)) {
      case telemetry::DatagramKind::UnitRecord: assembling.emplace_back(text); break;
      case telemetry::DatagramKind::Reset:
        lastFrame.clear();
        assembling.clear();
        trails.clear();
        break;
      case telemetry::DatagramKind::EndOfFrame:
        if (assembling.empty()) break;
        lastFrame.swap(assembling);
        assembling.clear();
        for (const std::string& record : lastFrame) {
          std::vector<Dot>& dots = trails[record.substr(0, record.find(';'))];
          if (dots.empty() || timeMs - dots.back().timeMs >= 1000) dots.push_back({timeMs, record});
        }
        lastFrame.emplace_back(text);
        for (auto it = trails.begin(); it != trails.end();) {
          auto& dots = it->second;
          while (!dots.empty() && timeMs - dots.front().timeMs >= 180'000) dots.erase(dots.begin());
          it = dots.empty() ? trails.erase(it) : std::next(it);
        }
        break;
    }
  }
};

// `units` units moving east at 10 fps (jittered arrival times), each record "id;x;y;".
std::vector<Event> Flight(std::uint64_t fromMs, std::uint64_t toMs, int units, int idBase = 0) {
  std::vector<Event> events;
  for (std::uint64_t t = fromMs; t < toMs; t += 100) {
    const std::uint64_t at = t + (t / 100 * 37) % 23;  // arrival jitter 0..22 ms
    for (int u = 0; u < units; ++u)
      events.push_back(Datagram(at, std::to_string(idBase + u) + ";" + std::to_string(t / 10 + u) + ";" +
                                        std::to_string(u * 3) + ";"));
    events.push_back(Datagram(at + 1, "*"));
  }
  return events;
}

class PlayerTest : public ::testing::Test {
 protected:
  std::filesystem::path Folder() {
    const auto folder =
        std::filesystem::path(::testing::TempDir()) /
        ("player_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    return folder;
  }
  // Eight minutes: Caucasus, then a "quit" at 200 s, NTTR loaded at 300 s, and flying on.
  std::vector<Event> Scenario() {
    std::vector<Event> e;
    e.push_back(TerrainLoad(0, RecordedTerrain::Caucasus));
    auto a = Flight(10, 200'000, 20);
    e.insert(e.end(), a.begin(), a.end());
    e.push_back(Datagram(200'050, "quit"));
    auto b = Flight(203'000, 300'000, 12, 100);
    e.insert(e.end(), b.begin(), b.end());
    e.push_back(TerrainLoad(300'000, RecordedTerrain::Nttr));
    auto c = Flight(300'200, 480'000, 25, 200);
    e.insert(e.end(), c.begin(), c.end());
    return e;
  }
};

// The played-through picture at `t`: a player from the start, forwarded in wall-clock steps.
void PlayTo(Player& player, std::uint64_t t) {
  player.SetSpeed(64);
  player.Play();
  while (player.PositionMs() + 64 * 50 < t) player.Advance(50);
  player.Advance(static_cast<double>(t - player.PositionMs()) / 64);
  player.Pause();
  ASSERT_EQ(player.PositionMs(), t);
}

void ExpectSamePicture(const PictureTarget& played, const PictureTarget& sought, std::uint64_t t) {
  SCOPED_TRACE("moment " + std::to_string(t));
  EXPECT_EQ(played.terrain, sought.terrain);
  EXPECT_EQ(played.lastFrame, sought.lastFrame);
  EXPECT_EQ(played.assembling, sought.assembling);
  // The same units have trails; each rebuilt trail covers the same time with a dot a second, the
  // newest of the moment's own chunk laid by the same rule. The played dots fall on the first frame a
  // second after the one before, the rebuilt ones on the keyframes' frames, so over minutes the
  // counts drift apart by up to two; the newest dots differ by less than the dot interval.
  ASSERT_EQ(played.trails.size(), sought.trails.size());
  for (const auto& [id, dots] : played.trails) {
    SCOPED_TRACE("unit " + id);
    const auto it = sought.trails.find(id);
    ASSERT_NE(it, sought.trails.end());
    const auto& rebuilt = it->second;
    EXPECT_LE(std::abs(static_cast<long>(dots.size()) - static_cast<long>(rebuilt.size())), 2);
    EXPECT_LT(std::abs(dots.back().timeMs - rebuilt.back().timeMs), 1000);
    EXPECT_LT(std::abs(dots.front().timeMs - rebuilt.front().timeMs), 1200);
  }
}

TEST_F(PlayerTest, SeekGivesThePlayedThroughPictureForwardAndBackward) {
  const auto file = testing::Record(Folder(), Scenario());
  RecordingReader reader(file);
  // Inside the first three minutes, past them, at and after the quit, around the terrain load,
  // mid-frame (a frame's records are at +0..22 ms, its end one later), and the end.
  const std::vector<std::uint64_t> moments = {
      0,       5'000,   60'040,  185'000, 199'999, 200'050, 202'000,
      250'000, 299'990, 300'000, 300'500, 420'013, 479'800, reader.DurationMs()};
  PictureTarget seekTarget;
  Player seeker(reader, seekTarget);
  auto check = [&](std::uint64_t t) {
    PictureTarget playTarget;
    Player player(reader, playTarget);
    PlayTo(player, t);
    seeker.SeekTo(t);
    EXPECT_EQ(seeker.PositionMs(), t);
    ExpectSamePicture(playTarget, seekTarget, t);
  };
  for (std::uint64_t t : moments) check(t);
  for (auto it = moments.rbegin(); it != moments.rend(); ++it) check(*it);
  // A rebuild three minutes in feeds a keyframe per second of the trail window, not every frame.
  seeker.SeekTo(479'000);
  EXPECT_GE(seeker.LastRebuildKeyframes(), 150u);
  EXPECT_LE(seeker.LastRebuildKeyframes(), 182u);
}

TEST_F(PlayerTest, ForwardPlayFeedsEveryEventInOrderWithItsTime) {
  std::vector<Event> events = Scenario();
  events.resize(4000);
  const auto file = testing::Record(Folder(), events);
  RecordingReader reader(file);
  PictureTarget target;
  Player player(reader, target);
  player.SetSpeed(3);  // the nearest step: 4
  EXPECT_EQ(player.GetState().speed, 4);
  player.Play();
  std::size_t fed = 0;
  while (player.GetState().playing) fed += player.Advance(16.7).events;
  std::vector<std::string> expected = {"reset", "terrain 0"};
  for (std::size_t i = 1; i < events.size(); ++i)
    expected.push_back(std::to_string(events[i].timeMs) + " " + events[i].text);
  EXPECT_EQ(target.log, expected);
  EXPECT_EQ(fed + 1, events.size());  // the load at 0 came with the start
  EXPECT_EQ(player.PositionMs(), reader.DurationMs());
}

TEST_F(PlayerTest, SpeedsReverseAndTheEnds) {
  const auto file = testing::Record(Folder(), Flight(0, 60'000, 3));
  RecordingReader reader(file);
  PictureTarget target;
  Player player(reader, target);
  for (int i = 0; i < 12; ++i) player.Faster();
  EXPECT_EQ(player.GetState().speed, 64);
  for (int i = 0; i < 12; ++i) player.Slower();
  EXPECT_EQ(player.GetState().speed, 0.25);
  // A quarter speed: 1000 ms of wall clock move 250 ms, in steps that leave fractions.
  player.Play();
  for (int i = 0; i < 300; ++i) player.Advance(1000.0 / 300);
  EXPECT_EQ(player.PositionMs(), 250u);
  player.SetSpeed(16);
  player.Advance(1000);
  EXPECT_EQ(player.PositionMs(), 16'250u);
  // Reverse at 16x: back 8 s, and the picture is the one of that moment.
  player.Reverse();
  const auto progress = player.Advance(500);
  EXPECT_EQ(player.PositionMs(), 8'250u);
  EXPECT_TRUE(progress.rebuilt);
  PictureTarget fresh;
  Player other(reader, fresh);
  other.SeekTo(8'250);
  EXPECT_EQ(target.lastFrame, fresh.lastFrame);
  // Reverse within a frame's records keeps the picture; forward from there rebuilds, so that no
  // record is taken twice.
  player.SetSpeed(1);
  player.SeekTo(20'015);
  player.Advance(4);  // 20'011: still after that frame's end
  const PictureState truth = reader.StateAt(20'011);
  player.SetReverse(false);
  player.Advance(40);
  EXPECT_EQ(target.assembling, reader.StateAt(20'051).assembling);
  EXPECT_EQ(target.lastFrame, reader.StateAt(20'051).lastFrame);
  EXPECT_FALSE(truth.lastFrame.empty());
  // Reverse play ends at the start; play from there in reverse starts again at the end.
  player.SetReverse(true);
  player.SetSpeed(64);
  while (player.GetState().playing) player.Advance(100);
  EXPECT_EQ(player.PositionMs(), 0u);
  player.Play();
  EXPECT_EQ(player.PositionMs(), reader.DurationMs());
  // And forward play stops at the end.
  player.SetReverse(false);
  player.Advance(100);
  EXPECT_FALSE(player.GetState().playing);
}

TEST_F(PlayerTest, FrameStepsGoFromEndOfFrameToEndOfFrame) {
  // Frames at 0, 100, 200 with an extra "*" that completes nothing, and a quit between.
  const std::vector<Event> events = {Datagram(0, "1;1;1;"), Datagram(0, "2;1;1;"),   Datagram(5, "*"),
                                     Datagram(6, "*"),      Datagram(100, "1;2;2;"), Datagram(110, "*"),
                                     Datagram(150, "quit"), Datagram(200, "1;3;3;"), Datagram(200, "2;3;3;"),
                                     Datagram(230, "*end"), Datagram(300, "1;4;4;")};
  const auto file = testing::Record(Folder(), events);
  RecordingReader reader(file);
  PictureTarget target;
  Player player(reader, target);
  struct Step {
    int direction;
    bool moves;
    std::uint64_t positionMs;
    std::vector<std::string> frame;
  };
  const std::vector<Step> steps = {
      {+1, true, 5, {"1;1;1;", "2;1;1;", "*"}},
      {+1, true, 110, {"1;2;2;", "*"}},
      {+1, true, 230, {"1;3;3;", "2;3;3;", "*end"}},
      {+1, false, 230, {"1;3;3;", "2;3;3;", "*end"}},  // no frame completes after
      {-1, true, 110, {"1;2;2;", "*"}},
      {-1, true, 5, {"1;1;1;", "2;1;1;", "*"}},
      {-1, false, 5, {"1;1;1;", "2;1;1;", "*"}},
  };
  player.Play();
  for (const Step& s : steps) {
    EXPECT_EQ(player.StepFrame(s.direction), s.moves);
    EXPECT_FALSE(player.GetState().playing);
    EXPECT_EQ(player.PositionMs(), s.positionMs);
    EXPECT_EQ(target.lastFrame, s.frame);
  }
  // From the middle of a frame after the quit, back goes to the frame before the one shown.
  player.SeekTo(300);
  EXPECT_TRUE(player.StepFrame(-1));
  EXPECT_EQ(player.PositionMs(), 110u);
}

TEST_F(PlayerTest, BookmarksAndTerrainLoadsAreReported) {
  std::vector<Event> events = Flight(0, 20'000, 2);
  events.push_back(TerrainLoad(12'000, RecordedTerrain::Nttr));
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.timeMs < b.timeMs; });
  const auto file = testing::Record(Folder(), events);
  AddBookmarkToFile(file, 3'000, "merge");
  AddBookmarkToFile(file, 15'000, "splash");
  RecordingReader reader(file);
  PictureTarget target;
  Player player(reader, target);
  player.SetSpeed(8);
  player.Play();
  std::vector<std::string> passed;
  std::vector<TerrainMark> loads;
  while (player.GetState().playing) {
    auto p = player.Advance(100);
    for (const auto& b : p.bookmarksPassed) passed.push_back(b.text);
    loads.insert(loads.end(), p.terrainLoads.begin(), p.terrainLoads.end());
  }
  EXPECT_EQ(passed, (std::vector<std::string>{"merge", "splash"}));
  EXPECT_EQ(loads, (std::vector<TerrainMark>{{12'000, RecordedTerrain::Nttr}}));
  EXPECT_EQ(target.terrain, RecordedTerrain::Nttr);
  // Seeking back over both lists them latest first; the rebuilt picture has the old terrain.
  player.SeekTo(1'000);
  ASSERT_EQ(player.LastMove().bookmarksPassed.size(), 2u);
  EXPECT_EQ(player.LastMove().bookmarksPassed[0].text, "splash");
  EXPECT_EQ(target.terrain, std::nullopt);
}

TEST_F(PlayerTest, ARecordingWithoutEventsPlaysNothingAndStops) {
  const auto file = testing::Record(Folder(), {});
  RecordingReader reader(file);
  PictureTarget target;
  Player player(reader, target);
  EXPECT_EQ(target.resets, 1);
  player.Play();
  const auto progress = player.Advance(1000);
  EXPECT_TRUE(progress.reachedEnd);
  EXPECT_FALSE(player.GetState().playing);
  EXPECT_FALSE(player.StepFrame(+1));
  EXPECT_FALSE(player.StepFrame(-1));
  player.SeekTo(5'000);
  EXPECT_EQ(player.PositionMs(), 0u);
  EXPECT_TRUE(target.lastFrame.empty());
}

}  // namespace
}  // namespace vostrell::recording
