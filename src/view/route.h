// The route: waypoints laid out by double-click on the route line routeLine (node 0 follows the own
// unit), a leg-length label per waypoint, waypoints dropping off as the own unit reaches them; and
// the tracking step that centres the view on the own unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/scene.h"

namespace vostrell::view {

struct Route {
  std::uint16_t waypointCount = 0;
  std::vector<SceneObject*> waypointLabels;  // children of legLabels, in the same order
};

// A leg's length in map units, at extended precision from the stored coordinates, as "%f" text
// with two decimals ("5.00").
std::u16string LegText(const Vec3& from, const Vec3& to);

// Appends the waypoint under window point (px, py) of a viewer `height` pixels high.
void AppendWaypoint(Scene& scene, Route& route, float px, float py, float height, float viewScale);

// Once per frame: node 0 follows the own unit's icon, label 0 shows the live distance, and the next
// waypoint is dropped when the own unit lies within 10 pixels of it in both x and y.
void AdvanceRoute(Scene& scene, Route& route, const SceneObject& ownIcon, float viewScale);

// Removes every waypoint and label; node 0 stays as it is.
void ClearRoute(Scene& scene, Route& route);

// Puts the own unit's icon at the middle of a viewer of `width` x `height` pixels.
void CentreOnOwnUnit(Scene& scene, const SceneObject& ownIcon, int width, int height);

}  // namespace vostrell::view
