#include "recording/recording_edit.h"

#include <system_error>
#include <utility>
#include <vector>

#include "recording/recording_file.h"

namespace vostrell::recording {

void ExportSpan(RecordingReader& reader, std::uint64_t fromMs, std::uint64_t toMs,
                const std::filesystem::path& file, int compressionLevel) {
  if (toMs < fromMs) throw RecordingError("the span to export ends before it starts");
  std::filesystem::path part = file;
  part += ".part";
  std::error_code ec;
  std::filesystem::remove(part, ec);
  try {
    RecordingFileWriter writer(part, reader.StartUtcMs() + static_cast<std::int64_t>(fromMs));
    const PictureState start = fromMs == 0 ? PictureState{} : reader.StateAt(fromMs - 1);
    PictureState state = start;
    ChunkEncoder encoder;
    encoder.Begin(0, state);
    EventCursor cursor(reader);
    if (fromMs > 0) cursor.SeekAfter(fromMs - 1);
    Event event;
    while (cursor.Next(event) && event.timeMs <= toMs) {
      event.timeMs -= fromMs;
      if (encoder.Begun() && event.timeMs >= encoder.Summary().firstMs + 1000) {
        const std::string payload = encoder.Finish(compressionLevel);
        writer.WriteChunk(encoder.Summary(), payload);
      }
      if (!encoder.Begun()) encoder.Begin(event.timeMs, state);
      encoder.Add(event);
      state.Apply(event);
    }
    const std::string payload = encoder.Finish(compressionLevel);
    writer.WriteChunk(encoder.Summary(), payload);
    for (const Bookmark& b : reader.Bookmarks())
      if (b.timeMs >= fromMs && b.timeMs <= toMs) writer.WriteBookmark(Bookmark{b.timeMs - fromMs, b.text});
    writer.Finish();
  } catch (...) {
    std::filesystem::remove(part, ec);
    throw;
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    throw RecordingError("cannot write " + DisplayName(file) + ": " + ec.message());
  }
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
  RecordingFileWriter writer(file, endOffset, std::move(chunks), std::move(marks));
  writer.WriteBookmark(Bookmark{timeMs, std::string(text)});
  writer.Finish();
}

}  // namespace vostrell::recording
