// Which senders the telemetry listener accepts. By default the simulation runs on this machine or
// on the same local network, so loopback, private and link-local IPv4 networks are accepted and
// every other sender is dropped. A settings value can list other addresses or networks.
#pragma once

#include <cstdint>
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

  // Parses a list of addresses ("192.0.2.7") and networks ("198.51.100.0/24") separated by
  // commas, semicolons or blanks. Entries that do not parse are ignored; a list without any valid
  // entry leaves the defaults in force. Returns the number of valid entries.
  int SetAllowed(std::string_view list);

  bool Accepts(std::uint32_t address) const {
    for (const auto& n : allowed_)
      if (n.Contains(address)) return true;
    return false;
  }
  const std::vector<Ipv4Network>& Allowed() const { return allowed_; }

 private:
  std::vector<Ipv4Network> allowed_;
};

// "a.b.c.d" or "a.b.c.d/n"; false when the text is neither.
bool ParseIpv4Network(std::string_view text, Ipv4Network& out);

}  // namespace vostrell::telemetry
