// Records an hour of the demo scenario (1000 units, 10 frames per second, generated straight into
// the recorder, not in real time) and measures the recording's size against the same datagram
// texts with their times as plain text compressed with zstd level 3, the reader's seeks, the
// player's seeks into the real map session (its picture and three minutes of trails rebuilt), and,
// where a display runs (xvfb-run -a), the real window replaying at 64x.
//
// replay_bench [--minutes N] [--level L]: N minutes (default 60), chunks compressed at zstd level L
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>
#include <iostream>
#include <sstream>

#include "app/debrief_control.h"
#include "app/main_window.h"
#include "feed/airfields.h"
#include "feed/repo_files.h"
#include "feed/scenario.h"
#include "feed/unit_catalog.h"
#include "recording/player.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"
#include "session/life_cycle.h"
#include "session/map_session.h"
#include "view/gl/scene_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace rec = vostrell::recording;
namespace feed = vostrell::feed;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The plain-text baseline: "<ms>\t<datagram>\n" per datagram through one zstd level 3 stream.
class TextBaseline {
 public:
  TextBaseline() {
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 3);
    out_.resize(ZSTD_CStreamOutSize());
  }
  ~TextBaseline() { ZSTD_freeCCtx(context_); }
  void Add(std::uint64_t ms, const std::string& text) {
    line_.clear();
    line_ += std::to_string(ms);
    line_ += '\t';
    line_ += text;
    line_ += '\n';
    buffer_ += line_;
    textBytes_ += line_.size();
    if (buffer_.size() >= (1u << 20)) Push(ZSTD_e_continue);
  }
  std::uint64_t Finish() {
    Push(ZSTD_e_end);
    return compressed_;
  }
  std::uint64_t TextBytes() const { return textBytes_; }

 private:
  void Push(ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{buffer_.data(), buffer_.size(), 0};
    for (;;) {
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      const std::size_t left = ZSTD_compressStream2(context_, &out, &in, mode);
      compressed_ += out.pos;
      if (ZSTD_isError(left)) {
        std::fprintf(stderr, "zstd: %s\n", ZSTD_getErrorName(left));
        std::exit(1);
      }
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) break;
    }
    buffer_.clear();
  }
  ZSTD_CCtx* context_ = ZSTD_createCCtx();
  std::string buffer_, line_, out_;
  std::uint64_t compressed_ = 0, textBytes_ = 0;
};

// The replay's target over the real map session, as the window's is: a reset is "quit" (icons,
// route, frame under assembly, tracks and trails), a load of another terrain the session's load
// on files read ahead, and datagrams go to its one frame entry with the recording's times on its
// clock.
// With `rebuildMode` off, a rebuild's frames are each placed as they come (the baseline).
class SessionTarget : public rec::ReplayTarget {
 public:
  // Sessions compared with each other take the same clock base, so that times a trail's length
  // apart round alike in both.
  SessionTarget(vostrell::session::MapSession& session, bool rebuildMode, Clock::time_point base)
      : session_(session), rebuildMode_(rebuildMode), base_(base) {}
  void ResetPicture() override { session_.TakeDatagram("quit", base_); }
  void LoadTerrain(rec::RecordedTerrain terrain) override {
    const auto wanted = static_cast<vostrell::maps::Terrain>(terrain);
    if (loaded_ == wanted) {
      session_.TakeDatagram("quit", base_);
      return;
    }
    std::ostringstream ignored;
    session_.LoadTerrain(wanted, vostrell::session::ReadTerrainFiles(wanted), ignored);
    loaded_ = wanted;
  }
  void TakeDatagram(std::string_view text, std::int64_t timeMs) override {
    session_.TakeDatagram(text, base_ + std::chrono::milliseconds(timeMs));
  }
  void BeginRebuild() override {
    if (rebuildMode_) session_.BeginRebuild();
  }
  void EndRebuild() override {
    if (rebuildMode_) session_.EndRebuild();
  }

