/*
 * Wraps one IPv4 UDP socket and hides the differences between Winsock and BSD sockets behind a few
 * helpers for errors, closing and start-up. A socket is opened either by Bind, for receiving, or
 * by Connect, for sending, and both store the handle that the other methods work on. Addresses and
 * ports are in host byte order at the interface and are converted at the system calls. System
 * errors come back as return values, not exceptions.
 */
#include "telemetry/udp_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketLength = int;
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
using SocketLength = socklen_t;
#endif

namespace vostrell::telemetry {
namespace {

#ifdef _WIN32
using Native = SOCKET;
constexpr std::intptr_t kNone = static_cast<std::intptr_t>(INVALID_SOCKET);
struct WinsockInit {
  WinsockInit() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
// The function-local static makes start-up run once, on the first Bind or Connect, even when
// several threads arrive together.
void EnsureWinsock() { static WinsockInit init; }
int LastError() { return WSAGetLastError(); }
bool WouldBlock(int e) { return e == WSAEWOULDBLOCK; }
bool InUse(int e) { return e == WSAEADDRINUSE; }
void CloseNative(Native s) { closesocket(s); }
#else
using Native = int;
constexpr std::intptr_t kNone = -1;
void EnsureWinsock() {}
int LastError() { return errno; }
// POSIX lets these two codes differ, so both are tested.
bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }
bool InUse(int e) { return e == EADDRINUSE; }
void CloseNative(Native s) { ::close(s); }
#endif

// The handle is kept as an integer wide enough for either platform's type, which spares the header
// the system includes; this turns it back.
Native N(std::intptr_t h) { return static_cast<Native>(h); }

}  // namespace

UdpSocket::UdpSocket() : handle_(kNone) {}
UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::IsOpen() const { return handle_ != kNone; }

// The new socket stays in a local until the bind has succeeded, so a failure leaves the object
// closed. A socket that was open before is closed in either case.
BindResult UdpSocket::Bind(std::uint16_t port, std::string& error) {
  EnsureWinsock();
  Close();
  const Native s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (static_cast<std::intptr_t>(s) == kNone) {
    error = "cannot create a socket";
    return BindResult::OtherError;
  }
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
#ifdef _WIN32
  // Without this another program could bind the same port over us.
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  // ReceiveFrom passes no flags to its receive call, so it relies on this mode to return when
  // nothing is waiting.
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
#else
  ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL, 0) | O_NONBLOCK);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // Read before the socket is closed, because closing can overwrite the last error.
    const int e = LastError();
    CloseNative(s);
    // `error` stays untouched here; the result alone tells the caller what happened.
    if (InUse(e)) return BindResult::AddressInUse;
#ifdef _WIN32
    error = "system error " + std::to_string(e);
#else
    error = std::strerror(e);
#endif
    return BindResult::OtherError;
  }
  handle_ = static_cast<std::intptr_t>(s);
  return BindResult::Ok;
}

