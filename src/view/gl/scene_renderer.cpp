#include "view/gl/scene_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "telemetry/icon_pictures.h"
#include "telemetry/material_library.h"
#include "view/gl/glyph_atlas.h"
#include "view/gl/layer_baking.h"
#include "view/gl/line_layer.h"
#include "view/gl/mesh_layer.h"
#include "view/gl/shaders.h"
#include "view/gl/text_layer.h"

namespace vostrell::view {

void OverlayPainter::Text(float x, float y, const std::u16string& text, Colour colour) {
  items_.push_back({true, texts_.size()});
  texts_.push_back({x, y, text, colour});
}

void OverlayPainter::Polyline(std::vector<std::pair<float, float>> points, float widthPx, Colour colour) {
  items_.push_back({false, lines_.size()});
  lines_.push_back({std::move(points), widthPx, colour});
}

namespace {

#pragma pack(push, 1)
struct SpriteVertex {
  float position[3];
  float texCoord[2];
  float material[2];
};
#pragma pack(pop)

constexpr VertexAttribute kSpriteAttributes[] = {
    {0, 3, GL_FLOAT, false, offsetof(SpriteVertex, position)},
    {1, 2, GL_FLOAT, false, offsetof(SpriteVertex, texCoord)},
    {2, 2, GL_FLOAT, false, offsetof(SpriteVertex, material)}};
constexpr VertexFormat kSpriteFormat{sizeof(SpriteVertex), kSpriteAttributes};

}  // namespace

SceneRenderer::SceneRenderer()
    : sprites_(kSpriteFormat, &RenderCounters::spriteUploads) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Initialize() {
  if (initialized_) Release();
  initializeOpenGLFunctions();
  initialized_ = true;
  // Vertex arrays, array textures and samplers need desktop OpenGL 3.3; on anything less only
  // the background is drawn rather than calling functions the driver does not have.
  const QOpenGLContext* context = QOpenGLContext::currentContext();
  const QSurfaceFormat format = context->format();
  usable_ = !context->isOpenGLES() && std::pair(format.majorVersion(), format.minorVersion()) >= std::pair(3, 3);
  if (!usable_) {
    qWarning("SceneRenderer: OpenGL %d.%d%s cannot draw the map (3.3 needed)", format.majorVersion(),
             format.minorVersion(), context->isOpenGLES() ? " ES" : "");
    return;
  }
  spriteProgram_ = BuildProgram(ShaderKind::Sprite);
  for (const auto* program : {spriteProgram_.get()})
    usable_ = usable_ && program->isLinked();
  usable_ = meshes_.Initialize() && usable_;
  usable_ = lines_.Initialize() && usable_;
  usable_ = texts_.Initialize(*this) && usable_;
  quads_.Initialize(*this);
  UploadIconTextures();
  overlayLines_ = quads_.CreateBatch(kLineVertexFormat);
  overlayTexts_ = quads_.CreateBatch(kTextVertexFormat);
}

void SceneRenderer::Release() {
  if (!initialized_) return;
  initialized_ = false;
  if (!quads_.Initialized()) return;  // the context could not draw: nothing was made
  meshes_.Release(quads_);
  lines_.Release(quads_);
  texts_.Release(*this, quads_);
  sprites_.Release(quads_);
  quads_.DeleteBatch(overlayLines_);
  quads_.DeleteBatch(overlayTexts_);
  quads_.Release();
  const unsigned textures[] = {pictureTexture_, materialTexture_};
  glDeleteTextures(2, textures);
  pictureTexture_ = materialTexture_ = 0;
  spriteProgram_.reset();
}

void SceneRenderer::UploadIconTextures() {
  namespace tm = vostrell::telemetry;
  const auto& stems = tm::PictureStems();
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
    for (std::uint32_t rgb : picture->rgb) {
      *out++ = static_cast<std::uint8_t>(rgb >> 16);
      *out++ = static_cast<std::uint8_t>(rgb >> 8);
      *out++ = static_cast<std::uint8_t>(rgb);
      *out++ = rgb == background ? 0 : 255;
    }
  }
  glGenTextures(1, &pictureTexture_);
  glBindTexture(GL_TEXTURE_2D_ARRAY, pictureTexture_);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kSize, kSize, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  const auto& materials = tm::IconMaterials();
  std::vector<float> table;
  table.reserve(materials.size() * 12);
  materialLayers_.assign(materials.size(), 1.0f);
  for (std::size_t m = 0; m < materials.size(); ++m) {
    for (const tm::Rgba& c : {materials[m].diffuse, materials[m].emission, materials[m].ambient})
      table.insert(table.end(), {c.r, c.g, c.b, c.a});
    const auto stem = std::find(stems.begin(), stems.end(), materials[m].stem);
    if (stem != stems.end()) materialLayers_[m] = static_cast<float>(stem - stems.begin());
  }
  glGenTextures(1, &materialTexture_);
  glBindTexture(GL_TEXTURE_2D, materialTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, static_cast<GLsizei>(materials.size()), 0, GL_RGBA, GL_FLOAT,
               table.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void SceneRenderer::Render(const Scene& scene, int width, int height, double devicePixelRatio,
                           const OverlayCallback& overlay) {
  if (!initialized_) Initialize();
  stats_.drawCalls = 0;
  stats_.quadsDrawn = 0;
  stats_.spriteDrawCalls = 0;
  stats_.spritesDrawn = 0;
  const Vec3& camera = scene.camera.Position();
  DrawContext ctx{*this, quads_, stats_, std::max(width, 1), std::max(height, 1), devicePixelRatio, camera.x, camera.y};

  glViewport(0, 0, static_cast<GLsizei>(std::lround(ctx.viewWidth * devicePixelRatio)),
             static_cast<GLsizei>(std::lround(ctx.viewHeight * devicePixelRatio)));
  const auto channel = [](int v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; };
  glClearColor(channel(scene.background.r), channel(scene.background.g), channel(scene.background.b), 1.0f);
  glClearDepthf(1.0f);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!usable_) return;

  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  // Equal depth: the later object in scene order wins.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_BLEND);
  // The framebuffer's alpha stays 1, so the widget composes as an opaque surface.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  const SceneObject& root = scene.Root();
  std::unordered_set<const SceneObject*> present;
  for (std::size_t i = 0; i < root.ChildCount(); ++i) {
    const SceneObject& object = root.Child(i);
    present.insert(&object);
    if (&object == &scene.hoverText || !EffectivelyVisible(object)) continue;
    switch (object.Kind()) {
      case ObjectKind::Mesh:
        meshes_.Draw(object, ctx);
        break;
      case ObjectKind::Lines:
        lines_.Draw(object, ctx);
        break;
      case ObjectKind::FlatText:
        texts_.Draw(object, true, ctx);
        break;
      case ObjectKind::Sprite:
        DrawSprites(scene, object, ctx);
        break;
      case ObjectKind::Camera:
      case ObjectKind::Light:
      case ObjectKind::DirectOpenGL:
        break;
    }
  }
  // The info text stays readable over everything in the scene.
  if (EffectivelyVisible(scene.hoverText)) {
    glDisable(GL_DEPTH_TEST);
    texts_.Draw(scene.hoverText, false, ctx);
    glEnable(GL_DEPTH_TEST);
  }

  // GPU copies of objects that left the scene (another scene rendered by this renderer).
  meshes_.KeepOnly(present, quads_);
  lines_.KeepOnly(present, quads_);
  texts_.KeepOnly(present, quads_);
  sprites_.KeepOnly(present, quads_);

  glDisable(GL_DEPTH_TEST);
  if (overlay) DrawOverlay(overlay, ctx);
  glBindVertexArray(0);
}

void SceneRenderer::DrawSprites(const Scene& scene, const SceneObject& layer, DrawContext& ctx) {
  // The icons move with every telemetry picture: the buffer is rebuilt whenever anything under
  // the layer changed, positions baked in scene coordinates.
  QuadBatch& batch = sprites_.Refresh(layer, layer.SubtreeVersion(), ctx, [&](auto& entry) {
    const Vec3 origin = WorldPosition(layer);
    float sx = 1, sy = 1;
    ParentScale(layer, sx, sy);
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
        material = static_cast<float>(known ? object.Material() : 1);
        pictureLayer = materialLayers_[static_cast<std::size_t>(material)];
      }
      static constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
      for (const auto& k : kCorners) {
        const float x = k[0] * halfW, y = k[1] * halfH;
        vertices.push_back(
            SpriteVertex{{frame.x + x * c - y * s, frame.y + x * s + y * c, frame.z}, {k[2], k[3]}, {material, pictureLayer}});
      }
    };
    ForEachShown(layer, layerFrame, visit);
    quads_.Upload(entry.batch, vertices, true);
  }).batch;
  if (batch.quads == 0) return;

  const Placement placement = ctx.PlaceScene();
  UseProgram(*spriteProgram_, placement, ctx);
  const auto attenuated = [](const SceneObject& light) {
    const float denominator =
        light.ConstantAttenuation() + light.LinearAttenuation() * telemetry::kLightDistance;
    return denominator > 1e-6f ? 1.0f / denominator : 1e6f;
  };
  spriteProgram_->setUniformValue("uLight", attenuated(scene.sceneLight) + attenuated(scene.mapLight));
  spriteProgram_->setUniformValue("uAmbient", telemetry::kGlobalAmbient);
  spriteProgram_->setUniformValue("uBlend", textureMode_ == telemetry::TextureMode::Blend ? 1 : 0);
  spriteProgram_->setUniformValue("uPictures", 1);
  spriteProgram_->setUniformValue("uMaterials", 2);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, pictureTexture_);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, materialTexture_);
  glActiveTexture(GL_TEXTURE0);
  quads_.DrawAll(batch, ctx);
  ++ctx.counters.spriteDrawCalls;
  ctx.counters.spritesDrawn += static_cast<int>(batch.quads);
}

