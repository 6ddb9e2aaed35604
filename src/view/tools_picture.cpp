#include "view/tools_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "base/text_encoding.h"
#include "view/zoom.h"

namespace vostrell::view {

ToolsPicture::Level ScaleBarPicture(float viewScale, int unitCount, float viewHeight) {
  const Colour black{0, 0, 0, 1};
  const float h = viewHeight;
  ToolsPicture::Level level;
  level.texts.push_back({30, h - 23, base::AsciiToUtf16(ScaleText(viewScale) + " km"), black});
  level.texts.push_back({120, h - 23, base::AsciiToUtf16("NObjects: " + std::to_string(unitCount)), black});
  level.strokes.push_back({{{5, h - 10}, {5, h - 5}, {105, h - 5}, {105, h - 10}}, 2, black});
  return level;
}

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

namespace {

// A line's label keeps this far from the view's edges, and this far from the point it labels.
constexpr float kEdgeGap = 2;
constexpr float kBesideX = 12, kBesideY = 4;

// The point of the line from (x0, y0) to (x1, y1) nearest its end that lies in the rectangle
// [left, right] x [top, bottom] (Liang-Barsky clipping); none when the line misses it.
std::optional<std::pair<float, float>> LastPointInside(float x0, float y0, float x1, float y1, float left,
                                                       float top, float right, float bottom) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  double enter = 0, leave = 1;
  const std::array<std::pair<double, double>, 4> sides = {
      std::pair{-dx, static_cast<double>(x0) - left}, std::pair{dx, static_cast<double>(right) - x0},
      std::pair{-dy, static_cast<double>(y0) - top}, std::pair{dy, static_cast<double>(bottom) - y0}};
  for (const auto& [towards, room] : sides) {
    if (towards == 0) {
      if (room < 0) return std::nullopt;  // parallel to this side and beyond it
      continue;
    }
    const double t = room / towards;
    if (towards < 0)
      enter = std::max(enter, t);
    else
      leave = std::min(leave, t);
  }
  if (!(enter <= leave)) return std::nullopt;
  return std::pair{static_cast<float>(x0 + leave * dx), static_cast<float>(y0 + leave * dy)};
}

// The top-left corner of a box of the given size beside the end of a line: below and right of the
// end, or in another quarter around it where the view's edges leave no room there, moved along the
// line to where it leaves the view, and pushed inside the view as the last resort.
std::pair<float, float> BesideLineEnd(const ToolsPicture::Panel& panel, float width, float height,
                                      float viewWidth, float viewHeight) {
  const float left = kEdgeGap, top = kEdgeGap;
  const float right = viewWidth - kEdgeGap, bottom = viewHeight - kEdgeGap;
  float x = panel.x, y = panel.y;
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(panel.lineX) && std::isfinite(panel.lineY)) {
    if (const auto inside = LastPointInside(panel.lineX, panel.lineY, x, y, left, top, right, bottom))
      std::tie(x, y) = *inside;
  } else {
    x = y = 0;
  }
  // The end's own side first (right of the line's direction, then below it), the others after.
  const bool rightward = x >= panel.lineX, downward = y >= panel.lineY;
  const float toRight = x + kBesideX, toLeft = x - kBesideX - width;
  const float below = y + kBesideY, above = y - kBesideY - height;
  const std::array<std::pair<float, float>, 4> corners = {
      std::pair{rightward ? toRight : toLeft, downward ? below : above},
      std::pair{rightward ? toLeft : toRight, downward ? below : above},
      std::pair{rightward ? toRight : toLeft, downward ? above : below},
      std::pair{rightward ? toLeft : toRight, downward ? above : below}};
  for (const auto& [cx, cy] : corners)
    if (cx >= left && cy >= top && cx + width <= right && cy + height <= bottom) return {cx, cy};
  // The view is too narrow or too low for any of them: as near the first as the view allows,
  // starting at the top-left edge when the box is larger than the view.
  const auto clamp = [](float v, float low, float high) { return std::max(low, std::min(v, high)); };
  return {clamp(corners[0].first, left, right - width), clamp(corners[0].second, top, bottom - height)};
}

}  // namespace

PanelPlacement PlacePanel(const ToolsPicture::Panel& panel, const GlyphMetrics& metrics, float viewWidth,
                          float viewHeight) {
  const float width = TextWidth(panel.text, metrics) + 2 * panel.padding;
  const float height = static_cast<float>(LineCount(panel.text)) * metrics.lineHeight + 2 * panel.padding;
  PanelPlacement p;
  if (panel.anchor == PanelAnchor::TopLeft) {
    p.left = panel.x;
    p.top = panel.y;
  } else if (panel.anchor == PanelAnchor::BottomRight) {
    p.left = panel.x - width;
    p.top = panel.y - height;
  } else {
    std::tie(p.left, p.top) = BesideLineEnd(panel, width, height, viewWidth, viewHeight);
  }
  p.right = p.left + width;
  p.bottom = p.top + height;
  p.textX = p.left + panel.padding;
  p.textY = p.top + panel.padding;
  return p;
}

}  // namespace vostrell::view
