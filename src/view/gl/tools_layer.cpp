#include "view/gl/tools_layer.h"

#include <QOpenGLExtraFunctions>

#include <algorithm>

#include "view/gl/line_layer.h"
#include "view/gl/text_layer.h"

namespace vostrell::view {

bool ToolsLayer::Initialize(QuadBuffers& quads) {
  batches_.Initialize(quads);
  return rings_.Initialize(quads);
}

void ToolsLayer::Release(QuadBuffers& quads) {
  batches_.Release(quads);
  rings_.Release(quads);
}

namespace {

// The depth the trails are drawn at: nearer than the route line (depth 0) and farther than the
// icons (0.205 and up), so the route, drawn after them, lies below them and the icons above.
constexpr float kUnderIconsDepth = 0.1f;

}  // namespace

void ToolsLayer::DrawUnderMovingLayers(LineLayer& lines, TextLayer& texts, DrawContext& ctx) {
  picture_ = source_ ? source_() : ToolsPicture{};
  if (picture_.mapDim <= 0 && picture_.underRoute.Empty() && picture_.underIcons.Empty()) return;
  ctx.gl.glDisable(GL_DEPTH_TEST);
  if (picture_.mapDim > 0) {
    // A translucent black band over the whole view, as one segment as wide as the view is high.
    const float middle = static_cast<float>(ctx.viewHeight) / 2;
    batches_.AddSegment(0, middle, static_cast<float>(ctx.viewWidth), middle,
                        static_cast<float>(ctx.viewHeight) + 2,
                        Colour{0, 0, 0, std::min(picture_.mapDim, 1.0f)});
    batches_.Flush(lines, texts, Placement::WindowPixels(), ctx);
  }
  DrawLevel(picture_.underRoute, Placement::WindowPixels(), lines, texts, ctx);
  ctx.gl.glEnable(GL_DEPTH_TEST);
  if (!picture_.underIcons.Empty()) {
    // Drawn whatever lies below, and leaving their depth for the layers drawn after them.
    Placement placement = Placement::WindowPixels();
    placement.depthBase = kUnderIconsDepth;
    ctx.gl.glDepthFunc(GL_ALWAYS);
    DrawLevel(picture_.underIcons, placement, lines, texts, ctx);
    ctx.gl.glDepthFunc(GL_LEQUAL);
  }
}

void ToolsLayer::DrawOnTop(LineLayer& lines, TextLayer& texts, DrawContext& ctx) {
  if (picture_.onTop.Empty()) return;
  ctx.gl.glDisable(GL_DEPTH_TEST);
  DrawLevel(picture_.onTop, Placement::WindowPixels(), lines, texts, ctx);
}

void ToolsLayer::DrawLevel(const ToolsPicture::Level& level, const Placement& window, LineLayer& lines,
                           TextLayer& texts, DrawContext& ctx) {
  if (level.Empty()) return;
  const GlyphMetrics& metrics = texts.Metrics();
  auto flush = [&] { batches_.Flush(lines, texts, window, ctx); };
  if (!level.rings.empty()) rings_.Draw(level.rings, window, ctx);
  for (const ToolsPicture::Stroke& stroke : level.strokes)
    batches_.AddPolyline(stroke.points, stroke.width, stroke.colour);
  for (const ToolsPicture::Dot& dot : level.dots) {
    const float half = dot.size / 2;
    batches_.AddRectangle(dot.x - half, dot.y - half, dot.x + half, dot.y + half, dot.colour);
  }
  flush();
  // Each panel's box, then its text, so a later panel lies over an earlier one.
  for (const ToolsPicture::Panel& panel : level.panels) {
    const PanelPlacement p =
        PlacePanel(panel, metrics, static_cast<float>(ctx.viewWidth), static_cast<float>(ctx.viewHeight));
    if (panel.boxColour.a > 0) {
      batches_.AddRectangle(p.left, p.top, p.right, p.bottom, panel.boxColour);
      flush();
    }
    batches_.AddText(panel.text, p.textX, p.textY, panel.textColour, metrics);
    flush();
  }
  for (const ToolsPicture::Text& text : level.texts)
    batches_.AddText(text.text, text.x, text.y, text.colour, metrics);
  flush();
}

}  // namespace vostrell::view
