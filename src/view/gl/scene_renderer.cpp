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

// The drawing order, back to front. Each step draws over the ones before it, but for the trails,
// whose depth (depth::kTrails) puts them over the route line and below the icons drawn after them.
enum class DrawStep {
  MapLayers,     // areas, lines and map labels, from the offscreen copy when it serves
  MapDim,        // the tools' darkening of the map
  UnderMoving,   // range and threat rings, their labels, the reference point
  Trails,        // the trails' dots
  MovingLayers,  // markers and icons, the route line and its labels
  UnitLabels,    // the labels of the units and their leader lines
  HoverText,     // the text of the unit under the pointer
  ScaleBar,      // the scale label, the unit count and the scale bar
  OnTop,         // measuring, the position readout, the data watch's warning
};
constexpr DrawStep kDrawingOrder[] = {DrawStep::MapLayers, DrawStep::MapDim,       DrawStep::UnderMoving,
                                      DrawStep::Trails,    DrawStep::MovingLayers, DrawStep::UnitLabels,
                                      DrawStep::HoverText, DrawStep::ScaleBar,     DrawStep::OnTop};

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

// Whether anything drawn after the map layers can lie below them, so the copy must bring their
// depth: the route line lies at the map's own depth, below the map lines and labels, which hide it.
// Every other object drawn later lies over the map, and the frame's cleared depth serves it alike.
bool NeedsMapDepth(const Scene& scene) {
  return EffectivelyVisible(scene.routeLine) && scene.routeLine.Nodes().size() >= 2;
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
  LayerSetup setup{gl_, quads_};
  const bool linked[] = {meshes_.Initialize(setup), lines_.Initialize(setup), texts_.Initialize(setup),
                         sprites_.Initialize(setup), windowPicture_.Initialize(setup)};
  usable_ = std::all_of(std::begin(linked), std::end(linked), [](bool ok) { return ok; });
}

void SceneRenderer::Release() {
  if (!initialized_) return;
  initialized_ = false;
  mapCache_.Release(gl_);
  backdrop_.Release(gl_);
  if (!quads_.Initialized()) return;  // the context could not draw: nothing was made
  LayerSetup setup{gl_, quads_};
  meshes_.Release(setup);
  lines_.Release(setup);
  texts_.Release(setup);
  sprites_.Release(setup);
  windowPicture_.Release(setup);
  quads_.Release();
}

void SceneRenderer::Render(const Scene& scene, int width, int height, double devicePixelRatio) {
  if (!initialized_) Initialize();
  stats_.drawCalls = 0;
  stats_.quadsDrawn = 0;
  stats_.spriteDrawCalls = 0;
  stats_.spritesDrawn = 0;
  stats_.mapCopied = false;
  stats_.ringsKept = 0;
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
  const ToolsPicture& picture = windowPicture_.TakePicture();
  for (const DrawStep step : kDrawingOrder) {
    switch (step) {
      case DrawStep::MapLayers:
        if (!mapCacheOn_ || !CopyMapLayers(scene, ctx, static_cast<unsigned>(target), picture))
          DrawMapLayers(scene, ctx);
        break;
      case DrawStep::MapDim:
        // The backdrop holds the darkening with the rings it keeps.
        if (picture.mapDim <= 0 || stats_.ringsKept > 0) break;
        gl_.glDisable(GL_DEPTH_TEST);
        windowPicture_.DrawMapDim(lines_, texts_, ctx);
        gl_.glEnable(GL_DEPTH_TEST);
        break;
      case DrawStep::UnderMoving:
        if (picture.underRoute.Empty()) break;
        // Over what is drawn so far, without depth, so the objects drawn after it lie over it as
        // they lie over the map.
        gl_.glDisable(GL_DEPTH_TEST);
        windowPicture_.DrawLevel(picture.underRoute, Placement::WindowPixels(), lines_, texts_, ctx,
                                 stats_.ringsKept > 0 ? &liveRings_ : nullptr);
        gl_.glEnable(GL_DEPTH_TEST);
        break;
      case DrawStep::Trails: DrawTrails(ctx); break;
      case DrawStep::MovingLayers:
        DrawMovingLayers(scene, ctx);
        ForgetOtherObjects(scene);
        break;
      case DrawStep::UnitLabels:
        if (picture.unitLabels.Empty()) break;
        // Over the icons whatever their depth; the hover text after them keeps its own depth rule.
        gl_.glDisable(GL_DEPTH_TEST);
        windowPicture_.DrawLevel(picture.unitLabels, Placement::WindowPixels(), lines_, texts_, ctx);
        gl_.glEnable(GL_DEPTH_TEST);
        break;
      case DrawStep::HoverText: DrawHoverText(scene, ctx); break;
      case DrawStep::ScaleBar: DrawOnTop(picture.scaleBar, ctx); break;
      case DrawStep::OnTop: DrawOnTop(picture.onTop, ctx); break;
    }
  }
  gl_.glBindVertexArray(0);
}

