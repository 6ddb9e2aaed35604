// The sending loops (to a collecting sink and over a real loopback socket), the run summary, and
// the whole run in-process with its settings, warnings and errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feed/feed_options.h"
#include "feed/feed_runner.h"
#include "feed/feed_test_support.h"
#include "feed/recording.h"
#include "feed/scenario.h"
#include "telemetry/udp_socket.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// Collects what is sent; can ask for a stop after a number of datagrams.
class CollectingSink : public DatagramSink {
 public:
  explicit CollectingSink(std::atomic<bool>* stop = nullptr, std::size_t stopAfter = 0)
      : stop_(stop), stopAfter_(stopAfter) {}
  bool Send(std::string_view datagram) override {
    sent.emplace_back(datagram);
    if (stop_ && sent.size() == stopAfter_) stop_->store(true);
    return true;
  }
  std::vector<std::string> sent;

 private:
  std::atomic<bool>* stop_;
  std::size_t stopAfter_;
};

std::vector<std::string> ExpectedFrames(const Scenario& scenario, double fps, int frames) {
  std::vector<std::string> all, frame;
  for (int k = 0; k < frames; ++k) {
    scenario.FrameAt(k / fps, frame);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  return all;
}

TEST(SendScenario, FramesOfFixedRunAndStopFinishesTheFrame) {
  const Scenario scenario(Terrain::Nttr, BundledCatalog(), BundledAirfields(Terrain::Nttr), 9);
  std::atomic<bool> stop{false};
  CollectingSink sink;
  SendStats stats;
  SendScenario(scenario, 1000, 0.005, sink, nullptr, stop, stats);
  EXPECT_EQ(sink.sent, ExpectedFrames(scenario, 1000, 5));
  EXPECT_EQ(stats.frames, 5u);
  EXPECT_EQ(stats.datagrams, 50u);
  std::uint64_t bytes = 0;
  for (const auto& d : sink.sent) bytes += d.size();
  EXPECT_EQ(stats.bytes, bytes);
  EXPECT_GT(stats.seconds, 0);

  // A stop asked for in the middle of the third frame ends the run after it.
  CollectingSink stopping(&stop, 25);
  SendStats stopped;
  SendScenario(scenario, 500, 0, stopping, nullptr, stop, stopped);
  EXPECT_EQ(stopping.sent, ExpectedFrames(scenario, 500, 3));
  EXPECT_EQ(stopped.frames, 3u);
}

TEST(SendRecording, LoopsWholeFramesAndStopsAtBoundaries) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  folder.WriteFile("rec.txt", "0\t1;1;0;1;1;1;1;\n0\t2;1;0;1;1;1;1;\n0\t*\n20\t1;2;0;1;1;1;1;\n20\t*\n");
  const std::vector<std::string> pass = {"1;1;0;1;1;1;1;", "2;1;0;1;1;1;1;", "*", "1;2;0;1;1;1;1;", "*"};
  const RecordingSummary summary = CheckRecording(file);
  EXPECT_EQ(summary.loopPauseMs, 20u);

  // Looping until a stop that comes inside the third pass: whole frames, in recorded order.
  std::atomic<bool> stop{false};
  CollectingSink sink(&stop, 12);
  SendStats stats;
  SendRecording(file, summary, true, 0, sink, nullptr, stop, stats);
  ASSERT_EQ(sink.sent.size(), 13u);  // the stop came inside the first frame of pass 3, which ends at 13
  for (std::size_t i = 0; i < sink.sent.size(); ++i) EXPECT_EQ(sink.sent[i], pass[i % pass.size()]) << i;
  EXPECT_EQ(stats.frames, 5u);

  // A duration ends the replay before the first frame due at or after it.
  folder.WriteFile("rec.txt", "0\ta\n0\t*\n60000\tb\n60000\t*\n");
  std::atomic<bool> never{false};
  CollectingSink limited;
  SendRecording(file, CheckRecording(file), false, 0.5, limited, nullptr, never, stats);
  EXPECT_EQ(limited.sent, (std::vector<std::string>{"a", "*"}));

  // A recording without frame ends stops at any datagram.
  folder.WriteFile("rec.txt", "0\tquit\n0\tquit\n0\tquit\n");
  stop.store(false);
  CollectingSink unframed(&stop, 1);
  SendRecording(file, CheckRecording(file), true, 0, unframed, nullptr, stop, stats);
  EXPECT_EQ(unframed.sent, std::vector<std::string>{"quit"});
}

