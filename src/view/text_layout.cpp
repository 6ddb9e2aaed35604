/*
 * A single pass moves a pen over the text: a carriage return takes it back to x 0 and one line
 * height down, a glyph found moves it right by its advance. LineCount applies the same line rule,
 * so centring matches the lines laid out.
 */
#include "view/text_layout.h"

#include <cmath>

namespace vostrell::view {
namespace {
constexpr char16_t kCarriageReturn = 0x000D;
}  // namespace

int LineCount(std::u16string_view text) {
  int lines = 1;
  for (char16_t c : text)
    if (c == kCarriageReturn) ++lines;
  return lines;
}

std::vector<GlyphQuad> LayoutText(std::u16string_view text, const GlyphMetrics& metrics, TextLayout layout) {
  std::vector<GlyphQuad> quads;
  quads.reserve(text.size());
  float lineTop = 0;
  // Three lines of height 15 give 22.5, floored to 22, so the first line starts at -22.
  if (layout == TextLayout::Centre) {
    // Whole pixels: a half-pixel offset would put every glyph between two texel rows.
    lineTop = -std::floor(static_cast<float>(LineCount(text)) * metrics.lineHeight / 2.0f);
  }
  float pen = 0;
  for (char16_t c : text) {
    // Must come before the kFirstGlyph test, which would drop the carriage return as well.
    if (c == kCarriageReturn) {
      pen = 0;
      lineTop += metrics.lineHeight;
      continue;
    }
    if (c < kFirstGlyph) continue;
    const GlyphInfo* glyph = metrics.Find(c);
    if (!glyph) continue;
    if (glyph->width > 0 && glyph->height > 0) {
      GlyphQuad q;
      q.x0 = pen + glyph->left;
      q.y0 = lineTop + glyph->top;
      q.x1 = q.x0 + glyph->width;
      q.y1 = q.y0 + glyph->height;
      q.u0 = glyph->atlasX;
      q.v0 = glyph->atlasY;
      q.u1 = glyph->atlasX + glyph->width;
      q.v1 = glyph->atlasY + glyph->height;
      quads.push_back(q);
    }
    // Outside the size test, so a glyph with an empty cell still moves the pen.
    pen += glyph->advance;
  }
  return quads;
}

}  // namespace vostrell::view
