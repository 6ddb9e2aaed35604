/*
 * Appends checksummed blocks to a recording and remembers where the chunks lie, so that Finish can
 * write an index of them. All output goes through Write, which moves offset_ on only after a
 * successful flush; offset_ is therefore the end of the last whole block. A failed write cuts the
 * file back to that point and closes it, after which further writes throw.
 */
#include "recording/recording_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vostrell::recording {

// Goes through UTF-8, so names outside the system's narrow code page also come out in messages.
std::string DisplayName(const std::filesystem::path& file) {
  const std::u8string text = file.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

// Reads errno before anything else can change it; callers set it to 0 before the operation, so an
// old error is not reported.
std::string Reason() {
  const int error = errno;
  return error != 0 ? std::generic_category().message(error) : std::string("write failed");
}

}  // namespace

RecordingFileWriter::RecordingFileWriter(std::filesystem::path file, std::int64_t startUtcMs)
    : file_(std::move(file)) {
  std::error_code ec;
  if (std::filesystem::exists(file_, ec))
    throw RecordingError("cannot create " + DisplayName(file_) + ": the file exists");
  errno = 0;
  out_.open(file_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out_) throw RecordingError("cannot create " + DisplayName(file_) + ": " + Reason());
  Write(EncodeHeader(startUtcMs));
}

RecordingFileWriter::RecordingFileWriter(std::filesystem::path file, std::uint64_t endOffset,
                                         std::vector<ChunkInfo> chunks, std::vector<Mark> marks)
    : file_(std::move(file)), offset_(endOffset), chunks_(std::move(chunks)), marks_(std::move(marks)) {
  std::error_code ec;
  // Whatever lies past endOffset is lost here. offset_ starts at the same value, so the offsets of
  // appended blocks are true file positions.
  std::filesystem::resize_file(file_, endOffset, ec);
  if (ec) throw RecordingError("cannot change " + DisplayName(file_) + ": " + ec.message());
  errno = 0;
  out_.open(file_, std::ios::binary | std::ios::out | std::ios::app);
  if (!out_) throw RecordingError("cannot change " + DisplayName(file_) + ": " + Reason());
}

void RecordingFileWriter::Write(const std::string& block) {
  if (!out_.is_open()) throw RecordingError("cannot write " + DisplayName(file_) + ": it is closed");
  errno = 0;
  out_.write(block.data(), static_cast<std::streamsize>(block.size()));
  out_.flush();
  if (!out_) {
    // Cut the file back to its last whole block, so it still opens with everything before.
    const std::string reason = Reason();
    out_.close();
    std::error_code ec;
    std::filesystem::resize_file(file_, offset_, ec);
    throw RecordingError("cannot write " + DisplayName(file_) + ": " + reason);
  }
  offset_ += block.size();
}

void RecordingFileWriter::WriteChunk(const ChunkSummary& summary, const std::string& payload) {
  const std::string block = EncodeBlock(kChunkBlock, payload);
  const std::uint64_t offset = offset_;
  Write(block);
  // Noted only after the write succeeded, so the index never names a chunk that is not in the
  // file.
  chunks_.push_back(ChunkInfo{offset, block.size(), summary.firstMs, summary.lastMs, summary.eventCount});
  marks_.insert(marks_.end(), summary.marks.begin(), summary.marks.end());
}

void RecordingFileWriter::WriteBookmark(const Bookmark& bookmark) {
  // The terrain is only a filler: readers take it from terrain marks alone.
  const Mark mark{Mark::Kind::Bookmark, bookmark.timeMs, RecordedTerrain::Caucasus,
                  ShortBookmarkText(bookmark.text)};
  std::string payload;
  EncodeMark(payload, mark);
  Write(EncodeBlock(kBookmarkBlock, payload));
  marks_.push_back(mark);
}

void RecordingFileWriter::Finish() {
  if (!out_.is_open()) return;
  std::string payload;
  PutVarint(payload, chunks_.size());
  for (const ChunkInfo& c : chunks_) {
    PutVarint(payload, c.offset);
    PutVarint(payload, c.blockBytes);
    PutVarint(payload, c.firstMs);
    // Stored as a span: a chunk from 61000 to 61950 writes 61000 and 950.
    PutVarint(payload, c.lastMs - c.firstMs);
    PutVarint(payload, c.eventCount);
  }
  PutVarint(payload, marks_.size());
  for (const Mark& m : marks_) EncodeMark(payload, m);
  const std::uint64_t indexOffset = offset_;
  std::string tail = EncodeBlock(kIndexBlock, payload);
  // The index offset and the magic end the file, where the reader looks first. They go out in one
  // write with the index, so a failure removes all three and leaves a file that can be scanned.
  PutU64(tail, indexOffset);
  tail.append(kFooterMagic.begin(), kFooterMagic.end());
  Write(tail);
  out_.close();
  if (!out_) throw RecordingError("cannot write " + DisplayName(file_) + ": " + Reason());
}

}  // namespace vostrell::recording
