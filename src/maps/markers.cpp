#include "maps/markers.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/text_encoding.h"
#include "base/user_error.h"
#include "maps/map_readers.h"
#include "telemetry/material_library.h"

namespace vostrell::maps {
namespace {

constexpr float kMarkerSize = 25;
constexpr float kMarkerDepth = 0.205f;

void ClearTables(MarkerTables& tables) {
  tables.MarkerCount = 0;
  tables.MarkerSprites.fill(nullptr);
  for (auto* lines : {&tables.MarkerTextLine1, &tables.MarkerTextLine2})
    for (auto& pair : *lines)
      for (std::u16string& text : pair) text.clear();
}

double ParseCoordinate(const std::string& text) {
  const auto value = base::ParseDouble(text);
  if (!value) throw base::UserError("'" + text + "' is not a valid floating point value");
  return *value;
}

}  // namespace

void LoadMarkersFromBytes(std::string_view fileBytes, view::Scene& scene, MarkerTables& tables,
                          std::int16_t mapOffsetX, std::int16_t mapOffsetY, float viewScale) {
  ClearTables(tables);
  const base::IniFile ini = base::IniFile::Parse(base::DecodeTextFile(fileBytes));
  // The count is kept in one byte; the tables have room for 100 markers, so a larger count
  // gives the first 100.
  const auto storedCount = static_cast<std::uint8_t>(ini.GetInt("SETUP", "N", 0));
  const std::size_t count = std::min<std::size_t>(storedCount, kMaxMarkers);

  for (std::size_t i = 0; i < count; ++i) {
    const std::string section = std::to_string(1001 + i);
    view::SceneObject& sprite = scene.iconSprites.AddChild(view::ObjectKind::Sprite, "metki" + std::to_string(i));
    tables.MarkerSprites[i] = &sprite;
    // Counted as soon as the sprite exists, so a failure below never leaves a counted slot empty.
    tables.MarkerCount = static_cast<std::uint8_t>(i + 1);
    sprite.SetSize(kMarkerSize, kMarkerSize);
    sprite.SetMaterial(telemetry::FindMaterial(ini.GetString(section, "tex", "0")));
    sprite.SetPosition({0, 0, kMarkerDepth});
    const double x = ParseCoordinate(ini.GetString(section, "x", "0"));
    sprite.SetXY(ToSingle((x + mapOffsetX) * viewScale), sprite.Position().y);
    const double y = ParseCoordinate(ini.GetString(section, "y", "0"));
    sprite.SetXY(sprite.Position().x, ToSingle((y + mapOffsetY) * viewScale));
    sprite.SetRotation(static_cast<float>(ini.GetInt(section, "u", 0)));
  }

  for (std::size_t k = 1; k <= count; ++k) {
    const std::string section = std::to_string(1000 + k);
    auto text = [&](std::string_view key) { return base::Utf8ToUtf16(ini.GetString(section, key, "0")); };
    tables.MarkerTextLine1[k] = {text("str1EN"), text("str1")};
    tables.MarkerTextLine2[k] = {text("str2EN"), text("str2")};
  }
}

void LoadMarkers(Terrain terrain, view::Scene& scene, MarkerTables& tables, std::int16_t mapOffsetX,
                 std::int16_t mapOffsetY, float viewScale, const std::filesystem::path& baseFolder) {
  ClearTables(tables);
  std::string bytes;
  try {
    bytes = base::ReadWholeFile(TerrainFilePath(terrain, kMarkerFileName, baseFolder));
  } catch (const std::system_error&) {
    return;  // a terrain without markers
  }
  LoadMarkersFromBytes(bytes, scene, tables, mapOffsetX, mapOffsetY, viewScale);
}

}  // namespace vostrell::maps