 private:
  vostrell::session::MapSession& session_;
  bool rebuildMode_;
  Clock::time_point base_;
  std::optional<vostrell::maps::Terrain> loaded_;
};

// The terrain folders linked into a fresh working folder, which the session and the window read
// their maps from.
std::filesystem::path WorkingFolder() {
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "vostrell-replay-bench-work";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"})
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / t,
                                              work / t);
  std::filesystem::current_path(work);
  return work;
}

// The real window replaying `file` at 64x from its tenth minute (or its middle) for `seconds` of
// wall clock: redraws per second. Negative where no display runs.
double WindowReplayRate(int argc, char** argv, const std::filesystem::path& work,
                        const std::filesystem::path& file, int seconds, std::size_t& framesShown,
                        double& pausedRate) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return -1;
  QApplication app(argc, argv);
  std::ofstream(work / "vostrell.ini") << "[Program setup]\nPort=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n";
  vostrell::app::MainWindow form({work / "vostrell.ini"});
  form.show();
  QElapsedTimer wait;
  wait.start();
  while (!form.FirstResizeDone() && wait.elapsed() < 10000) QApplication::processEvents();
  if (!form.Viewer()) return -1;
  vostrell::app::DebriefControl& debrief = form.Debrief();
  if (!debrief.OpenRecording(file)) return 0;
  rec::Player& player = *debrief.ReplayPlayer();
  // From the tenth minute, or as late as leaves the run's seconds of play at 64x.
  const std::uint64_t needed = static_cast<std::uint64_t>(seconds) * 64'000 + 5'000;
  const std::uint64_t duration = player.GetState().durationMs;
  debrief.Seek(std::min<std::uint64_t>(600'000, duration > needed ? duration - needed : 0));
  debrief.Tick();
  player.SetSpeed(64);
  player.Play();
  long swaps = 0;
  framesShown = 0;
  bool redrawAtOnce = false;
  QObject::connect(form.Viewer(), &QOpenGLWidget::frameSwapped, [&] {
    ++swaps;
    if (redrawAtOnce) form.Viewer()->update();
  });
  QObject::connect(&form, &vostrell::app::MainWindow::FrameCompleted, [&] { ++framesShown; });
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  // A recording too short for the run ends it where play stops.
  QTimer stopped;
  QObject::connect(&stopped, &QTimer::timeout, [&] {
    if (!player.GetState().playing) loop.quit();
  });
  stopped.start(50);
  QElapsedTimer run;
  run.start();
  loop.exec();
  stopped.stop();
  const double rate = static_cast<double>(swaps) * 1000.0 / static_cast<double>(run.elapsed());
  // The baseline: the same picture, paused, redrawn as soon as each redraw is on the screen.
  player.Pause();
  swaps = 0;
  redrawAtOnce = true;
  form.Viewer()->update();
  QTimer::singleShot(seconds * 500, &loop, &QEventLoop::quit);
  run.restart();
  loop.exec();
  redrawAtOnce = false;
  pausedRate = static_cast<double>(swaps) * 1000.0 / static_cast<double>(run.elapsed());
  debrief.GoLive();
  form.close();
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 60;
  int level = rec::RecorderOptions{}.compressionLevel;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--minutes") minutes = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--level") level = std::atoi(argv[i + 1]);
  }
  const auto benchStart = Clock::now();

  std::vector<std::string> warnings;
  const std::vector<std::filesystem::path> starts = {VOSTRELL_SOURCE_DIR};
  const feed::UnitCatalog catalog = feed::LoadUnitCatalog(feed::DefaultTypesFile(starts), warnings);
  const auto airfields =
      feed::LoadAirfields(feed::DefaultAirfieldsFile(feed::Terrain::Caucasus, starts, VOSTRELL_SOURCE_DIR),
                          feed::Terrain::Caucasus, warnings);
  const feed::Scenario scenario(feed::Terrain::Caucasus, catalog, airfields, 1000);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("vostrell-replay-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(folder);
  rec::RecorderOptions options;
  options.minFreeBytes = 0;
  options.compressionLevel = level;
  options.chunkAge = std::chrono::hours(1);
  options.keepBytes = ~std::uint64_t{0};
  options.startUtcMs = 1'800'000'000'000;
  const std::int64_t frames = std::int64_t{minutes} * 60 * 10;

  TextBaseline baseline;
  std::uint64_t datagrams = 0, units = 0;
  double generateSeconds = 0, recordSeconds = 0;
  std::filesystem::path file;
  {
    rec::Recorder recorder(folder, options);
    file = recorder.File();
    recorder.TerrainLoaded(0, rec::RecordedTerrain::Caucasus);
    std::vector<std::string> frame;
    for (std::int64_t k = 0; k < frames; ++k) {
      const std::uint64_t ms = static_cast<std::uint64_t>(k) * 100;
      auto t = Clock::now();
      scenario.FrameAt(static_cast<double>(k) / 10.0, frame);
      generateSeconds += Seconds(t);
      t = Clock::now();
      for (const std::string& d : frame) recorder.Append(ms, d);
      recordSeconds += Seconds(t);
      for (const std::string& d : frame) baseline.Add(ms, d);
      datagrams += frame.size();
      units += frame.size() - 1;
    }
    const auto t = Clock::now();
    recorder.Close();
    recordSeconds += Seconds(t);
    if (auto message = recorder.TakeStopMessage()) {
      std::fprintf(stderr, "%s\n", message->c_str());
      return 1;
    }
  }
  const std::uint64_t textZstd = baseline.Finish();
  const std::uint64_t recordingBytes = std::filesystem::file_size(file);

  // Seeks of the reader alone: the chunk at or before a random time decoded (no cache hits to
  // speak of over an hour of chunks) and its events applied to the keyframe.
  const auto openStart = Clock::now();
  rec::RecordingReader reader(file);
  const double openSeconds = Seconds(openStart);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::uint64_t> when(0, reader.DurationMs());
  std::vector<double> seekMs;
  std::size_t pictureUnits = 0;
  for (int i = 0; i < 200; ++i) {
    const auto t = Clock::now();
    const rec::PictureState state = reader.StateAt(when(random));
    seekMs.push_back(Seconds(t) * 1000);
    pictureUnits += state.lastFrame.size();
  }
  const auto p95Of = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(0.95 * static_cast<double>(v.size() - 1))];
  };
  const double p95 = p95Of(seekMs);
  // What rebuilding three minutes of trails would read: the keyframes alone (a picture a second)
  // or every event of those minutes.
  std::vector<double> keyframeWalkMs, eventWalkMs;
  std::size_t keyframeTexts = 0, walkedEvents = 0;
  for (int i = 0; i < 20; ++i) {
    const std::uint64_t t = when(random);
    const std::size_t last = reader.ChunkAt(t);
    const std::size_t first = last >= 180 ? last - 180 : 0;
    auto start = Clock::now();
    for (std::size_t c = first; c <= last; ++c) keyframeTexts += reader.KeyframeAt(c).state.lastFrame.size();
    keyframeWalkMs.push_back(Seconds(start) * 1000);
    start = Clock::now();
    rec::EventCursor cursor(reader);
    cursor.SeekAfter(t >= 180'000 ? t - 180'000 : 0);
    rec::Event e;
    std::size_t n = 0;
    while (cursor.Next(e) && e.timeMs <= t) ++n;
    walkedEvents += n;
    eventWalkMs.push_back(Seconds(start) * 1000);
  }

  // The replay player's seeks: the reset, three minutes of keyframes for the trails and the
  // moment's chunk handed to a target that only counts what it gets (the player's own part; the
  // session's work comes on top where the window is wired), and reverse play at 64x in steps of a
  // 60 Hz redraw.
  struct CountingTarget : rec::ReplayTarget {
    std::size_t texts = 0, bytes = 0;
    void ResetPicture() override {}
    void LoadTerrain(rec::RecordedTerrain) override {}
    void TakeDatagram(std::string_view text, std::int64_t) override {
      ++texts;
      bytes += text.size();
    }
  } counting;
  rec::Player player(reader, counting);
  std::vector<double> playerSeekMs;
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t t = when(random);
    const auto start = Clock::now();
    player.SeekTo(t);
    playerSeekMs.push_back(Seconds(start) * 1000);
  }
  const std::size_t textsPerSeek = counting.texts / playerSeekMs.size();
  player.SeekTo(reader.DurationMs() / 2);
  player.SetSpeed(64);
  player.SetReverse(true);
  player.Play();
  std::vector<double> reverseMs;
  for (int i = 0; i < 200 && player.GetState().playing; ++i) {
    const auto start = Clock::now();
    player.Advance(1000.0 / 60);
    reverseMs.push_back(Seconds(start) * 1000);
  }
  const double keyframeWalkP95 = p95Of(keyframeWalkMs);

  // The same seeks into the real session: the map loaded, the unit types read, 180 s trails on,
  // each seek until the session holds the moment's icons and three minutes of trails. A second
  // session with a reader and player of its own takes the same seeks with every rebuilt frame
  // placed as it comes (the baseline), the two taking turns at going first.
  const std::filesystem::path work = WorkingFolder();
  struct SessionSeeks {
    vostrell::session::MapSession session;
    std::optional<rec::RecordingReader> reader;
    std::optional<SessionTarget> target;
    std::optional<rec::Player> player;
    std::vector<double> ms;
  };
  const Clock::time_point base = Clock::now();
  auto makeSeeks = [&](SessionSeeks& seeks, bool rebuildMode) {
    vostrell::session::LoadUnitTypes(seeks.session, vostrell::telemetry::UnitTypeFilePath(),
                                     vostrell::telemetry::UnitTypeNames::FilePath(), std::cout);
    vostrell::session::Settings settings;
    settings.iconBaseSize = 16;
    settings.iconScale = 1;
    settings.tools.trailSeconds = 180;
    seeks.session.ApplySettings(settings);
    seeks.session.SetViewSize(813, 560);
    seeks.reader.emplace(file);
    seeks.target.emplace(seeks.session, rebuildMode, base);
    seeks.player.emplace(*seeks.reader, *seeks.target);
  };
  SessionSeeks rebuilt, placedEach;
  makeSeeks(rebuilt, true);
  makeSeeks(placedEach, false);
  const auto iconsOf = [](const vostrell::session::MapSession& session) {
    std::size_t n = 0;
    for (const auto* sprite : session.UnitIcons().sprites) n += sprite->Visible();
    return n;
  };
  std::size_t trailDots = 0, iconsShown = 0, picturesDiffering = 0;
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t t = when(random);
    for (int k = 0; k < 2; ++k) {
      SessionSeeks& seeks = (k == 0) == (i % 2 == 0) ? rebuilt : placedEach;
      const auto start = Clock::now();
      seeks.player->SeekTo(t);
      seeks.ms.push_back(Seconds(start) * 1000);
    }
    trailDots += rebuilt.session.Trails().DotCount();
    iconsShown += iconsOf(rebuilt.session);
    if (rebuilt.session.Trails().DotCount() != placedEach.session.Trails().DotCount() ||
        iconsOf(rebuilt.session) != iconsOf(placedEach.session) ||
        rebuilt.session.UnitList().size() != placedEach.session.UnitList().size())
      ++picturesDiffering;
  }
  std::vector<double>& sessionSeekMs = rebuilt.ms;
  const double sessionSeekP95 = p95Of(sessionSeekMs);

  std::printf("recorded %d min: %llu frames, %llu datagrams, %.1f MB of text, %llu chunks\n", minutes,
              static_cast<unsigned long long>(frames), static_cast<unsigned long long>(datagrams),
              static_cast<double>(baseline.TextBytes()) / 1e6,
              static_cast<unsigned long long>(reader.Chunks().size()));
  std::printf("text compressed with zstd level 3: %llu bytes; recording: %llu bytes\n",
              static_cast<unsigned long long>(textZstd), static_cast<unsigned long long>(recordingBytes));
  std::printf("recording size ratio to zstd text: %.3f\n",
              static_cast<double>(recordingBytes) / static_cast<double>(textZstd));
  std::printf("recording bytes per unit per frame: %.3f\n",
              static_cast<double>(recordingBytes) / static_cast<double>(units));
  std::printf("recorder append time ratio to scenario generation: %.3f (%.2f s against %.2f s)\n",
              recordSeconds / generateSeconds, recordSeconds, generateSeconds);
  std::printf("reader open s: %.3f\n", openSeconds);
  std::printf("reader seek p95 ms: %.3f (median %.3f, max %.3f; %zu units per picture on average)\n", p95,
              seekMs[seekMs.size() / 2], seekMs.back(), pictureUnits / seekMs.size());
  std::printf("reader 3 minutes of keyframes p95 ms: %.3f (%zu texts per walk)\n", p95Of(keyframeWalkMs),
              keyframeTexts / keyframeWalkMs.size());
  std::printf("reader 3 minutes of events p95 ms: %.3f (%zu events per walk)\n", p95Of(eventWalkMs),
              walkedEvents / eventWalkMs.size());
  const double playerSeekP95 = p95Of(playerSeekMs);
  std::printf("player seek p95 ms (player's part, counting target): %.3f (median %.3f; %zu texts per seek)\n",
              playerSeekP95, playerSeekMs[playerSeekMs.size() / 2], textsPerSeek);
  std::printf("player seek p95 ratio to 3 minutes of keyframes p95: %.3f\n", playerSeekP95 / keyframeWalkP95);
  std::printf("player reverse 64x advance p95 ms: %.3f (%zu advances)\n", p95Of(reverseMs), reverseMs.size());
  std::printf(
      "seek latency p95 ms: %.3f (median %.3f; real session, %zu icons and %zu trail dots per picture)\n",
      sessionSeekP95, sessionSeekMs[sessionSeekMs.size() / 2], iconsShown / sessionSeekMs.size(),
      trailDots / sessionSeekMs.size());
  std::printf("seek latency p95 ratio to the player's part: %.3f\n", sessionSeekP95 / playerSeekP95);
  const double placedEachP95 = p95Of(placedEach.ms);
  std::printf("seek latency p95 ms, every rebuilt frame placed (baseline, same run): %.3f (median %.3f)\n",
              placedEachP95, placedEach.ms[placedEach.ms.size() / 2]);
  std::printf("seek latency p95 ratio to every rebuilt frame placed: %.3f (%zu of 200 pictures differing)\n",
              sessionSeekP95 / placedEachP95, picturesDiffering);
  std::fflush(stdout);
  std::size_t framesShown = 0;
  double pausedRate = 0;
  const double rate = WindowReplayRate(argc, argv, work, file, 10, framesShown, pausedRate);
  if (rate < 0) {
    std::printf("replay redraws per second at 64x: skipped (no display; run under xvfb-run -a)\n");
  } else {
    std::printf("replay redraws per second at 64x: %.2f (1000 units, %zu frames completed in 10 s)\n", rate,
                framesShown);
    std::printf("paused picture redrawn back to back, redraws per second: %.2f\n", pausedRate);
    std::printf("replay redraws at 64x ratio to the paused picture's: %.3f\n",
                pausedRate > 0 ? rate / pausedRate : 0.0);
  }
  std::printf("bench run time s: %.1f\n", Seconds(benchStart));
  std::filesystem::remove_all(folder);
  return 0;
}
