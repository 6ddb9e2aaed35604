// The telemetry listener: a receive thread reads datagrams, turns them into text and queues them;
// the user-interface thread takes everything queued in one swap and handles it in arrival order.
// Handing over in batches is what keeps up with a thousand units at sixty frames a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>

#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include "base/user_error.h"

#include "telemetry/sender_filter.h"
#include "telemetry/udp_socket.h"

namespace vostrell::telemetry {

// Datagram texts in arrival order, stored end to end.
class DatagramBatch {
 public:
  // Appends one datagram's bytes as 7-bit text: a byte above 0x7F reads as "?".
  void Append(const char* bytes, std::size_t size);
  void AppendAll(const DatagramBatch& other) {
    for (std::size_t i = 0; i < other.ends_.size(); ++i) ends_.push_back(text_.size() + other.ends_[i]);
    text_ += other.text_;
  }
  std::size_t Count() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }
  std::string_view At(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  void Clear() {
    text_.clear();
    ends_.clear();
  }
  void Swap(DatagramBatch& other) {
    text_.swap(other.text_);
    ends_.swap(other.ends_);
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

class BindError : public base::UserError {
 public:
  using base::UserError::UserError;
};

constexpr const char* kAddressInUseText = "Could not bind socket. Address and port are already in use.";

class UdpListener {
 public:
  static constexpr std::size_t kDatagramCapacity = 8192;
  static constexpr int kReceiveBufferRequest = 4 << 20;

  // `notify` runs on the receive thread each time the queue turns from empty to non-empty; it must
  // only post a wake-up to the user-interface thread.
  explicit UdpListener(std::function<void()> notify);
  ~UdpListener();

  // Datagrams from senders the filter does not accept are dropped; the first one from each address
  // prints a line on standard output that says how to accept it (DroppedSenderNotice).
  void SetSenderFilter(const SenderFilter& filter) { filter_ = filter; }

  // Binds the port and starts the receive thread. Throws BindError with the text to show.
  void Activate(std::uint16_t port);
  // Stops the receive thread and closes the port; datagrams not yet taken are discarded.
  void Deactivate();
  bool Active() const { return thread_.joinable(); }

  std::uint16_t BoundPort() const { return boundPort_; }
  int GrantedReceiveBuffer() const { return grantedBuffer_; }
  std::uint64_t DroppedSenders() const { return droppedSenders_.load(); }
  std::uint64_t Received() const { return received_.load(); }

  // User-interface thread: takes every queued datagram text. `out` is cleared first.
  void TakePending(DatagramBatch& out);

 private:
  void Run();

  std::function<void()> notify_;
  SenderFilter filter_;
  DroppedSenderNotice droppedNotice_;  // receive thread only
  UdpSocket socket_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  DatagramBatch pending_;
  std::uint16_t boundPort_ = 0;
  int grantedBuffer_ = 0;
  std::atomic<std::uint64_t> droppedSenders_{0};
  std::atomic<std::uint64_t> received_{0};
};

}  // namespace vostrell::telemetry
