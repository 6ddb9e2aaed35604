#include "view/gl/tools_layer.h"

#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <array>
#include <vector>

#include "view/gl/line_layer.h"
#include "view/gl/text_layer.h"

namespace vostrell::view {

void ToolsLayer::Initialize(QuadBuffers& quads) {
  lineBatch_ = quads.CreateBatch(kLineVertexFormat);
  textBatch_ = quads.CreateBatch(kTextVertexFormat);
}

void ToolsLayer::Release(QuadBuffers& quads) {
  quads.DeleteBatch(lineBatch_);
  quads.DeleteBatch(textBatch_);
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
    std::vector<LineVertex> band;
    const float middle = static_cast<float>(ctx.viewHeight) / 2;
    AppendSegments(band, {{0, middle, 0}, {static_cast<float>(ctx.viewWidth), middle, 0}},
                   Colour{0, 0, 0, std::min(picture_.mapDim, 1.0f)}, static_cast<float>(ctx.viewHeight) + 2,
                   false);
    ctx.quads.Upload(lineBatch_, band, true);
    lines.DrawBatch(lineBatch_, Placement::WindowPixels(), ctx);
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
  std::vector<LineVertex> lineVertices;
  std::vector<TextVertex> textVertices;
  std::vector<std::array<float, 3>> nodes;
  auto flush = [&] {
    if (!lineVertices.empty()) {
      ctx.quads.Upload(lineBatch_, lineVertices, true);
      lines.DrawBatch(lineBatch_, window, ctx);
      lineVertices.clear();
    }
    if (!textVertices.empty()) {
      ctx.quads.Upload(textBatch_, textVertices, true);
      texts.DrawBatch(textBatch_, window, true, ctx);
      textVertices.clear();
    }
  };
  for (const ToolsPicture::Stroke& stroke : level.strokes) {
    nodes.clear();
    for (const auto& [x, y] : stroke.points) nodes.push_back({x, y, 0});
    AppendSegments(lineVertices, nodes, stroke.colour, stroke.width, false);
  }
  flush();
  // Each panel's box, then its text, so a later panel lies over an earlier one.
  for (const ToolsPicture::Panel& panel : level.panels) {
    const PanelPlacement p = PlacePanel(panel, metrics);
    if (panel.boxColour.a > 0) {
      // A box is one segment across its middle, as wide as the box is high.
      const float middle = (p.top + p.bottom) / 2;
      AppendSegments(lineVertices, {{p.left, middle, 0}, {p.right, middle, 0}}, panel.boxColour,
                     p.bottom - p.top, false);
      flush();
    }
    AppendText(textVertices, panel.text, TextLayout::Top, metrics, p.textX, p.textY, 1, 1, 0,
               panel.textColour);
    flush();
  }
  for (const ToolsPicture::Text& text : level.texts)
    AppendText(textVertices, text.text, TextLayout::Top, metrics, text.x, text.y, 1, 1, 0, text.colour);
  flush();
}

}  // namespace vostrell::view
