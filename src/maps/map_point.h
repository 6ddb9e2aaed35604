// A point of a terrain's map: the frame its files, its geodesy and the tools measure in.
#pragma once

namespace vostrell::maps {

// A point in map units, kilometres east and north in the terrain's frame (the terrain's offsets
// not added).
struct MapPoint {
  double x = 0;  // km east
  double y = 0;  // km north
  bool operator==(const MapPoint&) const = default;
};

}  // namespace vostrell::maps
