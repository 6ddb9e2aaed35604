// Small terrain folders written in code through the map writers: a few quads, lines, labels and
// markers at known places, so tests can check where they land.
#pragma once

#include <string>
#include <vector>

#include "maps/map_format.h"
#include "maps/marker_file.h"
#include "support/temp_folder.h"

namespace vostrell::testing {

inline std::string Quad(double kind, double x0, double y0, double x1, double y1) {
  std::string out;
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
    maps::AppendPolygonRecord(out, {kind, x, y});
  return out;
}

// Caucasus: a lowland square at map (155..255, -465..-365) -> layer (0..100, 0..100); a white line
// (kind 4); an English/Russian label pair; two airfield markers, the first at map (10, 20).
// NTTR: a square of kind 1 at map (-450..-350, -640..-540) -> layer (0..100, 0..100); one marker.
inline void WriteTerrains(const TempFolder& folder) {
  const auto shift = maps::BuildShift();
  auto write = [&](const std::string& file, const std::string& plain) {
    maps::WriteMapFile(folder.Path() / file, plain, shift);
  };
  write("QEL_CAUCASUS/allpolygons.dat", Quad(1, 155, -465, 255, -365));
  std::string lines;
  maps::AppendPolylineRecord(lines, {4, 20, 2, 155, -300});
  maps::AppendPolylineRecord(lines, {0, 0, 0, 255, -300});
  write("QEL_CAUCASUS/allpolylines.dat", lines);
  std::string labels;
  maps::AppendLabelRecord(labels, {10, 300, -200, 3, u"Batumi"});
  maps::AppendLabelRecord(labels, {10, 300, -200, 2, u"Батуми"});
  write("QEL_CAUCASUS/alllabels.dat", labels);
  folder.WriteFile("QEL_CAUCASUS/AFB.ini",
                   maps::EncodeMarkerFile(
                       {{"airfield", 10, 20, 90, u"Батуми UGSB", u"ВПП 13/31", u"Batumi UGSB", u"RWY 13/31"},
                        {"airfield", 400, -300, 0, u"Кутаиси", u"2", u"Kutaisi", u"2"}}));
  write("QEL_NTTR/allpolygons.dat", Quad(1, -450, -640, -350, -540));
  write("QEL_NTTR/allpolylines.dat", "");
  write("QEL_NTTR/alllabels.dat", "");
  folder.WriteFile("QEL_NTTR/AFB.ini",
                   maps::EncodeMarkerFile({{"airfield", 10, 20, 0, u"Неллис", u"-", u"Nellis", u"-"}}));
}

}  // namespace vostrell::testing
