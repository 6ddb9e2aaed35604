// The viewer's recordings in the sender: replayed at their timing times the speed asked for, to a
// sink and over loopback, and the sender's text recordings converted into them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feed/feed_options.h"
#include "feed/feed_runner.h"
#include "feed/feed_test_support.h"
#include "feed/recording.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"
#include "telemetry/udp_socket.h"

namespace vostrell::feed {
namespace {

// Takes the place of the socket in the speed test: it keeps the datagrams in the order sent, so
// the replay can be compared with the script while SendStats gives its timing.
class CollectingSink : public DatagramSink {
 public:
  bool Send(std::string_view datagram) override {
    // Copied into a string of its own, because the view need not stay valid after the call.
    sent.emplace_back(datagram);
    return true;
  }
  std::vector<std::string> sent;
};

// One scripted datagram and the time, in milliseconds, at which it is recorded.
struct Timed {
  std::uint64_t ms;
  std::string text;
};

// Frames of three units every 100 ms over two seconds, a "quit" in the middle.
std::vector<Timed> Script() {
  std::vector<Timed> script;
  // Each round adds three unit records and one closing datagram, so 20 rounds give the 80
  // datagrams looked for in the program's output.
  for (std::uint64_t k = 0; k < 20; ++k) {
    for (int u = 0; u < 3; ++u)
      script.push_back({k * 100, std::to_string(u) + ";" + std::to_string(10 + k) + ".5;90.0;3.250;1;2;3;"});
    // The closing datagram comes 1 ms after its units, so the last time is 19 * 100 + 1 = 1901.
    // Round 9 sends "quit" instead of "*", which leaves 19 frame ends.
    script.push_back({k * 100 + 1, k == 9 ? "quit" : "*"});
  }
  return script;
}

// Drops the times, so that what was sent or received can be compared with the script in one step.
std::vector<std::string> Texts(const std::vector<Timed>& script) {
  std::vector<std::string> texts;
  for (const Timed& t : script) texts.push_back(t.text);
  return texts;
}

std::filesystem::path ViewerRecording(const std::filesystem::path& folder, const std::vector<Timed>& script) {
  recording::RecorderOptions options;
  options.minFreeBytes = 0;
  recording::Recorder recorder(folder, options);
  recorder.TerrainLoaded(0, recording::RecordedTerrain::Nttr);
  for (const Timed& t : script) recorder.Append(t.ms, t.text);
  // Closed before the path is handed out, because the callers open the file right away.
  recorder.Close();
  return recorder.File();
}

TEST(ViewerRecording, ReplaysAtTheSpeedAskedFor) {
  TempFolder folder;
  const auto script = Script();
  const auto file = ViewerRecording(folder.Path(), script);
  ASSERT_TRUE(IsViewerRecording(file));
  const RecordingSummary summary = SummarizeRecording(file);
  EXPECT_EQ(summary.datagrams, script.size());
  EXPECT_EQ(summary.frames, 19u);  // "quit" ends no frame
  EXPECT_EQ(summary.lastMs, 1901u);
  struct Case {
    double speed;
    double atLeast, below;  // seconds the replay takes
  };
  // The script lasts 1.901 s, so the replay needs at least 0.095 s at speed 20 and 3.802 s at
  // speed 0.5. The lower limits are exact; the upper ones leave room for a busy machine.
  for (const Case c : {Case{20, 1.901 / 20, 1.0}, Case{0.5, 2 * 1.901, 10}}) {
    SCOPED_TRACE("speed " + std::to_string(c.speed));
    CollectingSink sink;
    SendStats stats;
    const std::atomic<bool> stop{false};
    // No loop, no time limit and no second recording: the replay ends with the file's last
    // datagram.
    SendRecording(file, summary, false, 0, sink, nullptr, stop, stats, c.speed);
    EXPECT_EQ(sink.sent, Texts(script));
    EXPECT_EQ(stats.frames, 19u);
    EXPECT_GE(stats.seconds, c.atLeast);
    EXPECT_LT(stats.seconds, c.below);
  }
}

TEST(ViewerRecording, ReplaysOverLoopback) {
  TempFolder folder;
  const auto script = Script();
  const auto file = ViewerRecording(folder.Path(), script);
  telemetry::UdpSocket receiver;
  std::string error;
  // Port 0 lets the system pick a free port, which LocalPort then tells the sender.
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  std::atomic<bool> stop{false};
  const auto port = receiver.LocalPort();
  std::string out, err;
  // The sender needs its own thread because the test receives at the same time. The texts it
  // stores in out and err are read after the join.
  std::thread sender([&] {
    std::ostringstream o, e;
    Environment env;
    env.workingDir = folder.Path();
    env.out = &o;
    env.err = &e;
    env.stop = &stop;
    EXPECT_EQ(
        RunFeed(ParseOptions({"--replay", file.string(), "--speed", "8", "--port", std::to_string(port)}),
                env),
        0);
    out = o.str();
    err = e.str();
  });
  // Everything up to the last "*" (the frames; "quit" counts as none).
  const auto received = ReceiveFrames(receiver, 19);
  sender.join();
  EXPECT_EQ(received, Texts(script));
  EXPECT_NE(out.find("80 datagrams, 19 frames, 1.9 s, at 8x"), std::string::npos) << out;
  EXPECT_EQ(err, "");
}

TEST(ViewerRecording, TextRecordingConvertsExactly) {
  TempFolder folder;
  const auto script = Script();
  const auto text = folder / "sent.txt";
  {
    // The inner block destroys the writer before RunFeed opens the file that Commit put in place.
    RecordingWriter writer(text);
    for (const Timed& t : script) writer.Write(t.ms, t.text);
    writer.Commit();
  }
  const auto out = folder / "sent.vrec";
  std::ostringstream o, e;
  std::atomic<bool> stop{false};
  Environment env;
  env.workingDir = folder.Path();
  env.out = &o;
  env.err = &e;
  env.stop = &stop;
  EXPECT_EQ(RunFeed(ParseOptions({"--convert", text.string(), "--to", out.string()}), env), 0);
  EXPECT_NE(o.str().find("wrote 80 datagrams"), std::string::npos) << o.str();
  recording::RecordingReader reader(out);
  EXPECT_EQ(reader.Warning(), "");
  std::vector<recording::Event> events;
  recording::EventCursor cursor(reader);
  recording::Event event;
  while (cursor.Next(event)) events.push_back(event);
  ASSERT_EQ(events.size(), script.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].text, script[i].text);
    EXPECT_EQ(events[i].timeMs, script[i].ms);
  }
  // Started the recording's length before the file was last changed, which was just now.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The minute of tolerance covers the time between writing the text file and reading the clock
  // here.
  EXPECT_NEAR(static_cast<double>(reader.StartUtcMs()), static_cast<double>(now - 1901), 60'000);

  // A bad text recording: its line, and no file written.
  folder.WriteFile("bad.txt", "0\t*\nnot a line\n");
  std::ostringstream o2, e2;
  env.out = &o2;
  env.err = &e2;
  EXPECT_EQ(RunFeed(ParseOptions(
                        {"--convert", (folder / "bad.txt").string(), "--to", (folder / "bad.vrec").string()}),
                    env),
            1);
  EXPECT_NE(e2.str().find("bad.txt:2:"), std::string::npos) << e2.str();
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.vrec"));
  // The partial file must be gone as well, not just the file under its final name.
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.vrec.part"));
}

}  // namespace
}  // namespace vostrell::feed
