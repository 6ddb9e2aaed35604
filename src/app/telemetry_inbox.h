// The window's telemetry hand-over: the UDP listener, whose thread announces waiting datagrams with
// an event, and the drain that hands them in arrival order to the session's one datagram entry.
// While a map load runs the datagrams wait; the load's end lets them in.
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "telemetry/udp_listener.h"

namespace vostrell::app {

class TelemetryInbox : public QObject {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // `now` gives a batch's arrival time, `take` takes each datagram; while `held` says so, the
  // datagrams wait for Resume.
  TelemetryInbox(QObject* parent, std::function<TimePoint()> now,
                 std::function<void(std::string_view text, TimePoint arrival)> take,
                 std::function<bool()> held);
  ~TelemetryInbox() override;

  telemetry::UdpListener& Listener() { return listener_; }
  // Listens on `port` and says so on standard output; throws base::UserError.
  void Open(std::uint16_t port);
  // Stops listening; whether it was listening.
  bool Stop();
  // Listens again on `port` (a close that failed); an error only goes to standard error.
  void Restart(std::uint16_t port);
  // Handles the datagrams that waited while held.
  void Resume();

 protected:
  void customEvent(QEvent* event) override;

 private:
  void Drain();

  std::function<TimePoint()> now_;
  std::function<void(std::string_view, TimePoint)> take_;
  std::function<bool()> held_;
  telemetry::UdpListener listener_;
  telemetry::DatagramBatch batch_;
  bool deferred_ = false;  // datagrams were announced while held
};

}  // namespace vostrell::app
