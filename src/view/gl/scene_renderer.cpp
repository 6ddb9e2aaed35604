#include "view/gl/scene_renderer.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>

namespace vostrell::view {
namespace {

// The map layers are the root's children up to and including the labels.
std::size_t MapLayersEnd(const Scene& scene) {
  return static_cast<std::size_t>(scene.mapLabels.IndexInParent()) + 1;
}

// What the map layers' picture depends on apart from the camera: any change of a map layer object
// (the camera excepted, whose position is the pan) moves the newest version among them.
MapLayerCache::Key MapKeyOf(const Scene& scene, const DrawContext& ctx) {
  MapLayerCache::Key key{.scene = &scene,
                         .background = scene.backgroundVersion,
                         .viewWidth = ctx.viewWidth,
                         .viewHeight = ctx.viewHeight,
                         .devicePixelRatio = ctx.devicePixelRatio};
  for (std::size_t i = 0; i < MapLayersEnd(scene); ++i) {
    const SceneObject& object = scene.Root().Child(i);
    if (object.Kind() != ObjectKind::Camera) key.content = std::max(key.content, object.SubtreeVersion());
  }
  return key;
}

bool MapCacheWantedByEnvironment() {
  const char* setting = std::getenv("VOSTRELL_MAP_CACHE");
  return setting == nullptr || std::strcmp(setting, "0") != 0;
}

}  // namespace

SceneRenderer::SceneRenderer() : mapCacheOn_(MapCacheWantedByEnvironment()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Initialize() {
  if (initialized_) Release();
  gl_.initializeOpenGLFunctions();
  initialized_ = true;
  // Vertex arrays, array textures and samplers need desktop OpenGL 3.3; on anything less only
  // the background is drawn rather than calling functions the driver does not have.
  const QOpenGLContext* context = QOpenGLContext::currentContext();
  const QSurfaceFormat format = context->format();
  usable_ =
      !context->isOpenGLES() && std::pair(format.majorVersion(), format.minorVersion()) >= std::pair(3, 3);
  if (!usable_) {
    qWarning("SceneRenderer: OpenGL %d.%d%s cannot draw the map (3.3 needed)", format.majorVersion(),
             format.minorVersion(), context->isOpenGLES() ? " ES" : "");
    return;
  }
  quads_.Initialize(gl_);
  // Every layer is set up even when one fails, so Release has the same objects to free.
  const bool linked[] = {meshes_.Initialize(), lines_.Initialize(), texts_.Initialize(gl_),
                         sprites_.Initialize(gl_), tools_.Initialize(quads_)};
  usable_ = std::all_of(std::begin(linked), std::end(linked), [](bool ok) { return ok; });
  overlay_.Initialize(quads_);
}

void SceneRenderer::Release() {
  if (!initialized_) return;
  initialized_ = false;
  mapCache_.Release(gl_);
  if (!quads_.Initialized()) return;  // the context could not draw: nothing was made
  meshes_.Release(quads_);
  lines_.Release(quads_);
  texts_.Release(gl_, quads_);
  sprites_.Release(gl_, quads_);
  overlay_.Release(quads_);
  tools_.Release(quads_);
  quads_.Release();
}

void SceneRenderer::Render(const Scene& scene, int width, int height, double devicePixelRatio,
                           const OverlayCallback& overlay) {
  if (!initialized_) Initialize();
  stats_.drawCalls = 0;
  stats_.quadsDrawn = 0;
  stats_.spriteDrawCalls = 0;
  stats_.spritesDrawn = 0;
  stats_.mapCopied = false;
  GLint target = 0;
  gl_.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const Vec3& camera = scene.camera.Position();
  DrawContext ctx{.gl = gl_,
                  .quads = quads_,
                  .counters = stats_,
                  .viewWidth = std::max(width, 1),
                  .viewHeight = std::max(height, 1),
                  .devicePixelRatio = devicePixelRatio,
                  .cameraX = camera.x,
                  .cameraY = camera.y};
  if (!BeginFrame(scene, ctx)) return;
  if (!mapCacheOn_ || !CopyMapLayers(scene, ctx, static_cast<unsigned>(target))) DrawMapLayers(scene, ctx);
  tools_.DrawUnderMovingLayers(lines_, texts_, ctx);
  DrawMovingLayers(scene, ctx);
  ForgetOtherObjects(scene);
  gl_.glDisable(GL_DEPTH_TEST);
  if (overlay) overlay_.Draw(overlay, lines_, texts_, ctx);
  tools_.DrawOnTop(lines_, texts_, ctx);
  gl_.glBindVertexArray(0);
}

bool SceneRenderer::BeginFrame(const Scene& scene, const DrawContext& ctx) {
  gl_.glViewport(0, 0, static_cast<GLsizei>(std::lround(ctx.viewWidth * ctx.devicePixelRatio)),
                 static_cast<GLsizei>(std::lround(ctx.viewHeight * ctx.devicePixelRatio)));
  ClearToBackground(scene);
  if (!usable_) return false;

  gl_.glDisable(GL_CULL_FACE);
  gl_.glDisable(GL_SCISSOR_TEST);
  gl_.glDisable(GL_STENCIL_TEST);
  gl_.glEnable(GL_DEPTH_TEST);
  // Equal depth: the later object in scene order wins.
  gl_.glDepthFunc(GL_LEQUAL);
  gl_.glEnable(GL_BLEND);
  // The framebuffer's alpha stays 1, so the widget composes as an opaque surface.
  gl_.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

void SceneRenderer::ClearToBackground(const Scene& scene) {
  const auto channel = [](int v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; };
  const maps::Rgb8& background = scene.background;
  gl_.glClearColor(channel(background.r), channel(background.g), channel(background.b), 1.0f);
  gl_.glClearDepthf(1.0f);
  gl_.glDepthMask(GL_TRUE);
  gl_.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::DrawMapLayers(const Scene& scene, DrawContext& ctx) {
  DrawObjects(scene, 0, MapLayersEnd(scene), ctx);
}

bool SceneRenderer::CopyMapLayers(const Scene& scene, DrawContext& ctx, unsigned target) {
  const MapLayerCache::Key key = MapKeyOf(scene, ctx);
  const auto viewportWidth = static_cast<int>(std::lround(ctx.viewWidth * ctx.devicePixelRatio));
  const auto viewportHeight = static_cast<int>(std::lround(ctx.viewHeight * ctx.devicePixelRatio));
  std::optional<MapLayerCache::Offset> offset = mapCache_.Lookup(key, ctx.cameraX, ctx.cameraY);
  if (!offset) {
    const std::optional<MapLayerCache::Origin> origin = MapLayerCache::PlanFor(key, ctx.cameraX, ctx.cameraY);
    if (!origin) return false;
    if (!mapCache_.BeginDrawing(gl_, key, *origin)) {
      gl_.glBindFramebuffer(GL_FRAMEBUFFER, target);
      gl_.glViewport(0, 0, viewportWidth, viewportHeight);
      return false;
    }
    ClearToBackground(scene);
    DrawContext pictureCtx{.gl = gl_,
                           .quads = quads_,
                           .counters = stats_,
                           .viewWidth = origin->width,
                           .viewHeight = origin->height,
                           .devicePixelRatio = ctx.devicePixelRatio,
                           .cameraX = origin->cameraX,
                           .cameraY = origin->cameraY};
    DrawMapLayers(scene, pictureCtx);
    mapCache_.FinishDrawing(key, *origin);
    ++stats_.mapRedraws;
    offset = mapCache_.Lookup(key, ctx.cameraX, ctx.cameraY);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, target);
    gl_.glViewport(0, 0, viewportWidth, viewportHeight);
    if (!offset) return false;
  }
  if (!mapCache_.CopyTo(gl_, target, *offset, viewportWidth, viewportHeight)) {
    // This target cannot take the copy: draw the map directly from now on.
    qWarning("SceneRenderer: the map layers cannot be copied into this view; drawing them directly");
    mapCacheOn_ = false;
    return false;
  }
  stats_.mapCopied = true;
  return true;
}

void SceneRenderer::SetMapLayerCache(bool on) { mapCacheOn_ = on; }

void SceneRenderer::DrawMovingLayers(const Scene& scene, DrawContext& ctx) {
  DrawObjects(scene, MapLayersEnd(scene), scene.Root().ChildCount(), ctx);
  // The info text stays readable over everything in the scene.
  if (EffectivelyVisible(scene.hoverText)) {
    gl_.glDisable(GL_DEPTH_TEST);
    texts_.Draw(scene.hoverText, false, ctx);
    gl_.glEnable(GL_DEPTH_TEST);
  }
}

void SceneRenderer::DrawObjects(const Scene& scene, std::size_t first, std::size_t end, DrawContext& ctx) {
  for (std::size_t i = first; i < end; ++i) {
    const SceneObject& object = scene.Root().Child(i);
    if (&object == &scene.hoverText || !EffectivelyVisible(object)) continue;
    switch (object.Kind()) {
      case ObjectKind::Mesh: meshes_.Draw(object, ctx); break;
      case ObjectKind::Lines: lines_.Draw(object, ctx); break;
      case ObjectKind::FlatText: texts_.Draw(object, true, ctx); break;
      case ObjectKind::Sprite: sprites_.Draw(object, scene, ctx); break;
      case ObjectKind::Camera:
      case ObjectKind::Light:
      case ObjectKind::DirectOpenGL:  // the window's overlay, drawn after the scene
        break;
    }
  }
}

void SceneRenderer::ForgetOtherObjects(const Scene& scene) {
  std::unordered_set<const SceneObject*> present;
  for (std::size_t i = 0; i < scene.Root().ChildCount(); ++i) present.insert(&scene.Root().Child(i));
  meshes_.KeepOnly(present, quads_);
  lines_.KeepOnly(present, quads_);
  texts_.KeepOnly(present, quads_);
  sprites_.KeepOnly(present, quads_);
}

}  // namespace vostrell::view
