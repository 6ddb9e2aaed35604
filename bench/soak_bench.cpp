// Soak: 1000 units at 60 frames per second for 60 seconds (or the seconds given as the first argument)
// from the telemetry sender process into the real window (run under xvfb-run). Reports frames handled
// against frames sent, redraws per second, the latency from each completed frame to the redraw that
// shows it, and resident memory at 10 s (a sixth of a shorter run), half-way and at the end. With
// --tools the window draws 180 s trails and threat rings (the bundled unit type table gives the
// ranges); with --unit-list it shows the unit list panel. Every figure line says which were on.
// With --tools the run alternates phases of that length without and with the tools (--rounds N
// pairs, 2 unless given), each in a fresh window, so that both meet the same load of the machine,
// and ends with the figures of each kind over its phases and the ratio of their redraw rates.
// --labels alternates in the same way between the unit labels off and at their fullest (type, speed
// and bullseye, from a reference point in the middle of the map) and ends with their ratio.
// With --record the phases alternate the same way without and with RECORD (the recordings go into
// the soak's folder), ending with the recording cost ratio: redraws per second with RECORD on
// against off.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "bench_figures.h"
#include "view/gl/scene_viewer.h"

using Clock = std::chrono::steady_clock;

namespace {

using vostrell::bench::Fixed;
using vostrell::bench::Percentile;
using vostrell::bench::ResidentKb;

// What one phase measured.
struct Phase {
  bool tools = false;
  bool ok = false;
  double redrawsPerSecond = 0;
  std::vector<double> latenciesMs;  // sorted
};

// One soak phase of `seconds` in a fresh window on settings written into `work`.
Phase RunPhase(int seconds, bool tools, bool unitList, bool record, const std::filesystem::path& work,
               bool labels = false) {
  // Added to every figure line, so runs with and without the tools can be told apart.
  std::string suffixText;
  if (tools) suffixText += ", trails 180 s, threat rings";
  if (labels) suffixText += ", labels type + speed + bullseye";
  if (unitList) suffixText += ", unit list";
  if (record) suffixText += ", recording";
  const std::string suffixLine = suffixText.empty() ? "" : " (" + suffixText.substr(2) + ")";
  const char* suffix = suffixLine.c_str();
  Phase phase;
  phase.tools = tools || labels || record;
  std::ofstream(work / "vostrell.ini")
      << "[Program setup]\nPort=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n"
      << (tools || unitList || labels || record ? "[Tools]\n" : "")
      << (tools ? "Trails=180\nThreats=1\n" : "") << (unitList ? "UnitList=1\n" : "")
      << (labels ? "Labels=3\nReferenceCaucasus=400,-300\n" : "") << (record ? "Record=1\n" : "");

  vostrell::app::MainWindow form({work / "vostrell.ini"});
  form.show();
  QElapsedTimer wait;
  wait.start();
  while (!form.FirstResizeDone() && wait.elapsed() < 10000) QApplication::processEvents();
  if (!form.Viewer()) {
    std::fprintf(stderr, "soak: needs a display (run under xvfb-run)\n");
    return phase;
  }

  // Every completed frame waits for the next swap; frames coalesced into one redraw each count from
  // their own completion.
  long frames = 0, swaps = 0;
  // Redraws per second count from the first completed frame to the last redraw.
  long swapsAtFirstFrame = 0;
  Clock::time_point firstFrameAt{}, lastSwapAt{};
  std::vector<Clock::time_point> pendingSince;
  std::vector<double> latenciesMs;
  latenciesMs.reserve(static_cast<std::size_t>(std::max(seconds, 1)) * 60 + 64);
  QObject::connect(&form, &vostrell::app::MainWindow::FrameCompleted, [&] {
    const auto now = Clock::now();
    if (++frames == 1) {
      firstFrameAt = now;
      swapsAtFirstFrame = swaps;
    }
    pendingSince.push_back(now);
  });
  QObject::connect(form.Viewer(), &QOpenGLWidget::frameSwapped, [&] {
    ++swaps;
    const auto now = Clock::now();
    lastSwapAt = now;
    for (const auto& since : pendingSince)
      latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - since).count());
    pendingSince.clear();
  });

  QProcess feed;
  feed.setProgram(
      QString::fromStdString((std::filesystem::path(VOSTRELL_BINARY_DIR) / "vostrell-feed").string()));
  feed.setArguments({"--port", QString::number(form.Listener().BoundPort()), "--terrain", "caucasus",
                     "--units", "1000", "--fps", "60", "--duration", QString::number(seconds), "--quiet"});
  feed.start();
  if (!feed.waitForStarted()) {
    std::fprintf(stderr, "soak: cannot start %s\n", feed.program().toStdString().c_str());
    return phase;
  }
  // The early memory sample: at 10 s, or at a sixth of a run shorter than a minute.
  const int earlySampleMs = std::min(10000, std::max(seconds, 0) * 1000 / 6);
  long rss10 = 0;
  QTimer::singleShot(earlySampleMs, [&] { rss10 = ResidentKb(); });
  // And half-way: the trails fill for their 180 s, so a run of more than twice that shows over its
  // second half whether memory has levelled off.
  long rssHalf = 0;
  QTimer::singleShot(std::max(seconds, 0) * 500, [&] { rssHalf = ResidentKb(); });
  // The window runs in an event loop that sleeps between events, as the program's own does; the
  // run ends once the sender has finished and the run's time has passed (or 30 s later at most).
  QEventLoop loop;
  bool feedDone = false, timeUp = false;
  QObject::connect(&feed, &QProcess::finished, [&] {
    feedDone = true;
    if (timeUp) loop.quit();
  });
  QTimer::singleShot((seconds + 1) * 1000, [&] {
    timeUp = true;
    if (feedDone) loop.quit();
  });
  QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  // Let the last frames arrive and be drawn.
  QTimer::singleShot(500, &loop, &QEventLoop::quit);
  loop.exec();
  const long rssEnd = ResidentKb();
  const long sent = static_cast<long>(seconds) * 60;
  const double runSeconds =
      frames > 0 ? std::chrono::duration<double>(lastSwapAt - firstFrameAt).count() : 0.0;
  const long runSwaps = swaps - swapsAtFirstFrame;
  std::sort(latenciesMs.begin(), latenciesMs.end());
  const double largestGapMs = latenciesMs.empty() ? 0 : latenciesMs.back();
  const double growthPercent =
      rss10 > 0 ? 100.0 * static_cast<double>(rssEnd - rss10) / static_cast<double>(rss10) : 0.0;
  std::printf(
      "soak %d s%s: frames handled %ld of %ld sent (%.2f %%), redraws %ld, largest gap from a frame to the "
      "redraw showing it %.1f ms, resident memory %ld KB at %.1f s and %ld KB at the end (%+.1f %%)\n",
      seconds, suffix, frames, sent,
      sent > 0 ? 100.0 * static_cast<double>(frames) / static_cast<double>(sent) : 0.0, swaps, largestGapMs,
      rss10, earlySampleMs / 1000.0, rssEnd, growthPercent);
  std::printf("feed: %s\n", feed.readAllStandardOutput().trimmed().toStdString().c_str());
  // The figure lines, each "name[ (tools)]: value", for scripts that collect the results.
  std::printf("redraws per second%s: %s\n", suffix,
              Fixed(runSeconds > 0 ? static_cast<double>(runSwaps) / runSeconds : 0.0).c_str());
  std::printf("frame latency p50 ms%s: %s\n", suffix, Fixed(Percentile(latenciesMs, 50)).c_str());
  std::printf("frame latency p99 ms%s: %s\n", suffix, Fixed(Percentile(latenciesMs, 99)).c_str());
  std::printf("frames handled%s: %ld of %ld\n", suffix, frames, sent);
  std::printf("memory growth percent%s: %s\n", suffix, Fixed(growthPercent).c_str());
  std::printf(
      "memory growth percent over the second half%s: %s\n", suffix,
      Fixed(rssHalf > 0 ? 100.0 * static_cast<double>(rssEnd - rssHalf) / static_cast<double>(rssHalf) : 0.0)
          .c_str());
  if (labels)
    std::printf("labels drawn in the last picture%s: %zu\n", suffix,
                form.Session().ToolsDrawing().unitLabels.texts.size());
  phase.ok = true;
  phase.redrawsPerSecond = runSeconds > 0 ? static_cast<double>(runSwaps) / runSeconds : 0.0;
  phase.latenciesMs = std::move(latenciesMs);
  form.close();
  return phase;
}

