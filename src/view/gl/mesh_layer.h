// Draws the area meshes (land, water, cities): quads of one colour per mesh, kept on the GPU
// and cut into cells so that a view of part of the map sends few of them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "view/gl/gpu_buffer_cache.h"

class QOpenGLShaderProgram;

namespace vostrell::view {

class MeshLayer {
 public:
  MeshLayer();
  ~MeshLayer();

  // Both need the GL context current. Initialize is false when the program did not link.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);
  void KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads);

  // Draws the parts of the mesh that reach into the view, in the mesh's colour.
  void Draw(const SceneObject& mesh, DrawContext& ctx);

 private:
  std::unique_ptr<QOpenGLShaderProgram> program_;
  GpuBufferCache<std::uint64_t> cache_;  // keyed by the mesh's geometry version
};

}  // namespace vostrell::view
