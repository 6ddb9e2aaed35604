// The colour types of the map and its view: a drawing colour with opacity and a background colour.
#pragma once

namespace vostrell::maps {

// Red, green, blue and alpha, each 0..1.
struct Colour {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Colour&) const = default;
};

// A background colour, each component 0..255.
struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

}  // namespace vostrell::maps
