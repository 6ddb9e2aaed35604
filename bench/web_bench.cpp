// The web view under load: 1000 units at 60 frames per second from the demo sender into the real
// window (run under xvfb-run; needs Debian's chromium), first for a baseline without web clients,
// then with one real headless Chromium page showing the map and 24 protocol clients that read every
// message. Prints the latency from sending a frame's "*" to the page having painted that frame (the
// page reports its paint times; both clocks are this machine's), how many clients saw the last
// frame, the window's redraws per second with and without the clients, the bytes per unit per
// frame and the resident memory's growth over the second half of the run.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/web_view_control.h"
#include "bench_figures.h"
#include "feed/airfields.h"
#include "feed/feed_runner.h"
#include "feed/repo_files.h"
#include "feed/scenario.h"
#include "feed/unit_catalog.h"
#include "view/gl/scene_viewer.h"
#include "web/frame_message.h"
#include "web/qt/chromium_driver.h"
#include "web/web_view.h"

namespace {

using vostrell::bench::Fixed;
using vostrell::bench::Percentile;
using vostrell::bench::ResidentKb;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr int kProtocolClients = 24;

double EpochMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The demo sender's datagrams to the window, with the time each "*" went out.
class TimedSink : public vostrell::feed::DatagramSink {
 public:
  explicit TimedSink(std::size_t capacity) : sent_(capacity) {}
  bool Connect(std::uint16_t port) { return udp_.Connect(vostrell::telemetry::kLoopbackAddress, port); }
  bool Send(std::string_view datagram) override {
    const bool ok = udp_.Send(datagram);
    if (datagram == "*") {
      const std::size_t k = count_.load();
      if (k < sent_.size()) {
        sent_[k] = EpochMs();
        count_.store(k + 1);
      }
    }
    return ok;
  }
  std::size_t Count() const { return count_.load(); }
  double SentAt(std::size_t k) const { return sent_[k]; }

