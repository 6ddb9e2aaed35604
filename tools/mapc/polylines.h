// Lines in the map frame: clipping to the terrain's box (a line that leaves and re-enters the box
// becomes several lines) and thinning of points that add nothing at the map's scale.
#pragma once

#include <vector>

#include "projection.h"
#include "recipe.h"

namespace vostrell::mapc {

using Polyline = std::vector<MapPoint>;

// The parts of `line` inside `box`, each with at least two points. Points that are NaN (not
// projectable) break the line like the box edge does.
std::vector<Polyline> ClipPolyline(const Polyline& line, const Box& box);

// Douglas-Peucker: drops points closer than `tolerance` km to the line through their kept
// neighbours. The end points always stay; a tolerance <= 0 keeps every point.
Polyline Simplify(const Polyline& line, double tolerance);

}  // namespace vostrell::mapc
