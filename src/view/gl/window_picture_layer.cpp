/*
 * Draws a picture given in window pixels, fetched by TakePicture and kept in picture_. DrawMapDim
 * reads that stored picture, so TakePicture must come before it in each frame. DrawLevel draws the
 * level it is handed in a fixed order: rings, strokes, dots, panels, then loose texts.
 */
#include "view/gl/window_picture_layer.h"

#include <algorithm>

#include "view/gl/line_layer.h"
#include "view/gl/text_layer.h"

namespace vostrell::view {

bool WindowPictureLayer::Initialize(LayerSetup& setup) {
  // Each part is set up even if another fails: two results are taken beforehand and dots_ stands
  // first in the &&.
  const bool batches = batches_.Initialize(setup);
  const bool rings = rings_.Initialize(setup);
  return dots_.Initialize(setup) && rings && batches;
}

void WindowPictureLayer::Release(LayerSetup& setup) {
  batches_.Release(setup);
  rings_.Release(setup);
  dots_.Release(setup);
}

const ToolsPicture& WindowPictureLayer::TakePicture() {
  picture_ = source_ ? source_() : ToolsPicture{};
  return picture_;
}

void WindowPictureLayer::DrawMapDim(LineLayer& lines, TextLayer& texts, DrawContext& ctx) {
  if (picture_.mapDim <= 0) return;
  // One segment as wide as the view is high.
  const float middle = static_cast<float>(ctx.viewHeight) / 2;
  // In an 800 by 600 view the segment lies at y 300 and is 602 wide, covering y -1 to 601. Alpha
  // is capped at 1.
  batches_.AddSegment(0, middle, static_cast<float>(ctx.viewWidth), middle,
                      static_cast<float>(ctx.viewHeight) + 2,
                      Colour{0, 0, 0, std::min(picture_.mapDim, 1.0f)});
  batches_.Flush(lines, texts, Placement::WindowPixels(), ctx);
}

void WindowPictureLayer::DrawLevel(const ToolsPicture::Level& level, const Placement& window,
                                   LineLayer& lines, TextLayer& texts, DrawContext& ctx,
                                   const std::vector<ToolsPicture::Ring>* rings) {
  if (level.Empty()) return;
  const GlyphMetrics& metrics = texts.Metrics();
  auto flush = [&] { batches_.Flush(lines, texts, window, ctx); };
  DrawRings(rings ? *rings : level.rings, window, ctx);
  for (const ToolsPicture::Stroke& stroke : level.strokes)
    batches_.AddPolyline(stroke.points, stroke.width, stroke.colour);
  // Dots are drawn at once, not gathered, so strokes still waiting in the batch would be drawn
  // after them.
  flush();
  if (!level.dots.empty()) dots_.Draw(level.dots, window, ctx);
  // Each panel's box, then its text, so a later panel lies over an earlier one.
  for (const ToolsPicture::Panel& panel : level.panels) {
    const PanelPlacement p =
        PlacePanel(panel, metrics, static_cast<float>(ctx.viewWidth), static_cast<float>(ctx.viewHeight));
    if (panel.boxColour.a > 0) {
      batches_.AddRectangle(p.left, p.top, p.right, p.bottom, panel.boxColour);
      flush();
    }
    batches_.AddText(panel.text, p.textX, p.textY, panel.textColour, metrics);
    // Flushed per panel, because one flush draws all its lines before its texts and a later box
    // would slip under an earlier text.
    flush();
  }
  for (const ToolsPicture::Text& text : level.texts)
    batches_.AddText(text.text, text.x, text.y, text.colour, metrics);
  flush();
}

}  // namespace vostrell::view
