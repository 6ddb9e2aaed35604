// The binary WebSocket message that carries one completed frame to the browsers: an 8-byte header
// and 12 bytes per unit (position to the metre, icon rotation, icon material, coalition). The page
// decodes the same layout (page/page.js); all numbers are little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session/session_observer.h"

namespace vostrell::web {

inline constexpr std::uint8_t kFrameMessageType = 'F';
inline constexpr std::size_t kFrameHeaderBytes = 8;
inline constexpr std::size_t kFrameUnitBytes = 12;
inline constexpr std::uint8_t kNoMaterial = 255;

enum class Coalition : std::uint8_t { Own = 0, Red = 1, Blue = 2, Other = 3 };

struct WireUnit {
  std::int32_t xMetres = 0, yMetres = 0;  // map position with the terrain's offset, in metres
  std::uint16_t rotation = 0;             // counter-clockwise, 65536 to the full turn
  std::uint8_t material = kNoMaterial;
  Coalition coalition = Coalition::Other;
  bool operator==(const WireUnit&) const = default;
};

struct FrameMessage {
  std::uint32_t sequence = 0;
  std::vector<WireUnit> units;
};

WireUnit ToWire(const session::ShownUnit& unit);
Coalition CoalitionOf(std::uint32_t coalitionColour);

// Appends the message to `out` (cleared first); at most 65535 units, the rest is cut off.
void EncodeFrame(std::uint32_t sequence, std::span<const WireUnit> units, std::string& out);
// False for anything that is not a whole frame message.
bool DecodeFrame(std::span<const std::uint8_t> bytes, FrameMessage& out);

}  // namespace vostrell::web