// The mean redraw rate and the pooled latencies of the phases of one kind.
Phase Pooled(const std::vector<Phase>& phases, bool tools) {
  Phase pooled;
  pooled.tools = tools;
  int count = 0;
  for (const Phase& p : phases) {
    if (p.tools != tools || !p.ok) continue;
    ++count;
    pooled.redrawsPerSecond += p.redrawsPerSecond;
    pooled.latenciesMs.insert(pooled.latenciesMs.end(), p.latenciesMs.begin(), p.latenciesMs.end());
  }
  pooled.ok = count > 0;
  if (count > 0) pooled.redrawsPerSecond /= count;
  std::sort(pooled.latenciesMs.begin(), pooled.latenciesMs.end());
  return pooled;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60, rounds = 2;
  bool tools = false, unitList = false, labels = false, record = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--tools") {
      tools = true;
    } else if (arg == "--labels") {
      labels = true;
    } else if (arg == "--record") {
      record = true;
    } else if (arg == "--unit-list") {
      unitList = true;
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      seconds = std::atoi(argv[i]);
    }
  }
  QApplication app(argc, argv);
  const std::filesystem::path source = VOSTRELL_SOURCE_DIR;
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "vostrell-soak";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"})
    std::filesystem::create_directory_symlink(source / "terrain" / t, work / t);
  std::filesystem::current_path(work);

  if (!tools && !labels && !record) return RunPhase(seconds, false, unitList, false, work).ok ? 0 : 1;
  std::vector<Phase> phases;
  for (int round = 0; round < rounds; ++round) {
    for (const bool on : {false, true}) {
      phases.push_back(RunPhase(seconds, tools && on, unitList, record && on, work, labels && on));
      if (!phases.back().ok) return 1;
    }
  }
  if (labels && !tools) {
    const Phase off = Pooled(phases, false), on = Pooled(phases, true);
    std::printf("over %d phases of %d s each with the labels off and at their fullest, alternating:\n",
                rounds, seconds);
    std::printf("redraws per second, labels off: %s\n", Fixed(off.redrawsPerSecond).c_str());
    std::printf("redraws per second, labels: %s\n", Fixed(on.redrawsPerSecond).c_str());
    std::printf("frame latency p99 ms, labels off: %s\n", Fixed(Percentile(off.latenciesMs, 99)).c_str());
    std::printf("frame latency p99 ms, labels: %s\n", Fixed(Percentile(on.latenciesMs, 99)).c_str());
    std::printf(
        "labels redraw ratio to off: %s\n",
        Fixed(off.redrawsPerSecond > 0 ? on.redrawsPerSecond / off.redrawsPerSecond : 0.0, 3).c_str());
    return 0;
  }
  const Phase plain = Pooled(phases, false), withTools = Pooled(phases, true);
  const double ratio = plain.redrawsPerSecond > 0 ? withTools.redrawsPerSecond / plain.redrawsPerSecond : 0.0;
  if (record) {
    std::uintmax_t recorded = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(work / "recordings", ec))
      recorded += entry.file_size(ec);
    std::printf("over %d phases of %d s each without and with RECORD, alternating:\n", rounds, seconds);
    std::printf("redraws per second, not recording: %s\n", Fixed(plain.redrawsPerSecond).c_str());
    std::printf("redraws per second, recording: %s\n", Fixed(withTools.redrawsPerSecond).c_str());
    std::printf("frame latency p99 ms, recording: %s\n",
                Fixed(Percentile(withTools.latenciesMs, 99)).c_str());
    std::printf("recorded bytes: %ju\n", recorded);
    std::printf("recording cost ratio: %s\n", Fixed(ratio, 3).c_str());
    return 0;
  }
  std::printf("over %d phases of %d s each without and with the tools, alternating:\n", rounds, seconds);
  std::printf("redraws per second, plain: %s\n", Fixed(plain.redrawsPerSecond).c_str());
  std::printf("redraws per second, tools: %s\n", Fixed(withTools.redrawsPerSecond).c_str());
  std::printf("frame latency p99 ms, plain: %s\n", Fixed(Percentile(plain.latenciesMs, 99)).c_str());
  std::printf("frame latency p99 ms, tools: %s\n", Fixed(Percentile(withTools.latenciesMs, 99)).c_str());
  std::printf("tools redraw ratio to plain: %s\n", Fixed(ratio, 3).c_str());
  return 0;
}
