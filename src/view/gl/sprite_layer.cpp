/*
 * Turns the icons under a layer into textured quads and draws them in one call. Initialize builds
 * the program and uploads two textures: an array with one picture per layer, and a table with one
 * row of colours per material. Draw has BakeIcons rebuild the vertices when the layer's subtree
 * version changes, then sets lights and textures and draws the batch. UploadPictures also fills
 * materialLayers_, which BakeIcons reads, so Initialize must come before the first Draw.
 */
#include "view/gl/sprite_layer.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "telemetry/icon_pictures.h"
#include "telemetry/material_library.h"
#include "view/gl/layer_baking.h"
#include "view/gl/shaders.h"

namespace vostrell::view {
namespace {

// One corner of an icon in scene coordinates, its picture texel and material row and layer
// (material -1: an icon without material, drawn plain grey).
#pragma pack(push, 1)
struct SpriteVertex {
  float position[3];
  float texCoord[2];
  float material[2];
};
#pragma pack(pop)

constexpr VertexAttribute kSpriteAttributes[] = {{0, 3, GL_FLOAT, false, offsetof(SpriteVertex, position)},
                                                 {1, 2, GL_FLOAT, false, offsetof(SpriteVertex, texCoord)},
                                                 {2, 2, GL_FLOAT, false, offsetof(SpriteVertex, material)}};

}  // namespace

SpriteLayer::SpriteLayer()
    : cache_({sizeof(SpriteVertex), kSpriteAttributes}, &RenderCounters::spriteUploads) {}
// Defaulted here because unique_ptr needs the complete program type to destroy it, and the header
// only declares it. The textures are not freed here: Release must run first.
SpriteLayer::~SpriteLayer() = default;

bool SpriteLayer::Initialize(LayerSetup& setup) {
  program_ = BuildProgram(ShaderKind::Sprite);
  UploadPictures(setup.gl);
  return program_->isLinked();
}

void SpriteLayer::Release(LayerSetup& setup) {
  QOpenGLExtraFunctions& gl = setup.gl;
  cache_.Release(setup.quads);
  const unsigned textures[] = {pictureTexture_, materialTexture_};
  gl.glDeleteTextures(2, textures);
  pictureTexture_ = materialTexture_ = 0;
  program_.reset();
}

void SpriteLayer::KeepOnly(const std::unordered_set<const SceneObject*>& present, QuadBuffers& quads) {
  cache_.KeepOnly(present, quads);
}

void SpriteLayer::UploadPictures(QOpenGLExtraFunctions& gl) {
  namespace tm = vostrell::telemetry;
  const auto& stems = tm::PictureStems();
  // A stem's position in the list is its layer number; the material loop below relies on the same
  // order.
  const int layers = static_cast<int>(stems.size());
  constexpr int kSize = tm::kPictureSize;

  // All pictures in one array texture, so every icon of a frame goes out in one draw call. The
  // texels of a picture's top-left colour are its background: alpha 0.
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(layers) * kSize * kSize * 4);
  for (int layer = 0; layer < layers; ++layer) {
    const tm::IconPicture* picture = tm::FindPicture(stems[static_cast<std::size_t>(layer)]);
    if (!picture) picture = &tm::PictureOfMaterial(-1);
    const std::uint32_t background = picture->rgb[0];
    std::uint8_t* out = texels.data() + static_cast<std::size_t>(layer) * kSize * kSize * 4;
    // Unpacks 0xRRGGBB into four bytes: 0x204060 gives 0x20, 0x40, 0x60, then alpha 255, or 0 if
    // it equals the background.
    for (std::uint32_t rgb : picture->rgb) {
      *out++ = static_cast<std::uint8_t>(rgb >> 16);
      *out++ = static_cast<std::uint8_t>(rgb >> 8);
      *out++ = static_cast<std::uint8_t>(rgb);
      *out++ = rgb == background ? 0 : 255;
    }
  }
  gl.glGenTextures(1, &pictureTexture_);
  gl.glBindTexture(GL_TEXTURE_2D_ARRAY, pictureTexture_);
  gl.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kSize, kSize, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  texels.data());
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete and sample as black.
  gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  const auto& materials = tm::IconMaterials();
  std::vector<float> table;
  table.reserve(materials.size() * 12);
  // Layer 1 stays for a material whose stem is not in the list.
  materialLayers_.assign(materials.size(), 1.0f);
  for (std::size_t m = 0; m < materials.size(); ++m) {
    // Three texels of four floats per row, in this order: x 0 diffuse, 1 emission, 2 ambient. Row
    // m belongs to material m, the number baked into the vertices.
    for (const tm::Rgba& c : {materials[m].diffuse, materials[m].emission, materials[m].ambient})
      table.insert(table.end(), {c.r, c.g, c.b, c.a});
    const auto stem = std::find(stems.begin(), stems.end(), materials[m].stem);
    if (stem != stems.end()) materialLayers_[m] = static_cast<float>(stem - stems.begin());
  }
  gl.glGenTextures(1, &materialTexture_);
  gl.glBindTexture(GL_TEXTURE_2D, materialTexture_);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, static_cast<GLsizei>(materials.size()), 0, GL_RGBA,
                  GL_FLOAT, table.data());
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void SpriteLayer::BakeIcons(const SceneObject& layer, QuadBatch& batch, QuadBuffers& quads) const {
  const Vec3 origin = WorldPosition(layer);
  float sx = 1, sy = 1;
  ParentScale(layer, sx, sy);
  // The baked positions already hold the parents' and the layer's scale: a parent scale of 2 and a
  // layer scale of 0.5 start the walk at 1.
  const LocalFrame layerFrame{origin.x, origin.y, origin.z, sx * layer.ScaleX(), sy * layer.ScaleY()};
  std::vector<SpriteVertex> vertices;
  vertices.reserve(layer.ChildCount() * 4);
  const auto& materials = telemetry::IconMaterials();
  auto visit = [&](const SceneObject& object, const LocalFrame& frame) {
    if (&object == &layer) return;  // the layer itself is only the icons' parent
    const float halfW = 0.5f * object.Width() * frame.scaleX;
    const float halfH = 0.5f * object.Height() * frame.scaleY;
    const float angle = object.Rotation() * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    float material = -1, pictureLayer = 0;
    if (object.Material() >= 0) {
      // An index outside the library shows the "unknown" picture in the colours of "unknown0".
      const bool known = object.Material() < static_cast<int>(materials.size());
      // Row 1 replaces an index past the end: with 40 materials, index 57 reads row 1 and
      // materialLayers_[1]. A negative index does not get here and keeps material -1.
      material = static_cast<float>(known ? object.Material() : 1);
      pictureLayer = materialLayers_[static_cast<std::size_t>(material)];
    }
    // Each row is x sign, y sign, u, v. Scene y points up while the picture's first row is its
    // top, so y +1 goes with v 0.
    static constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    for (const auto& k : kCorners) {
      const float x = k[0] * halfW, y = k[1] * halfH;
      // Turns counter-clockwise with y up: at 90 degrees, half sizes 10 and 5 take the corner
      // (-10, 5) to (-5, -10).
      vertices.push_back(SpriteVertex{{frame.x + x * c - y * s, frame.y + x * s + y * c, frame.z},
                                      {k[2], k[3]},
                                      {material, pictureLayer}});
    }
  };
  ForEachShown(layer, layerFrame, visit);
  quads.Upload(batch, vertices, true);
}

