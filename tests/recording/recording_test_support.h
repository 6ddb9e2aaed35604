// Shared pieces of the recording tests: scripted streams, recording them with the real recorder
// into a scratch folder, and reading every event back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording/recorder.h"
#include "recording/recording_reader.h"

namespace vostrell::testing {

inline recording::Event Datagram(std::uint64_t ms, std::string text) {
  recording::Event e;
  e.timeMs = ms;
  e.text = std::move(text);
  return e;
}

inline recording::Event TerrainLoad(std::uint64_t ms, recording::RecordedTerrain terrain) {
  recording::Event e;
  e.kind = recording::Event::Kind::TerrainLoad;
  e.timeMs = ms;
  e.terrain = terrain;
  return e;
}

// Options for a test: no free-space or cap limits, a fixed start time.
inline recording::RecorderOptions TestOptions() {
  recording::RecorderOptions o;
  o.minFreeBytes = 0;
  o.keepBytes = ~std::uint64_t{0};
  o.startUtcMs = 1'800'000'000'000;
  return o;
}

inline void Feed(recording::Recorder& recorder, const std::vector<recording::Event>& events) {
  for (const recording::Event& e : events) {
    if (e.kind == recording::Event::Kind::TerrainLoad) {
      recorder.TerrainLoaded(e.timeMs, e.terrain);
    } else {
      recorder.Append(e.timeMs, e.text);
    }
  }
}

// Records `events` into a new file in `folder` and closes it; fails the test on a stop message.
inline std::filesystem::path Record(const std::filesystem::path& folder,
                                    const std::vector<recording::Event>& events,
                                    recording::RecorderOptions options = TestOptions()) {
  recording::Recorder recorder(folder, options);
  Feed(recorder, events);
  recorder.Close();
  const auto message = recorder.TakeStopMessage();
  EXPECT_FALSE(message) << *message;
  return recorder.File();
}

inline std::vector<recording::Event> ReadAll(recording::RecordingReader& reader) {
  std::vector<recording::Event> events;
  recording::EventCursor cursor(reader);
  recording::Event e;
  while (cursor.Next(e)) events.push_back(e);
  return events;
}

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A unit record as the sender writes it.
inline std::string UnitText(int coalition, double north, double heading, double east, int l2 = 1, int l3 = 2,
                            int l4 = 3) {
  char text[128];
  std::snprintf(text, sizeof text, "%d;%.3f;%.1f;%.3f;%d;%d;%d;", coalition, north, heading, east, l2, l3,
                l4);
  return text;
}

}  // namespace vostrell::testing
