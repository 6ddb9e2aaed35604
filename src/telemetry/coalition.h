// The coalitions a unit record's colour names: the one table from the colours the telemetry sends
// to the own unit, the red and the blue coalition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vostrell::telemetry {

// Coalition colours, byte order 0x00BBGGRR.
constexpr std::uint32_t kOwnColour = 0xFFFFFF;
constexpr std::uint32_t kRedColour = 0x0000FF;
constexpr std::uint32_t kBlueColour = 0xFF0000;

// In this order the icon materials of a type list its own, red and blue icon.
enum class Coalition : std::uint8_t { Own, Red, Blue };

struct CoalitionColour {
  Coalition coalition;
  std::uint32_t colour;
};
inline constexpr std::array<CoalitionColour, 3> kCoalitionColours{
    {{Coalition::Own, kOwnColour}, {Coalition::Red, kRedColour}, {Coalition::Blue, kBlueColour}}};

// The coalition a record's colour names; none for any other colour.
constexpr std::optional<Coalition> CoalitionOf(std::uint32_t colour) {
  for (const CoalitionColour& entry : kCoalitionColours)
    if (entry.colour == colour) return entry.coalition;
  return std::nullopt;
}

constexpr std::size_t IndexOf(Coalition coalition) { return static_cast<std::size_t>(coalition); }

}  // namespace vostrell::telemetry
