/*
 * Builds recordings on the calling thread and adds bookmarks to files already written.
 * RecordingBuilder cuts events into chunks, keeps the picture state for the next keyframe and
 * works in a partial file that Finish renames. ExportSpan feeds it from a reader's state and
 * cursor, with times shifted to start at zero. AddBookmarkToFile takes the reader's chunk list and
 * marks and continues the same file with a writer.
 */
#include "recording/recording_edit.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "recording/recording_file.h"

namespace vostrell::recording {

RecordingBuilder::RecordingBuilder(std::filesystem::path file, std::int64_t startUtcMs,
                                   const PictureState& initial, int compressionLevel)
    : file_(std::move(file)), state_(initial), level_(compressionLevel) {
  part_ = file_;
  part_ += ".part";
  std::error_code ec;
  // Clears what an interrupted run left, as the writer refuses a file that exists.
  std::filesystem::remove(part_, ec);
  writer_ = std::make_unique<RecordingFileWriter>(part_, startUtcMs);
  // The first chunk starts at 0 with the initial picture, even when no event follows.
  encoder_.Begin(0, state_);
}

RecordingBuilder::~RecordingBuilder() {
  if (finished_) return;
  // Closes the file before it is removed.
  writer_.reset();
  std::error_code ec;
  std::filesystem::remove(part_, ec);
}

void RecordingBuilder::Add(const Event& event) {
  // A chunk begun at 4000 takes events up to 4999. Finish leaves the encoder unbegun, so the next
  // line starts a new chunk with the picture before this event.
  if (encoder_.Begun() && event.timeMs >= encoder_.Summary().firstMs + 1000) {
    const std::string payload = encoder_.Finish(level_);
    writer_->WriteChunk(encoder_.Summary(), payload);
  }
  if (!encoder_.Begun()) encoder_.Begin(std::max(event.timeMs, lastMs_), state_);
  encoder_.Add(event);
  state_.Apply(event);
  lastMs_ = std::max(event.timeMs, lastMs_);
}

void RecordingBuilder::AddBookmark(const Bookmark& bookmark) { bookmarks_.push_back(bookmark); }

void RecordingBuilder::Finish() {
  if (finished_) return;
  if (encoder_.Begun()) {
    const std::string payload = encoder_.Finish(level_);
    writer_->WriteChunk(encoder_.Summary(), payload);
  }
  for (const Bookmark& b : bookmarks_) writer_->WriteBookmark(b);
  writer_->Finish();
  // Closed before the rename. If the rename fails, finished_ stays false and the destructor
  // removes the partial file.
  writer_.reset();
  std::error_code ec;
  std::filesystem::rename(part_, file_, ec);
  if (ec) throw RecordingError("cannot write " + DisplayName(file_) + ": " + ec.message());
  finished_ = true;
}

void ExportSpan(RecordingReader& reader, std::uint64_t fromMs, std::uint64_t toMs,
                const std::filesystem::path& file, int compressionLevel) {
  if (toMs < fromMs) throw RecordingError("the span to export ends before it starts");
  // Stops one millisecond short, because events at fromMs itself are copied below. For a span from
  // 5000 the state is that of 4999, and an event at 6200 becomes 1200.
  const PictureState start = fromMs == 0 ? PictureState{} : reader.StateAt(fromMs - 1);
  RecordingBuilder builder(file, reader.StartUtcMs() + static_cast<std::int64_t>(fromMs), start,
                           compressionLevel);
  EventCursor cursor(reader);
  if (fromMs > 0) cursor.SeekAfter(fromMs - 1);
  Event event;
  while (cursor.Next(event) && event.timeMs <= toMs) {
    event.timeMs -= fromMs;
    builder.Add(event);
  }
  for (const Bookmark& b : reader.Bookmarks())
    if (b.timeMs >= fromMs && b.timeMs <= toMs) builder.AddBookmark(Bookmark{b.timeMs - fromMs, b.text});
  builder.Finish();
}

void AddBookmarkToFile(const std::filesystem::path& file, std::uint64_t timeMs, std::string_view text) {
  std::uint64_t endOffset = 0;
  std::vector<ChunkInfo> chunks;
  std::vector<Mark> marks;
  {
    // The reader's handle is closed before the file is changed (Windows refuses otherwise).
    const RecordingReader reader(file);
    endOffset = reader.EndOffset();
    chunks = reader.Chunks();
    marks = reader.Marks();
  }
  // Cuts the file at endOffset, so the old index goes and the bookmark takes its place.
  RecordingFileWriter writer(file, endOffset, std::move(chunks), std::move(marks));
  writer.WriteBookmark(Bookmark{timeMs, std::string(text)});
  writer.Finish();
}

}  // namespace vostrell::recording
