#include "view/gl/window_batches.h"

namespace vostrell::view {

void WindowBatches::Initialize(QuadBuffers& quads) {
  lineBatch_ = quads.CreateBatch(kLineVertexFormat);
  textBatch_ = quads.CreateBatch(kTextVertexFormat);
}

void WindowBatches::Release(QuadBuffers& quads) {
  quads.DeleteBatch(lineBatch_);
  quads.DeleteBatch(textBatch_);
}

void WindowBatches::AddPolyline(const std::vector<std::pair<float, float>>& points, float width,
                                const Colour& colour) {
  nodes_.clear();
  for (const auto& [x, y] : points) nodes_.push_back({x, y, 0});
  AppendSegments(lineVertices_, nodes_, colour, width, false);
}

void WindowBatches::Flush(LineLayer& lines, TextLayer& texts, const Placement& placement, DrawContext& ctx) {
  if (!lineVertices_.empty()) {
    ctx.quads.Upload(lineBatch_, lineVertices_, true);
    lines.DrawBatch(lineBatch_, placement, ctx);
    lineVertices_.clear();
  }
  if (!textVertices_.empty()) {
    ctx.quads.Upload(textBatch_, textVertices_, true);
    texts.DrawBatch(textBatch_, placement, true, ctx);
    textVertices_.clear();
  }
}

}  // namespace vostrell::view