void SpriteLayer::Draw(const SceneObject& layer, const Scene& scene, DrawContext& ctx) {
  // The icons move with every telemetry picture: the buffer is rebuilt whenever anything under
  // the layer changed, positions baked in scene coordinates.
  QuadBatch& batch = cache_
                         .Refresh(layer, layer.SubtreeVersion(), ctx,
                                  [&](auto& entry) { BakeIcons(layer, entry.batch, ctx.quads); })
                         .batch;
  if (batch.quads == 0) return;

  // The vertices are in scene coordinates, so the scene's placement applies; with the layer's own,
  // its position and scale would count twice.
  const Placement placement = ctx.PlaceScene();
  UseProgram(*program_, placement, ctx);
  // Attenuation at one fixed distance, 1 / (constant + linear * distance): a denominator of 0.5
  // gives 2. One near zero or below gives 1e6 instead of a division by zero or a negative light.
  const auto attenuated = [](const SceneObject& light) {
    const float denominator =
        light.ConstantAttenuation() + light.LinearAttenuation() * telemetry::kLightDistance;
    return denominator > 1e-6f ? 1.0f / denominator : 1e6f;
  };
  program_->setUniformValue("uLight", attenuated(scene.sceneLight) + attenuated(scene.mapLight));
  program_->setUniformValue("uAmbient", telemetry::kGlobalAmbient);
  program_->setUniformValue("uBlend", textureMode_ == telemetry::TextureMode::Blend ? 1 : 0);
  program_->setUniformValue("uPictures", 1);
  program_->setUniformValue("uMaterials", 2);
  ctx.gl.glActiveTexture(GL_TEXTURE1);
  ctx.gl.glBindTexture(GL_TEXTURE_2D_ARRAY, pictureTexture_);
  ctx.gl.glActiveTexture(GL_TEXTURE2);
  ctx.gl.glBindTexture(GL_TEXTURE_2D, materialTexture_);
  ctx.gl.glActiveTexture(GL_TEXTURE0);
  // BakeIcons records no items with bounds, so the batch is drawn whole.
  ctx.quads.DrawAll(batch, ctx);
  ++ctx.counters.spriteDrawCalls;
  ctx.counters.spritesDrawn += static_cast<int>(batch.quads);
}

}  // namespace vostrell::view