void SceneRenderer::DrawTrails(DrawContext& ctx) {
  const ToolsPicture::Level& trails = windowPicture_.Picture().underIcons;
  if (trails.Empty()) return;
  // Drawn whatever lies below, and leaving their depth for the layers drawn after them.
  Placement placement = Placement::WindowPixels();
  placement.depthBase = depth::kTrails;
  gl_.glEnable(GL_DEPTH_TEST);
  gl_.glDepthFunc(GL_ALWAYS);
  windowPicture_.DrawLevel(trails, placement, lines_, texts_, ctx);
  gl_.glDepthFunc(GL_LEQUAL);
}

void SceneRenderer::DrawOnTop(const ToolsPicture::Level& level, DrawContext& ctx) {
  gl_.glDisable(GL_DEPTH_TEST);
  windowPicture_.DrawLevel(level, Placement::WindowPixels(), lines_, texts_, ctx);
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

bool SceneRenderer::CopyMapLayers(const Scene& scene, DrawContext& ctx, unsigned target,
                                  const ToolsPicture& picture) {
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
  const bool depth = NeedsMapDepth(scene);
  if (CopyBackdrop(ctx, target, *offset, viewportWidth, viewportHeight, picture, depth)) {
    stats_.mapCopied = true;
    return true;
  }
  if (!mapCache_.CopyTo(gl_, target, *offset, viewportWidth, viewportHeight, depth)) {
    // This target cannot take the copy: draw the map directly from now on.
    qWarning("SceneRenderer: the map layers cannot be copied into this view; drawing them directly");
    mapCacheOn_ = false;
    return false;
  }
  stats_.mapCopied = true;
  return true;
}

bool SceneRenderer::CopyBackdrop(DrawContext& ctx, unsigned target, const MapLayerCache::Offset& offset,
                                 int viewportWidth, int viewportHeight, const ToolsPicture& picture,
                                 bool depth) {
  const std::vector<ToolsPicture::Ring>& rings = picture.underRoute.rings;
  snappedRings_.clear();
  for (const ToolsPicture::Ring& ring : rings) snappedRings_.push_back(SnappedRing(ring));
  const BackdropCache::Key key{.mapPicture = mapCache_.Generation(),
                               .mapX = offset.x,
                               .mapY = offset.y,
                               .width = viewportWidth,
                               .height = viewportHeight,
                               .mapDim = picture.mapDim};
  const bool served = backdrop_.Serves(key);
  const RingKeeper::Plan& plan = ringKeeper_.Next(snappedRings_, served);
  if (plan.keptCount == 0) return false;
  const auto giveUp = [&] {
    ringKeeper_.Forget();
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, target);
    gl_.glViewport(0, 0, viewportWidth, viewportHeight);
    return false;
  };
  if (plan.remake) {
    std::swap(keptRings_, lastKept_);
    keptRings_.clear();
    for (std::size_t i = 0; i < snappedRings_.size(); ++i)
      if (plan.kept[i]) keptRings_.push_back(snappedRings_[i]);
    if (served && PatchBackdrop(ctx, offset, viewportWidth, viewportHeight, picture)) {
      ++stats_.backdropPatches;
    } else {
      if (!backdrop_.BeginDrawing(gl_, key) ||
          !mapCache_.CopyTo(gl_, backdrop_.Framebuffer(), offset, viewportWidth, viewportHeight))
        return giveUp();
      gl_.glViewport(0, 0, viewportWidth, viewportHeight);
      DrawOverBackdropMap(keptRings_, picture.mapDim, ctx);
      backdrop_.FinishDrawing(key);
      ++stats_.backdropRedraws;
    }
  }
  if (!backdrop_.CopyTo(gl_, target, depth)) return giveUp();
  gl_.glViewport(0, 0, viewportWidth, viewportHeight);
  liveRings_.clear();
  for (std::size_t i = 0; i < snappedRings_.size(); ++i)
    if (!plan.kept[i]) liveRings_.push_back(snappedRings_[i]);
  stats_.ringsKept = plan.keptCount;
  return true;
}

