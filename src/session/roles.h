// The roles of the settings' menu-chosen values. The settings hold each value as read from the file
// (a value without a meaning is kept and written back unchanged); these give the meaningful ones a
// name, and say which role, if any, a held value has.
#pragma once

#include <cstdint>
#include <optional>

#include "base/interface_texts.h"
#include "maps/terrain_profile.h"

namespace vostrell::session {

using base::Language;

// Which coalitions the unit icons show besides the own unit ("Mark").
enum class ViewFilter : std::uint8_t { All, OwnAndRed, OwnAndBlue, OwnOnly };
// The icon size as a multiple of the base size ("Icons_scale").
enum class IconSize : std::uint8_t { X1 = 1, X2, X3 };
// Whether the view follows the own unit ("Sled").
enum class Tracking : std::uint8_t { Off, On };

// The value a role is held as in the settings.
template <class Role>
constexpr std::uint8_t Raw(Role role) {
  return static_cast<std::uint8_t>(role);
}

// The language of a caption set ("Lang" 0 or 1); none for any other value.
constexpr std::optional<Language> CaptionLanguageOf(std::uint8_t raw) {
  if (raw > Raw(Language::Russian)) return std::nullopt;
  return static_cast<Language>(raw);
}
// The language of the texts: any value other than English picks Russian, as the menu's first state
// does.
constexpr Language TextLanguageOf(std::uint8_t raw) {
  return raw == Raw(Language::English) ? Language::English : Language::Russian;
}
constexpr std::optional<ViewFilter> ViewFilterOf(std::uint8_t raw) {
  if (raw > Raw(ViewFilter::OwnOnly)) return std::nullopt;
  return static_cast<ViewFilter>(raw);
}
constexpr std::optional<IconSize> IconSizeOf(std::uint8_t raw) {
  if (raw < Raw(IconSize::X1) || raw > Raw(IconSize::X3)) return std::nullopt;
  return static_cast<IconSize>(raw);
}
// Tracking is on for "Sled" 1 only.
constexpr Tracking TrackingOf(std::uint8_t raw) {
  return raw == Raw(Tracking::On) ? Tracking::On : Tracking::Off;
}
// The terrain of "Map": 0 the Caucasus, 1 NTTR, none for any other value.
constexpr std::optional<maps::Terrain> TerrainOf(std::uint8_t raw) {
  if (raw == Raw(maps::Terrain::Caucasus)) return maps::Terrain::Caucasus;
  if (raw == Raw(maps::Terrain::Nttr)) return maps::Terrain::Nttr;
  return std::nullopt;
}

}  // namespace vostrell::session
