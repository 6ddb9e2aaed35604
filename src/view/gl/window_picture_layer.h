// Draws the picture in window pixels (view/tools_picture.h: the controller tools and the scale bar)
// with its own ring program and the line and text layers' programs. The renderer takes the frame's
// picture once and draws each of its levels at that level's step of the drawing order.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "view/gl/dot_layer.h"
#include "view/gl/draw_context.h"
#include "view/gl/quad_batch.h"
#include "view/gl/ring_layer.h"
#include "view/gl/window_batches.h"
#include "view/tools_picture.h"

namespace vostrell::view {

class LineLayer;
class TextLayer;

using WindowPictureSource = std::function<ToolsPicture()>;

class WindowPictureLayer {
 public:
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);

  // Where each frame's picture comes from; none draws nothing.
  void SetSource(WindowPictureSource source) { source_ = std::move(source); }

  // Takes this frame's picture from the source; without one the picture is empty.
  const ToolsPicture& TakePicture();
  const ToolsPicture& Picture() const { return picture_; }

  // A translucent black band over the whole view, as dark as the picture's mapDim; none at 0.
  void DrawMapDim(LineLayer& lines, TextLayer& texts, DrawContext& ctx);
  // One level of the picture, at the placement's depth, with whatever depth test is on; `rings`,
  // where given, are drawn in place of the level's own (the others are drawn already).
  void DrawLevel(const ToolsPicture::Level& level, const Placement& window, LineLayer& lines,
                 TextLayer& texts, DrawContext& ctx, const std::vector<ToolsPicture::Ring>* rings = nullptr);
  // Rings of a level, as DrawLevel draws them.
  void DrawRings(std::span<const ToolsPicture::Ring> rings, const Placement& window, DrawContext& ctx) {
    if (!rings.empty()) rings_.Draw(rings, window, ctx);
  }

 private:
  WindowPictureSource source_;
  ToolsPicture picture_;
  WindowBatches batches_;
  RingLayer rings_;
  DotLayer dots_;
};

}  // namespace vostrell::view
