// A recording plays back exactly what was recorded: the same datagram texts in the same order
// with the same millisecond times, terrain loads included, over chunk boundaries cut anywhere;
// seeks give the picture of playing through; export and added bookmarks keep everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "recording/recording_edit.h"
#include "recording_test_support.h"
#include "support/temp_folder.h"

namespace vostrell::testing {
namespace {

using recording::Event;
using recording::PictureState;
using recording::RecordedTerrain;
using recording::RecordingReader;

// Frames of `units` moving units, one frame every `periodMs`, from `startMs`.
void AddFrames(std::vector<Event>& events, std::uint64_t startMs, int frames, int units,
               std::uint64_t periodMs) {
  for (int k = 0; k < frames; ++k) {
    const std::uint64_t ms = startMs + static_cast<std::uint64_t>(k) * periodMs;
    for (int u = 0; u < units; ++u) {
      const double t = k * 0.1;
      events.push_back(
          Datagram(ms, UnitText(u % 3, 100 + u + 0.25 * t * (u % 7), std::fmod(u * 37.0 + t * u, 360.0),
                                200 - u + 0.1 * t, u % 5, 2, u % 11)));
    }
    events.push_back(Datagram(ms, "*"));
  }
}

// Datagrams that are not records of the usual shape, or are records a field-wise store could
// get wrong: each must come back byte for byte.
std::vector<std::string> OddTexts() {
  std::string binary = "1;2;";
  binary += '\0';
  binary += "\xff\xfe;\r\n\t";
  return {"",
          "quit\n",
          "QUIT",
          "*extra",
          "**",
          "1;abc;2.0;3;4;5;6;",
          "-0;1.0;2;3;4;5;6;",
          "-0.000;1;",
          "007;1.5;",
          "1;2;3",
          ";;;",
          "1;1234567890123456;",
          "1;0.1234567;",
          "1;-0.5;359.9;-12.345;-1;-2;-3;",
          "+1;2;",
          "1.;2;",
          ".5;",
          "1;2;3;4;5;6;7;8;9;10;11;12;13;",
          "9;999999999999999;0.000001;",
          binary,
          std::string(65507, 'x'),
          "1;2.5;3;"};
}

struct StreamCase {
  const char* name;
  std::vector<Event> events;
};

std::vector<StreamCase> Streams() {
  std::vector<StreamCase> cases;
  {
    StreamCase c{"mixed terrains and quit", {}};
    c.events.push_back(TerrainLoad(0, RecordedTerrain::Caucasus));
    AddFrames(c.events, 5, 30, 12, 100);
    c.events.push_back(Datagram(3010, UnitText(1, 5, 6, 7)));
    c.events.push_back(TerrainLoad(3011, RecordedTerrain::Nttr));  // inside a frame
    AddFrames(c.events, 3020, 20, 12, 100);
    c.events.push_back(Datagram(5100, "quit"));
    c.events.push_back(Datagram(5100, "*"));  // right after "quit": does nothing
    AddFrames(c.events, 5200, 20, 5, 100);
    c.events.push_back(TerrainLoad(7300, RecordedTerrain::Caucasus));
    AddFrames(c.events, 7400, 5, 12, 100);
    cases.push_back(std::move(c));
  }
  {
    StreamCase c{"malformed datagrams among records", {}};
    std::uint64_t ms = 0;
    for (int round = 0; round < 3; ++round) {
      for (const std::string& text : OddTexts()) {
        c.events.push_back(Datagram(ms, UnitText(1, 10 + round, 20, 30)));
        c.events.push_back(Datagram(ms, text));
        ms += 37;
      }
      c.events.push_back(Datagram(ms, "*"));
    }
    cases.push_back(std::move(c));
  }
  {
    // Many datagrams in one millisecond, frames that change their field layout (scale, count)
    // at the same record position, and long silences.
    StreamCase c{"sender burst and layout changes", {}};
    for (int i = 0; i < 5000; ++i)
      c.events.push_back(Datagram(1000, UnitText(2, i, i % 3600 / 10.0, -i, i, i, i)));
    c.events.push_back(Datagram(1000, "*"));
    for (int k = 0; k < 40; ++k) {
      const std::uint64_t ms = 1001 + static_cast<std::uint64_t>(k) * 90;
      c.events.push_back(Datagram(ms, k % 2 ? "1;2.50;3;" : "1;2.5;3;"));
      c.events.push_back(Datagram(ms, k % 3 ? "1;2;3;4;" : "1;2;3;"));
      c.events.push_back(Datagram(ms, UnitText(1, 50.0 + k, 90, 60.0 - k)));
      c.events.push_back(Datagram(ms, "*"));
    }
    c.events.push_back(Datagram(120'000, UnitText(0, 1, 2, 3)));
    c.events.push_back(Datagram(3'600'000, "*"));
    cases.push_back(std::move(c));
  }
  return cases;
}

// Chunks closed every second (the recorder's default) and every few milliseconds, so keyframes
// fall inside frames and bursts.
const std::uint64_t kChunkSpans[] = {1000, 7};

TEST(RecordingRoundTrip, GivesBackTheExactTextsAndTimes) {
  for (const StreamCase& stream : Streams()) {
    for (const std::uint64_t span : kChunkSpans) {
      SCOPED_TRACE(std::string(stream.name) + ", chunks of " + std::to_string(span) + " ms");
      TempFolder folder;
      auto options = TestOptions();
      options.chunkSpanMs = span;
      const auto file = Record(folder.Path(), stream.events, options);
      RecordingReader reader(file);
      EXPECT_EQ(reader.Warning(), "");
      EXPECT_EQ(reader.StartUtcMs(), 1'800'000'000'000);
      EXPECT_EQ(reader.EventCount(), stream.events.size());
      EXPECT_EQ(reader.DurationMs(), stream.events.back().timeMs);
      const auto events = ReadAll(reader);
      ASSERT_EQ(events.size(), stream.events.size());
      for (std::size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i], stream.events[i]) << "event " << i;
      std::vector<recording::TerrainMark> loads;
      for (const Event& e : stream.events)
        if (e.kind == Event::Kind::TerrainLoad) loads.push_back({e.timeMs, e.terrain});
      EXPECT_EQ(reader.TerrainLoads(), loads);
      if (span == 7) {
        EXPECT_GT(reader.Chunks().size(), 10u);
      }
    }
  }
}

// The picture after playing every event up to a time.
PictureState PlayedTo(const std::vector<Event>& events, std::uint64_t timeMs) {
  PictureState state;
  for (const Event& e : events) {
    if (e.timeMs > timeMs) break;
    state.Apply(e);
  }
  return state;
}

TEST(RecordingRoundTrip, SeekGivesThePictureOfPlayingThrough) {
  for (const StreamCase& stream : Streams()) {
    for (const std::uint64_t span : kChunkSpans) {
      SCOPED_TRACE(std::string(stream.name) + ", chunks of " + std::to_string(span) + " ms");
      TempFolder folder;
      auto options = TestOptions();
      options.chunkSpanMs = span;
      RecordingReader reader(Record(folder.Path(), stream.events, options));
      // Forward and backward across the recording, on event times and between them.
      const std::uint64_t end = stream.events.back().timeMs;
      std::vector<std::uint64_t> moments = {0,    1,       5,       999,     1000, 1001,      3011,
                                            3012, end / 3, end / 2, end - 1, end,  end + 5000};
      std::vector<std::uint64_t> backward(moments.rbegin(), moments.rend());
      moments.insert(moments.end(), backward.begin(), backward.end());
      for (const std::uint64_t t : moments) {
        SCOPED_TRACE("at " + std::to_string(t) + " ms");
        const auto seek = reader.Seek(t);
        EXPECT_LE(seek.keyframe.timeMs, std::max<std::uint64_t>(t, reader.Chunks().front().firstMs));
        for (const Event& e : seek.events) EXPECT_LE(e.timeMs, t);
        EXPECT_EQ(reader.StateAt(t), PlayedTo(stream.events, t));
      }
    }
  }
}

// A chunk's keyframe read alone (decompressing only as far as it reaches) is the one the whole
// chunk gives.
TEST(RecordingRoundTrip, KeyframeAloneEqualsTheWholeChunks) {
  for (const StreamCase& stream : Streams()) {
    SCOPED_TRACE(stream.name);
    TempFolder folder;
    auto options = TestOptions();
    options.chunkSpanMs = 7;
    const auto file = Record(folder.Path(), stream.events, options);
    RecordingReader alone(file), whole(file);
    for (std::size_t i = 0; i < alone.Chunks().size(); ++i) {
      const recording::Keyframe keyframe = alone.KeyframeAt(i);
      const auto chunk = whole.Chunk(i);
      EXPECT_EQ(keyframe.timeMs, chunk->keyframe.timeMs) << "chunk " << i;
      EXPECT_EQ(keyframe.state, chunk->keyframe.state) << "chunk " << i;
    }
  }
}

// Keyframes decoded together on several threads are those decoded one by one, in the order
// asked for, chunks cached already included; a damaged chunk among them fails with the message
// that decoding it alone gives, the first damaged one in the order asked for, after the ones
// before it have been handed on.
TEST(RecordingRoundTrip, KeyframesTogetherEqualOneByOne) {
  for (const StreamCase& stream : Streams()) {
    SCOPED_TRACE(stream.name);
    TempFolder folder;
    auto options = TestOptions();
    options.chunkSpanMs = 7;
    const auto file = Record(folder.Path(), stream.events, options);
    RecordingReader together(file), alone(file);
    const std::size_t n = together.Chunks().size();
    ASSERT_GE(n, 3u);
    std::vector<std::size_t> indices(n);
    for (std::size_t i = 0; i < n; ++i) indices[i] = i;
    std::vector<std::size_t> backward(indices.rbegin(), indices.rend());
    backward.push_back(0);  // twice
    together.Chunk(1);      // cached: taken from the decoded chunk
    for (const auto& asked : {indices, backward}) {
      const std::vector<recording::Keyframe> keyframes = together.KeyframesAt(asked);
      ASSERT_EQ(keyframes.size(), asked.size());
      for (std::size_t i = 0; i < asked.size(); ++i) {
        const recording::Keyframe one = alone.KeyframeAt(asked[i]);
        EXPECT_EQ(keyframes[i].timeMs, one.timeMs) << "chunk " << asked[i];
        EXPECT_EQ(keyframes[i].state, one.state) << "chunk " << asked[i];
      }
    }
  }

  TempFolder folder;
  auto options = TestOptions();
  options.chunkSpanMs = 7;
  const auto goodFile = Record(folder.Path(), Streams()[0].events, options);
  RecordingReader good(goodFile);
  const std::size_t n = good.Chunks().size();
  ASSERT_GE(n, 4u);
  std::string bytes = FileBytes(goodFile);
  // A byte in the middle of the third and the last chunk's blocks.
  for (const std::size_t chunk : {std::size_t{2}, n - 1}) {
    const auto& c = good.Chunks()[chunk];
    bytes[c.offset + c.blockBytes / 2] ^= 0x10;
  }
  // Damaged on disk after it was opened (opening checks the blocks).
  const auto damagedFile = folder.Path() / "damaged.vrec";
  WriteBytes(damagedFile, FileBytes(goodFile));
  RecordingReader damaged(damagedFile);
  WriteBytes(damagedFile, bytes);
  const auto errorOf = [&](auto decode) {
    try {
      decode();
    } catch (const recording::RecordingError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string third = errorOf([&] { damaged.KeyframeAt(2); });
  const std::string last = errorOf([&] { damaged.KeyframeAt(n - 1); });
  ASSERT_NE(third, "");
  ASSERT_NE(last, "");
  ASSERT_NE(third, last);
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  EXPECT_EQ(errorOf([&] { damaged.KeyframesAt(all); }), third);
  // One by one: the keyframes before the damaged one are handed on, in order, before it fails.
  std::vector<std::size_t> taken;
  EXPECT_EQ(errorOf([&] {
              damaged.ForEachKeyframe(all, [&](std::size_t i, recording::Keyframe&& keyframe) {
                EXPECT_EQ(keyframe.timeMs, good.KeyframeAt(all[i]).timeMs);
                taken.push_back(i);
              });
            }),
            third);
  EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1}));
  std::vector<std::size_t> backward(all.rbegin(), all.rend());
  EXPECT_EQ(errorOf([&] { damaged.KeyframesAt(backward); }), last);
  EXPECT_EQ(errorOf([&] { damaged.KeyframesAt(std::vector<std::size_t>{0, 1}); }), "");
  EXPECT_NE(errorOf([&] {
              damaged.KeyframesAt(std::vector<std::size_t>{0, n});
            }).find("no chunk"),
            std::string::npos);
}

TEST(RecordingRoundTrip, CursorStepsBackwardThroughTheSameEvents) {
  const StreamCase stream = Streams()[0];
  TempFolder folder;
  auto options = TestOptions();
  options.chunkSpanMs = 50;
  RecordingReader reader(Record(folder.Path(), stream.events, options));
  recording::EventCursor cursor(reader);
  cursor.SeekAfter(reader.DurationMs());
  std::vector<Event> backward;
  Event e;
  while (cursor.Previous(e)) backward.push_back(e);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, stream.events);
  // From the middle: the last event at or before the time, then the first after it.
  const std::uint64_t t = 3011;
  cursor.SeekAfter(t);
  const auto firstAfter =
      std::find_if(stream.events.begin(), stream.events.end(), [&](const Event& x) { return x.timeMs > t; });
  ASSERT_TRUE(cursor.Previous(e));
  EXPECT_EQ(e, *(firstAfter - 1));
  ASSERT_TRUE(cursor.Next(e));
  ASSERT_TRUE(cursor.Next(e));
  EXPECT_EQ(e, *firstAfter);
}

TEST(RecordingRoundTrip, TimesThatRunBackwardsCountAsTheTimeBefore) {
  TempFolder folder;
  const std::vector<Event> input = {Datagram(100, "a"), Datagram(50, "b"), Datagram(101, "c")};
  RecordingReader reader(Record(folder.Path(), input));
  const std::vector<Event> expected = {Datagram(100, "a"), Datagram(100, "b"), Datagram(101, "c")};
  EXPECT_EQ(ReadAll(reader), expected);
}

TEST(RecordingRoundTrip, BookmarksWhileRecordingAndAddedLater) {
  TempFolder folder;
  std::vector<Event> events;
  AddFrames(events, 0, 30, 4, 100);
  std::filesystem::path file;
  {
    recording::Recorder recorder(folder.Path(), TestOptions());
    file = recorder.File();
    Feed(recorder, {events.begin(), events.begin() + 50});
    recorder.AddBookmark(900, "merge \xc3\xa9tape");
    Feed(recorder, {events.begin() + 50, events.end()});
    recorder.AddBookmark(2500, std::string(400, 'b'));  // cut to the longest bookmark
    recorder.Close();
  }
  recording::AddBookmarkToFile(file, 1200, "later");
  RecordingReader reader(file);
  EXPECT_EQ(reader.Warning(), "");
  const std::vector<recording::Bookmark> expected = {
      {900, "merge \xc3\xa9tape"}, {1200, "later"}, {2500, std::string(recording::kMaxBookmarkBytes, 'b')}};
  EXPECT_EQ(reader.Bookmarks(), expected);
  EXPECT_EQ(ReadAll(reader), events);
  EXPECT_EQ(recording::ShortBookmarkText(std::string(255, 'x') + "\xc3\xa9"), std::string(255, 'x'));
}

TEST(RecordingRoundTrip, ExportedSpanStartsWithThePictureOfItsStart) {
  const StreamCase stream = Streams()[0];
  TempFolder folder;
  const auto file = Record(folder.Path(), stream.events);
  recording::AddBookmarkToFile(file, 100, "before");
  recording::AddBookmarkToFile(file, 4000, "inside");
  RecordingReader reader(file);
  struct Span {
    std::uint64_t from, to;
  };
  ASSERT_EQ(reader.Bookmarks().size(), 2u);
  for (const Span span : {Span{0, 2000}, Span{3011, 6000}, Span{2999, 3000}, Span{7000, 99'999}}) {
    SCOPED_TRACE(std::to_string(span.from) + " to " + std::to_string(span.to));
    const auto out = folder / ("span-" + std::to_string(span.from) + ".vrec");
    recording::ExportSpan(reader, span.from, span.to, out);
    RecordingReader exported(out);
    EXPECT_EQ(exported.Warning(), "");
    EXPECT_EQ(exported.StartUtcMs(), reader.StartUtcMs() + static_cast<std::int64_t>(span.from));
    std::vector<Event> expected;
    for (Event e : stream.events) {
      if (e.timeMs < span.from || e.timeMs > span.to) continue;
      e.timeMs -= span.from;
      expected.push_back(e);
    }
    EXPECT_EQ(ReadAll(exported), expected);
    const PictureState before = span.from == 0 ? PictureState{} : PlayedTo(stream.events, span.from - 1);
    EXPECT_EQ(exported.Chunk(0)->keyframe.state, before);
    EXPECT_EQ(exported.StateAt(span.to - span.from), PlayedTo(stream.events, span.to));
    std::vector<recording::Bookmark> bookmarks;
    for (const recording::Bookmark& b : reader.Bookmarks())
      if (span.from <= b.timeMs && b.timeMs <= span.to) bookmarks.push_back({b.timeMs - span.from, b.text});
    EXPECT_EQ(exported.Bookmarks(), bookmarks);
  }
  EXPECT_THROW(recording::ExportSpan(reader, 10, 5, folder / "backwards.vrec"), recording::RecordingError);
}

TEST(RecordingRoundTrip, FileIsNamedByItsUtcStart) {
  EXPECT_EQ(recording::UtcFileStem(1'800'000'000'000), "20270115-080000Z");
  EXPECT_EQ(recording::UtcFileStem(951'782'400'999), "20000229-000000Z");
  TempFolder folder;
  const auto first = Record(folder.Path(), {Datagram(0, "*")});
  const auto second = Record(folder.Path(), {Datagram(0, "*")});
  EXPECT_EQ(first.filename(), "20270115-080000Z.vrec");
  EXPECT_EQ(second.filename(), "20270115-080000Z_2.vrec");
}

}  // namespace
}  // namespace vostrell::testing
