/*
 * Turns parsed options into sent datagrams. RunFeed either converts a text recording and ends, or
 * prepares a scenario or a recording summary, connects the socket and runs one of two loops. Both
 * loops work out deadlines from a start point, sleep in WaitUntil and pass each datagram to an
 * Emitter, which records, sends and counts it. Replay reads either kind of recording through
 * DatagramSource, and needs the summary made beforehand for its time offsets and loop pause. The
 * caller's SendStats is filled in as sending goes on, so a summary can be printed even after an
 * error.
 */
#include "feed/feed_runner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/user_error.h"
#include "feed/airfields.h"
#include "feed/repo_files.h"
#include "feed/text_lines.h"
#include "feed/unit_catalog.h"
#include "recording/recording_edit.h"
#include "recording/recording_reader.h"
#include "telemetry/datagram.h"

namespace vostrell::feed {
namespace {

using Clock = std::chrono::steady_clock;

// A schedule that falls this far behind (a suspended machine, a stopped process) moves on
// instead of sending everything it missed in one burst.
constexpr auto kResyncLag = std::chrono::seconds(1);
// Sleeps are cut into slices so a stop request is seen soon even at low frame rates.
constexpr auto kSleepSlice = std::chrono::milliseconds(50);

Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}
// Converts recorded time to playing time: 500 ms at speed 2 becomes 0.25 s. The division means
// speed must be above zero.
Clock::duration Milliseconds(std::uint64_t ms, double speed) {
  return Seconds(static_cast<double>(ms) / 1000.0 / speed);
}

// The datagrams of a recording of either kind, from the start again on Rewind.
class DatagramSource {
 public:
  virtual ~DatagramSource() = default;
  virtual bool Next(RecordedDatagram& datagram) = 0;
  virtual void Rewind() = 0;
};

// Rewinding replaces the reader with a new one on the same path. The constructor goes through
// Rewind too, so Next always has a reader.
class TextSource : public DatagramSource {
 public:
  explicit TextSource(std::filesystem::path file) : file_(std::move(file)) { Rewind(); }
  bool Next(RecordedDatagram& datagram) override { return reader_->Next(datagram); }
  void Rewind() override { reader_ = std::make_unique<RecordingReader>(file_); }

 private:
  std::filesystem::path file_;
  std::unique_ptr<RecordingReader> reader_;
};

class ViewerSource : public DatagramSource {
 public:
  explicit ViewerSource(const std::filesystem::path& file) : reader_(file), cursor_(reader_) {}
  bool Next(RecordedDatagram& datagram) override {
    recording::Event event;
    while (cursor_.Next(event)) {
      // Events of other kinds, such as terrain loads, are skipped here, so callers see datagrams
      // only and the times between them stay as recorded.
      if (event.kind != recording::Event::Kind::Datagram) continue;
      datagram.milliseconds = event.timeMs;
      datagram.text = std::move(event.text);
      return true;
    }
    return false;
  }
  void Rewind() override { cursor_.Restart(); }

