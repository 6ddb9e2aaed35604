// Telemetry intake figures, each against a baseline measured in the same run:
//  1. datagram parsing in records per second, against memchr over the same bytes;
//  2. intake from a sender process on loopback through the receive thread and the batched
//     hand-over to a drained event loop, against a bare receive loop on the same traffic; the two
//     alternate several times and the median and range of the ratios are printed, since a single
//     pair moves with the load of the machine;
//  3. loss at 60,000 datagrams per second (1000 units at 60 frames per second).
// `--parse-only` prints the first figure alone.
// Every figure is a line "name: value", so scripts can read them.
#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/datagram.h"
#include "telemetry/udp_listener.h"
#include "telemetry/udp_socket.h"

using namespace vostrell::telemetry;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> UnitTexts(int units) {
  std::vector<std::string> texts;
  for (int i = 0; i < units; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d;%d.%03d;%d.5;%d.%03d;%d;%d;%d;", 1 + i % 2, -300 + i % 600, i % 1000,
                  i % 360, 200 + i % 700, (i * 7) % 1000, 1 + i % 17, 1 + i % 105, 1 + i % 300);
    texts.emplace_back(buf);
  }
  return texts;
}

// Sender mode: `--send PORT UNITS FRAMES FPS` (FPS 0: as fast as possible).
int Send(int port, int units, int frames, int fps) {
  UdpSocket s;
  if (!s.Connect(kLoopbackAddress, static_cast<std::uint16_t>(port))) return 1;
  const auto texts = UnitTexts(units);
  const auto start = Clock::now();
  long sent = 0;
  for (int f = 0; f < frames; ++f) {
    if (fps > 0) std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * f / fps));
    for (const auto& t : texts) sent += s.Send(t.data(), t.size());
    sent += s.Send("*", 1);
  }
  std::printf("%ld\n", sent);
  return 0;
}

struct Sender {
  QProcess process;
  void Start(const char* self, int port, int units, int frames, int fps) {
    process.start(QString::fromLocal8Bit(self), {"--send", QString::number(port), QString::number(units),
                                                 QString::number(frames), QString::number(fps)});
    process.waitForStarted();
  }
  long Finish() {
    process.waitForFinished(120000);
    return process.readAllStandardOutput().trimmed().toLong();
  }
};

struct Result {
  long received = 0;
  double seconds = 0;
  long frames = 0;
  double Rate() const { return seconds > 0 ? received / seconds : 0; }
};

// Baseline: one thread, one blocking-style loop, nothing else.
Result BareLoop(const char* self, int units, int frames, int fps) {
  UdpSocket socket;
  std::string error;
  socket.Bind(0, error);
  socket.SetReceiveBuffer(UdpListener::kReceiveBufferRequest);
  Sender sender;
  sender.Start(self, socket.LocalPort(), units, frames, fps);
  Result r;
  std::vector<char> buf(UdpListener::kDatagramCapacity);
  Clock::time_point first{}, last{};
  while (socket.WaitReadable(1000)) {
    std::uint32_t from = 0;
    long n;
    while ((n = socket.ReceiveFrom(buf.data(), buf.size(), from)) >= 0) {
      if (r.received == 0) first = Clock::now();
      ++r.received;
      if (n == 1 && buf[0] == '*') ++r.frames;
    }
    last = Clock::now();
  }
  sender.Finish();
  r.seconds = std::chrono::duration<double>(last - first).count();
  return r;
}

// The program's path: receive thread, batched hand-over, drain on the event loop with the
// datagram grammar and frame assembly.
class Drain : public QObject {
 public:
  explicit Drain(UdpListener*& l) : listener(l) {}
  UdpListener*& listener;
  DatagramBatch batch;
  FrameAssembly frame;
  Result result;
  Clock::time_point first{}, last{};
  void customEvent(QEvent*) override {
    listener->TakePending(batch);
    for (std::size_t i = 0; i < batch.Count(); ++i) {
      const auto text = batch.At(i);
      if (result.received++ == 0) first = Clock::now();
      switch (ClassifyDatagram(text)) {
        case DatagramKind::EndOfFrame:
          ++result.frames;
          frame.Clear();
          break;
        case DatagramKind::Reset: frame.Clear(); break;
        case DatagramKind::UnitRecord: frame.AddUnitDatagram(text, {450, 640, 1.0f}); break;
      }
    }
    last = Clock::now();
  }
};

Result ProgramPath(const char* self, int units, int frames, int fps) {
  UdpListener* ptr = nullptr;
  Drain drain(ptr);
  UdpListener listener([&drain] { QCoreApplication::postEvent(&drain, new QEvent(QEvent::User)); });
  ptr = &listener;
  listener.Activate(0);
  Sender sender;
  sender.Start(self, listener.BoundPort(), units, frames, fps);
  QTimer idle;
  long seen = -1;
  QObject::connect(&idle, &QTimer::timeout, [&] {
    if (sender.process.state() == QProcess::NotRunning && drain.result.received == seen)
      QCoreApplication::quit();
    seen = drain.result.received;
  });
  idle.start(1000);
  QCoreApplication::exec();
  sender.Finish();
  listener.Deactivate();
  drain.result.seconds = std::chrono::duration<double>(drain.last - drain.first).count();
  return drain.result;
}

