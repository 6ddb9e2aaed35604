// A framebuffer of our own to draw into and copy from: a colour texture (RGBA, 8 bits a channel) and
// a depth and stencil buffer (24 and 8 bits) of one size, made again only when the size changes.
#pragma once

#include <QOpenGLExtraFunctions>

namespace vostrell::view {

class OffscreenTarget {
 public:
  // Makes the framebuffer `width` x `height` framebuffer pixels unless it has that size already;
  // false when the driver cannot make one that large or that complete (none is held then).
  bool Ensure(QOpenGLExtraFunctions& gl, int width, int height);
  // Binds it for drawing and sets the viewport to all of it.
  void Bind(QOpenGLExtraFunctions& gl) const;
  GLuint Framebuffer() const { return framebuffer_; }
  void Release(QOpenGLExtraFunctions& gl);

 private:
  GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

// Copies `width` x `height` framebuffer pixels, colour and (with `depth`) depth, from `source` at
// (x, y) to the bottom-left corner of `target`, and leaves `target` bound. False when the driver
// refuses (a target whose depth format differs).
bool CopyPixels(QOpenGLExtraFunctions& gl, GLuint source, int x, int y, GLuint target, int width, int height,
                bool depth);

}  // namespace vostrell::view
