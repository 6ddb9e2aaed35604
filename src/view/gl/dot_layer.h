// Draws the tools' dots (view/tools_picture.h, a trail's squares) in window pixels, each as one
// point of its size: a point is one vertex and one primitive where a square drawn as a quad is four
// vertices and two triangles, and a busy picture has tens of thousands of dots.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "view/gl/draw_context.h"
#include "view/gl/quad_batch.h"
#include "view/tools_picture.h"

class QOpenGLShaderProgram;

namespace vostrell::view {

#pragma pack(push, 1)
struct DotVertex {
  float centre[2];
  float size;
  std::uint8_t colour[4];
};
#pragma pack(pop)

class DotLayer {
 public:
  DotLayer();
  ~DotLayer();

  // Both need the GL context current. Initialize is false when the program did not link.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);

  // Draws the dots in their order, each a square of its size centred on its point, covering the
  // pixels whose centres lie in it, at the placement's depth.
  void Draw(std::span<const ToolsPicture::Dot> dots, const Placement& placement, DrawContext& ctx);

 private:
  std::unique_ptr<QOpenGLShaderProgram> program_;
  QuadBatch batch_;  // streamed: refilled on every draw; one vertex a dot
  std::vector<DotVertex> vertices_;
};

}  // namespace vostrell::view
