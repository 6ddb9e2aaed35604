/*
 * Keeps one oversized picture of the map and decides, in whole framebuffer pixels, whether a view
 * can be served from it. Lookup yields the offset that CopyTo takes. When it yields nothing,
 * PlanFor works out a new origin, and drawing then goes between BeginDrawing and FinishDrawing,
 * which alone makes the picture valid again.
 */
#include "view/gl/map_layer_cache.h"

#include <cmath>

namespace vostrell::view {
namespace {

// value in framebuffer pixels when that is a whole number, else nothing.
std::optional<long> WholeDevicePixels(double value, double devicePixelRatio) {
  const double device = value * devicePixelRatio;
  // The test is exact, with no tolerance: 3 at ratio 1.5 gives 4.5 and is refused, 4 gives 6.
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
  // The picture has a margin on both sides of the view, so offsets run from 0 to twice the margin:
  // at ratio 1 that is 0 to 256, and a fresh picture starts at 128 on both axes.
  const long reach = std::lround(2 * kMargin * dpr);
  if (!x || !y || *x < 0 || *y < 0 || *x > reach || *y > reach) return std::nullopt;
  return Offset{static_cast<int>(*x), static_cast<int>(*y)};
}

std::optional<MapLayerCache::Origin> MapLayerCache::PlanFor(const Key& key, float cameraX, float cameraY) {
  const double dpr = key.devicePixelRatio;
  if (!WholeDevicePixels(key.viewWidth, dpr) || !WholeDevicePixels(key.viewHeight, dpr) ||
      !WholeDevicePixels(kMargin, dpr))
    return std::nullopt;
  // These subtractions can round in float: a camera at 0.1 loses low bits next to 128, and the
  // check below then refuses the plan.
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
  // Drawing replaces the old pixels, so Lookup must find nothing until FinishDrawing, also when
  // Ensure fails.
  valid_ = false;
  const int width = static_cast<int>(std::lround(origin.width * key.devicePixelRatio));
  const int height = static_cast<int>(std::lround(origin.height * key.devicePixelRatio));
  if (!picture_.Ensure(gl, width, height)) return false;
  picture_.Bind(gl);
  return true;
}

void MapLayerCache::FinishDrawing(const Key& key, const Origin& origin) {
  key_ = key;
  origin_ = origin;
  valid_ = true;
  ++generation_;
}

bool MapLayerCache::CopyTo(QOpenGLExtraFunctions& gl, unsigned target, const Offset& offset, int width,
                           int height, bool depth) {
  const bool copied =
      CopyPixels(gl, picture_.Framebuffer(), offset.x, offset.y, target, width, height, depth);
  if (!copied) valid_ = false;
  return copied;
}

void MapLayerCache::Release(QOpenGLExtraFunctions& gl) {
  valid_ = false;
  picture_.Release(gl);
}

}  // namespace vostrell::view
