// What lies below everything that moves, kept from one redraw to the next: the map layers' copy, the
// darkening of the map and the rings of the picture's lowest level that have stayed the same
// (view/ring_keeping.h), in one picture the size of the view. A redraw copies it in place of the map
// layers' copy and draws only the other rings over it: drawing every ring on every frame costs a
// software rasteriser as much as the map itself. Drawing the kept rings over the map copy in this
// picture and copying both gives the pixels that drawing them over the map copy in the view gives.
#pragma once

#include <QOpenGLExtraFunctions>

#include <cstdint>

#include "view/gl/offscreen_target.h"

namespace vostrell::view {

class BackdropCache {
 public:
  // What the picture lies over: it serves a view of the same key only.
  struct Key {
    std::uint64_t mapPicture = 0;  // the map layers' picture (MapLayerCache::Generation)
    int mapX = 0, mapY = 0;        // the view's corner in it, framebuffer pixels
    int width = 0, height = 0;     // the view, framebuffer pixels
    float mapDim = 0;
    bool operator==(const Key&) const = default;
  };

  bool Serves(const Key& key) const { return valid_ && key == key_; }
  // Makes the picture's framebuffer the size of the key's view and binds it; false when the driver
  // cannot make one (the view is then drawn without it).
  bool BeginDrawing(QOpenGLExtraFunctions& gl, const Key& key);
  GLuint Framebuffer() const { return picture_.Framebuffer(); }
  // Binds the picture to draw a part of it anew (it keeps serving its key).
  void Bind(QOpenGLExtraFunctions& gl) const { picture_.Bind(gl); }
  // Records that the bound picture now lies under views of `key`.
  void FinishDrawing(const Key& key);
  // Copies the picture, colour and (with `depth`) depth, into framebuffer target; false when the
  // driver refuses, and the picture is then dropped.
  bool CopyTo(QOpenGLExtraFunctions& gl, unsigned target, bool depth);
  void Release(QOpenGLExtraFunctions& gl);

 private:
  bool valid_ = false;
  Key key_;
  OffscreenTarget picture_;
};

}  // namespace vostrell::view