bool SceneRenderer::PatchBackdrop(DrawContext& ctx, const MapLayerCache::Offset& offset, int viewportWidth,
                                  int viewportHeight, const ToolsPicture& picture) {
  // Where the kept rings changed, the backdrop is drawn anew: the map copy, the darkening and every
  // kept ring that reaches there, in their order, give there what drawing it all anew gives, and
  // the rest of it stays as it is. Many or large changes are cheaper drawn anew whole.
  constexpr std::size_t kMostPatches = 8;
  RingsNotInBoth(lastKept_, keptRings_, changedRings_);
  if (changedRings_.empty() || changedRings_.size() > kMostPatches) return false;
  const double dpr = ctx.devicePixelRatio;
  const double viewArea = static_cast<double>(viewportWidth) * viewportHeight;
  double area = 0;
  struct Box {
    int x, y, width, height;
  };
  std::vector<Box> boxes;
  for (const ToolsPicture::Ring& ring : changedRings_) {
    const RingArea a = AreaOf(ring);
    // Framebuffer pixels, counted from the bottom, one pixel wider all round.
    const double left = std::floor(a.left * dpr) - 1, right = std::ceil(a.right * dpr) + 1;
    const double bottom = std::floor((ctx.viewHeight - a.bottom) * dpr) - 1;
    const double top = std::ceil((ctx.viewHeight - a.top) * dpr) + 1;
    const double x0 = std::max(left, 0.0), y0 = std::max(bottom, 0.0);
    const double x1 = std::min(right, static_cast<double>(viewportWidth));
    const double y1 = std::min(top, static_cast<double>(viewportHeight));
    if (!(x1 > x0 && y1 > y0)) continue;  // wholly outside the view (or not a number)
    area += (x1 - x0) * (y1 - y0);
    boxes.push_back(
        {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
  }
  if (area > viewArea / 2) return false;
  for (const Box& box : boxes) {
    gl_.glEnable(GL_SCISSOR_TEST);
    gl_.glScissor(box.x, box.y, box.width, box.height);
    const bool copied = mapCache_.CopyTo(gl_, backdrop_.Framebuffer(), offset, viewportWidth, viewportHeight);
    backdrop_.Bind(gl_);
    if (!copied) {
      gl_.glDisable(GL_SCISSOR_TEST);
      return false;
    }
    // The kept rings that reach into the box (in window pixels, y down).
    const double boxLeft = box.x / dpr, boxRight = (box.x + box.width) / dpr;
    const double boxTop = ctx.viewHeight - (box.y + box.height) / dpr,
                 boxBottom = ctx.viewHeight - box.y / dpr;
    patchRings_.clear();
    for (const ToolsPicture::Ring& ring : keptRings_) {
      const RingArea a = AreaOf(ring);
      if (a.right >= boxLeft && a.left <= boxRight && a.bottom >= boxTop && a.top <= boxBottom)
        patchRings_.push_back(ring);
    }
    DrawOverBackdropMap(patchRings_, picture.mapDim, ctx);
    gl_.glDisable(GL_SCISSOR_TEST);
  }
  return true;
}

void SceneRenderer::DrawOverBackdropMap(std::span<const ToolsPicture::Ring> rings, float mapDim,
                                        DrawContext& ctx) {
  // As the map dim and under-moving steps draw them: over the map, without depth.
  gl_.glDisable(GL_DEPTH_TEST);
  if (mapDim > 0) windowPicture_.DrawMapDim(lines_, texts_, ctx);
  windowPicture_.DrawRings(rings, Placement::WindowPixels(), ctx);
  gl_.glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::SetMapLayerCache(bool on) { mapCacheOn_ = on; }

void SceneRenderer::DrawMovingLayers(const Scene& scene, DrawContext& ctx) {
  DrawObjects(scene, MapLayersEnd(scene), scene.Root().ChildCount(), ctx);
}

void SceneRenderer::DrawHoverText(const Scene& scene, DrawContext& ctx) {
  if (!EffectivelyVisible(scene.hoverText)) return;
  gl_.glDisable(GL_DEPTH_TEST);
  texts_.Draw(scene.hoverText, false, ctx);
  gl_.glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::DrawObjects(const Scene& scene, std::size_t first, std::size_t end, DrawContext& ctx) {
  for (std::size_t i = first; i < end; ++i) {
    const SceneObject& object = scene.Root().Child(i);
    // The hover text has its own step of the drawing order.
    if (&object == &scene.hoverText || !EffectivelyVisible(object)) continue;
    switch (object.Kind()) {
      case ObjectKind::Mesh: meshes_.Draw(object, ctx); break;
      case ObjectKind::Lines: lines_.Draw(object, ctx); break;
      case ObjectKind::FlatText: texts_.Draw(object, true, ctx); break;
      case ObjectKind::Sprite: sprites_.Draw(object, scene, ctx); break;
      case ObjectKind::Camera:
      case ObjectKind::Light:
      case ObjectKind::DirectOpenGL:  // stands for the picture in window pixels, drawn at its steps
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
