/*
 * Converts the window point to a scene point, then walks the scene tree depth first and tests
 * sprites and line objects against it. One running candidate is passed through the whole
 * recursion, so the visiting order settles ties in depth. Scene units equal window pixels here,
 * since the conversion only shifts and flips, which lets the tolerance be compared directly with
 * scene distances.
 */
#include "view/picking.h"

#include <cmath>
#include <numbers>

namespace vostrell::view {
namespace {

constexpr float kTolerance = 1.0f;  // pixels

struct Best {
  const SceneObject* object = nullptr;
  float depth = -1e30f;
  void Offer(const SceneObject* o, float z) {
    // Nearest wins; at equal depth the later object in scene order lies on top.
    if (z >= depth) {
      object = o;
      depth = z;
    }
  }
};

// Projects the point onto the segment and clamps t to 0..1, so past an end the distance to that
// end counts: for (0,0)-(10,0) and point (13,4), t is 1.3, clamped to 1, giving 5. A zero-length
// segment takes t = 0.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::fmax(0.0f, std::fmin(1.0f, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

void Visit(const SceneObject& o, float sx, float sy, Best& best) {
  if (!o.Visible() || !o.Pickable()) return;  // hides the whole subtree
  if (o.Kind() == ObjectKind::Sprite) {
    const Vec3 w = WorldPosition(o);
    float psx, psy;
    ParentScale(o, psx, psy);
    // A negative parent scale would otherwise give a negative half size.
    const float halfW = std::fabs(o.Width() * psx) / 2, halfH = std::fabs(o.Height() * psy) / 2;
    // The point in the sprite's own frame: undo its rotation about its centre.
    const float a = -o.Rotation() * std::numbers::pi_v<float> / 180;
    const float dx = sx - w.x, dy = sy - w.y;
    const float lx = dx * std::cos(a) - dy * std::sin(a), ly = dx * std::sin(a) + dy * std::cos(a);
    if (std::fabs(lx) <= halfW + kTolerance && std::fabs(ly) <= halfH + kTolerance) best.Offer(&o, w.z);
  } else if (o.Kind() == ObjectKind::Lines && o.Nodes().size() > 1) {
    const Vec3 origin = WorldPosition(o);
    float psx, psy;
    ParentScale(o, psx, psy);
    const float scaleX = psx * o.ScaleX(), scaleY = psy * o.ScaleY();
    const auto& n = o.Nodes();
    for (std::size_t i = 0; i + 1 < n.size(); ++i) {
      const float ax = origin.x + n[i].x * scaleX, ay = origin.y + n[i].y * scaleY;
      const float bx = origin.x + n[i + 1].x * scaleX, by = origin.y + n[i + 1].y * scaleY;
      if (SegmentDistance(sx, sy, ax, ay, bx, by) <= kTolerance)
        best.Offer(&o, origin.z + std::fmax(n[i].z, n[i + 1].z));
    }
  }
  // Children come after their parent, so at equal depth a child wins over it.
  for (std::size_t i = 0; i < o.ChildCount(); ++i) Visit(o.Child(i), sx, sy, best);
}

}  // namespace

const SceneObject* PickObject(const Scene& scene, float px, float py, float viewerHeight) {
  float sx, sy;
  WindowToScene(scene, px, py, viewerHeight, sx, sy);
  Best best;
  const SceneObject& root = scene.Root();
  for (std::size_t i = 0; i < root.ChildCount(); ++i) Visit(root.Child(i), sx, sy, best);
  return best.object;
}

}  // namespace vostrell::view
