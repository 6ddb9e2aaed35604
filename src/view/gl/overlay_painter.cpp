/*
 * Each call notes the current size of its own list as the index, then appends there, so items_
 * keeps the order across both kinds.
 */
#include "view/gl/overlay_painter.h"

namespace vostrell::view {

void OverlayPainter::Text(float x, float y, const std::u16string& text, Colour colour) {
  items_.push_back({true, texts_.size()});
  texts_.push_back({x, y, text, colour});
}

void OverlayPainter::Polyline(std::vector<std::pair<float, float>> points, float widthPx, Colour colour) {
  items_.push_back({false, lines_.size()});
  lines_.push_back({std::move(points), widthPx, colour});
}

}  // namespace vostrell::view
