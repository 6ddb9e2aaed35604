/*
 * Shows a frame's units by rewriting a fixed pool of sprites. MakeUnitPool creates the sprites
 * under the scene and keeps plain pointers to them; UpdateUnitPicture then lets ForEachIconSlot
 * pair records with slots, and MaterialFor and Place set each chosen sprite. Sprites keep their
 * state between frames, so whatever a frame does not use has to be hidden explicitly.
 */
#include "view/unit_picture.h"

#include "telemetry/material_library.h"

namespace vostrell::view {
namespace {

using telemetry::Coalition;

// The "unknown" materials: own, red, blue.
constexpr std::int16_t kUnknown[3] = {1, 2, 3};

int MaterialFor(const telemetry::UnitRecord& r, Coalition coalition, const telemetry::UnitTypeTable& table) {
  const std::size_t k = telemetry::IndexOf(coalition);
  if (!table.InRange(r.type)) return kUnknown[k];
  const telemetry::UnitTypeEntry& e = table.At(r.type);
  const int m = coalition == Coalition::Own ? e.own : coalition == Coalition::Red ? e.red : e.blue;
  return (m < 0 || m >= telemetry::kMaterialCount) ? kUnknown[k] : m;
}

void Place(SceneObject& sprite, const telemetry::UnitRecord& r, int material) {
  sprite.SetMaterial(material);
  sprite.SetXY(static_cast<float>(r.sceneX), static_cast<float>(r.sceneY));
  // Materials past kLastTurningMaterial get 0 explicitly, which clears the turn an earlier unit
  // left on the reused sprite.
  sprite.SetRotation(material > telemetry::kLastTurningMaterial ? 0.0f : static_cast<float>(-r.heading));
  sprite.SetVisible(true);
}

}  // namespace

float IconEdge(std::uint8_t iconScale, std::int32_t iconBaseSize) {
  // Multiplying unsigned makes an overflow wrap instead of being undefined: 3 x 1000000000 becomes
  // -1294967296.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(iconScale) *
                                                 static_cast<std::uint32_t>(iconBaseSize));
  return static_cast<float>(product);
}

// Sprites are pushed in slot order, so an index into pool.sprites is the slot number.
void MakeUnitPool(Scene& scene, UnitPool& pool, float edge) {
  pool.sprites.clear();
  scene.iconSprites.ReserveChildren(kUnitSlots + 101);
  for (std::size_t slot = 0; slot < kUnitSlots; ++slot) {
    SceneObject& s = scene.iconSprites.AddChild(ObjectKind::Sprite);
    s.SetPosition({0, 0, slot == kOwnSlot ? depth::kOwnIcon : depth::kUnitIcon});
    s.SetSize(edge, edge);
    s.SetVisible(false);
    pool.sprites.push_back(&s);
  }
}

void SetUnitIconSize(UnitPool& pool, float edge) {
  for (SceneObject* s : pool.sprites) s->SetSize(edge, edge);
}

void HideAllUnits(UnitPool& pool) {
  for (SceneObject* s : pool.sprites) s->SetVisible(false);
}

std::size_t UpdateUnitPicture(std::span<const telemetry::UnitRecord> units, std::uint8_t viewFilter,
                              const telemetry::UnitTypeTable& table, UnitPool& pool) {
  if (!pool.Exists()) return 0;
  const std::size_t last = ForEachIconSlot(units, viewFilter, [&](std::size_t i, std::size_t slot) {
    const telemetry::UnitRecord& r = units[i];
    // ForEachIconSlot visits only own, red and blue records, which is why the coalition is
    // dereferenced without a test.
    Place(*pool.sprites[slot], r, MaterialFor(r, *telemetry::CoalitionOf(r.coalitionColour), table));
  });
  // With 40 as the last used slot, 41 to 1000 are hidden, clearing what a fuller frame left there.
  for (std::size_t slot = last + 1; slot < kUnitSlots; ++slot) pool.sprites[slot]->SetVisible(false);
  return last;
}

}  // namespace vostrell::view
