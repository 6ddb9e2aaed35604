// Writes an AFB.ini marker file from marker entries: the terrain compiler's output and the
// fixtures of tests; LoadMarkers reads back exactly what this writes.
#pragma once

#include <string>
#include <vector>

namespace vostrell::maps {

struct MarkerEntry {
  std::string tex;                // material name
  double x = 0, y = 0;            // map position
  int u = 0;                      // rotation in degrees
  std::u16string str1, str2;      // Russian description lines
  std::u16string str1EN, str2EN;  // English description lines
};

// UTF-8 INI text without byte-order mark: [SETUP] N=<count>, then [1001] ... [1000 + count].
// Throws std::invalid_argument for a coordinate that is not finite or a text holding a line break,
// which the file cannot carry.
std::string EncodeMarkerFile(const std::vector<MarkerEntry>& markers);

}  // namespace vostrell::maps
