// Where the glyphs of a flat text go: turns a UTF-16 text into one quad per drawn glyph of the
// bitmap font, in text-local pixels, so the line and control-character rules live outside GL.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "view/scene.h"

namespace vostrell::view {

// The bitmap font holds exactly this character range; anything outside it is not drawn.
constexpr char16_t kFirstGlyph = 0x0020;
constexpr char16_t kLastGlyph = 0x044F;
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

// One character of the font. The drawn cell may be wider than the advance (overhangs, a
// margin for antialiased edges), so it is placed relative to the pen position.
struct GlyphInfo {
  float advance = 0;  // pen movement after the character
  float left = 0;     // cell's left edge relative to the pen
  float top = 0;      // cell's top edge relative to the top of the line (y down)
  float width = 0;    // cell size in pixels; a zero-sized cell draws nothing
  float height = 0;
  float atlasX = 0;  // cell's top-left corner in the atlas image, in atlas pixels
  float atlasY = 0;
};

struct GlyphMetrics {
  float lineHeight = 0;
  std::vector<GlyphInfo> glyphs;  // kGlyphCount entries, index = character - kFirstGlyph

  // The glyph of a character of the font's range, or nullptr.
  const GlyphInfo* Find(char16_t c) const {
    if (c < kFirstGlyph || c > kLastGlyph) return nullptr;
    const std::size_t index = static_cast<std::size_t>(c - kFirstGlyph);
    return index < glyphs.size() ? &glyphs[index] : nullptr;
  }
};

// One glyph on screen: the rectangle in text-local pixels (origin at the text's position, x to
// the right, y DOWN) and the matching rectangle in the atlas (atlas pixels).
struct GlyphQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool operator==(const GlyphQuad&) const = default;
};

// Lays a text out left-justified from its position. A carriage return starts a new line; other
// characters below U+0020 (line feed included) are skipped without advancing; characters outside
// the font's range are skipped without advancing. Top puts the top of the first line at the
// position; Centre centres the block of lines on it (offset rounded to a whole pixel so glyphs
// stay on the pixel grid at scale 1).
std::vector<GlyphQuad> LayoutText(std::u16string_view text, const GlyphMetrics& metrics, TextLayout layout);

// The number of lines a text occupies (carriage returns + 1; an empty text is one line).
int LineCount(std::u16string_view text);

}  // namespace vostrell::view
