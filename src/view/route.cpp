#include "view/route.h"

#include <cmath>

#include "base/numbers.h"

namespace vostrell::view {
namespace {

using base::Extended;

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::u16string LegText(const Vec3& from, const Vec3& to) {
  const Extended dx = static_cast<Extended>(to.x) - from.x;
  const Extended dy = static_cast<Extended>(to.y) - from.y;
  return Ascii(base::FormatFixed2(std::sqrt(dx * dx + dy * dy)));
}

void AppendWaypoint(Scene& scene, Route& route, float px, float py, float height, float viewScale) {
  const Vec3 cam = scene.camera.Position();
  const Extended scale = viewScale;
  const Vec3 node{static_cast<float>((static_cast<Extended>(cam.x) + px) / scale),
                  static_cast<float>((static_cast<Extended>(cam.y) + height - py) / scale), 0.22f};
  scene.routeLine.AddNode(node);
  ++route.WaypointCount;
  SceneObject& label = scene.legLabels.AddChild(ObjectKind::FlatText);
  route.WaypointLabels.push_back(&label);
  label.SetPosition({static_cast<float>(node.x * scale), static_cast<float>(node.y * scale), 0.22f});
  label.SetLayout(TextLayout::Centre);
  label.SetHasFont(true);
  const auto& nodes = scene.routeLine.Nodes();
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
  if (!route.WaypointLabels.empty()) route.WaypointLabels[0]->SetText(LegText(own, next));
  const Extended t = 10.0L / scale;
  const bool reached =
      next.x - t <= own.x && own.x <= next.x + t && next.y - t <= own.y && own.y <= next.y + t;
  if (!reached) return;
  // The reached waypoint becomes node 0 until the next frame moves it to the own unit.
  line.DeleteNode(0);
  if (route.WaypointCount > 1) {
    scene.legLabels.DeleteChild(0);
    route.WaypointLabels.erase(route.WaypointLabels.begin());
    --route.WaypointCount;
  } else {
    route.WaypointLabels.clear();
    route.WaypointCount = 0;
    scene.legLabels.DeleteChildren();
  }
}

void ClearRoute(Scene& scene, Route& route) {
  scene.legLabels.DeleteChildren();
  route.WaypointCount = 0;
  route.WaypointLabels.clear();
  while (scene.routeLine.Nodes().size() > 1) scene.routeLine.DeleteNode(1);
}

void CentreOnOwnUnit(Scene& scene, const SceneObject& ownIcon, int width, int height) {
  const Vec3 cam = scene.camera.Position();
  scene.camera.SetPosition({ownIcon.Position().x - static_cast<float>(width) / 2.0f,
                            ownIcon.Position().y - static_cast<float>(height) / 2.0f, cam.z});
}

}  // namespace vostrell::view
