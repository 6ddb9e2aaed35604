#include "view/gl/overlay_layer.h"

#include <array>
#include <vector>

#include "view/gl/line_layer.h"
#include "view/gl/text_layer.h"

namespace vostrell::view {

void OverlayLayer::Initialize(QuadBuffers& quads) {
  lineBatch_ = quads.CreateBatch(kLineVertexFormat);
  textBatch_ = quads.CreateBatch(kTextVertexFormat);
}

void OverlayLayer::Release(QuadBuffers& quads) {
  quads.DeleteBatch(lineBatch_);
  quads.DeleteBatch(textBatch_);
}

void OverlayLayer::Draw(const OverlayCallback& overlay, LineLayer& lines, TextLayer& texts,
                        DrawContext& ctx) {
  OverlayPainter painter(ctx.viewWidth, ctx.viewHeight);
  overlay(painter);
  if (painter.Items().empty()) return;

  const Placement window = Placement::WindowPixels();
  std::vector<LineVertex> lineVertices;
  std::vector<TextVertex> textVertices;
  std::vector<std::array<float, 3>> nodes;

  // Consecutive calls of one kind share a draw; a change of kind flushes, which keeps the
  // painter's call order (a text drawn after a bar lies on it).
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
  bool textRun = painter.Items().front().isText;
  for (const OverlayPainter::Item& item : painter.Items()) {
    if (item.isText != textRun) {
      flush();
      textRun = item.isText;
    }
    if (item.isText) {
      const auto& t = painter.Texts()[item.index];
      AppendText(textVertices, t.text, TextLayout::Top, texts.Metrics(), t.x, t.y, 1, 1, 0, t.colour);
    } else {
      const auto& l = painter.Lines()[item.index];
      nodes.clear();
      for (const auto& [x, y] : l.points) nodes.push_back({x, y, 0});
      AppendSegments(lineVertices, nodes, l.colour, l.width, false);
    }
  }
  flush();
}

}  // namespace vostrell::view
