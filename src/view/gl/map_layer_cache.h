// The map layers (areas, lines, labels) drawn once into an offscreen picture that covers the view
// and a margin around it, so a redraw copies the part in view instead of drawing every quad,
// line and glyph again. The picture is redrawn when a map layer or the background changes, when
// the view size or the camera's position within a pixel changes, or when a pan has moved the view
// past the margin. Where something drawn after the copy can lie below a map layer (the route line),
// the copy brings the map layers' depth along with their colour, so it is hidden where a map layer
// lies nearer, exactly as when the map is drawn directly.
// That a copy moved by whole pixels equals the picture drawn from the moved camera rests on window
// positions being computed on a grid of 1/256 pixel: docs/design.md, "A redraw", explains it.
#pragma once

#include <QOpenGLExtraFunctions>

#include <cstdint>
#include <optional>

#include "view/gl/offscreen_target.h"

namespace vostrell::view {

class Scene;

class MapLayerCache {
 public:
  // The margin around the view, in scene units (logical pixels), on every side.
  static constexpr int kMargin = 128;

  // What the cached picture was drawn from, apart from the camera.
  struct Key {
    const Scene* scene = nullptr;
    std::uint64_t content = 0;     // newest version among the map layers
    std::uint64_t background = 0;  // the scene's background version
    int viewWidth = 0, viewHeight = 0;
    double devicePixelRatio = 1;
    bool operator==(const Key&) const = default;
  };

  // Where the view's bottom-left corner lies in the cached picture, in framebuffer pixels.
  struct Offset {
    int x = 0, y = 0;
  };
  // The offset that serves a view from the camera at (cameraX, cameraY), when the picture was
  // drawn from the same key and the camera has moved from the picture's camera by whole
  // framebuffer pixels, within the margin.
  std::optional<Offset> Lookup(const Key& key, float cameraX, float cameraY) const;

  // Where a new picture for the camera at (cameraX, cameraY) is drawn from: the camera moved by the
  // margin down and left, when that move is exact in the camera's precision and the view's size
  // fits whole framebuffer pixels. Nothing when the view cannot be cached.
  struct Origin {
    float cameraX = 0, cameraY = 0;
    int width = 0, height = 0;  // the picture's size in scene units
  };
  static std::optional<Origin> PlanFor(const Key& key, float cameraX, float cameraY);

  // Makes the picture's framebuffer the size of origin (in framebuffer pixels), binds it and sets
  // the viewport to it; false when the driver cannot make one that large (the view is then drawn
  // without the cache).
  bool BeginDrawing(QOpenGLExtraFunctions& gl, const Key& key, const Origin& origin);
  // Records what the bound picture now shows.
  void FinishDrawing(const Key& key, const Origin& origin);
  // Copies the view's part of the picture, colour and (with `depth`) depth, into framebuffer target;
  // false when the driver refuses (a target whose depth format differs), and the picture is then
  // dropped.
  bool CopyTo(QOpenGLExtraFunctions& gl, unsigned target, const Offset& offset, int width, int height,
              bool depth = true);

  void Release(QOpenGLExtraFunctions& gl);

  // Counts the pictures drawn: a picture made from what this one shows is stale once it moves.
  std::uint64_t Generation() const { return generation_; }

 private:
  bool valid_ = false;
  Key key_;
  Origin origin_;
  OffscreenTarget picture_;
  std::uint64_t generation_ = 0;
};

}  // namespace vostrell::view
