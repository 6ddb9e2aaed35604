// Draws the scene with OpenGL into the current framebuffer: meshes, map lines, labels, unit icons,
// the route and the info text, then an overlay in window pixels. Keeps GPU copies of the large
// scene parts and re-uploads one only when its version says it changed.
#pragma once

#include <QOpenGLExtraFunctions>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "telemetry/icon_shading.h"
#include "view/gl/draw_context.h"
#include "view/gl/gpu_buffer_cache.h"
#include "view/gl/line_layer.h"
#include "view/gl/mesh_layer.h"
#include "view/gl/sprite_layer.h"
#include "view/gl/text_layer.h"
#include "view/gl/quad_batch.h"
#include "view/scene.h"
#include "view/text_layout.h"

class QOpenGLShaderProgram;

namespace vostrell::view {

class GlyphAtlas;

// What the window draws over the scene, in window coordinates (origin top-left, y down, 1 unit =
// 1 pixel). Calls are drawn in the order they were made, in front of everything.
class OverlayPainter {
 public:
  OverlayPainter(int width, int height) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A text with the map font, the top-left corner of its first line at (x, y).
  void Text(float x, float y, const std::u16string& text, Colour colour);
  // Straight segments through the points, widthPx pixels wide.
  void Polyline(std::vector<std::pair<float, float>> points, float widthPx, Colour colour);

  struct TextItem {
    float x, y;
    std::u16string text;
    Colour colour;
  };
  struct LineItem {
    std::vector<std::pair<float, float>> points;
    float width;
    Colour colour;
  };
  // The calls in order: a text when isText, else a polyline; index into Texts() or Lines().
  struct Item {
    bool isText;
    std::size_t index;
  };
  const std::vector<Item>& Items() const { return items_; }
  const std::vector<TextItem>& Texts() const { return texts_; }
  const std::vector<LineItem>& Lines() const { return lines_; }

 private:
  int width_, height_;
  std::vector<Item> items_;
  std::vector<TextItem> texts_;
  std::vector<LineItem> lines_;
};

using OverlayCallback = std::function<void(OverlayPainter&)>;

class SceneRenderer : protected QOpenGLExtraFunctions {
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
  void Render(const Scene& scene, int width, int height, double devicePixelRatio, const OverlayCallback& overlay);

  // How an icon texel combines with its material's lit colour; Modulate unless set.
  void SetTextureMode(telemetry::TextureMode mode) { sprites_.SetTextureMode(mode); }
  telemetry::TextureMode TextureMode() const { return sprites_.TextureMode(); }

  const Counters& Stats() const { return stats_; }

 private:
  void DrawOverlay(const OverlayCallback& overlay, DrawContext& ctx);

  bool initialized_ = false;
  bool usable_ = false;  // the context runs the shaders; otherwise frames are only cleared
  QuadBuffers quads_;

  MeshLayer meshes_;
  LineLayer lines_;
  TextLayer texts_;
  SpriteLayer sprites_;
  QuadBatch overlayLines_, overlayTexts_;

  Counters stats_;
};

}  // namespace vostrell::view