TEST(SendStats, Summary) {
  struct Case {
    SendStats stats;
    const char* expected;
  };
  const Case cases[] = {
      {{600, 600600, 17969052, 0, 0, 0, 10.0},
       "sent 600 frames, 600600 datagrams, 17969052 bytes in 10.00 s: 60.0 frames/s, 60060.0 datagrams/s"},
      {{1, 1, 1, 1, 1, 1, 0.5},
       "sent 1 frame, 1 datagram, 1 byte in 0.50 s: 2.0 frames/s, 2.0 datagrams/s; 1 refused (no receiver "
       "listening); 1 frame late; fell behind by over a second 1 time and moved on"},
      {{0, 0, 0, 0, 0, 0, 0}, "sent 0 frames, 0 datagrams, 0 bytes in 0.00 s: 0.0 frames/s, 0.0 datagrams/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSummary(c.stats), c.expected);
}

// Demo frames over a real loopback socket, recorded, then the recording replayed over another
// socket: the same datagrams arrive in the same order both times.
TEST(RecordAndReplay, SameDatagramsOverLoopback) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  const Scenario scenario(Terrain::Caucasus, BundledCatalog(), BundledAirfields(Terrain::Caucasus), 25);
  const std::vector<std::string> expected = ExpectedFrames(scenario, 200, 20);
  std::atomic<bool> stop{false};

  telemetry::UdpSocket receiver;
  std::string error;
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  receiver.SetReceiveBuffer(4 << 20);
  SendStats sent;
  std::thread sender([&] {
    UdpSink sink;
    ASSERT_TRUE(sink.Connect(telemetry::kLoopbackAddress, receiver.LocalPort()));
    RecordingWriter writer(file);
    SendScenario(scenario, 200, 0.1, sink, &writer, stop, sent);
    writer.Commit();
  });
  const auto received = ReceiveFrames(receiver, 20);
  sender.join();
  EXPECT_EQ(sent.frames, 20u);
  EXPECT_EQ(sent.undelivered, 0u);
  EXPECT_EQ(received, expected);

  const auto recorded = ReadAll(file);
  ASSERT_EQ(recorded.size(), expected.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].text, expected[i]);

  telemetry::UdpSocket second;
  ASSERT_EQ(second.Bind(0, error), telemetry::BindResult::Ok) << error;
  second.SetReceiveBuffer(4 << 20);
  SendStats replayed;
  std::thread replayer([&] {
    UdpSink sink;
    ASSERT_TRUE(sink.Connect(telemetry::kLoopbackAddress, second.LocalPort()));
    SendRecording(file, CheckRecording(file), false, 0, sink, nullptr, stop, replayed);
  });
  const auto again = ReceiveFrames(second, 20);
  replayer.join();
  EXPECT_EQ(again, expected);
  EXPECT_EQ(replayed.frames, 20u);
  EXPECT_EQ(replayed.datagrams, expected.size());
}

// The whole program run in-process: terrain from the viewer's settings file, file warnings,
// the start line and the summary.
TEST(Program, TerrainFromSettingsAndWarnings) {
  TempFolder folder;
  telemetry::UdpSocket receiver;
  std::string error;
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  std::atomic<bool> stop{false};
  const auto run = [&](std::vector<std::string> args, std::string& out, std::string& err) {
    args.insert(args.end(),
                {"--port", std::to_string(receiver.LocalPort()), "--fps", "1000", "--duration", "0.002"});
    std::ostringstream o, e;
    Environment env;
    env.workingDir = folder.Path();
    env.out = &o;
    env.err = &e;
    env.stop = &stop;
    const int code = RunFeed(ParseOptions(args), env);
    out = o.str();
    err = e.str();
    return code;
  };
  std::string out, err;
  folder.WriteFile("vostrell.ini", "[Program setup]\nPort=6025\nMap=1\n");
  EXPECT_EQ(run({"--terrain", "auto", "--settings", (folder.Path() / "vostrell.ini").string()}, out, err), 0);
  EXPECT_NE(out.find("nttr (Map of "), std::string::npos) << out;
  EXPECT_NE(out.find("Creech AFB KINS"), std::string::npos) << out;
  EXPECT_NE(out.find("sent 2 frames, 122 datagrams"), std::string::npos) << out;
  EXPECT_EQ(err, "");

  // Without --settings: vostrell.ini beside the program (here: no program folder, the working one).
  EXPECT_EQ(run({}, out, err), 0);
  EXPECT_NE(out.find("nttr (Map of "), std::string::npos) << out;

  EXPECT_EQ(run({"--settings", (folder.Path() / "none.ini").string(), "--quiet"}, out, err), 0);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("warning: cannot read the settings file"), std::string::npos) << err;

  EXPECT_EQ(run({"--terrain", "caucasus", "--types", (folder.Path() / "none.txt").string(), "--airfields",
                 (folder.Path() / "none.ini").string()},
                out, err),
            0);
  EXPECT_NE(out.find("caucasus demo"), std::string::npos) << out;
  EXPECT_NE(err.find("built-in types"), std::string::npos) << err;
  EXPECT_NE(err.find("built-in caucasus airfields"), std::string::npos) << err;

  folder.WriteFile("types.txt", "1 1 1 aviaA air\n1 1 1 aviaA air\n");
  EXPECT_EQ(run({"--types", (folder.Path() / "types.txt").string()}, out, err), 1);
  EXPECT_NE(err.find("types.txt:2: type code 1 1 1 already listed on line 1"), std::string::npos) << err;

  folder.WriteFile("afb.ini", "[SETUP]\nN=1\n[1001]\nx=600\ny=-200\nstr1EN=Lonely\n");
  EXPECT_EQ(run({"--terrain", "caucasus", "--airfields", (folder.Path() / "afb.ini").string()}, out, err), 1);
  EXPECT_NE(err.find("afb.ini: the caucasus airfields give no circuit"), std::string::npos) << err;
}

}  // namespace
}  // namespace vostrell::feed
