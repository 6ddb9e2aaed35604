// Draws what the window painted into an OverlayPainter, in window pixels over the finished
// scene, with the line and text layers' programs.
#pragma once

#include "view/gl/draw_context.h"
#include "view/gl/overlay_painter.h"
#include "view/gl/quad_batch.h"
#include "view/gl/window_batches.h"

namespace vostrell::view {

class LineLayer;
class TextLayer;

class OverlayLayer {
 public:
  // Both need the GL context current.
  void Initialize(QuadBuffers& quads);
  void Release(QuadBuffers& quads);

  // Runs the callback on a painter of the view's size and draws its calls in their order.
  void Draw(const OverlayCallback& overlay, LineLayer& lines, TextLayer& texts, DrawContext& ctx);

 private:
  WindowBatches batches_;
};

}  // namespace vostrell::view
