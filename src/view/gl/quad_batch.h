// Vertex data drawn as quads of four vertices through one shared index buffer, and the culling
// that sends only the parts of a batch that reach into the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class QOpenGLExtraFunctions;

namespace vostrell::view {

struct DrawContext;
struct Placement;

// A piece of a batch that is drawn or skipped as a whole: a label, a polyline, a cell of a
// mesh. Its quads are contiguous in the batch; its bounds are in the layer's local units.
struct QuadItem {
  std::uint32_t firstQuad = 0, quadCount = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  float padPixels = 0;  // reach beyond the bounds in window pixels (line width, rounding)
};

// Vertex data and its buffers. It draws through the shared quad index buffer, or through its
// own index buffer when only scattered items are in view.
struct QuadBatch {
  unsigned vao = 0, vbo = 0, visibleIndices = 0;
  std::size_t quads = 0;
  std::vector<QuadItem> items;  // in buffer order; empty: always drawn whole
};

// One attribute of a vertex format, as glVertexAttribPointer takes it.
struct VertexAttribute {
  unsigned location;
  int components;
  unsigned type;
  bool normalised;
  std::size_t offset;
};

struct VertexFormat {
  std::size_t stride;
  std::span<const VertexAttribute> attributes;
};

// Creates, fills and draws quad batches; owns the index buffer they all share.
class QuadBuffers {
 public:
  // Both need the GL context current.
  void Initialize(QOpenGLExtraFunctions& gl);
  void Release();
  bool Initialized() const { return quadIndices_ != 0; }

  QuadBatch CreateBatch(const VertexFormat& format);
  void DeleteBatch(QuadBatch& batch);
  // Replaces the batch's vertex data with the whole quads of vertices. Streamed data is
  // replaced about every frame; the rest stays until its layer changes.
  template <typename Vertex>
  void Upload(QuadBatch& batch, const std::vector<Vertex>& vertices, bool streamed) {
    const std::size_t quads = vertices.size() / 4;
    UploadBytes(batch, vertices.data(), quads * 4 * sizeof(Vertex), quads, streamed);
  }

  // Uploads vertices that are drawn one by one (points), not as quads.
  template <class Vertex>
  void UploadVertices(QuadBatch& batch, const std::vector<Vertex>& vertices, bool streamed) {
    UploadBytes(batch, vertices.data(), vertices.size() * sizeof(Vertex), 0, streamed);
  }

  // Draws every quad of the batch.
  void DrawAll(const QuadBatch& batch, DrawContext& ctx);
  // Draws the items of the batch that reach into the view.
  void DrawVisible(QuadBatch& batch, const Placement& placement, DrawContext& ctx);

 private:
  void UploadBytes(QuadBatch& batch, const void* data, std::size_t bytes, std::size_t quads, bool streamed);
  void GrowQuadIndices(std::size_t quads);

  QOpenGLExtraFunctions* gl_ = nullptr;
  unsigned quadIndices_ = 0;
  std::size_t quadIndexCapacity_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;  // per draw: visible quad ranges
  std::vector<std::uint32_t> visibleIndices_;
};

}  // namespace vostrell::view
