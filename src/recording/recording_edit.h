// Changes and copies of finished recordings: a span exported as a new recording, a bookmark
// added to a recording file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "recording/recording_reader.h"

namespace vostrell::recording {

// Writes a recording from events in time order at once, without the recorder's writer thread and
// disk checks: for exports and conversions. Written to "<file>.part" and put in place by Finish;
// without Finish the partial file is removed. Throws RecordingError.
class RecordingBuilder {
 public:
  RecordingBuilder(std::filesystem::path file, std::int64_t startUtcMs, const PictureState& initial = {},
                   int compressionLevel = 9);
  ~RecordingBuilder();
  RecordingBuilder(const RecordingBuilder&) = delete;
  RecordingBuilder& operator=(const RecordingBuilder&) = delete;

  void Add(const Event& event);
  void AddBookmark(const Bookmark& bookmark);
  void Finish();

 private:
  std::filesystem::path file_, part_;
  std::unique_ptr<RecordingFileWriter> writer_;
  ChunkEncoder encoder_;
  PictureState state_;
  std::uint64_t lastMs_ = 0;
  std::vector<Bookmark> bookmarks_;
  int level_;
  bool finished_ = false;
};

// Writes the events from `fromMs` to `toMs` (both included) as a new recording at `file`: it
// starts with the picture of `fromMs`, its times count from `fromMs` and its UTC start is moved
// on by as much; bookmarks of the span come along. Written to "<file>.part" and put in place at
// the end. Throws RecordingError.
void ExportSpan(RecordingReader& reader, std::uint64_t fromMs, std::uint64_t toMs,
                const std::filesystem::path& file, int compressionLevel = 9);

// Adds a bookmark to a closed recording (or one a crash left without index, which it repairs):
// the old index is cut off, the bookmark and a new index appended. Throws RecordingError.
void AddBookmarkToFile(const std::filesystem::path& file, std::uint64_t timeMs, std::string_view text);

}  // namespace vostrell::recording
