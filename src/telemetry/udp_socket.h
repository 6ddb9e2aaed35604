// The platform's IPv4 UDP socket, kept behind one small interface (BSD sockets or Winsock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vostrell::telemetry {

enum class BindResult { Ok, AddressInUse, OtherError };

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to all local addresses on `port` (0: one the system chooses), exclusively, with
  // broadcast reception enabled. `error` receives the system's text for OtherError.
  BindResult Bind(std::uint16_t port, std::string& error);
  // Asks for a receive buffer of `bytes` and returns what the system granted.
  int SetReceiveBuffer(int bytes);
  std::uint16_t LocalPort() const;
  // Waits up to `milliseconds` for a datagram; true when one can be read.
  bool WaitReadable(int milliseconds);
  // Reads one datagram without blocking. Returns its length (cut to `capacity`), or -1 when none
  // is waiting. `senderAddress` receives the IPv4 address in host byte order.
  long ReceiveFrom(char* buffer, std::size_t capacity, std::uint32_t& senderAddress);
  // Reads up to `count` waiting datagrams without blocking into `count` buffers of `capacity`
  // bytes each (one system call where the platform has one). Returns how many were read; their
  // lengths and senders go to `lengths` and `senders`.
  int ReceiveMany(char* buffers, std::size_t capacity, int count, std::size_t* lengths,
                  std::uint32_t* senders);
  void Close();
  bool IsOpen() const;

  // Sending, for tools and tests.
  bool Connect(std::uint32_t address, std::uint16_t port);
  bool Send(const char* data, std::size_t size);

 private:
  std::intptr_t handle_;
};

constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

}  // namespace vostrell::telemetry
