/*
 * Turns dotted IPv4 text into address and mask pairs, keeps the accepted ones in a list, and
 * limits how often a dropped sender is reported. The defaults and the listed entries go through
 * the same parser, and the defaults stay at the front so that a new list can replace the rest.
 * Addresses are in host byte order, the first dotted part in the top byte.
 */
#include "telemetry/sender_filter.h"

#include <algorithm>
#include <charconv>

namespace vostrell::telemetry {
namespace {

// Reading into an unsigned takes no sign or leading blank, and the end check refuses trailing
// characters. Leading zeros are still decimal, so "010" is 10. `out` is written only on success.
bool ParseByte(std::string_view s, std::uint32_t& out, std::uint32_t max) {
  if (s.empty() || s.size() > 3) return false;
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v > max) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseIpv4Network(std::string_view text, Ipv4Network& out) {
  std::uint32_t prefix = 32;
  const auto slash = text.find('/');
  if (slash != std::string_view::npos) {
    if (!ParseByte(text.substr(slash + 1), prefix, 32)) return false;
    text = text.substr(0, slash);
  }
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    const auto dot = text.find('.');
    const bool last = part == 3;
    // The first three parts need a dot after them and the fourth must have none, so "10.0.0" and
    // "1.2.3.4.5" both fail here.
    if (last != (dot == std::string_view::npos)) return false;
    std::uint32_t byte = 0;
    if (!ParseByte(last ? text : text.substr(0, dot), byte, 255)) return false;
    address = (address << 8) | byte;
    if (!last) text.remove_prefix(dot + 1);
  }
  out.address = address;
  // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix 12 shifts
  // by 20 and gives 0xFFF00000.
  out.mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return true;
}

SenderFilter::SenderFilter() {
  for (const char* n : {"127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16"}) {
    Ipv4Network net;
    ParseIpv4Network(n, net);
    allowed_.push_back(net);
  }
  defaultCount_ = allowed_.size();
}

SenderFilter SenderFilter::WithoutDefaults() {
  SenderFilter filter;
  filter.allowed_.clear();
  filter.defaultCount_ = 0;
  return filter;
}

int SenderFilter::SetAllowed(std::string_view list) {
  allowed_.resize(defaultCount_);
  int count = 0;
  std::size_t at = 0;
  while (at < list.size()) {
    const auto end = list.find_first_of(",; \t", at);
    const auto token = list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    Ipv4Network net;
    if (!token.empty() && ParseIpv4Network(token, net)) {
      allowed_.push_back(net);
      ++count;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return count;
}

std::string FormatIpv4(std::uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) text += '.';
  }
  return text;
}

bool DroppedSenderNotice::ShouldReport(std::uint32_t address) {
  // The search also yields the insertion point that keeps the vector sorted.
  const auto at = std::lower_bound(reported_.begin(), reported_.end(), address);
  if (at != reported_.end() && *at == address) return false;
  if (reported_.size() >= kMaxRemembered) return false;
  reported_.insert(at, address);
  return true;
}

std::string DroppedSenderNotice::Text(std::uint32_t address) {
  const std::string a = FormatIpv4(address);
  return "Vostrell: dropped telemetry from " + a +
         "; to accept it, add it to the Senders line of the settings file (Senders=" + a + ")";
}

}  // namespace vostrell::telemetry
