/*
 * Encodes incoming events into an open chunk on the caller's thread and leaves compression and
 * disk work to a writer thread. AddEvent and AddBookmark fill the open chunk; when its span, size
 * or age is up it moves to a queue, from which WriterLoop takes it. One mutex guards the chunk,
 * the queue, the picture state and the flags, and the writer lets go of it while it compresses and
 * writes. The first disk error, low space or a reached cap ends the recording through StopLocked,
 * which also frees callers that wait. Close queues the last chunk, joins the thread and only then
 * writes the index.
 */
#include "recording/recorder.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

namespace vostrell::recording {
namespace {

// A chunk holding this much before its second is up is written early, so memory stays bounded.
constexpr std::size_t kMaxChunkBody = 16u << 20;
// Appending waits while this many chunks are still to be written.
constexpr std::size_t kMaxQueued = 8;
// The longest sleep while no chunk is open; an opening chunk, queued work or Close ends it sooner.
constexpr auto kIdleWait = std::chrono::milliseconds(500);

// Rounds down to whole units of 1,048,576 bytes: 1,572,864 bytes read "1 MB".
std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

std::string FreeSpaceMessage(const RecorderOptions& options, const std::filesystem::path& folder) {
  return "Recording stopped: less than " + Megabytes(options.minFreeBytes) + " free on " +
         DisplayName(folder);
}

// A failed query counts as enough space, so a disk that cannot report its free space does not stop
// the recording.
bool LowOnSpace(const RecorderOptions& options, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto space = std::filesystem::space(folder, ec);
  return !ec && space.available < options.minFreeBytes;
}

}  // namespace

// Floors to the day first and takes the clock time from the rest, so 90,061,000 ms gives
// "19700102-010101Z". The fixed widths make names sort by start time, which KeepUnderCap needs to
// find the oldest.
std::string UtcFileStem(std::int64_t utcMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> time{milliseconds(utcMs)};
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(time - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// Each early return comes before the thread starts, so Flush and Close then find nothing to join
// and return at once. StopLocked is called without the mutex here because no other thread can know
// the object yet.
Recorder::Recorder(std::filesystem::path folder, RecorderOptions options)
    : folder_(std::move(folder)), options_(std::move(options)) {
  const std::int64_t start =
      options_.startUtcMs.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    StopLocked("Recording stopped: cannot create the folder " + DisplayName(folder_) + ": " + ec.message());
    return;
  }
  if (LowOnSpace(options_, folder_)) {
    StopLocked(FreeSpaceMessage(options_, folder_));
    return;
  }
  const std::string stem = UtcFileStem(start);
  // A second recording within the same second gets "_2" after the stem, the next "_3", up to
  // "_999". If all are taken, file_ stays empty and the try block below reports it.
  for (int n = 1; n < 1000; ++n) {
    std::string name = stem;
    if (n > 1) name += '_' + std::to_string(n);
    name += kRecordingExtension;
    const std::filesystem::path candidate = folder_ / name;
    if (!std::filesystem::exists(candidate, ec)) {
      file_ = candidate;
      break;
    }
  }
  try {
    if (file_.empty()) throw RecordingError("cannot find a free file name in " + DisplayName(folder_));
    writer_ = std::make_unique<RecordingFileWriter>(file_, start);
  } catch (const RecordingError& e) {
    // A file without its whole header would open as no recording at all: leave none.
    if (!file_.empty()) std::filesystem::remove(file_, ec);
    file_.clear();
    StopLocked(std::string("Recording stopped: ") + e.what());
    return;
  }
  // Must come before the thread starts: from then on writer_ belongs to that thread until Close
  // has joined it.
  KeepUnderCap();
  thread_ = std::thread([this] { WriterLoop(); });
}

Recorder::~Recorder() { Close(); }

bool Recorder::Recording() const {
  std::lock_guard lock(mutex_);
  return !stopped_;
}

void Recorder::Append(std::uint64_t timeMs, std::string_view text) {
  Event event;
  event.timeMs = timeMs;
  event.text.assign(text);
  AddEvent(event);
}

void Recorder::TerrainLoaded(std::uint64_t timeMs, RecordedTerrain terrain) {
  Event event;
  event.kind = Event::Kind::TerrainLoad;
  event.timeMs = timeMs;
  event.terrain = terrain;
  AddEvent(event);
}

void Recorder::AddEvent(const Event& event) {
  std::unique_lock lock(mutex_);
  if (stopped_ || closing_) return;
  // The time used for chunk limits never runs backwards: with lastMs_ at 5000, an event stamped
  // 4990 is weighed as 5000.
  const std::uint64_t time = std::max(event.timeMs, lastMs_);
  // With the default span, a chunk that begins at 2000 takes events up to 2999; one at 3000 closes
  // it and opens the next.
  if (open_.Begun() &&
      (time >= open_.Summary().firstMs + options_.chunkSpanMs || open_.RawBytes() >= kMaxChunkBody)) {
    CloseChunkLocked();
    // Waiting releases the mutex so the writer can drain the queue. Another caller may stop, close
    // or open a chunk meanwhile, hence the fresh checks after it.
    idle_.wait(lock, [&] { return queue_.size() < kMaxQueued || stopped_; });
    if (stopped_ || closing_) return;
  }
  if (!open_.Begun()) {
    // The chunk begins with the picture before this event; Apply comes after Add below. Applying
    // first would put the event both in the keyframe and in the chunk.
    open_.Begin(time, state_);
    openedAt_ = std::chrono::steady_clock::now();
    opened_ = true;
    wake_.notify_one();
  }
  open_.Add(event);
  state_.Apply(event);
  lastMs_ = time;
}

void Recorder::AddBookmark(std::uint64_t timeMs, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (stopped_ || closing_) return;
  if (!open_.Begun()) {
    // Begins at the time of the last event, not of the bookmark, so a bookmark ahead of the events
    // cannot move the chunk's start past events still to come.
    open_.Begin(lastMs_, state_);
    openedAt_ = std::chrono::steady_clock::now();
    opened_ = true;
    wake_.notify_one();
  }
  open_.AddBookmark(Bookmark{timeMs, std::string(text)});
}

// The caller holds mutex_. A fresh encoder replaces the one moved away, so the next event or
// bookmark begins a new chunk with its own keyframe.
void Recorder::CloseChunkLocked() {
  if (!open_.Begun()) return;
  queue_.push_back(std::move(open_));
  open_ = ChunkEncoder{};
  wake_.notify_one();
}

// Only the first stop counts, so its message is not overwritten by a later one. Chunks not yet
// written are dropped, and waiting AddEvent and Flush calls are woken, since their conditions also
// accept stopped_.
void Recorder::StopLocked(std::string message) {
  if (stopped_) return;
  stopped_ = true;
  stopMessage_ = std::move(message);
  open_ = ChunkEncoder{};
  queue_.clear();
  idle_.notify_all();
}

void Recorder::Flush() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;
  CloseChunkLocked();
  // An empty queue is not enough: the writer takes a chunk off the queue before it writes it, and
  // writing_ covers that time.
  idle_.wait(lock, [&] { return (queue_.empty() && !writing_) || stopped_; });
}

void Recorder::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    CloseChunkLocked();
    // Set under the same lock that queued the last chunk, so the writer cannot see the closing
    // without that chunk.
    closing_ = true;
    wake_.notify_one();
  }
  // Joined without the mutex, which the writer needs to finish its loop.
  thread_.join();
  std::lock_guard lock(mutex_);
  try {
    // Does nothing if the writer thread already finished the file after a stop, because the file
    // is closed by then.
    writer_->Finish();
  } catch (const RecordingError& e) {
    if (!stopped_) stopMessage_ = std::string("Recording stopped: ") + e.what();
  }
  stopped_ = true;
}

