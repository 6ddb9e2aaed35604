// Draws the unit icons: every icon under a sprite layer in one streamed buffer and one draw
// call, lit and textured in the shader from the icon material table and picture array.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "telemetry/icon_shading.h"
#include "view/gl/gpu_buffer_cache.h"

class QOpenGLExtraFunctions;
class QOpenGLShaderProgram;

namespace vostrell::view {

class SpriteLayer {
 public:
  SpriteLayer();
  ~SpriteLayer();

  // Both need the GL context current. Initialize uploads the pictures and materials and is
  // false when the program did not link.
  bool Initialize(LayerSetup& setup);
  void Release(LayerSetup& setup);
  void KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads);

  // How an icon texel combines with its material's lit colour.
  void SetTextureMode(telemetry::TextureMode mode) { textureMode_ = mode; }
  telemetry::TextureMode TextureMode() const { return textureMode_; }

  // Draws the icons under the layer, lit by the scene's two lights.
  void Draw(const SceneObject& layer, const Scene& scene, DrawContext& ctx);

 private:
  void UploadPictures(QOpenGLExtraFunctions& gl);
  // Uploads a corner of every shown icon under the layer in scene coordinates (every transform
  // applied), turned by its rotation, with its picture's layer and its material row.
  void BakeIcons(const SceneObject& layer, QuadBatch& batch, QuadBuffers& quads) const;

  std::unique_ptr<QOpenGLShaderProgram> program_;
  GpuBufferCache<std::uint64_t> cache_;  // keyed by the layer's subtree version
  unsigned pictureTexture_ = 0, materialTexture_ = 0;
  std::vector<float> materialLayers_;  // picture layer of each material
  telemetry::TextureMode textureMode_ = telemetry::TextureMode::Modulate;
};

}  // namespace vostrell::view
