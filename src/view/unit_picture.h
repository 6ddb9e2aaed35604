// The unit icons: the pool of 1001 sprites under iconSprites (slot 0 the own unit, slots 1..1000 the
// red and blue units), and the per-frame placement of a completed telemetry frame's units.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "telemetry/datagram.h"
#include "telemetry/unit_type_table.h"
#include "view/scene.h"

namespace vostrell::view {

constexpr std::size_t kUnitSlots = 1001;
constexpr std::size_t kOwnSlot = 0;

// The sprites of the pool, by slot. Empty until a map load creates it; while it is empty neither
// the picture update nor a reset touches anything (frames and resets are then ignored).
struct UnitPool {
  std::vector<SceneObject*> sprites;
  bool Exists() const { return sprites.size() == kUnitSlots; }
};

// The icon edge: iconScale x iconBaseSize as a 32-bit integer product, then a float.
float IconEdge(std::uint8_t iconScale, std::int32_t iconBaseSize);

// Creates the 1001 sprites as the first children of iconSprites (which must have none): invisible,
// at (0, 0) with depth 0.22 for slot 0 and 0.21 for the others, rotation 0, no material.
void MakeUnitPool(Scene& scene, UnitPool& pool, float edge);

void SetUnitIconSize(UnitPool& pool, float edge);
void HideAllUnits(UnitPool& pool);

// Places the frame's units: the own unit always into slot 0, red and blue units that pass the view
// filter (0 all, 1 own and red, 2 own and blue, anything else own only) into slots 1 upward in frame
// order; slots after the last used one are hidden, slot 0 is left alone when the frame has no own
// unit. Returns the last used slot.
//  - A type code outside the table shows the "unknown" icon of its coalition: the unit is there,
//    its type is not known.
//  - A material index outside the library (a table entry set by hand) falls back the same way.
//  - Past slot 1000, further red and blue units of the frame are not drawn.
// The view filter rule: the own unit always, red units under filter 0 (all) and 1 (own and red),
// blue units under 0 and 2 (own and blue); any other filter value shows the own unit only.
constexpr bool ShownByFilter(std::uint8_t viewFilter, std::uint32_t coalitionColour) {
  if (coalitionColour == telemetry::kOwnColour) return true;
  if (coalitionColour == telemetry::kRedColour) return viewFilter == 0 || viewFilter == 1;
  if (coalitionColour == telemetry::kBlueColour) return viewFilter == 0 || viewFilter == 2;
  return false;
}

// The icon-slot choice for a frame's units (anything with a coalitionColour): `visit(index, slot)`
// for the frame's last own unit (slot 0) first, then for the red and blue units the view filter
// shows, in frame order, into slots 1 upward as far as the pool has slots. Returns the last slot
// used for a red or blue unit (0 when none).
template <class Unit, class Visit>
std::size_t ForEachIconSlot(std::span<const Unit> units, std::uint8_t viewFilter, Visit visit) {
  std::size_t own = units.size();
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i].coalitionColour == telemetry::kOwnColour) own = i;
  if (own < units.size()) visit(own, kOwnSlot);
  std::size_t last = 0;
  for (std::size_t i = 0; i < units.size() && last + 1 < kUnitSlots; ++i) {
    const std::uint32_t colour = units[i].coalitionColour;
    if (colour != telemetry::kOwnColour && ShownByFilter(viewFilter, colour)) visit(i, ++last);
  }
  return last;
}

std::size_t UpdateUnitPicture(std::span<const telemetry::UnitRecord> units, std::uint8_t viewFilter,
                              const telemetry::UnitTypeTable& table, UnitPool& pool);

}  // namespace vostrell::view