std::optional<std::string> Recorder::TakeStopMessage() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> message;
  message.swap(stopMessage_);
  return message;
}

void Recorder::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Sleeps until the open chunk is due (so no chunk waits past its second), work comes, or
    // a chunk opens and sets a new deadline.
    const auto deadline =
        open_.Begun() ? openedAt_ + options_.chunkAge : std::chrono::steady_clock::now() + kIdleWait;
    wake_.wait_until(lock, deadline, [&] { return !queue_.empty() || closing_ || opened_; });
    opened_ = false;
    if (open_.Begun() && std::chrono::steady_clock::now() >= openedAt_ + options_.chunkAge)
      CloseChunkLocked();
    while (!queue_.empty() && !stopped_) {
      ChunkEncoder chunk = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      // Callers can go on appending while this chunk is compressed and written; the chunk is a
      // local, so no one else touches it.
      lock.unlock();
      std::string error;
      try {
        const std::string payload = chunk.Finish(options_.compressionLevel);
        writer_->WriteChunk(chunk.Summary(), payload);
        // Checked after the write, so the chunk that crosses the limit is still kept.
        if (LowOnSpace(options_, folder_)) {
          error = FreeSpaceMessage(options_, folder_);
        } else {
          KeepUnderCap();
          // Older recordings have been deleted where possible by now, so only this file's own size
          // is held against the cap.
          if (writer_->Bytes() >= options_.keepBytes)
            error = "Recording stopped: the recording reached the space cap of " +
                    Megabytes(options_.keepBytes) + " for recordings";
        }
      } catch (const std::exception& e) {
        error = std::string("Recording stopped: ") + e.what();
      }
      lock.lock();
      writing_ = false;
      if (!error.empty()) {
        // Clears the queue before the lock is released, so nothing can be queued or written behind
        // the index that follows.
        StopLocked(error);
        lock.unlock();
        // What is written stays a whole recording; when even the index cannot be written, the
        // reader rebuilds it.
        try {
          writer_->Finish();
        } catch (const RecordingError&) {
        }
        lock.lock();
      }
      idle_.notify_all();
    }
    if (closing_ && (queue_.empty() || stopped_)) return;
  }
}

// Deletes the oldest other recordings of the folder (their names sort by start time) while all
// of them together take more than the cap.
void Recorder::KeepUnderCap() {
  std::error_code ec;
  std::vector<std::pair<std::filesystem::path, std::uint64_t>> others;
  std::uint64_t total = writer_ ? writer_->Bytes() : 0;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    // The file being written counts in the total but is never a candidate for deletion.
    if (path.extension() != kRecordingExtension || path == file_) continue;
    std::error_code sizeError;
    if (!it->is_regular_file(sizeError)) continue;
    const std::uint64_t size = it->file_size(sizeError);
    if (sizeError) continue;
    others.emplace_back(path, size);
    total += size;
  }
  std::sort(others.begin(), others.end());
  // With a cap of 100 MB, 30 MB here and others of 50, 40 and 20 MB, the total is 140; deleting
  // the 50 leaves 90 and the loop ends.
  for (const auto& [path, size] : others) {
    if (total <= options_.keepBytes) break;
    // A file that cannot be removed keeps its share of the total, so the next oldest goes instead.
    if (std::filesystem::remove(path, ec)) total -= size;
  }
}

}  // namespace vostrell::recording
