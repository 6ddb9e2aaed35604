// What every layer painter is handed for one frame: the view, the camera, the GL functions and
// quad buffers they share, and the counters they add to; and where a layer lands in the window.
#pragma once

#include <cstdint>

class QOpenGLExtraFunctions;

namespace vostrell::view {

class QuadBuffers;
class SceneObject;

// What the renderer did, for tests and measurements. Upload counts add up over the renderer's
// life; the rest describe the last frame.
struct RenderCounters {
  std::uint64_t meshUploads = 0;
  std::uint64_t lineUploads = 0;
  std::uint64_t textUploads = 0;
  std::uint64_t spriteUploads = 0;
  int drawCalls = 0;
  std::uint64_t quadsDrawn = 0;  // quads sent to draw calls (the rest was outside the view)
  int spriteDrawCalls = 0;
  int spritesDrawn = 0;
  bool mapCopied = false;             // the map layers came from the offscreen picture
  std::uint64_t mapRedraws = 0;       // times the offscreen picture of the map layers was drawn
  std::size_t ringsKept = 0;          // rings of this frame that came with the backdrop (BackdropCache)
  std::uint64_t backdropRedraws = 0;  // times the backdrop was made
  std::uint64_t backdropPatches = 0;  // times parts of it were drawn anew where its rings changed
};

// Where a layer's local coordinates land in the window.
struct Placement {
  double originX = 0, originY = 0;         // window pixels of the layer's origin
  float scaleX = 1, scaleY = 1;            // window pixels per layer unit (y negative: scene y is up)
  float glyphScaleX = 1, glyphScaleY = 1;  // how much glyphs grow with the layer's scale
  float depthBase = 0, depthScale = 1;

  // Window pixels as they are, in front of every scene depth.
  static Placement WindowPixels() {
    Placement p;
    p.depthBase = 1;
    p.depthScale = 0;
    return p;
  }
};

// What every layer is set up and released with: the GL functions and the quad buffers the layers
// share. Every layer has the same shape: bool Initialize(LayerSetup&) (false when its program did
// not link), void Release(LayerSetup&), and a Draw(..., DrawContext&); all need the GL context
// current.
struct LayerSetup {
  QOpenGLExtraFunctions& gl;
  QuadBuffers& quads;
};

// One frame as every layer painter sees it; the renderer makes a new one for each frame.
struct DrawContext {
  QOpenGLExtraFunctions& gl;
  QuadBuffers& quads;
  RenderCounters& counters;
  int viewWidth = 1, viewHeight = 1;  // scene units (logical pixels)
  double devicePixelRatio = 1;        // framebuffer pixels per scene unit
  float cameraX = 0, cameraY = 0;     // the scene point at the window's bottom-left corner

  // For content baked relative to the layer: the layer's own and its ancestors' transforms
  // stay out of the vertex data, so a zoom or pan only changes this placement.
  Placement PlaceLayer(const SceneObject& layer) const;
  // For content baked in scene coordinates, every transform already applied.
  Placement PlaceScene() const;
};

}  // namespace vostrell::view
