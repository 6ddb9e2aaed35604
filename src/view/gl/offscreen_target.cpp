/*
 * Manages a framebuffer with a colour texture and a depth-stencil renderbuffer, and copies pixels
 * between framebuffers. Ensure keeps the objects while the size is unchanged and otherwise
 * rebuilds them through Release, so a resize loses the earlier pixels. Bind relies on a successful
 * Ensure, since name 0 means the default framebuffer.
 */
#include "view/gl/offscreen_target.h"

namespace vostrell::view {

bool OffscreenTarget::Ensure(QOpenGLExtraFunctions& gl, int width, int height) {
  if (framebuffer_ != 0 && width == width_ && height == height_) return true;
  Release(gl);
  // Colour lives in a texture and depth in a renderbuffer, so the size has to fit both limits.
  GLint largest = 0;
  gl.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  GLint largestTexture = 0;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
  if (width <= 0 || height <= 0 || width > largest || height > largest || width > largestTexture ||
      height > largestTexture)
    return false;
  gl.glGenFramebuffers(1, &framebuffer_);
  gl.glGenTextures(1, &colour_);
  gl.glGenRenderbuffers(1, &depth_);
  gl.glBindTexture(GL_TEXTURE_2D, colour_);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Release(gl);
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void OffscreenTarget::Bind(QOpenGLExtraFunctions& gl) const {
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.glViewport(0, 0, width_, height_);
}

void OffscreenTarget::Release(QOpenGLExtraFunctions& gl) {
  if (framebuffer_ != 0) gl.glDeleteFramebuffers(1, &framebuffer_);
  if (colour_ != 0) gl.glDeleteTextures(1, &colour_);
  if (depth_ != 0) gl.glDeleteRenderbuffers(1, &depth_);
  // Zeroed names let Release run twice and keep the early return in Ensure from matching deleted
  // objects.
  framebuffer_ = colour_ = depth_ = 0;
  width_ = height_ = 0;
}

bool CopyPixels(QOpenGLExtraFunctions& gl, GLuint source, int x, int y, GLuint target, int width, int height,
                bool depth) {
  // Errors left by earlier calls are drained first, so the check after the blit reports this copy
  // alone.
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
  // Both rectangles have the same size, so nothing is scaled; GL accepts only GL_NEAREST when
  // depth is copied.
  gl.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height,
                       depth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const bool copied = gl.glGetError() == GL_NO_ERROR;
  // Reading and drawing both end up on target, also after a failed copy.
  gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
  return copied;
}

}  // namespace vostrell::view
