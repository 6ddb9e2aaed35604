/*
 * Lights each material's colour with the terrain's attenuation, shades its picture texel by texel
 * through the telemetry helpers, and encodes the grid of results as a PNG in memory.
 */
#include "web/icon_sheet.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "telemetry/icon_pictures.h"
#include "telemetry/icon_shading.h"
#include "telemetry/material_library.h"

namespace vostrell::web {

QByteArray IconSheetPng(maps::Terrain terrain) {
  const float attenuation = maps::ProfileOf(terrain).iconLightAttenuation;
  // Rounds up, so a part-filled last row still counts: 33 materials in 16 columns give (33 + 15) /
  // 16 = 3 rows.
  const int rows = (telemetry::kMaterialCount + kIconSheetColumns - 1) / kIconSheetColumns;
  constexpr int size = telemetry::kPictureSize;
  QImage image(kIconSheetColumns * size, rows * size, QImage::Format_RGBA8888);
  // QImage leaves its pixels uninitialised; the cells after the last material keep this fill.
  image.fill(Qt::transparent);
  const auto& materials = telemetry::IconMaterials();
  const auto channel = [](float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  for (int m = 0; m < telemetry::kMaterialCount; ++m) {
    const telemetry::IconPicture& picture = telemetry::PictureOfMaterial(m);
    const telemetry::Rgba lit = telemetry::LitColour(materials[static_cast<std::size_t>(m)], attenuation);
    // The picture's first texel is the key colour: each texel equal to it is flagged to
    // ShadeTexel.
    const std::uint32_t key = picture.rgb[0];
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::uint32_t texel = picture.rgb[static_cast<std::size_t>(y * size + x)];
        const telemetry::Rgba c =
            telemetry::ShadeTexel(lit, texel, texel == key, telemetry::TextureMode::Modulate);
        image.setPixel((m % kIconSheetColumns) * size + x, (m / kIconSheetColumns) * size + y,
                       qRgba(channel(c.r), channel(c.g), channel(c.b), channel(c.a)));
      }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace vostrell::web
