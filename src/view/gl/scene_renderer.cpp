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
#include "view/gl/sprite_layer.h"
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

SceneRenderer::SceneRenderer() = default;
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
  quads_.Initialize(*this);
  const bool linked[] = {meshes_.Initialize(), lines_.Initialize(), texts_.Initialize(*this),
                         sprites_.Initialize(*this)};
  usable_ = std::all_of(std::begin(linked), std::end(linked), [](bool ok) { return ok; });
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
  sprites_.Release(*this, quads_);
  quads_.DeleteBatch(overlayLines_);
  quads_.DeleteBatch(overlayTexts_);
  quads_.Release();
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
        sprites_.Draw(object, scene, ctx);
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