// The result of the request is not checked, since the system may grant less without failing; the
// size read back decides. On Linux a limit of 212992 bytes reads back as 425984 and is returned as
// 212992.
int UdpSocket::SetReceiveBuffer(int bytes) {
  if (!IsOpen()) return 0;
  ::setsockopt(N(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
  int granted = 0;
  SocketLength len = sizeof granted;
  ::getsockopt(N(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &len);
#ifdef __linux__
  // Linux reports twice the usable size (it counts its own bookkeeping).
  granted /= 2;
#endif
  return granted;
}

// After a bind to port 0 this is how the port the system chose becomes known. A closed socket or a
// failed query gives 0.
std::uint16_t UdpSocket::LocalPort() const {
  if (!IsOpen()) return 0;
  sockaddr_in addr{};
  SocketLength len = sizeof addr;
  if (::getsockname(N(handle_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// A timeout gives 0 and a failure a negative number, and both become false. A closed socket
// returns at once without waiting. A pending socket error also counts as ready, so a read after
// true can still find no datagram.
bool UdpSocket::WaitReadable(int milliseconds) {
  if (!IsOpen()) return false;
#ifdef _WIN32
  WSAPOLLFD p{N(handle_), POLLRDNORM, 0};
  return WSAPoll(&p, 1, milliseconds) > 0;
#else
  pollfd p{N(handle_), POLLIN, 0};
  return ::poll(&p, 1, milliseconds) > 0;
#endif
}

long UdpSocket::ReceiveFrom(char* buffer, std::size_t capacity, std::uint32_t& senderAddress) {
  sockaddr_in from{};
  SocketLength len = sizeof from;
  for (;;) {
    const auto n = ::recvfrom(N(handle_), buffer, static_cast<int>(capacity), 0,
                              reinterpret_cast<sockaddr*>(&from), &len);
    // Zero is a valid length, that of an empty datagram, so only negative values are errors.
    if (n >= 0) {
      senderAddress = ntohl(from.sin_addr.s_addr);
      return static_cast<long>(n);
    }
    const int e = LastError();
#ifdef _WIN32
    // A datagram longer than the buffer arrives cut to it.
    if (e == WSAEMSGSIZE) {
      senderAddress = ntohl(from.sin_addr.s_addr);
      return static_cast<long>(capacity);
    }
    // An earlier send to a closed port of ours reports here; it says nothing about this socket.
    if (e == WSAECONNRESET) continue;
#else
    // A signal interrupted the call before anything was read, so it is repeated.
    if (e == EINTR) continue;
#endif
    (void)WouldBlock(e);
    // Other errors look the same to the caller as an empty queue.
    return -1;
  }
}

int UdpSocket::ReceiveMany(char* buffers, std::size_t capacity, int count, std::size_t* lengths,
                           std::uint32_t* senders) {
#ifdef __linux__
  constexpr int kMax = 64;
  mmsghdr messages[kMax];
  iovec vectors[kMax];
  sockaddr_in from[kMax];
  // A larger request is cut to the size of the local arrays, so 100 buffers yield at most 64
  // datagrams per call. The listener asks for exactly 64.
  count = count < kMax ? count : kMax;
  for (int i = 0; i < count; ++i) {
    vectors[i] = {buffers + static_cast<std::size_t>(i) * capacity, capacity};
    // Clears the control-data fields and flags, which the lines below do not set and the system
    // call would otherwise read as garbage.
    messages[i] = {};
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &from[i];
    messages[i].msg_hdr.msg_namelen = sizeof from[i];
  }
  int n;
  do {
    // Takes what is already queued, up to `count`, and does not wait for the rest.
    n = ::recvmmsg(N(handle_), messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) {
    // A datagram longer than its buffer arrives cut to it.
    lengths[i] = messages[i].msg_len < capacity ? messages[i].msg_len : capacity;
    senders[i] = ntohl(from[i].sin_addr.s_addr);
  }
  return n;
#else
  int n = 0;
  // One call per datagram, each into the slot at `n`, which advances only after a successful read.
  // The lengths and senders therefore stay aligned with the buffers.
  while (n < count) {
    const long len = ReceiveFrom(buffers + static_cast<std::size_t>(n) * capacity, capacity, senders[n]);
    if (len < 0) break;
    lengths[n++] = static_cast<std::size_t>(len);
  }
  return n;
#endif
}

void UdpSocket::Close() {
  if (IsOpen()) CloseNative(N(handle_));
  // Resetting the handle makes a second call harmless, such as the destructor's after an explicit
  // close.
  handle_ = kNone;
}

// Connecting a UDP socket sends nothing; it fixes the destination that Send uses. An open socket
// is reused, so a later call can change the destination. A socket opened here stays in blocking
// mode, unlike one from Bind.
bool UdpSocket::Connect(std::uint32_t address, std::uint16_t port) {
  EnsureWinsock();
  if (!IsOpen()) {
    const Native s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (static_cast<std::intptr_t>(s) == kNone) return false;
    handle_ = static_cast<std::intptr_t>(s);
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    // Asks for 4 MiB; the result is not checked, and sending works with a smaller buffer too.
    int buffer = 4 << 20;
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(address);
  addr.sin_port = htons(port);
  return ::connect(N(handle_), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool UdpSocket::Send(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  for (;;) {
    const auto n = ::send(N(handle_), data, static_cast<int>(size), 0);
    // A datagram is sent whole or not at all, so the byte count needs no check.
    if (n >= 0) return true;
#ifndef _WIN32
    const int e = errno;
    if (e == EINTR) continue;
    // A full send queue on a blocking socket should not happen; ENOBUFS is transient.
    if (e == ENOBUFS || e == EAGAIN) {
      // Waits up to 10 ms for room in the queue, then tries the same datagram again.
      pollfd p{N(handle_), POLLOUT, 0};
      ::poll(&p, 1, 10);
      continue;
    }
    // A loopback receiver that is not listening yet answers with ECONNREFUSED.
    if (e == ECONNREFUSED) return false;
#endif
    return false;
  }
}

}  // namespace vostrell::telemetry
