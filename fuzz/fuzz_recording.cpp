// The recording reader on any bytes: opening never crashes or hangs, a file that opens gives
// events in time order within their chunks, cursors agree forward and backward, and seeks give
// states. The first input byte picks the target: 'C' decodes the rest as one chunk payload (past
// the checksum that keeps most damage from the decoder in a file), 'B' as the uncompressed body of
// a chunk (past the compression, which keeps most changes from reaching the event decoder);
// anything else is a file.
//
// The seed corpus in corpus/recording is written by this file itself: build it with
// -DVOSTRELL_WRITE_SEEDS and a main is added that writes the seeds into the folder named on its
// command line.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "recording/chunk_codec.h"
#include "recording/recording_reader.h"

namespace {

namespace rec = vostrell::recording;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckChunk(const rec::DecodedChunk& chunk, std::uint64_t firstMs, std::uint64_t lastMs) {
  Require(chunk.keyframe.timeMs == firstMs);
  std::uint64_t time = firstMs;
  rec::PictureState state = chunk.keyframe.state;
  for (const rec::Event& e : chunk.events) {
    Require(e.timeMs >= time && e.timeMs <= lastMs);
    time = e.timeMs;
    state.Apply(e);
  }
  Require(state.assembling.size() <= rec::PictureState::kMaxRecords);
}

void FuzzFile(std::string_view bytes) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("vostrell-fuzz-recording-" + std::to_string(std::rand()) + ".vrec");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  try {
    rec::RecordingReader reader(file);
    std::vector<rec::Event> forward;
    for (std::size_t i = 0; i < reader.Chunks().size(); ++i) {
      rec::Keyframe alone;
      bool aloneRead = false;
      try {
        alone = reader.KeyframeAt(i);
        aloneRead = true;
      } catch (const rec::RecordingError&) {
      }
      const auto chunk = reader.Chunk(i);
      // A chunk that decodes has a keyframe that decodes alone, the same.
      Require(aloneRead && alone.timeMs == chunk->keyframe.timeMs && alone.state == chunk->keyframe.state);
      CheckChunk(*chunk, reader.Chunks()[i].firstMs, reader.Chunks()[i].lastMs);
      forward.insert(forward.end(), chunk->events.begin(), chunk->events.end());
    }
    Require(forward.size() == reader.EventCount());
    rec::EventCursor cursor(reader);
    cursor.SeekAfter(reader.DurationMs());
    rec::Event e;
    std::size_t n = forward.size();
    while (cursor.Previous(e)) {
      Require(n > 0 && e == forward[n - 1]);
      --n;
    }
    Require(n == 0);
    for (const std::uint64_t t : {std::uint64_t{0}, reader.DurationMs() / 2, reader.DurationMs()})
      reader.StateAt(t);
  } catch (const rec::RecordingError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && bytes[0] == 'C') {
    rec::DecodedChunk chunk;
    rec::ChunkSummary summary;
    std::size_t summaryBytes = 0;
    if (rec::DecodeChunk(bytes.substr(1), chunk).empty()) {
      rec::Keyframe alone;
      Require(rec::DecodeKeyframe(bytes.substr(1), alone).empty() && alone.state == chunk.keyframe.state);
      Require(rec::DecodeChunkSummary(bytes.substr(1), summary, summaryBytes));
      Require(chunk.events.size() == summary.eventCount);
      CheckChunk(chunk, summary.firstMs, summary.lastMs);
    }
    return 0;
  }
  if (!bytes.empty() && bytes[0] == 'B') {
    rec::ChunkSummary summary;
    summary.firstMs = 1000;
    summary.lastMs = 1000 + (std::uint64_t{1} << 40);
    rec::DecodedChunk chunk;
    rec::DecodeChunkBody(summary, bytes.substr(1), chunk);
    for (const rec::Event& e : chunk.events)
      Require(e.timeMs >= summary.firstMs && e.timeMs <= summary.lastMs);
    return 0;
  }
  FuzzFile(bytes);
  return 0;
}

#ifdef VOSTRELL_WRITE_SEEDS
#include <cstdio>

#include "recording/recorder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "vostrell-recording-seeds";
  std::filesystem::remove_all(scratch);
  rec::RecorderOptions options;
  options.minFreeBytes = 0;
  options.startUtcMs = 1'800'000'000'000;
  options.chunkSpanMs = 150;
  std::string closed;
  {
    rec::Recorder recorder(scratch, options);
    recorder.TerrainLoaded(0, rec::RecordedTerrain::Nttr);
    for (int k = 0; k < 6; ++k) {
      for (int u = 0; u < 3; ++u) {
        char text[64];
        std::snprintf(text, sizeof text, "%d;%.3f;%.1f;%.3f;1;2;3;", u, 10.0 + k * 0.1, 90.0 + u,
                      20.0 - k * 0.2);
        recorder.Append(static_cast<std::uint64_t>(k) * 100, text);
      }
      recorder.Append(static_cast<std::uint64_t>(k) * 100 + 1, k == 4 ? "quit" : "*");
      if (k == 2) recorder.Append(250, std::string("odd\0bytes", 9));
    }
    recorder.AddBookmark(120, "mark");
    recorder.Close();
    std::ifstream in(recorder.File(), std::ios::binary);
    closed.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove_all(scratch);
  write("closed", closed);
  const std::uint64_t indexOffset = rec::GetU64(closed.data() + closed.size() - rec::kFooterBytes);
  write("unclosed", closed.substr(0, indexOffset));
  write("cut", closed.substr(0, indexOffset - 7));
  write("header_only", closed.substr(0, rec::kHeaderBytes));
  // A chunk body with every kind of event, for the event decoder.
  rec::ChunkEncoder encoder;
  rec::PictureState state;
  state.terrain = rec::RecordedTerrain::Caucasus;
  state.lastFrame = {"1;2.5;3;", "0;-1.250;359.9;7;1;2;3;", "*"};
  state.assembling = {"1;2.5;3;", "raw text"};
  encoder.Begin(1000, state);
  for (int k = 0; k < 4; ++k) {
    rec::Event e;
    e.timeMs = 1000 + static_cast<std::uint64_t>(k) * 10;
    for (const char* text : {"1;2.5;3;", "0;-1.251;359.8;7;1;2;3;", "", "*", "quit"}) {
      e.text = text;
      encoder.Add(e);
    }
    e.kind = rec::Event::Kind::TerrainLoad;
    e.terrain = rec::RecordedTerrain::Nttr;
    encoder.Add(e);
  }
  write("body", "B" + encoder.Body());
  // The first chunk's payload alone, for the decoder.
  const std::uint32_t length = rec::GetU32(closed.data() + rec::kHeaderBytes + 4);
  write("chunk", "C" + closed.substr(rec::kHeaderBytes + rec::kBlockHeaderBytes, length));
  return 0;
}
#endif
