// Draws polylines (the map's lines, the route, the overlay's strokes) as quads stretched in
// window pixels, so a line keeps its width at every zoom.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "view/gl/gpu_buffer_cache.h"

class QOpenGLShaderProgram;

namespace vostrell::view {

// One corner of a segment's quad: both ends of the segment, which side and end the corner is.
#pragma pack(push, 1)
struct LineVertex {
  float from[3];
  float to[3];
  float corner[2];
  std::uint8_t colour[4];
  float style[2];  // width in window pixels, antialiased (1) or not (0)
};
#pragma pack(pop)

extern const VertexFormat kLineVertexFormat;

// Appends the segments between consecutive nodes (x, y, depth), all in one style.
void AppendSegments(std::vector<LineVertex>& out, const std::vector<std::array<float, 3>>& nodes,
                    const Colour& colour, float width, bool antialiased);
// Appends one segment from `from` to `to`.
void AppendSegment(std::vector<LineVertex>& out, const std::array<float, 3>& from,
                   const std::array<float, 3>& to, const Colour& colour, float width, bool antialiased);

class LineLayer {
 public:
  LineLayer();
  ~LineLayer();

  // Both need the GL context current. Initialize is false when the program did not link.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);
  void KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads);

  // Draws a lines object with every line shown under it, baked once per change of content or style.
  void Draw(const SceneObject& layer, DrawContext& ctx);
  // Draws the parts of a batch of line vertices that reach into the view.
  void DrawBatch(QuadBatch& batch, const Placement& placement, DrawContext& ctx);

 private:
  std::unique_ptr<QOpenGLShaderProgram> program_;
  GpuBufferCache<LayerKey> cache_;
};

}  // namespace vostrell::view
