// Writes a recording file block by block: the header at once, each chunk as it is finished, the
// index and footer at the end. Every block is flushed when written, so a killed process leaves a
// file that opens with all chunks written before it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "recording/chunk_codec.h"
#include "recording/recording_types.h"

namespace vostrell::recording {

// The file name extension of recordings.
inline constexpr std::string_view kRecordingExtension = ".vrec";

// Where a chunk lies in the file and what its summary says.
struct ChunkInfo {
  std::uint64_t offset = 0;      // of its block
  std::uint64_t blockBytes = 0;  // block header and payload
  std::uint64_t firstMs = 0, lastMs = 0;
  std::uint64_t eventCount = 0;
};

class RecordingFileWriter {
 public:
  // Creates `file` (which must not exist) and writes the header. Throws RecordingError.
  RecordingFileWriter(std::filesystem::path file, std::int64_t startUtcMs);
  // Reopens a file for appending at `endOffset` (after its last good block, before any old
  // index), keeping the chunks and marks it already holds. Throws RecordingError.
  RecordingFileWriter(std::filesystem::path file, std::uint64_t endOffset, std::vector<ChunkInfo> chunks,
                      std::vector<Mark> marks);

  // Writes a finished chunk payload (ChunkEncoder::Finish) or a bookmark, and flushes.
  // Throws RecordingError when the write fails.
  void WriteChunk(const ChunkSummary& summary, const std::string& payload);
  void WriteBookmark(const Bookmark& bookmark);
  // Writes the index and footer and closes the file. Throws RecordingError.
  void Finish();

  std::uint64_t Bytes() const { return offset_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Write(const std::string& block);
  std::filesystem::path file_;
  std::ofstream out_;
  std::uint64_t offset_ = 0;
  std::vector<ChunkInfo> chunks_;
  std::vector<Mark> marks_;
};

std::string DisplayName(const std::filesystem::path& file);

}  // namespace vostrell::recording
