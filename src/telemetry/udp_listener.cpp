/*
 * Runs the receive thread that moves datagrams from the socket through the sender filter into a
 * batch of its own, then into the shared queue that TakePending empties. The mutex guards that
 * queue. The socket is bound before the thread starts and closed after it has ended.
 */
#include "telemetry/udp_listener.h"

#include <cstdio>

namespace vostrell::telemetry {

void DatagramBatch::Append(const char* bytes, std::size_t size) {
  const std::size_t begin = text_.size();
  text_.append(bytes, size);
  // The bytes are read as 7-bit text.
  for (std::size_t i = begin; i < text_.size(); ++i)
    if (static_cast<unsigned char>(text_[i]) > 0x7F) text_[i] = '?';
  // End offsets are cumulative, so an empty datagram repeats the previous end and still counts.
  ends_.push_back(text_.size());
}

UdpListener::UdpListener(std::function<void()> notify) : notify_(std::move(notify)) {}

UdpListener::~UdpListener() { Deactivate(); }

void UdpListener::Activate(std::uint16_t port) {
  Deactivate();
  std::string error;
  switch (socket_.Bind(port, error)) {
    case BindResult::Ok: break;
    case BindResult::AddressInUse: throw BindError(kAddressInUseText);
    case BindResult::OtherError: throw BindError("Could not bind socket. " + error);
  }
  grantedBuffer_ = socket_.SetReceiveBuffer(kReceiveBufferRequest);
  boundPort_ = socket_.LocalPort();
  // Deactivate leaves this true after stopping a thread, and Run would then return at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void UdpListener::Deactivate() {
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  // Must follow the join: until then the thread may still read the socket or queue a batch.
  socket_.Close();
  std::lock_guard lock(mutex_);
  pending_.Clear();
}

void UdpListener::TakePending(DatagramBatch& out) {
  out.Clear();
  std::lock_guard lock(mutex_);
  // Swapping in the cleared batch leaves the queue empty, which makes the next arrival notify
  // again.
  pending_.Swap(out);
}

void UdpListener::Run() {
  constexpr int kBurst = 64;
  std::vector<char> buffers(kDatagramCapacity * kBurst);
  std::size_t lengths[kBurst];
  std::uint32_t senders[kBurst];
  DatagramBatch staged;
  while (!stop_) {
    if (!socket_.WaitReadable(50)) continue;
    // Read what is waiting without blocking, then hand it over under one lock.
    for (int round = 0; round < 16; ++round) {
      const int n = socket_.ReceiveMany(buffers.data(), kDatagramCapacity, kBurst, lengths, senders);
      for (int i = 0; i < n; ++i) {
        if (!filter_.Accepts(senders[i])) {
          if (droppedNotice_.ShouldReport(senders[i])) {
            const std::string line = DroppedSenderNotice::Text(senders[i]) + "\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
          }
          ++droppedSenders_;
          continue;
        }
        staged.Append(buffers.data() + static_cast<std::size_t>(i) * kDatagramCapacity, lengths[i]);
      }
      // A short burst means nothing more was waiting. Full bursts stop after 16 rounds, 1024
      // datagrams, so steady traffic cannot hold back the handover.
      if (n < kBurst) break;
    }
    if (staged.Empty()) continue;
    received_ += staged.Count();
    bool wasEmpty = false;
    {
      std::lock_guard lock(mutex_);
      wasEmpty = pending_.Empty();
      if (wasEmpty) {
        pending_.Swap(staged);
      } else {
        pending_.AppendAll(staged);
      }
    }
    staged.Clear();
    // Called outside the lock so that a taker it wakes does not have to wait for this thread.
    if (wasEmpty) notify_();
  }
}

}  // namespace vostrell::telemetry