 private:
  vostrell::feed::UdpSink udp_;
  std::vector<double> sent_;
  std::atomic<std::size_t> count_{0};
};

void RunFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The page's side, in a process of its own so that driving the browser costs the window nothing:
// starts the browser on the page, and once `reportFile`.request appears writes what the page
// reports (its paint times and the last frame it has) into `reportFile` as JSON.
int DrivePage(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString url = QString::fromLocal8Bit(argv[2]);
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const QString reportFile = QString::fromLocal8Bit(argv[5]);
  vostrell::testing::Chromium browser;
  std::string error;
  if (!browser.Start(width, height, error)) {
    std::fprintf(stderr, "web_bench page: %s\n", error.c_str());
    return 1;
  }
  browser.Navigate(url);
  while (!QFile::exists(reportFile + QStringLiteral(".request"))) RunFor(100);
  QJsonObject report;
  report[QStringLiteral("paints")] = browser.Evaluate(QStringLiteral("window.vostrell.paints")).toArray();
  report[QStringLiteral("sequence")] =
      browser.Evaluate(QStringLiteral("window.vostrell.status().sequence")).toInt();
  QFile out(reportFile);
  if (!out.open(QIODevice::WriteOnly)) return 1;
  out.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string_view(argv[1]) == "--drive-page") return DrivePage(argc, argv);
  int seconds = 60;
  // --no-page and --no-clients leave out the browser or the protocol clients, to tell their costs apart.
  bool page = true, protocolClients = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-page") {
      page = false;
    } else if (arg == "--no-clients") {
      protocolClients = false;
    } else {
      seconds = std::max(10, std::atoi(argv[i]));
    }
  }
  const int baselineSeconds = 10;
  QApplication app(argc, argv);
  if (vostrell::testing::Chromium::Executable().isEmpty()) {
    std::fprintf(stderr, "web_bench: needs Debian's chromium\n");
    return 1;
  }
  const std::filesystem::path source = VOSTRELL_SOURCE_DIR;
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "vostrell-web-bench";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"})
    std::filesystem::create_directory_symlink(source / "terrain" / t, work / t);
  std::ofstream(work / "vostrell.ini") << "[Program setup]\nPort=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n"
                                       << "[Web]\nEnabled=1\nPort=0\nKey=" << kKey << "\n";
  std::filesystem::current_path(work);

  vostrell::app::MainWindow form({work / "vostrell.ini"});
  form.show();
  QElapsedTimer wait;
  wait.start();
  while (!(form.FirstResizeDone() && form.Viewer() && form.Viewer()->isValid()) && wait.elapsed() < 20000)
    QApplication::processEvents();
  vostrell::web::WebView* web = form.WebView() ? form.WebView()->View() : nullptr;
  if (!form.Viewer() || !web) {
    std::fprintf(stderr, "web_bench: needs a display (run under xvfb-run) and the web view\n");
    return 1;
  }

  // The demo sender, in this process so the time of each "*" is known.
  std::vector<std::string> warnings;
  const auto starts = vostrell::feed::SearchStarts(source, source);
  const auto catalog = vostrell::feed::LoadUnitCatalog(vostrell::feed::DefaultTypesFile(starts), warnings);
  const auto airfields = vostrell::feed::LoadAirfields(
      vostrell::feed::DefaultAirfieldsFile(vostrell::maps::Terrain::Caucasus, starts, source),
      vostrell::maps::Terrain::Caucasus, warnings);
  const vostrell::feed::Scenario scenario(vostrell::maps::Terrain::Caucasus, catalog, airfields, 1000);
  const int totalSeconds = baselineSeconds + seconds + 2;
  TimedSink sink(static_cast<std::size_t>(totalSeconds) * 60 + 120);
  sink.Connect(form.Listener().BoundPort());
  std::atomic<bool> stop{false};
  vostrell::feed::SendStats stats;
  std::thread sender(
      [&] { vostrell::feed::SendScenario(scenario, 60, totalSeconds, sink, nullptr, stop, stats); });

  // Each completed frame (the session has handed it to the web view already): the web frame's
  // number tied to the time its "*" was sent.
  long frames = 0;
  std::map<std::uint32_t, double> sentOfSequence;
  QObject::connect(&form, &vostrell::app::MainWindow::FrameCompleted, [&] {
    const auto k = static_cast<std::size_t>(frames++);
    if (k < sink.Count()) sentOfSequence[web->FrameSequence()] = sink.SentAt(k);
  });
  long swaps = 0;
  QObject::connect(form.Viewer(), &QOpenGLWidget::frameSwapped, [&] { ++swaps; });

  // Baseline: the window alone.
  RunFor(1000);
  long swaps0 = swaps;
  QElapsedTimer phase;
  phase.start();
  RunFor(baselineSeconds * 1000);
  const double baselineRedraws =
      static_cast<double>(swaps - swaps0) / (static_cast<double>(phase.elapsed()) / 1000);

  // The clients: 24 that read every message, on a thread of their own (as if on other machines, they
  // must not take the window's thread), and the page.
  const QString socketUrl = QStringLiteral("ws://127.0.0.1:%1/socket?key=%2").arg(web->Port()).arg(kKey);
  std::vector<std::atomic<std::uint32_t>> lastSeen(kProtocolClients);
  std::atomic<std::size_t> unitsInFrame{0};
  QThread clientThread;
  QObject clientHome;
  clientHome.moveToThread(&clientThread);
  clientThread.start();
  std::vector<QWebSocket*> clients;
  QMetaObject::invokeMethod(
      &clientHome,
      [&] {
        for (int i = 0; i < (protocolClients ? kProtocolClients : 0); ++i) {
          auto* client = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &clientHome);
          QObject::connect(client, &QWebSocket::binaryMessageReceived, [&, i](const QByteArray& m) {
            vostrell::web::FrameMessage frame;
            if (vostrell::web::DecodeFrame({reinterpret_cast<const std::uint8_t*>(m.constData()),
                                            static_cast<std::size_t>(m.size())},
                                           frame)) {
              lastSeen[static_cast<std::size_t>(i)] = frame.sequence;
              if (!frame.units.empty()) unitsInFrame = frame.units.size();
            }
          });
          client->open(QUrl(socketUrl));
          clients.push_back(client);
        }
      },
      Qt::BlockingQueuedConnection);
  // The page, driven from a process of its own.
  const QString reportFile = QString::fromStdString((work / "page.json").string());
  QProcess pageDriver;
  if (page) {
    const QSize size = form.Viewer()->size();
    pageDriver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pageDriver.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--drive-page"),
                      QStringLiteral("http://127.0.0.1:%1/?key=%2").arg(web->Port()).arg(kKey),
                      QString::number(size.width()), QString::number(size.height()), reportFile});
    pageDriver.waitForStarted();
    // Until the page is connected.
    QElapsedTimer connecting;
    connecting.start();
    while (web->Server().ClientCount() < (protocolClients ? kProtocolClients : 0) + 1 &&
           connecting.elapsed() < 30000)
      RunFor(50);
  }
  RunFor(2000);
  swaps0 = swaps;
  const std::uint64_t framesSent0 = web->Server().FramesSent(), bytes0 = web->Server().FrameBytesSent();
  phase.restart();
  long rssHalf = 0;
  QTimer::singleShot(seconds * 500, [&] { rssHalf = ResidentKb(); });
  RunFor(seconds * 1000);
  const long rssEnd = ResidentKb();
  const double withClientsRedraws =
      static_cast<double>(swaps - swaps0) / (static_cast<double>(phase.elapsed()) / 1000);
  const std::uint64_t messagesOut = web->Server().FramesSent() - framesSent0;
  const std::uint64_t bytesOut = web->Server().FrameBytesSent() - bytes0;
  stop = true;
  sender.join();
  RunFor(1500);

  // Paint times the page reports, against the send time of each frame's "*".
  std::vector<double> latencies;
  QJsonObject report;
  if (page) {
    QFile(reportFile + QStringLiteral(".request")).open(QIODevice::WriteOnly);
    while (pageDriver.state() != QProcess::NotRunning) RunFor(100);
    QFile in(reportFile);
    if (in.open(QIODevice::ReadOnly)) report = QJsonDocument::fromJson(in.readAll()).object();
  }
  const QJsonArray paints = report.value(QStringLiteral("paints")).toArray();
  std::map<std::uint32_t, double> firstPaint;
  for (const QJsonValue& p : paints) {
    const auto sequence =
        static_cast<std::uint32_t>(p.toObject().value(QStringLiteral("sequence")).toDouble());
    firstPaint.emplace(sequence, p.toObject().value(QStringLiteral("time")).toDouble());
  }
  for (const auto& [sequence, paintedAt] : firstPaint)
    if (const auto it = sentOfSequence.find(sequence); it != sentOfSequence.end())
      latencies.push_back(paintedAt - it->second);
  std::sort(latencies.begin(), latencies.end());
  const std::uint32_t last = web->FrameSequence();
  int served = 0;
  for (int i = 0; i < kProtocolClients; ++i) served += lastSeen[static_cast<std::size_t>(i)] == last;
  const int pageLast = page ? report.value(QStringLiteral("sequence")).toInt(-1) : -1;
  served += static_cast<std::uint32_t>(pageLast) == last;
  const double unitsPerFrame = static_cast<double>(std::max<std::size_t>(unitsInFrame.load(), 1));
  std::printf(
      "web bench: %d s with clients after %d s without; %ld frames completed of %llu sent; %zu of the "
      "page's paints timed\n",
      seconds, baselineSeconds, frames, static_cast<unsigned long long>(stats.frames), latencies.size());
  std::printf("web tiles drawn: %llu\n", static_cast<unsigned long long>(web->TilesDrawn()));
  std::printf("web latency p50 ms: %s\n", Fixed(Percentile(latencies, 50)).c_str());
  std::printf("web latency p95 ms: %s\n", Fixed(Percentile(latencies, 95)).c_str());
  std::printf("web clients served: %d of %d\n", served,
              (protocolClients ? kProtocolClients : 0) + (page ? 1 : 0));
  std::printf("window redraws per second without web clients: %s\n", Fixed(baselineRedraws).c_str());
  std::printf("window redraws per second with web clients: %s (%s of the rate without them)\n",
              Fixed(withClientsRedraws).c_str(),
              Fixed(baselineRedraws > 0 ? withClientsRedraws / baselineRedraws : 0).c_str());
  std::printf(
      "web bytes per unit per frame: %s\n",
      Fixed(messagesOut > 0 ? static_cast<double>(bytesOut) / static_cast<double>(messagesOut) / unitsPerFrame
                            : 0)
          .c_str());
  std::printf(
      "server memory growth percent: %s\n",
      Fixed(rssHalf > 0 ? 100.0 * static_cast<double>(rssEnd - rssHalf) / static_cast<double>(rssHalf) : 0)
          .c_str());
  QMetaObject::invokeMethod(
      &clientHome, [&] { qDeleteAll(clients); }, Qt::BlockingQueuedConnection);
  clientThread.quit();
  clientThread.wait();
  form.close();
  return 0;
}
