/*
 * Keeps the route in step across the nodes of routeLine, the texts under legLabels, and the
 * pointers and count in Route. Nodes are stored in map units, while labels, icon and camera use
 * units multiplied by viewScale. Label k belongs to the leg from node k to node k + 1, so adding
 * or dropping a waypoint changes all of them together.
 */
#include "view/route.h"

#include <cmath>

#include "base/numbers.h"
#include "base/text_encoding.h"

namespace vostrell::view {
namespace {

using base::Extended;

}  // namespace

std::u16string LegText(const Vec3& from, const Vec3& to) {
  const Extended dx = static_cast<Extended>(to.x) - from.x;
  const Extended dy = static_cast<Extended>(to.y) - from.y;
  return base::AsciiToUtf16(base::FormatFixed2(std::sqrt(dx * dx + dy * dy)));
}

// Window y runs downwards and scene y upwards, hence height - py. With the camera at x 100, px 50
// and a scale of 2, the node gets x 75 and its label x 150.
void AppendWaypoint(Scene& scene, Route& route, float px, float py, float height, float viewScale) {
  const Vec3 cam = scene.camera.Position();
  const Extended scale = viewScale;
  const Vec3 node{static_cast<float>((static_cast<Extended>(cam.x) + px) / scale),
                  static_cast<float>((static_cast<Extended>(cam.y) + height - py) / scale), depth::kWaypoint};
  scene.routeLine.AddNode(node);
  ++route.waypointCount;
  SceneObject& label = scene.legLabels.AddChild(ObjectKind::FlatText);
  route.waypointLabels.push_back(&label);
  label.SetPosition(
      {static_cast<float>(node.x * scale), static_cast<float>(node.y * scale), depth::kWaypoint});
  label.SetLayout(TextLayout::Centre);
  label.SetHasFont(true);
  const auto& nodes = scene.routeLine.Nodes();
  // The Scene constructor adds node 0 and ClearRoute keeps it, so at least two nodes exist here.
  label.SetText(LegText(nodes[nodes.size() - 2], node));
}

void AdvanceRoute(Scene& scene, Route& route, const SceneObject& ownIcon, float viewScale) {
  SceneObject& line = scene.routeLine;
  const Extended scale = viewScale;
  const Vec3 old = line.Nodes()[0];
  const Vec3 own{static_cast<float>(ownIcon.Position().x / scale),
                 static_cast<float>(ownIcon.Position().y / scale), old.z};
  line.SetNode(0, own);
  if (line.Nodes().size() < 2) return;
  const Vec3 next = line.Nodes()[1];
  if (!route.waypointLabels.empty()) route.waypointLabels[0]->SetText(LegText(own, next));
  // Ten pixels in map units, 5 at a scale of 2; the bounds are inclusive.
  const Extended t = 10.0L / scale;
  const bool reached =
      next.x - t <= own.x && own.x <= next.x + t && next.y - t <= own.y && own.y <= next.y + t;
  if (!reached) return;
  // The reached waypoint becomes node 0 until the next frame moves it to the own unit.
  line.DeleteNode(0);
  // The label must leave the scene and the vector together, or the next frame's SetText would go
  // through a dangling pointer.
  if (route.waypointCount > 1) {
    scene.legLabels.DeleteChild(0);
    route.waypointLabels.erase(route.waypointLabels.begin());
    --route.waypointCount;
  } else {
    route.waypointLabels.clear();
    route.waypointCount = 0;
    scene.legLabels.DeleteChildren();
  }
}

void ClearRoute(Scene& scene, Route& route) {
  scene.legLabels.DeleteChildren();
  route.waypointCount = 0;
  route.waypointLabels.clear();
  while (scene.routeLine.Nodes().size() > 1) scene.routeLine.DeleteNode(1);
}

void CentreOnOwnUnit(Scene& scene, const SceneObject& ownIcon, int width, int height) {
  const Vec3 cam = scene.camera.Position();
  // The camera sits at the view's lower-left corner: an icon at (500, 400) in an 800 x 600 viewer
  // puts it at (100, 100).
  scene.camera.SetPosition({ownIcon.Position().x - static_cast<float>(width) / 2.0f,
                            ownIcon.Position().y - static_cast<float>(height) / 2.0f, cam.z});
}

}  // namespace vostrell::view