void SceneRenderer::DrawOverlay(const OverlayCallback& overlay, DrawContext& ctx) {
  OverlayPainter painter(ctx.viewWidth, ctx.viewHeight);
  overlay(painter);
  if (painter.Items().empty()) return;

  const Placement window = Placement::WindowPixels();  // overlay coordinates are window pixels already
  const GlyphMetrics& metrics = texts_.Metrics();
  std::vector<LineVertex> lineVertices;
  std::vector<TextVertex> textVertices;
  std::vector<std::array<float, 3>> nodes;

  // Consecutive calls of one kind share a draw; a change of kind flushes, which keeps the
  // painter's call order (a text drawn after a bar lies on it).
  auto flush = [&] {
    if (!lineVertices.empty()) {
      quads_.Upload(overlayLines_, lineVertices, true);
      lines_.DrawBatch(overlayLines_, window, ctx);
      lineVertices.clear();
    }
    if (!textVertices.empty()) {
      quads_.Upload(overlayTexts_, textVertices, true);
      texts_.DrawBatch(overlayTexts_, window, true, ctx);
      textVertices.clear();
    }
  };
  bool textRun = painter.Items().front().isText;
  for (const OverlayPainter::Item& item : painter.Items()) {
    if (item.isText != textRun) {
      flush();
      textRun = item.isText;
    }
    if (item.isText) {
      const auto& t = painter.Texts()[item.index];
      AppendText(textVertices, t.text, TextLayout::Top, metrics, t.x, t.y, 1, 1, 0, t.colour);
    } else {
      const auto& l = painter.Lines()[item.index];
      nodes.clear();
      for (const auto& [x, y] : l.points) nodes.push_back({x, y, 0});
      AppendSegments(lineVertices, nodes, l.colour, l.width, false);
    }
  }
  flush();
}

}  // namespace vostrell::view
