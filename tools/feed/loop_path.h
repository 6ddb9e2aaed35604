// Closed paths that a demo unit travels round and round: straight pieces and circular turns,
// so every point has a position and a heading that is the direction of motion.
#pragma once

#include <cstddef>
#include <vector>

namespace vostrell::feed {

// Map kilometres: east (x) and north (y) of the terrain's frame.
struct Vec2 {
  double east = 0;
  double north = 0;
};

Vec2 operator+(Vec2 a, Vec2 b);
Vec2 operator-(Vec2 a, Vec2 b);
Vec2 operator*(Vec2 a, double f);
double Length(Vec2 v);
double Distance(Vec2 a, Vec2 b);
// The unit vector of a heading in degrees clockwise from north.
Vec2 HeadingVector(double headingDegrees);
// Degrees clockwise from north of a direction; 0 for the null vector. Always in [0, 360).
double HeadingOf(Vec2 direction);
double NormalizeHeading(double degrees);

struct PathPoint {
  Vec2 position;
  double heading = 0;  // degrees clockwise from north, [0, 360)
};

class LoopPath {
 public:
  // Pieces join end to start; the caller keeps the loop closed and free of kinks.
  void AddLine(Vec2 from, Vec2 to);
  // A turn round `centre`; angles in radians counter-clockwise from east, `sweep` > 0 turns left
  // (counter-clockwise), < 0 right.
  void AddArc(Vec2 centre, double radius, double startAngle, double sweep);

  double Length() const { return length_; }
  bool Empty() const { return pieces_.empty(); }
  // The point `distance` km along the loop; any distance, negative too, wraps round.
  PathPoint At(double distance) const;

  // Two straights of `straightLength` joined by half circles of `radius`, centred on `centre`; the
  // first straight runs along `axisHeading` (degrees). Clockwise loops turn right.
  static LoopPath Racetrack(Vec2 centre, double axisHeading, double straightLength, double radius,
                            bool clockwise);
  static LoopPath Orbit(Vec2 centre, double radius, double startAngle, bool clockwise);
  // A loop that passes over every waypoint in order and back to the first: at each one it turns
  // with `turnRadius` towards the next and flies straight at it. The heading over the first
  // waypoint is chosen so the loop closes without a kink. Waypoints must lie more than
  // 2 x turnRadius apart.
  static LoopPath Circuit(const std::vector<Vec2>& waypoints, double turnRadius);

 private:
  struct Piece {
    bool arc = false;
    Vec2 from, to;  // line
    Vec2 centre;    // arc
    double radius = 0, startAngle = 0, sweep = 0;
    double begin = 0;  // distance along the loop where the piece starts
    double length = 0;
  };
  std::vector<Piece> pieces_;
  double length_ = 0;
};

}  // namespace vostrell::feed
