/*
 * Turns the listener's announcements into posted events, so datagrams are taken in the event loop
 * of this object's thread. An event that arrives while `held_` is true only sets `deferred_`;
 * Resume then posts a new one, and Drain empties whatever has gathered.
 */
#include "app/telemetry_inbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdio>

#include "base/user_error.h"

namespace vostrell::app {
namespace {

const QEvent::Type kTelemetryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

TelemetryInbox::TelemetryInbox(QObject* parent, std::function<TimePoint()> now,
                               std::function<void(std::string_view, TimePoint)> take,
                               std::function<bool()> held)
    : QObject(parent),
      now_(std::move(now)),
      take_(std::move(take)),
      held_(std::move(held)),
      listener_([this] { QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent)); }) {}

// Stopped before the members are destroyed, because the listener's callback posts to this object.
TelemetryInbox::~TelemetryInbox() { listener_.Deactivate(); }

void TelemetryInbox::Open(std::uint16_t port) {
  // Comes before the report, which prints the port actually bound and the buffer actually granted.
  listener_.Activate(port);
  std::printf("Vostrell: telemetry on UDP port %u, receive buffer %d bytes (asked for %d)\n",
              static_cast<unsigned>(listener_.BoundPort()), listener_.GrantedReceiveBuffer(),
              telemetry::UdpListener::kReceiveBufferRequest);
  std::fflush(stdout);
}

bool TelemetryInbox::Stop() {
  const bool was = listener_.Active();
  if (was) listener_.Deactivate();
  return was;
}

void TelemetryInbox::Restart(std::uint16_t port) {
  try {
    listener_.Activate(port);
  } catch (const base::UserError& e) {
    std::fprintf(stderr, "Vostrell: %s\n", e.what());
  }
}

void TelemetryInbox::Resume() {
  if (!deferred_) return;
  deferred_ = false;
  // Posted rather than drained here, so `held_` is asked again when the event arrives. Several
  // announcements made while held need just this one event, since a drain takes the whole batch.
  QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent));
}

void TelemetryInbox::customEvent(QEvent* event) {
  if (event->type() != kTelemetryEvent) {
    QObject::customEvent(event);
    return;
  }
  if (held_()) {
    deferred_ = true;
  } else {
    Drain();
  }
}

void TelemetryInbox::Drain() {
  listener_.TakePending(batch_);
  // Read once, so all datagrams of a batch share one arrival time.
  const TimePoint arrival = now_();
  for (std::size_t i = 0; i < batch_.Count(); ++i) {
    // A close in progress has stopped the listener: what is left is not handled any more.
    if (!listener_.Active()) break;
    take_(batch_.At(i), arrival);
  }
}

}  // namespace vostrell::app