void ParseBench() {
  const auto texts = UnitTexts(1000);
  std::string stream;
  for (const auto& t : texts) stream += t;
  const int rounds = 2000;
  // Baseline: find every ";" of the same bytes with memchr.
  auto t0 = Clock::now();
  std::size_t semis = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& t : texts) {
      const char* p = t.data();
      const char* end = p + t.size();
      while ((p = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)))) !=
             nullptr) {
        ++semis;
        ++p;
      }
    }
  }
  const double memchrSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  FrameAssembly frame;
  frame.frameUnits.reserve(1000);
  t0 = Clock::now();
  std::size_t kept = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& t : texts) kept += frame.AddUnitDatagram(t, {450, 640, 1.0f});
    frame.Clear();
  }
  const double parseSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double records = 1000.0 * rounds;
  std::printf("parse records per second: %.0f\n", records / parseSeconds);
  std::printf("memchr records per second: %.0f\n", records / memchrSeconds);
  std::printf("parse ratio to memchr: %.3f\n", memchrSeconds / parseSeconds);
  // Printed so neither loop's work can be dropped by the optimiser.
  std::printf("parse records kept: %zu\n", kept);
  std::printf("memchr semicolons found: %zu\n", semis);
}

// The middle value; the mean of the two middle values for an even count.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Burst: 300 frames of 1000 units as fast as the sender can go, through the bare loop and through the
// intake in turn. The order swaps every pair so neither path always runs on a machine the other has
// just warmed or loaded.
void BurstBench(const char* self) {
  constexpr int kPairs = 7, kFrames = 300, kUnits = 1000;
  const long burst = static_cast<long>(kFrames) * (kUnits + 1);
  std::vector<double> ratios, bareRates, intakeRates;
  long bareFewest = burst, intakeFewest = burst;
  for (int pair = 1; pair <= kPairs; ++pair) {
    Result bare, ours;
    if (pair % 2) {
      bare = BareLoop(self, kUnits, kFrames, 0);
      ours = ProgramPath(self, kUnits, kFrames, 0);
    } else {
      ours = ProgramPath(self, kUnits, kFrames, 0);
      bare = BareLoop(self, kUnits, kFrames, 0);
    }
    const double ratio = bare.Rate() > 0 ? ours.Rate() / bare.Rate() : 0;
    std::printf("burst pair %d ratio intake/bare: %.3f\n", pair, ratio);
    std::fflush(stdout);
    ratios.push_back(ratio);
    bareRates.push_back(bare.Rate());
    intakeRates.push_back(ours.Rate());
    bareFewest = std::min(bareFewest, bare.received);
    intakeFewest = std::min(intakeFewest, ours.received);
  }
  std::printf("burst runs per path: %d\n", kPairs);
  std::printf("burst datagrams sent per run: %ld\n", burst);
  std::printf("burst bare loop fewest received: %ld\n", bareFewest);
  std::printf("burst intake fewest received: %ld\n", intakeFewest);
  std::printf("burst bare loop datagrams per second median: %.0f\n", Median(bareRates));
  std::printf("burst intake datagrams per second median: %.0f\n", Median(intakeRates));
  std::printf("burst ratio intake/bare median: %.3f\n", Median(ratios));
  std::printf("burst ratio spread: %.3f..%.3f\n", *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--send") == 0)
    return Send(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  // `--parse-only`: the parsing figures alone, without the loopback runs.
  const bool parseOnly = argc == 2 && std::strcmp(argv[1], "--parse-only") == 0;
  QCoreApplication app(argc, argv);
  ParseBench();
  std::fflush(stdout);
  if (parseOnly) return 0;
  BurstBench(argv[0]);

  // Paced: 1000 units at 60 frames per second for 10 seconds.
  const Result paced = ProgramPath(argv[0], 1000, 600, 60);
  const Result pacedBare = BareLoop(argv[0], 1000, 600, 60);
  const long sent = 600L * 1001;
  std::printf("paced datagrams sent: %ld\n", sent);
  std::printf("paced intake received: %ld\n", paced.received);
  std::printf("paced intake loss percent: %.3f\n", 100.0 * (sent - paced.received) / sent);
  std::printf("paced intake frames of 600: %ld\n", paced.frames);
  std::printf("paced bare loop received: %ld\n", pacedBare.received);
  std::printf("paced bare loop loss percent: %.3f\n", 100.0 * (sent - pacedBare.received) / sent);
  return 0;
}
