#include "view/gl/overlay_layer.h"

namespace vostrell::view {

void OverlayLayer::Initialize(QuadBuffers& quads) { batches_.Initialize(quads); }

void OverlayLayer::Release(QuadBuffers& quads) { batches_.Release(quads); }

void OverlayLayer::Draw(const OverlayCallback& overlay, LineLayer& lines, TextLayer& texts,
                        DrawContext& ctx) {
  OverlayPainter painter(ctx.viewWidth, ctx.viewHeight);
  overlay(painter);
  if (painter.Items().empty()) return;

  const Placement window = Placement::WindowPixels();
  // Consecutive calls of one kind share a draw; a change of kind flushes, which keeps the
  // painter's call order (a text drawn after a bar lies on it).
  bool textRun = painter.Items().front().isText;
  for (const OverlayPainter::Item& item : painter.Items()) {
    if (item.isText != textRun) {
      batches_.Flush(lines, texts, window, ctx);
      textRun = item.isText;
    }
    if (item.isText) {
      const auto& t = painter.Texts()[item.index];
      batches_.AddText(t.text, t.x, t.y, t.colour, texts.Metrics());
    } else {
      const auto& l = painter.Lines()[item.index];
      batches_.AddPolyline(l.points, l.width, l.colour);
    }
  }
  batches_.Flush(lines, texts, window, ctx);
}

}  // namespace vostrell::view