 private:
  // The cursor is built from the reader, and members are initialised in declaration order, so the
  // reader must stay declared first.
  recording::RecordingReader reader_;
  recording::EventCursor cursor_;
};

std::unique_ptr<DatagramSource> OpenSource(const std::filesystem::path& file) {
  if (IsViewerRecording(file)) return std::make_unique<ViewerSource>(file);
  return std::make_unique<TextSource>(file);
}

// Waits until `deadline`; false when `stop` was set first.
bool WaitUntil(Clock::time_point deadline, const std::atomic<bool>& stop) {
  for (;;) {
    // Stop is tested before the deadline, so a stop already set gives false even when the deadline
    // has passed.
    if (stop.load()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return true;
    std::this_thread::sleep_until(std::min(deadline, now + kSleepSlice));
  }
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A value too long for the buffer gives an empty string rather than cut-off digits.
  return std::string(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
}

// Shared by both loops. Recorded times count from the start of sending, not from the times in a
// replayed file, so recording a replay keeps the pace at which it was really sent.
class Emitter {
 public:
  Emitter(DatagramSink& sink, RecordingWriter* recorder, Clock::time_point start, SendStats& stats)
      : sink_(sink), recorder_(recorder), start_(start), stats_(stats) {}
  void operator()(std::string_view datagram) {
    if (recorder_) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
      // Recording comes before sending. If Write throws, this datagram is neither sent nor
      // counted, and the exception ends the loop.
      recorder_->Write(static_cast<std::uint64_t>(ms), datagram);
    }
    // A refused datagram still counts in the datagram and byte totals; `undelivered` is a subset
    // of them, not a separate group.
    if (!sink_.Send(datagram)) ++stats_.undelivered;
    ++stats_.datagrams;
    stats_.bytes += datagram.size();
  }

 private:
  DatagramSink& sink_;
  RecordingWriter* recorder_;
  Clock::time_point start_;
  SendStats& stats_;
};

// Sets the running time in its destructor, so it is filled in on every way out of a sending loop,
// including an exception. `stats` must outlive it.
struct Elapsed {
  Clock::time_point start;
  SendStats& stats;
  ~Elapsed() { stats.seconds = std::chrono::duration<double>(Clock::now() - start).count(); }
};

}  // namespace

std::string FormatSummary(const SendStats& s) {
  // With no measured time the rates print as 0.0 instead of dividing by zero.
  const double seconds = s.seconds > 0 ? s.seconds : 0;
  const auto rate = [&](std::uint64_t n) {
    return seconds > 0 ? Fixed(static_cast<double>(n) / seconds, 1) : "0.0";
  };
  const auto count = [](std::uint64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  std::string text = "sent " + count(s.frames, "frame") + ", " + count(s.datagrams, "datagram") + ", " +
                     count(s.bytes, "byte") + " in " + Fixed(seconds, 2) + " s: " + rate(s.frames) +
                     " frames/s, " + rate(s.datagrams) + " datagrams/s";
  if (s.undelivered > 0) text += "; " + std::to_string(s.undelivered) + " refused (no receiver listening)";
  if (s.lateFrames > 0) text += "; " + count(s.lateFrames, "frame") + " late";
  if (s.resyncs > 0) text += "; fell behind by over a second " + count(s.resyncs, "time") + " and moved on";
  return text;
}

void SendScenario(const Scenario& scenario, double fps, double duration, DatagramSink& sink,
                  RecordingWriter* recorder, const std::atomic<bool>& stop, SendStats& stats) {
  const auto start = Clock::now();
  Elapsed elapsed{start, stats};
  Emitter emit(sink, recorder, start, stats);
  const double period = 1.0 / fps;
  // A part frame counts as a whole one: 0.25 s at 10 fps is 2.5, so 3 frames. The small
  // subtraction keeps a product that rounding left just above 25 from becoming 26, and the lower
  // bound of 1 lets even the shortest duration send a frame.
  const std::uint64_t frameLimit =
      duration > 0 ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(duration * fps - 1e-9)))
                   : std::numeric_limits<std::uint64_t>::max();
  auto schedule = start;
  std::vector<std::string> datagrams;
  std::uint64_t k = 0;
  for (; k < frameLimit; ++k) {
    // Each deadline comes from the frame number, not from the previous frame, so the rate holds.
    const auto deadline = schedule + Seconds(static_cast<double>(k) * period);
    if (!WaitUntil(deadline, stop)) break;
    const auto lag = Clock::now() - deadline;
    // Late means more than one period behind, so at 10 fps a frame starting 0.15 s after its
    // deadline counts. Below 1 fps the period exceeds the resync limit, and a frame can cause a
    // resync without counting as late.
    if (lag > Seconds(period)) ++stats.lateFrames;
    if (lag > kResyncLag) {
      // Shifts all later deadlines by the lag. If frame 50 at 10 fps is due at 5.0 s but starts at
      // 9.0 s, frame 51 becomes due at 9.1 s. Simulated time still follows k, so the traffic
      // continues where it was instead of jumping.
      schedule += lag;
      ++stats.resyncs;
    }
    scenario.FrameAt(static_cast<double>(k) * period, datagrams);
    for (const std::string& d : datagrams) emit(d);
    ++stats.frames;
  }
  // A run of fixed length lasts its full time, so the rates it prints are the rates asked for.
  if (k == frameLimit) WaitUntil(schedule + Seconds(static_cast<double>(frameLimit) * period), stop);
}

