/*
 * Cuts map lines to a box and thins out their points; the two jobs are independent and leave their
 * input unchanged. Clipping goes segment by segment: the inside stretch is found as a parameter
 * range, turned back into points and appended to the current part while the coordinates match
 * exactly. Thinning first marks the points to keep and then copies the marked ones in their old
 * order.
 */
#include "polylines.h"

#include <cmath>
#include <utility>

namespace vostrell::mapc {
namespace {

bool Valid(const MapPoint& p) { return !std::isnan(p.x) && !std::isnan(p.y); }

// Liang-Barsky: the part of segment a-b inside the box as parameters t0 <= t1, or false.
bool ClipSegment(const MapPoint& a, const MapPoint& b, const Box& box, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // One entry per border: left, right, bottom, top. Negative p means the segment runs inwards
  // across that border, positive outwards, and q / p is where it crosses. From (-5, 5) to (15, 5)
  // in a box 0..10, p is -20, 20, 0, 0 and q is -5, 15, 5, 5, which gives t0 = 0.25 and t1 = 0.75.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.xMin, box.xMax - a.x, a.y - box.yMin, box.yMax - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this border, so there is no crossing to divide for: the segment lies wholly on
    // one side, and q < 0 is the outer one.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  return true;
}

MapPoint Along(const MapPoint& a, const MapPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

bool Same(const MapPoint& a, const MapPoint& b) { return a.x == b.x && a.y == b.y; }

void SimplifyRange(const Polyline& line, std::size_t first, std::size_t last, double tolerance,
                   std::vector<bool>& keep) {
  // An explicit stack: coastlines have tens of thousands of points.
  std::vector<std::pair<std::size_t, std::size_t>> todo{{first, last}};
  while (!todo.empty()) {
    const auto [i0, i1] = todo.back();
    todo.pop_back();
    // Neighbouring points have nothing between them to test.
    if (i1 <= i0 + 1) continue;
    const MapPoint& a = line[i0];
    const MapPoint& b = line[i1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    double worst = -1;
    std::size_t worstAt = i0;
    for (std::size_t i = i0 + 1; i < i1; ++i) {
      // The cross product over the length is the distance to the line through a and b. In a closed
      // ring both ends coincide, so the distance to that one point is used instead.
      const double d = length > 0 ? std::abs(dy * (line[i].x - a.x) - dx * (line[i].y - a.y)) / length
                                  : std::hypot(line[i].x - a.x, line[i].y - a.y);
      if (d > worst) {
        worst = d;
        worstAt = i;
      }
    }
    if (worst > tolerance) {
      keep[worstAt] = true;
      todo.push_back({i0, worstAt});
      todo.push_back({worstAt, i1});
    }
  }
}

}  // namespace

std::vector<Polyline> ClipPolyline(const Polyline& line, const Box& box) {
  std::vector<Polyline> parts;
  Polyline current;
  // Parts with a single point, as when a line just touches a corner, are dropped. The clear() also
  // makes `current` definitely empty after the move.
  auto finish = [&] {
    if (current.size() >= 2) parts.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const MapPoint& a = line[i];
    const MapPoint& b = line[i + 1];
    double t0 = 0, t1 = 1;
    if (!Valid(a) || !Valid(b) || !ClipSegment(a, b, box, t0, t1)) {
      finish();
      continue;
    }
    const MapPoint start = Along(a, b, t0);
    const MapPoint end = Along(a, b, t1);
    if (current.empty() || !Same(current.back(), start)) {
      finish();
      current.push_back(start);
    }
    if (!Same(current.back(), end)) current.push_back(end);
    // A segment cut short at the far end leaves the box: the line resumes as a new part.
    if (t1 < 1) finish();
  }
  finish();
  return parts;
}

Polyline Simplify(const Polyline& line, double tolerance) {
  // The size test also protects front(), back() and size() - 1 below from an empty line.
  if (tolerance <= 0 || line.size() < 3) return line;
  std::vector<bool> keep(line.size(), false);
  keep.front() = true;
  keep.back() = true;
  SimplifyRange(line, 0, line.size() - 1, tolerance, keep);
  Polyline out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (keep[i]) out.push_back(line[i]);
  }
  return out;
}

}  // namespace vostrell::mapc
