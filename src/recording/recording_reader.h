// Reads a recording: checks the whole file when it opens (rebuilding the index of a recording
// that was never closed), then gives chunks, seeks and events forward and backward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recording/chunk_codec.h"
#include "recording/recording_file.h"
#include "recording/recording_types.h"

namespace vostrell::recording {

// Not thread-safe: one reader serves one thread.
class RecordingReader {
 public:
  // Throws RecordingError with one clear message for a file that cannot be read, is of another
  // kind, has a newer format version, is truncated inside its header, has a damaged block
  // (checksum) or an index that points past the end. A recording cut short in a chunk (a killed
  // recorder) opens with its whole chunks and says so in Warning().
  explicit RecordingReader(std::filesystem::path file);

  const std::filesystem::path& File() const { return file_; }
  // When the recording started, milliseconds since 1970-01-01 UTC.
  std::int64_t StartUtcMs() const { return startUtcMs_; }
  // The time of the last event, milliseconds since the start; 0 without events.
  std::uint64_t DurationMs() const;
  std::uint64_t EventCount() const;
  // Empty, or what opening had to repair (no index, a cut-off end).
  const std::string& Warning() const { return warning_; }

  const std::vector<ChunkInfo>& Chunks() const { return chunks_; }
  // In time order.
  const std::vector<Bookmark>& Bookmarks() const { return bookmarks_; }
  const std::vector<TerrainMark>& TerrainLoads() const { return terrainLoads_; }
  const std::vector<Mark>& Marks() const { return marks_; }
  // Where the last good block ends: a writer appending to the file starts there.
  std::uint64_t EndOffset() const { return endOffset_; }

  // The last chunk that starts at or before `timeMs` (the first chunk for earlier times).
  // Needs at least one chunk.
  std::size_t ChunkAt(std::uint64_t timeMs) const;
  // The decoded chunk (a few recent ones stay cached). Throws RecordingError.
  std::shared_ptr<const DecodedChunk> Chunk(std::size_t index);

  // The keyframe of a chunk alone: one picture a second at a fraction of a chunk's decoding,
  // for rebuilding what spans minutes (trails). Throws RecordingError.
  Keyframe KeyframeAt(std::size_t index);
  // The keyframes of the chunks `indices` names, as KeyframeAt gives each: the blocks read here
  // in order, decoded on a few threads at once. Throws the RecordingError of the first chunk
  // (in the order given) that KeyframeAt fails on.
  std::vector<Keyframe> KeyframesAt(std::span<const std::size_t> indices);
  // The same keyframes handed to `take` (with their place in `indices`) one by one in the order
  // given, each as soon as it is decoded, while the later ones are still being decoded. Throws as
  // KeyframesAt does, once the keyframes before the failing one have been taken.
  void ForEachKeyframe(std::span<const std::size_t> indices,
                       const std::function<void(std::size_t, Keyframe&&)>& take);

  struct SeekResult {
    Keyframe keyframe;          // the picture at the start of `chunk`
    std::vector<Event> events;  // the chunk's events up to and including `timeMs`
    std::size_t chunk = 0;
  };
  // Throws RecordingError. A recording without chunks gives an empty result.
  SeekResult Seek(std::uint64_t timeMs);
  // The picture after every event up to and including `timeMs`.
  PictureState StateAt(std::uint64_t timeMs);

 private:
  std::string ReadAt(std::uint64_t offset, std::size_t size);
  std::string ReadBlock(std::uint64_t offset, std::uint64_t available, char& type, std::string& error);
  // The stored block of a chunk; throws the RecordingError that names what is wrong with it.
  std::string ChunkBlock(std::size_t index);
  // "<file>: the recording is damaged: chunk N (at byte B)".
  std::string DamagedChunk(std::size_t index) const;
  void OpenWithIndex(std::uint64_t indexOffset);
  void Scan();
  void TakeMarks();

  std::filesystem::path file_;
  std::string name_;
  std::ifstream in_;
  std::uint64_t size_ = 0;
  std::int64_t startUtcMs_ = 0;
  std::string warning_;
  std::vector<ChunkInfo> chunks_;
  std::vector<Mark> marks_;
  std::vector<Bookmark> bookmarks_;
  std::vector<TerrainMark> terrainLoads_;
  std::uint64_t endOffset_ = 0;
  std::vector<std::pair<std::size_t, std::shared_ptr<const DecodedChunk>>> cache_;
};

// Reads events one at a time in either direction; stepping within a chunk costs nothing, into
// the next or previous chunk one decode (cached).
class EventCursor {
 public:
  explicit EventCursor(RecordingReader& reader) : reader_(reader) {}
  // After this, Next gives the first event after `timeMs` and Previous the last one at or before.
  void SeekAfter(std::uint64_t timeMs);
  // Back before the first event.
  void Restart() {
    chunk_ = 0;
    index_ = 0;
  }
  // Throw RecordingError for a damaged chunk.
  bool Next(Event& event);
  bool Previous(Event& event);

 private:
  RecordingReader& reader_;
  std::size_t chunk_ = 0;
  std::size_t index_ = 0;  // the next event is events[index_] of chunk_
};

}  // namespace vostrell::recording
