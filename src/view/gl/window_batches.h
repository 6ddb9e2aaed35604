// Strokes and texts in window pixels gathered into one streamed line batch and one streamed text
// batch, and drawn in runs: the lines gathered so far, then the texts. The picture in window pixels
// draws through it; its vertex lists keep their room from frame to frame.
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "view/gl/draw_context.h"
#include "view/gl/line_layer.h"
#include "view/gl/quad_batch.h"
#include "view/gl/text_layer.h"

namespace vostrell::view {

class WindowBatches {
 public:
  // Both need the GL context current.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);

  // Straight segments through the points, not antialiased.
  void AddPolyline(const std::vector<std::pair<float, float>>& points, float width, const Colour& colour);
  // One segment, not antialiased, with square caps: it reaches half its width past both ends.
  void AddSegment(float x0, float y0, float x1, float y1, float width, const Colour& colour) {
    AppendSegment(lineVertices_, {x0, y0, 0}, {x1, y1, 0}, colour, width, false);
  }
  // A filled rectangle, not antialiased: one segment along its longer side, its ends moved in by
  // the caps, so the rectangle covers exactly [left, right] x [top, bottom] (a square is a
  // segment of no length).
  void AddRectangle(float left, float top, float right, float bottom, const Colour& colour);
  // A text in the map font, the top-left corner of its first line at (x, y).
  void AddText(std::u16string_view text, float x, float y, const Colour& colour,
               const GlyphMetrics& metrics) {
    AppendText(textVertices_, text, TextLayout::Top, metrics, x, y, 1, 1, 0, colour);
  }

  // Draws the lines gathered since the last flush, then the texts, and empties both lists.
  void Flush(LineLayer& lines, TextLayer& texts, const Placement& placement, DrawContext& ctx);

 private:
  QuadBatch lineBatch_, textBatch_;  // streamed: refilled on every frame
  std::vector<LineVertex> lineVertices_;
  std::vector<TextVertex> textVertices_;
  std::vector<std::array<float, 3>> nodes_;
};

}  // namespace vostrell::view
