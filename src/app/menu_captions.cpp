/*
 * Scans the caption table by name; a language other than 0 gives the Russian text.
 */
#include "app/menu_captions.h"

namespace vostrell::app {

std::optional<std::string_view> CaptionOf(std::string_view name, int language) {
  for (const auto& c : kCaptionSets)
    if (c.name == name) return language == 0 ? c.english : c.russian;
  return std::nullopt;
}

}  // namespace vostrell::app
