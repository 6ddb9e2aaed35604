#include "telemetry/sender_filter.h"

#include <charconv>

namespace vostrell::telemetry {
namespace {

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
    if (last != (dot == std::string_view::npos)) return false;
    std::uint32_t byte = 0;
    if (!ParseByte(last ? text : text.substr(0, dot), byte, 255)) return false;
    address = (address << 8) | byte;
    if (!last) text.remove_prefix(dot + 1);
  }
  out.address = address;
  out.mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return true;
}

SenderFilter::SenderFilter() {
  for (const char* n : {"127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16"}) {
    Ipv4Network net;
    ParseIpv4Network(n, net);
    allowed_.push_back(net);
  }
}

int SenderFilter::SetAllowed(std::string_view list) {
  std::vector<Ipv4Network> parsed;
  std::size_t at = 0;
  while (at < list.size()) {
    const auto end = list.find_first_of(",; \t", at);
    const auto token = list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    Ipv4Network net;
    if (!token.empty() && ParseIpv4Network(token, net)) parsed.push_back(net);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  const int count = static_cast<int>(parsed.size());
  if (count > 0) allowed_ = std::move(parsed);
  return count;
}

}  // namespace vostrell::telemetry
