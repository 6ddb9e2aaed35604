// Which senders the telemetry listener accepts. By default the simulation runs on this machine or
// on the same local network, so loopback, private and link-local IPv4 networks are accepted and
// every other sender is dropped. A settings value can list other addresses or networks to accept
// as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::telemetry {

struct Ipv4Network {
  std::uint32_t address = 0;  // host byte order
  std::uint32_t mask = 0;
  bool Contains(std::uint32_t a) const { return (a & mask) == (address & mask); }
};

class SenderFilter {
 public:
  SenderFilter();  // the default networks

  // A filter without the default networks: it accepts only what SetAllowed lists (tools, tests).
  static SenderFilter WithoutDefaults();

  // Parses a list of addresses ("192.0.2.7") and networks ("198.51.100.0/24") separated by
  // commas, semicolons or blanks, and accepts them in addition to the default networks, which
  // always stay accepted. A later list replaces an earlier one. Entries that do not parse are
  // ignored. Returns the number of valid entries.
  int SetAllowed(std::string_view list);

  bool Accepts(std::uint32_t address) const {
    for (const auto& n : allowed_)
      if (n.Contains(address)) return true;
    return false;
  }
  const std::vector<Ipv4Network>& Allowed() const { return allowed_; }

 private:
  std::vector<Ipv4Network> allowed_;  // the defaults (unless left out) first, then the listed ones
  std::size_t defaultCount_ = 0;
};

// "a.b.c.d" or "a.b.c.d/n"; false when the text is neither.
bool ParseIpv4Network(std::string_view text, Ipv4Network& out);

// "a.b.c.d" of an address in host byte order.
std::string FormatIpv4(std::uint32_t address);

// Decides which dropped senders the user is told about: each address once, the first time it is
// dropped. At most kMaxRemembered addresses are remembered, so traffic from ever new addresses
// cannot grow the memory; addresses beyond that are not reported.
class DroppedSenderNotice {
 public:
  static constexpr std::size_t kMaxRemembered = 256;

  // True when a datagram from `address` was dropped and this is the first report of it.
  bool ShouldReport(std::uint32_t address);
  std::size_t Remembered() const { return reported_.size(); }

  // The line printed for a dropped sender.
  static std::string Text(std::uint32_t address);

 private:
  std::vector<std::uint32_t> reported_;  // sorted
};

}  // namespace vostrell::telemetry
