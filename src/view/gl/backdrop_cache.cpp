/*
 * Tracks whether the offscreen picture may be reused and for which key. BeginDrawing withdraws it
 * and FinishDrawing offers it again, so a drawing broken off in between is not served.
 */
#include "view/gl/backdrop_cache.h"

namespace vostrell::view {

bool BackdropCache::BeginDrawing(QOpenGLExtraFunctions& gl, const Key& key) {
  valid_ = false;
  if (!picture_.Ensure(gl, key.width, key.height)) return false;
  picture_.Bind(gl);
  return true;
}

void BackdropCache::FinishDrawing(const Key& key) {
  key_ = key;
  valid_ = true;
}

bool BackdropCache::CopyTo(QOpenGLExtraFunctions& gl, unsigned target, bool depth) {
  // The size comes from key_, so FinishDrawing must have run before.
  const bool copied = CopyPixels(gl, picture_.Framebuffer(), 0, 0, target, key_.width, key_.height, depth);
  if (!copied) valid_ = false;
  return copied;
}

void BackdropCache::Release(QOpenGLExtraFunctions& gl) {
  valid_ = false;
  picture_.Release(gl);
}

}  // namespace vostrell::view
