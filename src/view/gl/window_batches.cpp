/*
 * Collects window-pixel strokes, rectangles and texts in memory until Flush uploads and draws
 * them. Within one flush the lines are drawn before the texts, whatever order they were added in,
 * so a caller that needs a line over a text must flush between them.
 */
#include "view/gl/window_batches.h"

namespace vostrell::view {

bool WindowBatches::Initialize(LayerSetup& setup) {
  lineBatch_ = setup.quads.CreateBatch(kLineVertexFormat);
  textBatch_ = setup.quads.CreateBatch(kTextVertexFormat);
  return true;
}

void WindowBatches::Release(LayerSetup& setup) {
  setup.quads.DeleteBatch(lineBatch_);
  setup.quads.DeleteBatch(textBatch_);
}

void WindowBatches::AddPolyline(const std::vector<std::pair<float, float>>& points, float width,
                                const Colour& colour) {
  nodes_.clear();
  for (const auto& [x, y] : points) nodes_.push_back({x, y, 0});
  AppendSegments(lineVertices_, nodes_, colour, width, false);
}

void WindowBatches::AddRectangle(float left, float top, float right, float bottom, const Colour& colour) {
  const float width = right - left, height = bottom - top;
  // Empty, inverted and NaN sizes all fail these tests and add nothing.
  if (!(width > 0) || !(height > 0)) return;
  if (width >= height) {
    const float middle = (top + bottom) / 2;
    // From (10, 20) to (40, 30) this runs from x 15 to 35 at y 25, 10 wide, and the caps of 5
    // reach 10 and 40.
    AddSegment(left + height / 2, middle, right - height / 2, middle, height, colour);
  } else {
    const float middle = (left + right) / 2;
    AddSegment(middle, top + width / 2, middle, bottom - width / 2, width, colour);
  }
}

void WindowBatches::Flush(LineLayer& lines, TextLayer& texts, const Placement& placement, DrawContext& ctx) {
  if (!lineVertices_.empty()) {
    ctx.quads.Upload(lineBatch_, lineVertices_, true);
    lines.DrawBatch(lineBatch_, placement, ctx);
    lineVertices_.clear();
  }
  if (!textVertices_.empty()) {
    ctx.quads.Upload(textBatch_, textVertices_, true);
    // True fits because AddText uses scale 1; the placement must map window pixels 1:1 as well.
    texts.DrawBatch(textBatch_, placement, true, ctx);
    textVertices_.clear();
  }
}

}  // namespace vostrell::view
