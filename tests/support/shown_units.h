// What the map session publishes for a completed frame, read back from its state (the unit list's
// rows and the icons they show), for the web view's tests and benchmark while the session does not
// yet publish to its observers itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "session/map_session.h"
#include "session/session_observer.h"

namespace vostrell::testing {

inline std::vector<session::ShownUnit> ShownUnitsOf(const session::MapSession& s) {
  // The icons by their place, to the tenth of a pixel.
  const auto keyOf = [](double x, double y) {
    return (static_cast<std::int64_t>(std::lround(x * 10)) << 32) ^
           static_cast<std::int64_t>(static_cast<std::uint32_t>(std::lround(y * 10)));
  };
  std::unordered_map<std::int64_t, const view::SceneObject*> icons;
  for (const view::SceneObject* sprite : s.unitIcons.sprites)
    if (sprite->Visible()) icons.emplace(keyOf(sprite->Position().x, sprite->Position().y), sprite);
  std::vector<session::ShownUnit> units;
  for (const session::UnitListRow& row : s.UnitList()) {
    session::ShownUnit u;
    u.coalitionColour = row.coalitionColour;
    u.xKm = row.xKm;
    u.yKm = row.yKm;
    const float x = static_cast<float>(row.xKm * s.viewScale), y = static_cast<float>(row.yKm * s.viewScale);
    if (const auto it = icons.find(keyOf(x, y)); it != icons.end()) {
      u.material = it->second->Material();
      u.rotation = it->second->Rotation();
    }
    units.push_back(u);
  }
  return units;
}

}  // namespace vostrell::testing
