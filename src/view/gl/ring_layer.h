// Draws the tools' rings (view/tools_picture.h) in window pixels: each ring as a few quads that
// together cover its band, the fragment shader keeping the pixels whose centres lie in the band.
// A ring across the view costs some tens of quads rather than a quad per chord of a polyline;
// the rings of one call go out in one streamed batch and one draw call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "view/gl/draw_context.h"
#include "view/gl/quad_batch.h"
#include "view/tools_picture.h"

class QOpenGLShaderProgram;

namespace vostrell::view {

// One corner of a ring's quad and the ring it belongs to.
#pragma pack(push, 1)
struct RingVertex {
  float corner[2];
  float centre[2];
  float ring[2];  // radius, half the drawn width
  std::uint8_t colour[4];
};
#pragma pack(pop)

// Appends the quads of a ring that reach into a view of the given size (window pixels), its centre and
// radius snapped to pixels (SnappedRing).
void AppendRing(std::vector<RingVertex>& out, const ToolsPicture::Ring& ring, float viewWidth,
                float viewHeight);

class RingLayer {
 public:
  RingLayer();
  ~RingLayer();

  // Both need the GL context current. Initialize is false when the program did not link.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);

  // Draws the rings, in their order, as they lie in the window (rings outside the view are left
  // out), at the placement's depth.
  void Draw(std::span<const ToolsPicture::Ring> rings, const Placement& placement, DrawContext& ctx);

 private:
  std::unique_ptr<QOpenGLShaderProgram> program_;
  QuadBatch batch_;  // streamed: refilled on every draw
  std::vector<RingVertex> vertices_;
  struct Run {
    std::size_t firstQuad = 0, quads = 0;
    bool opaque = false;
  };
  std::vector<Run> runs_;  // of the last draw, in ring order
};

}  // namespace vostrell::view