bool IsViewerRecording(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, recording::kFileMagic.size()> head{};
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file that is too short or cannot be opened fails the length test and is taken for a text
  // recording.
  return in.gcount() == static_cast<std::streamsize>(head.size()) && head == recording::kFileMagic;
}

RecordingSummary SummarizeRecording(const std::filesystem::path& file) {
  if (!IsViewerRecording(file)) return CheckRecording(file);
  ViewerSource source(file);
  RecordingSummary summary;
  RecordedDatagram d;
  while (source.Next(d)) {
    if (summary.datagrams == 0) summary.firstMs = d.milliseconds;
    summary.lastMs = d.milliseconds;
    ++summary.datagrams;
    if (telemetry::ClassifyDatagram(d.text) == telemetry::DatagramKind::EndOfFrame) ++summary.frames;
  }
  if (summary.datagrams == 0) throw base::UserError(DisplayPath(file) + ": the recording holds no datagram");
  // The pause between loop passes is the mean frame interval, which needs two frames: 10 frames
  // from 0 to 900 ms give 900 / 9 = 100 ms. It is at least 1 ms, and with fewer frames the
  // summary's default stays.
  if (summary.frames >= 2)
    summary.loopPauseMs =
        std::max<std::uint64_t>(1, (summary.lastMs - summary.firstMs) / (summary.frames - 1));
  return summary;
}

std::uint64_t ConvertToViewerRecording(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Checks the whole input before the builder for the output is created, so a bad text file throws
  // before that point. The summary also supplies the length needed for the start time.
  const RecordingSummary summary = CheckRecording(from);
  std::error_code ec;
  const auto changed = std::filesystem::last_write_time(from, ec);
  const auto changedUtc = ec ? std::chrono::system_clock::now()
                             : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                   std::chrono::file_clock::to_sys(changed));
  // Event times are copied unshifted, so the start lies lastMs before the change time: a file
  // changed at 12:00:10 whose last datagram is at 10000 ms starts at 12:00:00. If the change time
  // cannot be read, the current time takes its place.
  const std::int64_t startUtcMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(changedUtc.time_since_epoch()).count() -
      static_cast<std::int64_t>(summary.lastMs);
  recording::RecordingBuilder builder(to, startUtcMs);
  RecordingReader reader(from);
  RecordedDatagram d;
  std::uint64_t count = 0;
  while (reader.Next(d)) {
    recording::Event event;
    event.timeMs = d.milliseconds;
    event.text = std::move(d.text);
    builder.Add(event);
    ++count;
  }
  builder.Finish();
  return count;
}

