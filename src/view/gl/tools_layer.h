// Draws the controller tools' picture (view/tools_picture.h) with its own ring program and the
// line and text layers' programs, in window pixels: the map's darkening and one level between the map layers
// and the moving layers, one above the route line and below the icons, the last over everything. A frame
// without tools draws nothing and leaves the GL state alone.
#pragma once

#include <functional>

#include "view/gl/draw_context.h"
#include "view/gl/quad_batch.h"
#include "view/gl/ring_layer.h"
#include "view/gl/window_batches.h"
#include "view/tools_picture.h"

namespace vostrell::view {

class LineLayer;
class TextLayer;

using ToolsSource = std::function<ToolsPicture()>;

class ToolsLayer {
 public:
  // Both need the GL context current. Initialize is false when the ring program did not link.
  bool Initialize(QuadBuffers& quads);
  void Release(QuadBuffers& quads);

  // Where each frame's picture comes from; none draws nothing.
  void SetSource(ToolsSource source) { source_ = std::move(source); }

  // Takes the frame's picture from the source and draws its lower level: over what is drawn so far,
  // without depth, so the objects drawn after it lie over it as they lie over the map.
  void DrawUnderMovingLayers(LineLayer& lines, TextLayer& texts, DrawContext& ctx);
  // Draws the frame's upper level over everything.
  void DrawOnTop(LineLayer& lines, TextLayer& texts, DrawContext& ctx);

 private:
  void DrawLevel(const ToolsPicture::Level& level, const Placement& window, LineLayer& lines,
                 TextLayer& texts, DrawContext& ctx);

  ToolsSource source_;
  ToolsPicture picture_;
  WindowBatches batches_;
  RingLayer rings_;
};

}  // namespace vostrell::view
