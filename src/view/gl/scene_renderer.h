// Draws the scene with OpenGL into the current framebuffer, step by step in one drawing order
// (scene_renderer.cpp, kDrawingOrder): the scene's objects by the layer painter of their kind, and
// the levels of the picture in window pixels (the tools and the scale bar) between and over them.
#pragma once

#include <QOpenGLExtraFunctions>

#include <cstddef>
#include <span>
#include <vector>

#include "telemetry/icon_shading.h"
#include "view/gl/backdrop_cache.h"
#include "view/gl/draw_context.h"
#include "view/gl/line_layer.h"
#include "view/gl/map_layer_cache.h"
#include "view/gl/mesh_layer.h"
#include "view/gl/quad_batch.h"
#include "view/gl/sprite_layer.h"
#include "view/gl/text_layer.h"
#include "view/gl/window_picture_layer.h"
#include "view/ring_keeping.h"
#include "view/scene.h"
#include "view/text_layout.h"
#include "view/tools_picture.h"

namespace vostrell::view {

class SceneRenderer {
 public:
  // What the renderer did, for tests and measurements.
  using Counters = RenderCounters;

  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Both need the GL context current. Initialize compiles the shaders and uploads the font and
  // icon textures; Release frees every GL object (call it before the context goes away). A
  // context below OpenGL 3.3 gets frames of the background colour only, and a warning.
  void Initialize();
  void Release();
  bool Initialized() const { return initialized_; }

  // Draws one frame into the bound framebuffer. width and height are the view size in scene
  // units (logical pixels); devicePixelRatio scales them to the framebuffer.
  void Render(const Scene& scene, int width, int height, double devicePixelRatio);

  // How an icon texel combines with its material's lit colour; Modulate unless set.
  void SetTextureMode(telemetry::TextureMode mode) { sprites_.SetTextureMode(mode); }
  telemetry::TextureMode TextureMode() const { return sprites_.TextureMode(); }

  const Counters& Stats() const { return stats_; }
  // The picture in window pixels (the tools and the scale bar): set its source to show it.
  WindowPictureLayer& WindowPicture() { return windowPicture_; }

  // Whether the map layers are drawn through the offscreen copy (see MapLayerCache). On unless
  // the environment variable VOSTRELL_MAP_CACHE is "0" when the renderer is made; the picture
  // is the same either way. Switching it off keeps the picture, which serves again once it is
  // switched back on if nothing it shows has changed.
  void SetMapLayerCache(bool on);
  bool MapLayerCacheOn() const { return mapCacheOn_; }

 private:
  // Clears to the background and sets the state every layer draws with; false when the
  // context cannot draw more than the background.
  bool BeginFrame(const Scene& scene, const DrawContext& ctx);
  // Clears the bound framebuffer to the background and the farthest depth.
  void ClearToBackground(const Scene& scene);
  // The area meshes, map lines and labels: first in scene order and below everything that
  // moves, so one call draws them all and nothing else.
  void DrawMapLayers(const Scene& scene, DrawContext& ctx);
  // The map layers copied from the offscreen picture, which is redrawn first when it cannot serve
  // this view; false when this view cannot be cached (nothing is drawn then).
  bool CopyMapLayers(const Scene& scene, DrawContext& ctx, unsigned target, const ToolsPicture& picture);
  // The backdrop (BackdropCache) copied in place of the map layers' copy, made first where it cannot
  // serve; stats_.ringsKept says how many of the picture's rings it brought, liveRings_ holds the
  // rest. False when it keeps no ring (none has stayed the same long enough) or cannot be made:
  // nothing is drawn then.
  bool CopyBackdrop(DrawContext& ctx, unsigned target, const MapLayerCache::Offset& offset, int viewportWidth,
                    int viewportHeight, const ToolsPicture& picture, bool depth);
  // Draws anew the parts of the backdrop where the kept rings changed (lastKept_ to keptRings_);
  // false, having drawn nothing, where they changed too much to be worth it.
  bool PatchBackdrop(DrawContext& ctx, const MapLayerCache::Offset& offset, int viewportWidth,
                     int viewportHeight, const ToolsPicture& picture);
  // The darkening and the given rings over the map copy in the bound backdrop.
  void DrawOverBackdropMap(std::span<const ToolsPicture::Ring> rings, float mapDim, DrawContext& ctx);
  // The icons, the route and its labels, in scene order.
  void DrawMovingLayers(const Scene& scene, DrawContext& ctx);
  // The hover text, over everything in the scene.
  void DrawHoverText(const Scene& scene, DrawContext& ctx);
  // The trails: depth-placed so the route line drawn after them lies below them and the icons above.
  void DrawTrails(DrawContext& ctx);
  // A level of the picture in window pixels over everything drawn so far.
  void DrawOnTop(const ToolsPicture::Level& level, DrawContext& ctx);
  // The root's children in [first, end), each by the layer painter of its kind.
  void DrawObjects(const Scene& scene, std::size_t first, std::size_t end, DrawContext& ctx);
  // Frees the GPU copies of objects that are not in this scene (another scene was drawn).
  void ForgetOtherObjects(const Scene& scene);

  QOpenGLExtraFunctions gl_;
  bool initialized_ = false;
  bool usable_ = false;  // the context runs the shaders; otherwise frames are only cleared
  QuadBuffers quads_;
  MeshLayer meshes_;
  LineLayer lines_;
  TextLayer texts_;
  SpriteLayer sprites_;
  MapLayerCache mapCache_;
  bool mapCacheOn_ = true;
  BackdropCache backdrop_;
  RingKeeper ringKeeper_;
  // This frame's rings of the lowest level as drawn, those kept in the backdrop and the others
  // (memory reused).
  std::vector<ToolsPicture::Ring> snappedRings_, keptRings_, liveRings_;
  // The backdrop's rings before its last change, the rings that changed, those drawn into a patch.
  std::vector<ToolsPicture::Ring> lastKept_, changedRings_, patchRings_;
  WindowPictureLayer windowPicture_;
  Counters stats_;
};

}  // namespace vostrell::view
