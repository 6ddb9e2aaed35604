// Soak: 1000 units at 60 frames per second for 60 seconds from the telemetry sender process into the
// real window (run under xvfb-run). Reports frames handled against frames sent, the largest gap between
// a completed frame and the redraw that shows it, and resident memory at 10 s and at 60 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  QApplication app(argc, argv);
  const std::filesystem::path source = VOSTRELL_SOURCE_DIR;
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "vostrell-soak";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"})
    std::filesystem::create_directory_symlink(source / "terrain" / t, work / t);
  std::ofstream(work / "vostrell.ini") << "[Program setup]\nPort=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n";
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

  long frames = 0, swaps = 0;
  Clock::time_point pendingSince{};
  bool pending = false;
  double largestGapMs = 0;
  QObject::connect(&form, &vostrell::app::MainWindow::FrameCompleted, [&] {
    ++frames;
    if (!pending) {
      pending = true;
      pendingSince = Clock::now();
    }
  });
  QObject::connect(form.Viewer(), &QOpenGLWidget::frameSwapped, [&] {
    ++swaps;
    if (pending) {
      largestGapMs = std::max(largestGapMs,
                              std::chrono::duration<double, std::milli>(Clock::now() - pendingSince).count());
      pending = false;
    }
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
  long rss10 = 0;
  QTimer::singleShot(10000, [&] { rss10 = ResidentKb(); });
  const auto start = Clock::now();
  while (feed.state() != QProcess::NotRunning || Clock::now() - start < std::chrono::seconds(seconds + 1)) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    feed.waitForFinished(0);
    if (Clock::now() - start > std::chrono::seconds(seconds + 30)) break;
  }
  // Let the last frames arrive and be drawn.
  const auto tail = Clock::now();
  while (Clock::now() - tail < std::chrono::milliseconds(500))
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  const long rssEnd = ResidentKb();
  const long sent = static_cast<long>(seconds) * 60;
  std::printf(
      "soak %d s: frames handled %ld of %ld sent (%.2f %%), redraws %ld, largest gap from a frame to the "
      "redraw showing it %.1f ms, resident memory %ld KB at 10 s and %ld KB at the end (%+.1f %%)\n",
      seconds, frames, sent, 100.0 * frames / sent, swaps, largestGapMs, rss10, rssEnd,
      rss10 > 0 ? 100.0 * (rssEnd - rss10) / rss10 : 0.0);
  std::printf("feed: %s\n", feed.readAllStandardOutput().trimmed().toStdString().c_str());
  form.close();
  return 0;
}
