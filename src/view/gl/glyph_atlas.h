// The map's one bitmap font: every character of U+0020..U+044F drawn once into a coverage image
// (white glyphs, 8-bit alpha) with the metrics that text layout needs to place them.
#pragma once

#include <QImage>
#include <QString>

#include "view/text_layout.h"

namespace vostrell::view {

class GlyphAtlas {
 public:
  // Tahoma, regular, 11 px character height; DejaVu Sans where Tahoma cannot be found.
  static constexpr int kPixelSize = 11;

  // The process-wide atlas, built on first use (needs a QGuiApplication for the fonts).
  static const GlyphAtlas& Shared();

  // Coverage of each atlas pixel, Format_Grayscale8, row 0 at the top.
  const QImage& Image() const { return image_; }
  const GlyphMetrics& Metrics() const { return metrics_; }
  // The font family the atlas was drawn with.
  const QString& Family() const { return family_; }

  explicit GlyphAtlas(const QString& family);

 private:
  QString family_;
  QImage image_;
  GlyphMetrics metrics_;
};

// The family of the map font: Tahoma if the system has it, else the Tahoma file that fonts-wine
// installs outside fontconfig's folders, else DejaVu Sans.
QString MapFontFamily();

}  // namespace vostrell::view
