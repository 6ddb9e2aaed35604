#include "view/gl/map_layer_cache.h"

#include <cmath>

namespace vostrell::view {
namespace {

// value in framebuffer pixels when that is a whole number, else nothing.
std::optional<long> WholeDevicePixels(double value, double devicePixelRatio) {
  const double device = value * devicePixelRatio;
  if (!std::isfinite(device) || device != std::round(device)) return std::nullopt;
  return std::lround(device);
}

}  // namespace

std::optional<MapLayerCache::Offset> MapLayerCache::Lookup(const Key& key, float cameraX,
                                                           float cameraY) const {
  if (!valid_ || !(key == key_)) return std::nullopt;
  const double dpr = key.devicePixelRatio;
  const auto x = WholeDevicePixels(static_cast<double>(cameraX) - origin_.cameraX, dpr);
  const auto y = WholeDevicePixels(static_cast<double>(cameraY) - origin_.cameraY, dpr);
  const long reach = std::lround(2 * kMargin * dpr);
  if (!x || !y || *x < 0 || *y < 0 || *x > reach || *y > reach) return std::nullopt;
  return Offset{static_cast<int>(*x), static_cast<int>(*y)};
}

std::optional<MapLayerCache::Origin> MapLayerCache::PlanFor(const Key& key, float cameraX, float cameraY) {
  const double dpr = key.devicePixelRatio;
  if (!WholeDevicePixels(key.viewWidth, dpr) || !WholeDevicePixels(key.viewHeight, dpr) ||
      !WholeDevicePixels(kMargin, dpr))
    return std::nullopt;
  Origin origin{.cameraX = cameraX - static_cast<float>(kMargin),
                .cameraY = cameraY - static_cast<float>(kMargin),
                .width = key.viewWidth + 2 * kMargin,
                .height = key.viewHeight + 2 * kMargin};
  // The picture's pixels line up with the view's only when the camera moved by exactly the margin.
  if (static_cast<double>(origin.cameraX) != static_cast<double>(cameraX) - kMargin ||
      static_cast<double>(origin.cameraY) != static_cast<double>(cameraY) - kMargin)
    return std::nullopt;
  return origin;
}

bool MapLayerCache::BeginDrawing(QOpenGLExtraFunctions& gl, const Key& key, const Origin& origin) {
  valid_ = false;
  const int width = static_cast<int>(std::lround(origin.width * key.devicePixelRatio));
  const int height = static_cast<int>(std::lround(origin.height * key.devicePixelRatio));
  if (framebuffer_ == 0 || width != framebufferWidth_ || height != framebufferHeight_) {
    Release(gl);
    GLint largest = 0;
    gl.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    GLint largestTexture = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    if (width > largest || height > largest || width > largestTexture || height > largestTexture)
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
    framebufferWidth_ = width;
    framebufferHeight_ = height;
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.glViewport(0, 0, width, height);
  return true;
}

void MapLayerCache::FinishDrawing(const Key& key, const Origin& origin) {
  key_ = key;
  origin_ = origin;
  valid_ = true;
}

bool MapLayerCache::CopyTo(QOpenGLExtraFunctions& gl, unsigned target, const Offset& offset, int width,
                           int height) {
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
  gl.glBlitFramebuffer(offset.x, offset.y, offset.x + width, offset.y + height, 0, 0, width, height,
                       GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  const bool copied = gl.glGetError() == GL_NO_ERROR;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
  if (!copied) valid_ = false;
  return copied;
}

void MapLayerCache::Release(QOpenGLExtraFunctions& gl) {
  valid_ = false;
  if (framebuffer_ != 0) gl.glDeleteFramebuffers(1, &framebuffer_);
  if (colour_ != 0) gl.glDeleteTextures(1, &colour_);
  if (depth_ != 0) gl.glDeleteRenderbuffers(1, &depth_);
  framebuffer_ = colour_ = depth_ = 0;
  framebufferWidth_ = framebufferHeight_ = 0;
}

}  // namespace vostrell::view
