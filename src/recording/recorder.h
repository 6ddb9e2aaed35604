// Records what a session takes in, into one file per recording in a folder, named by its UTC
// start time. Appending only encodes; a writer thread compresses and writes a chunk at least
// once a second, so a killed process loses at most the last second. Disk trouble stops the
// recording with one message and never reaches the caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "recording/chunk_codec.h"
#include "recording/recording_file.h"
#include "recording/recording_types.h"

namespace vostrell::recording {

struct RecorderOptions {
  // The space cap: the recordings in the folder may take this much; the oldest are deleted to
  // stay under it, and a recording that alone reaches it stops.
  std::uint64_t keepBytes = std::uint64_t{2048} << 20;
  // Recording stops when less than this is free on the folder's disk.
  std::uint64_t minFreeBytes = std::uint64_t{500} << 20;
  int compressionLevel = 9;
  // A chunk is written once it spans this much recording time, or is this old on the clock.
  std::uint64_t chunkSpanMs = 1000;
  std::chrono::milliseconds chunkAge{1000};
  // Milliseconds since 1970-01-01 UTC; empty: now.
  std::optional<std::int64_t> startUtcMs;
};

// "YYYYMMDD-HHMMSSZ" of a UTC time in milliseconds since 1970.
std::string UtcFileStem(std::int64_t utcMs);

// Its functions may be called from any thread; an Append waits only while several chunks are
// still to be written (a disk slower than the traffic).
class Recorder {
 public:
  // Creates the folder when missing and starts a recording there. Never throws for the disk:
  // when the file cannot be made, the recorder is stopped at once with its message.
  explicit Recorder(std::filesystem::path folder, RecorderOptions options = {});
  ~Recorder();  // Close()
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The recording's file (empty when none could be created).
  const std::filesystem::path& File() const { return file_; }
  // False once recording stopped (disk, cap, Close).
  bool Recording() const;

  // A datagram as the session took it in (after the sender filter), at its arrival time in
  // milliseconds since the start; a time earlier than the one before counts as that one.
  void Append(std::uint64_t timeMs, std::string_view text);
  void TerrainLoaded(std::uint64_t timeMs, RecordedTerrain terrain);
  void AddBookmark(std::uint64_t timeMs, std::string_view text);
  // Writes everything appended so far and waits until it is in the file.
  void Flush();
  // Flush, then the index; the recording is complete. Safe to call twice.
  void Close();
  // Why recording stopped, the first time it is asked after the stop; afterwards empty. Close
  // and a recording that never stopped give none.
  std::optional<std::string> TakeStopMessage();

 private:
  void AddEvent(const Event& event);
  void CloseChunkLocked();
  void StopLocked(std::string message);
  void WriterLoop();
  void KeepUnderCap();

  std::filesystem::path folder_;
  std::filesystem::path file_;
  RecorderOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::unique_ptr<RecordingFileWriter> writer_;  // used by the writer thread only, after the start
  PictureState state_;
  std::uint64_t lastMs_ = 0;
  ChunkEncoder open_;
  std::chrono::steady_clock::time_point openedAt_;
  std::deque<ChunkEncoder> queue_;
  bool writing_ = false;
  bool opened_ = false;  // a chunk opened since the writer last looked
  bool stopped_ = false;
  bool closing_ = false;
  std::optional<std::string> stopMessage_;
  std::thread thread_;
};

}  // namespace vostrell::recording
