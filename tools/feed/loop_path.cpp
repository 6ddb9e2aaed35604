#include "feed/loop_path.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vostrell::feed {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDegrees = 180 / kPi;

double WrapTurn(double radians) {
  double a = std::fmod(radians, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a;
}

Vec2 Polar(double angle, double radius) { return {std::cos(angle) * radius, std::sin(angle) * radius}; }
double AngleOf(Vec2 v) { return std::atan2(v.north, v.east); }

// One leg of a circuit: from `at`, flying `heading` (radians clockwise from north), turn towards
// `target` on the side it lies and fly straight at it. Returns the heading on arrival.
double AppendLeg(LoopPath& path, Vec2 at, double heading, Vec2 target, double radius) {
  const Vec2 ahead{std::sin(heading), std::cos(heading)};
  const Vec2 toTarget = target - at;
  bool left = ahead.east * toTarget.north - ahead.north * toTarget.east > 0;
  const auto centreFor = [&](bool turnLeft) {
    return turnLeft ? at + Vec2{-ahead.north, ahead.east} * radius
                    : at + Vec2{ahead.north, -ahead.east} * radius;
  };
  Vec2 centre = centreFor(left);
  // A target inside the turn circle on its own side is reached by turning the other way round.
  if (Distance(centre, target) <= radius * (1 + 1e-9)) {
    left = !left;
    centre = centreFor(left);
  }
  const Vec2 fromCentre = target - centre;
  const double reach = Length(fromCentre);
  if (reach <= radius) throw std::invalid_argument("circuit waypoints lie closer than two turn radii");
  const double spread = std::acos(radius / reach);
  const double leaveAngle = left ? AngleOf(fromCentre) - spread : AngleOf(fromCentre) + spread;
  const double startAngle = AngleOf(at - centre);
  double sweep = left ? WrapTurn(leaveAngle - startAngle) : -WrapTurn(startAngle - leaveAngle);
  // A target straight ahead gives a sweep of zero that rounding can turn into a whole circle.
  if (std::abs(sweep) > kTwoPi - 1e-9) sweep = 0;
  path.AddArc(centre, radius, startAngle, sweep);
  const Vec2 leavePoint = centre + Polar(leaveAngle, radius);
  path.AddLine(leavePoint, target);
  const Vec2 out = target - leavePoint;
  return std::atan2(out.east, out.north);
}

}  // namespace

Vec2 operator+(Vec2 a, Vec2 b) { return {a.east + b.east, a.north + b.north}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.east - b.east, a.north - b.north}; }
Vec2 operator*(Vec2 a, double f) { return {a.east * f, a.north * f}; }
double Length(Vec2 v) { return std::hypot(v.east, v.north); }
double Distance(Vec2 a, Vec2 b) { return Length(a - b); }

Vec2 HeadingVector(double headingDegrees) {
  const double h = headingDegrees / kDegrees;
  return {std::sin(h), std::cos(h)};
}

double NormalizeHeading(double degrees) {
  double h = std::fmod(degrees, 360.0);
  if (h < 0) h += 360.0;
  return h >= 360.0 ? 0.0 : h;
}

double HeadingOf(Vec2 direction) {
  if (direction.east == 0 && direction.north == 0) return 0;
  return NormalizeHeading(std::atan2(direction.east, direction.north) * kDegrees);
}

void LoopPath::AddLine(Vec2 from, Vec2 to) {
  const double length = Distance(from, to);
  if (length < 1e-12) return;
  Piece p;
  p.from = from;
  p.to = to;
  p.begin = length_;
  p.length = length;
  pieces_.push_back(p);
  length_ += length;
}

void LoopPath::AddArc(Vec2 centre, double radius, double startAngle, double sweep) {
  const double length = std::abs(sweep) * radius;
  if (length < 1e-12) return;
  Piece p;
  p.arc = true;
  p.centre = centre;
  p.radius = radius;
  p.startAngle = startAngle;
  p.sweep = sweep;
  p.begin = length_;
  p.length = length;
  pieces_.push_back(p);
  length_ += length;
}

PathPoint LoopPath::At(double distance) const {
  if (pieces_.empty()) return {};
  double s = std::fmod(distance, length_);
  if (s < 0) s += length_;
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), s,
                             [](double value, const Piece& p) { return value < p.begin; });
  const Piece& p = *std::prev(it);
  const double along = std::clamp(s - p.begin, 0.0, p.length);
  if (!p.arc) {
    const Vec2 span = p.to - p.from;
    return {p.from + span * (along / p.length), HeadingOf(span)};
  }
  const bool left = p.sweep > 0;
  const double angle = p.startAngle + (left ? along : -along) / p.radius;
  const Vec2 radial{std::cos(angle), std::sin(angle)};
  const Vec2 motion = left ? Vec2{-radial.north, radial.east} : Vec2{radial.north, -radial.east};
  return {p.centre + radial * p.radius, HeadingOf(motion)};
}

LoopPath LoopPath::Racetrack(Vec2 centre, double axisHeading, double straightLength, double radius,
                             bool clockwise) {
  const Vec2 axis = HeadingVector(axisHeading);
  const Vec2 right{axis.north, -axis.east};
  // A right-turning loop has its inside to the right of the first straight.
  const Vec2 side = right * (clockwise ? -radius : radius);
  const Vec2 front = centre + axis * (straightLength / 2);
  const Vec2 back = centre - axis * (straightLength / 2);
  const double sweep = clockwise ? -kPi : kPi;
  LoopPath path;
  path.AddLine(back + side, front + side);
  path.AddArc(front, radius, AngleOf(side), sweep);
  path.AddLine(front - side, back - side);
  path.AddArc(back, radius, AngleOf(side * -1.0), sweep);
  return path;
}

LoopPath LoopPath::Orbit(Vec2 centre, double radius, double startAngle, bool clockwise) {
  LoopPath path;
  path.AddArc(centre, radius, startAngle, clockwise ? -kTwoPi : kTwoPi);
  return path;
}

LoopPath LoopPath::Circuit(const std::vector<Vec2>& waypoints, double turnRadius) {
  const std::size_t n = waypoints.size();
  if (n < 2) throw std::invalid_argument("a circuit needs two waypoints");
  // The heading over the first waypoint that the last leg arrives with: each round depends on
  // the start heading only through turns that are short against the legs, so it settles fast.
  const Vec2 firstLeg = waypoints[1] - waypoints[0];
  double startHeading = std::atan2(firstLeg.east, firstLeg.north);
  LoopPath path;
  for (int round = 0; round < 64; ++round) {
    path = LoopPath();
    double heading = startHeading;
    for (std::size_t i = 0; i < n; ++i)
      heading = AppendLeg(path, waypoints[i], heading, waypoints[(i + 1) % n], turnRadius);
    const double mismatch = std::remainder(heading - startHeading, kTwoPi);
    startHeading = heading;
    if (std::abs(mismatch) < 1e-12) break;
  }
  return path;
}

}  // namespace vostrell::feed