void SendRecording(const std::filesystem::path& file, const RecordingSummary& summary, bool loop,
                   double duration, DatagramSink& sink, RecordingWriter* recorder,
                   const std::atomic<bool>& stop, SendStats& stats, double speed) {
  const auto start = Clock::now();
  Elapsed elapsed{start, stats};
  Emitter emit(sink, recorder, start, stats);
  const auto limit = duration > 0 ? start + Seconds(duration) : Clock::time_point::max();
  // Without any "*" every datagram is a frame boundary.
  const bool framed = summary.frames > 0;
  // The moment at which the first datagram of the current pass is due; other datagrams are placed
  // relative to it by their offset from firstMs.
  auto pass = start;
  const auto source = OpenSource(file);
  RecordedDatagram d;
  bool inFrame = false;
  for (;;) {
    if (!source->Next(d)) {
      if (!loop || stop.load()) break;
      // The next pass starts one loop pause after the last datagram was due. With a span of 900
      // ms, a pause of 100 ms and speed 2, that is 0.5 s after this pass began.
      pass += Milliseconds(summary.lastMs - summary.firstMs + summary.loopPauseMs, speed);
      source->Rewind();
      continue;
    }
    const auto due = pass + Milliseconds(d.milliseconds - summary.firstMs, speed);
    // Stop, the time limit and resyncs are handled only between frames, so none of them splits a
    // frame. Lag built up inside a frame is dealt with at the next boundary.
    if (!inFrame) {
      if (stop.load() || due >= limit) break;
      if (!WaitUntil(due, stop)) break;
      const auto lag = Clock::now() - due;
      if (lag > kResyncLag) {
        pass += lag;
        ++stats.resyncs;
      }
    } else {
      // Inside a frame the recorded timing holds; a stop request sends the rest at once.
      WaitUntil(due, stop);
    }
    emit(d.text);
    const auto kind = telemetry::ClassifyDatagram(d.text);
    if (kind == telemetry::DatagramKind::EndOfFrame) ++stats.frames;
    // A unit record keeps the frame open; any other kind of datagram closes it, making the next
    // one a boundary.
    inFrame = framed && kind == telemetry::DatagramKind::UnitRecord;
  }
}

namespace {

struct TerrainChoiceResult {
  Terrain terrain = Terrain::Caucasus;
  std::string reason;
};

// A terrain given as an option wins and carries no reason. Otherwise the settings file decides,
// and the reason names that file for the start message. An unreadable file only adds a warning and
// falls back to Caucasus.
TerrainChoiceResult ChooseTerrain(const Options& o, const Environment& env,
                                  std::vector<std::string>& warnings) {
  if (o.terrain == TerrainChoice::Caucasus) return {Terrain::Caucasus, ""};
  if (o.terrain == TerrainChoice::Nttr) return {Terrain::Nttr, ""};
  const std::filesystem::path settings =
      o.settingsFile.empty()
          ? (env.executableDir.empty() ? env.workingDir : env.executableDir) / "vostrell.ini"
          : PathFromText(o.settingsFile);
  std::string text;
  try {
    text = base::ReadWholeFile(settings);
  } catch (const std::system_error& e) {
    warnings.push_back("cannot read the settings file " + DisplayPath(settings) + " (" + e.code().message() +
                       "); sending Caucasus traffic");
    return {Terrain::Caucasus, ""};
  }
  return {TerrainFromSettings(text), "Map of " + DisplayPath(settings)};
}

}  // namespace

