// Soak: 1000 units at 60 frames per second for 60 seconds (or the seconds given as the first argument)
// from the telemetry sender process into the real window (run under xvfb-run). Reports frames handled
// against frames sent, redraws per second, the latency from each completed frame to the redraw that
// shows it, and resident memory at 10 s (a sixth of a shorter run), half-way and at the end. With
// --tools the window draws 180 s trails and threat rings (the bundled unit type table gives the
// ranges); with --unit-list it shows the unit list panel. Every figure line says which were on.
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
#include "view/gl/scene_viewer.h"

using Clock = std::chrono::steady_clock;

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Locale-free: the figure lines always print with a ".".
std::string Fixed(double value, int decimals = 2) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// Nearest-rank percentile of sorted values; 0 when there are none.
double Percentile(const std::vector<double>& sorted, double percent) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  bool tools = false, unitList = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--tools") {
      tools = true;
    } else if (std::string_view(argv[i]) == "--unit-list") {
      unitList = true;
    } else {
      seconds = std::atoi(argv[i]);
    }
  }
  // Added to every figure line, so runs with and without the tools can be told apart.
  std::string suffixText;
  if (tools) suffixText += ", trails 180 s, threat rings";
  if (unitList) suffixText += ", unit list";
  const std::string suffixLine = suffixText.empty() ? "" : " (" + suffixText.substr(2) + ")";
  const char* suffix = suffixLine.c_str();
  QApplication app(argc, argv);
  const std::filesystem::path source = VOSTRELL_SOURCE_DIR;
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "vostrell-soak";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"})
    std::filesystem::create_directory_symlink(source / "terrain" / t, work / t);
  std::ofstream(work / "vostrell.ini")
      << "[Program setup]\nPort=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n"
      << (tools || unitList ? "[Tools]\n" : "") << (tools ? "Trails=180\nThreats=1\n" : "")
      << (unitList ? "UnitList=1\n" : "");
  std::filesystem::current_path(work);

  vostrell::app::MainWindow form({work / "vostrell.ini"});
  form.show();
  QElapsedTimer wait;
  wait.start();
  while (!form.FirstResizeDone() && wait.elapsed() < 10000) QApplication::processEvents();
  if (!form.Viewer()) {
    std::fprintf(stderr, "soak: needs a display (run under xvfb-run)\n");
    return 1;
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
    return 1;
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
  form.close();
  return 0;
}
