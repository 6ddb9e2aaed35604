// The sending loops (demo frames or a recorded file, paced by absolute deadlines so the rate
// never drifts) and the whole program after its options are parsed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "feed/feed_options.h"
#include "feed/recording.h"
#include "feed/scenario.h"
#include "telemetry/udp_socket.h"

namespace vostrell::feed {

class DatagramSink {
 public:
  virtual ~DatagramSink() = default;
  // False when the datagram did not go out (a local receiver that is not listening says so).
  virtual bool Send(std::string_view datagram) = 0;
};

class UdpSink : public DatagramSink {
 public:
  bool Connect(std::uint32_t address, std::uint16_t port) { return socket_.Connect(address, port); }
  bool Send(std::string_view datagram) override { return socket_.Send(datagram.data(), datagram.size()); }

 private:
  telemetry::UdpSocket socket_;
};

struct SendStats {
  std::uint64_t frames = 0;     // "*" datagrams sent
  std::uint64_t datagrams = 0;  // all datagrams handed to the socket, "*" included
  std::uint64_t bytes = 0;
  std::uint64_t undelivered = 0;  // refused by the socket
  std::uint64_t lateFrames = 0;   // started after the next frame was already due
  std::uint64_t resyncs = 0;      // the schedule moved on after falling a second behind
  double seconds = 0;
};

std::string FormatSummary(const SendStats& stats);

// Sends the frame of simulated time k / fps at start + k / fps, for k = 0, 1, ... until
// `duration` seconds of frames have gone (0: no end) or `stop` is set; a frame under way is
// finished first. Every datagram also goes to `recorder` when there is one. `stats` holds what
// was sent even when a recording error throws base::UserError.
void SendScenario(const Scenario& scenario, double fps, double duration, DatagramSink& sink,
                  RecordingWriter* recorder, const std::atomic<bool>& stop, SendStats& stats);

// Whether `file` is a recording of the viewer (else it is taken for a text recording).
bool IsViewerRecording(const std::filesystem::path& file);

// Reads the whole file once, either kind. Throws base::UserError (recording::RecordingError for
// a viewer recording) for a bad file or one without any datagram.
RecordingSummary SummarizeRecording(const std::filesystem::path& file);

// Sends a recording of either kind at its recorded timing times `speed`, from its first datagram
// on, repeating it with `loop`. Stops at a frame boundary once `stop` is set or the next frame
// would start after `duration` seconds (0: no limit). The terrain loads of a viewer recording
// are no datagrams and are not sent. Throws base::UserError for a bad line or chunk.
void SendRecording(const std::filesystem::path& file, const RecordingSummary& summary, bool loop,
                   double duration, DatagramSink& sink, RecordingWriter* recorder,
                   const std::atomic<bool>& stop, SendStats& stats, double speed = 1);

// Writes the text recording `from` as a viewer recording `to`, returning the datagrams written.
// Its UTC start is the text file's change time less the recording's length; it holds no terrain
// loads (a text recording has none). Throws base::UserError.
std::uint64_t ConvertToViewerRecording(const std::filesystem::path& from, const std::filesystem::path& to);

struct Environment {
  std::filesystem::path executableDir;  // may be empty
  std::filesystem::path workingDir;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  const std::atomic<bool>* stop = nullptr;
};

// Everything after option parsing: inputs, socket, sending, summary. Returns the exit code.
int RunFeed(const Options& options, const Environment& environment);

}  // namespace vostrell::feed
