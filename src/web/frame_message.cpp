/*
 * Converts shown units to fixed-size wire records, and lists of those records to and from the
 * bytes of one message. ToWire rounds and bounds the values; EncodeFrame and DecodeFrame then move
 * them through Put and Get, which shift bytes low end first and so do not depend on the machine's
 * byte order. DecodeFrame reads by fixed offsets, so these must change together with the order of
 * writes in EncodeFrame.
 */
#include "web/frame_message.h"

#include <cmath>

#include "telemetry/datagram.h"

namespace vostrell::web {
namespace {

std::int32_t Metres(double km) {
  const double m = std::round(km * 1000.0);
  // The negated comparison is also true for NaN, which becomes the lower bound; the cast below is
  // reached only by values that fit.
  if (!(m > -2147483647.0)) return -2147483647;
  if (!(m < 2147483647.0)) return 2147483647;
  return static_cast<std::int32_t>(m);
}

void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Does no bounds check: the caller must know that `count` bytes exist from `at`. The bytes 0x34,
// 0x12 give 0x1234.
std::uint32_t Get(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

}  // namespace

Coalition CoalitionOf(std::uint32_t colour) {
  switch (colour) {
    case telemetry::kOwnColour: return Coalition::Own;
    case telemetry::kRedColour: return Coalition::Red;
    case telemetry::kBlueColour: return Coalition::Blue;
    default: return Coalition::Other;
  }
}

WireUnit ToWire(const session::ShownUnit& unit) {
  WireUnit wire;
  wire.xMetres = Metres(unit.xKm);
  wire.yMetres = Metres(unit.yKm);
  // fmod keeps the sign, so -90 becomes 270 and is sent as 49152. An infinite or NaN rotation
  // comes out as NaN and is sent as 0.
  double turn = std::fmod(static_cast<double>(unit.rotation), 360.0);
  if (!std::isfinite(turn)) turn = 0;
  if (turn < 0) turn += 360.0;
  // A turn just below 360 can round to 65536, which the mask brings back to 0.
  wire.rotation =
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::lround(turn * 65536.0 / 360.0)) & 0xFFFF);
  wire.material = unit.material >= 0 && unit.material < kNoMaterial ? static_cast<std::uint8_t>(unit.material)
                                                                    : kNoMaterial;
  wire.coalition = CoalitionOf(unit.coalitionColour);
  return wire;
}

void EncodeFrame(std::uint32_t sequence, std::span<const WireUnit> units, std::string& out) {
  // The count field has two bytes; the cap keeps it equal to the number of records written.
  const std::size_t count = std::min<std::size_t>(units.size(), 0xFFFF);
  out.clear();
  out.reserve(kFrameHeaderBytes + count * kFrameUnitBytes);
  out += static_cast<char>(kFrameMessageType);
  out += '\1';
  Put(out, static_cast<std::uint32_t>(count), 2);
  Put(out, sequence, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const WireUnit& u = units[i];
    Put(out, static_cast<std::uint32_t>(u.xMetres), 4);
    Put(out, static_cast<std::uint32_t>(u.yMetres), 4);
    Put(out, u.rotation, 2);
    out += static_cast<char>(u.material);
    out += static_cast<char>(u.coalition);
  }
}

bool DecodeFrame(std::span<const std::uint8_t> bytes, FrameMessage& out) {
  if (bytes.size() < kFrameHeaderBytes || bytes[0] != kFrameMessageType || bytes[1] != 1) return false;
  const std::size_t count = Get(bytes, 2, 2);
  // Two units need exactly 8 + 2 * 12 = 32 bytes. This check keeps the reads below in range, and
  // `out` is still untouched when it fails.
  if (bytes.size() != kFrameHeaderBytes + count * kFrameUnitBytes) return false;
  out.sequence = Get(bytes, 4, 4);
  out.units.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kFrameHeaderBytes + i * kFrameUnitBytes;
    WireUnit& u = out.units[i];
    u.xMetres = static_cast<std::int32_t>(Get(bytes, at, 4));
    u.yMetres = static_cast<std::int32_t>(Get(bytes, at + 4, 4));
    u.rotation = static_cast<std::uint16_t>(Get(bytes, at + 8, 2));
    u.material = bytes[at + 10];
    u.coalition = bytes[at + 11] <= 3 ? static_cast<Coalition>(bytes[at + 11]) : Coalition::Other;
  }
  return true;
}

}  // namespace vostrell::web