// Returns 0 on success, 1 for a UserError or a socket that cannot be opened, and 2 for clashing
// options. The streams and the stop flag in `env` are dereferenced unchecked, so they must be set.
int RunFeed(const Options& o, const Environment& env) {
  std::ostream& out = *env.out;
  std::ostream& err = *env.err;
  std::vector<std::string> warnings;
  const auto showWarnings = [&] {
    for (const std::string& w : warnings) err << "vostrell-feed: warning: " << w << "\n";
    warnings.clear();
  };
  const auto fail = [&](const std::string& message, int code) {
    // Pending warnings go out before the error, since they may explain it.
    showWarnings();
    err << "vostrell-feed: " << message << "\n";
    return code;
  };
  const bool replay = !o.replayFile.empty();
  if (replay && !o.recordFile.empty()) {
    std::error_code ec;
    // The text comparison works even when neither file exists; `equivalent` catches two spellings
    // of one existing file. Its error is ignored, so a recording file that does not exist yet is
    // no clash.
    if (o.replayFile == o.recordFile ||
        std::filesystem::equivalent(PathFromText(o.replayFile), PathFromText(o.recordFile), ec))
      return fail("--record and --replay name the same file", 2);
  }
  if (!o.convertFile.empty()) {
    try {
      const std::uint64_t count =
          ConvertToViewerRecording(PathFromText(o.convertFile), PathFromText(o.convertTo));
      if (!o.quiet)
        out << "vostrell-feed: wrote " << count << " datagrams of " << o.convertFile << " to " << o.convertTo
            << "\n";
      return 0;
    } catch (const base::UserError& e) {
      return fail(e.what(), 1);
    }
  }
  try {
    // Filled only for a demo; a replay leaves it empty and uses `summary` instead.
    std::optional<Scenario> scenario;
    RecordingSummary summary;
    std::string what;
    if (replay) {
      summary = SummarizeRecording(PathFromText(o.replayFile));
      what = "replaying " + o.replayFile + " (" + std::to_string(summary.datagrams) + " datagrams, " +
             std::to_string(summary.frames) + " frames, " +
             Fixed(static_cast<double>(summary.lastMs - summary.firstMs) / 1000, 1) + " s" +
             (o.speed != 1 ? ", at " + base::FormatGeneral15(o.speed) + "x" : "") +
             (o.loop ? ", looped" : "") + ")";
    } else {
      const auto [terrain, terrainReason] = ChooseTerrain(o, env, warnings);
      const auto starts = SearchStarts(env.executableDir, env.workingDir);
      const auto typesFile = o.typesFile.empty() ? DefaultTypesFile(starts) : PathFromText(o.typesFile);
      const UnitCatalog catalog = LoadUnitCatalog(typesFile, warnings);
      const auto airfieldsFile = o.airfieldsFile.empty()
                                     ? DefaultAirfieldsFile(terrain, starts, env.workingDir)
                                     : PathFromText(o.airfieldsFile);
      const auto airfields = LoadAirfields(airfieldsFile, terrain, warnings);
      try {
        scenario.emplace(terrain, catalog, airfields, o.units);
      } catch (const base::UserError& e) {
        // Name the file the airfields came from; the built-in ones always give a circuit.
        if (airfieldsFile.empty()) throw;
        throw base::UserError(DisplayPath(airfieldsFile) + ": " + e.what());
      }
      what = std::string(TerrainName(terrain)) + (terrainReason.empty() ? "" : " (" + terrainReason + ")") +
             " demo, " + std::to_string(o.units) + " units at " + base::FormatGeneral15(o.fps) +
             " fps; own aircraft circuit";
      for (const Airfield& a : scenario->Circuit())
        what += (&a == &scenario->Circuit().front() ? " " : " - ") + a.name;
    }
    showWarnings();

    UdpSink sink;
    if (!sink.Connect(o.address, o.port))
      return fail("cannot open a UDP socket to " + o.host + ":" + std::to_string(o.port), 1);
    // Opened only once the socket is connected, so a socket failure starts no recording.
    std::optional<RecordingWriter> recorder;
    if (!o.recordFile.empty()) recorder.emplace(PathFromText(o.recordFile));
    if (!o.quiet) {
      out << "vostrell-feed: " << what << "; to " << o.host << ":" << o.port;
      if (o.duration > 0) out << " for " << base::FormatGeneral15(o.duration) << " s";
      if (recorder) out << ", recording to " << o.recordFile;
      out << "\n" << std::flush;
    }

    SendStats stats;
    std::string sendError;
    // This inner try holds back a sending error until the summary of what was already sent has
    // been printed.
    try {
      if (replay) {
        SendRecording(PathFromText(o.replayFile), summary, o.loop, o.duration, sink,
                      recorder ? &*recorder : nullptr, *env.stop, stats, o.speed);
      } else {
        SendScenario(*scenario, o.fps, o.duration, sink, recorder ? &*recorder : nullptr, *env.stop, stats);
      }
      // Reached when the loop returns normally, which includes a stop request; an exception from
      // sending skips the commit.
      if (recorder) recorder->Commit();
    } catch (const base::UserError& e) {
      sendError = e.what();
    }
    if (!o.quiet) out << "vostrell-feed: " << FormatSummary(stats) << "\n" << std::flush;
    if (!sendError.empty()) return fail(sendError, 1);
    return 0;
  } catch (const base::UserError& e) {
    return fail(e.what(), 1);
  }
}

}  // namespace vostrell::feed
