#include "view/tools_picture.h"

#include <algorithm>

namespace vostrell::view {

float TextWidth(std::u16string_view text, const GlyphMetrics& metrics) {
  float widest = 0, line = 0;
  for (const char16_t c : text) {
    if (c == u'\r') {
      widest = std::max(widest, line);
      line = 0;
    } else if (const GlyphInfo* g = metrics.Find(c)) {
      line += g->advance;
    }
  }
  return std::max(widest, line);
}

PanelPlacement PlacePanel(const ToolsPicture::Panel& panel, const GlyphMetrics& metrics) {
  const float width = TextWidth(panel.text, metrics) + 2 * panel.padding;
  const float height = static_cast<float>(LineCount(panel.text)) * metrics.lineHeight + 2 * panel.padding;
  PanelPlacement p;
  if (panel.anchor == PanelAnchor::TopLeft) {
    p.left = panel.x;
    p.top = panel.y;
  } else {
    p.left = panel.x - width;
    p.top = panel.y - height;
  }
  p.right = p.left + width;
  p.bottom = p.top + height;
  p.textX = p.left + panel.padding;
  p.textY = p.top + panel.padding;
  return p;
}

}  // namespace vostrell::view
