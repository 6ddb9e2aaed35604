// The tiny terrain of the compiler's tests.
#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "mapc/mapc_test_support.h"
#include "projection.h"

namespace vostrell::mapc {
namespace {

// ---------------------------------------------------------------------------------------------
// A tiny terrain around Batumi, compiled from hand-made extracts.

// Land east of 41.55 E with a lake cell; relief rises 8 m per 0.001 degree eastward from the
// coast, so lowland, mountain and high-mountain bands run north-south.
constexpr double kCoastLon = 41.55;
// Metres, negative west of the coast. The recipe's limits of 600 and 2000 are reached at 41.625 E
// and 41.80 E.
double ReliefAt(double lon) { return (lon - kCoastLon) * 8000.0; }

// A point on the runway axis of Batumi, `km` along grid heading 131 degrees.
LonLat RunwayEnd(const Projection& p, double km) {
  // A heading runs clockwise from north, so sine gives the east part and cosine the north part.
  // For km = 1.25 the point is about (618.252, -356.560); a negative km gives the opposite end.
  const double h = 131.0 * std::numbers::pi / 180.0;
  return p.Inverse({617.309 + km * std::sin(h), -355.740 + km * std::cos(h)});
}

}  // namespace

// Builds the texts in memory; WriteAll puts them on disk. The recipe refers to its extracts by
// bare file name, so the keys here must match those names.
std::map<std::string, std::string> MiniTerrain() {
  std::map<std::string, std::string> files;
  files["mini.recipe"] =
      "# a tiny terrain around Batumi\n"
      "name = Mini\n"
      "projection = " +
      kCaucasusFrame +
      "\n"
      "clip = 595 -375 640 -330\n"
      "area.cell = 1\n"
      "area.mask = mask.xyz\n"
      "area.relief = relief.xyz\n"
      "area.ocean = none\n"
      "area.lake = none\n"
      "area.land = 1\n"
      "area.relief_class = 600 2\n"
      "area.relief_class = 2000 3\n"
      "area.stack = 1 2 3\n"
      "line.rivers = rivers.txt 0 10\n"
      "line.borders = borders.txt 12 7.5\n"
      "labels.places = places.tsv\n"
      "labels.translations = names_ru.tsv\n"
      "labels.skip_codes = PPLX\n"
      "labels.class = 100000 12 0 1\n"
      "labels.class = 10000 10 3 2\n"
      "labels.offset = 2\n"
      "labels.declutter = no\n"
      "airfields.list = airfields.txt\n"
      "airfields.airports = airports.tsv\n"
      "airfields.runways = runways.tsv\n"
      "unit_types = types.txt\n";
  std::string mask, relief;
  // 15 by 10 grid points, 0.05 degree apart, from 41.30 E 41.40 N to 42.00 E 41.85 N.
  for (int i = 0; i <= 14; ++i) {
    for (int j = 0; j <= 9; ++j) {
      const double lon = 41.30 + 0.05 * i, lat = 41.40 + 0.05 * j;
      // The lake is the single point i = 9, j = 6. The tolerance is needed because 41.30 + 0.05 *
      // i need not equal the literal exactly.
      const bool lake = std::abs(lon - 41.75) < 1e-9 && std::abs(lat - 41.70) < 1e-9;
      // The lake test comes first, since that point also lies east of the coast and would
      // otherwise count as land.
      const int level = lake ? 2 : lon >= kCoastLon - 1e-9 ? 1 : 0;
      mask += Decimal(lon) + "\t" + Decimal(lat) + "\t" + std::to_string(level) + "\n";
      relief += Decimal(lon) + " " + Decimal(lat) + " " + Decimal(ReliefAt(lon)) + "\n";
    }
  }
  files["mask.xyz"] = mask;
  files["relief.xyz"] = relief;
  // The third line has both ends inside the clip box but its middle outside, so clipping leaves
  // two separate pieces.
  files["rivers.txt"] =
      "> crossing the box from west to east\n"
      "41.20\t41.62\n"
      "42.10\t41.62\n"
      "> outside\n"
      "41.5\t45.0\n"
      "41.6\t45.0\n"
      "> leaves the box to the north and comes back\n"
      "41.60\t41.70\n"
      "41.60\t42.50\n"
      "41.70\t42.50\n"
      "41.70\t41.70\n";
  files["borders.txt"] = "41.65 41.50\n41.75 41.55\n";
  // The populations fall on both sides of the class limits: 152839 is above 100000, 20000 above
  // 10000, and 5000 below both. The PPLX row has a skipped code, and Faraway lies north of the
  // clip box.
  files["places.tsv"] =
      "615532\tBatumi\tBatumi\t41.64163\t41.63593\tPPLA\tGE\t152839\n"
      "613607\tKobuleti\tKobuleti\t41.82143\t41.77921\tPPL\tGE\t20000\n"
      "999001\tMakhinjauri\tMakhinjauri\t41.67\t41.68\tPPL\tGE\t5000\n"
      "999002\tBatumi Old Town\tBatumi Old Town\t41.65\t41.63\tPPLX\tGE\t50000\n"
      "999003\tFaraway\tFaraway\t43.0\t41.6\tPPL\tGE\t90000\n";
  files["names_ru.tsv"] = "615532\tБатуми\n613607\tKobuleti-Latin\n999003\tДалеко\n";
  files["airports.tsv"] = "UGSB\t41.6103\t41.5994\t105\tBatumi International Airport\n";
  // Must be the recipe's own projection, so that the runway ends land on the intended map points
  // when compiled.
  const Projection p(kCaucasusFrame);
  const LonLat a = RunwayEnd(p, -1.25), b = RunwayEnd(p, 1.25);
  // The first runway has empty coordinate fields; the second has both ends, 2.5 km apart, which
  // agrees with its 8202 feet.
  files["runways.tsv"] =
      "UGSB\t4000\t04\t\t\t40\t22\t\t\t220\n"
      "UGSB\t8202\t13\t" +
      Decimal(a.lat) + "\t" + Decimal(a.lon) + "\t131\t31\t" + Decimal(b.lat) + "\t" + Decimal(b.lon) +
      "\t311\n";
  // The first airfield refers to the airport and runway tables by code, while the second has "-"
  // there and carries its own position, runway, heading and elevation.
  files["airfields.txt"] =
      "# test list\n"
      "UGSB | UGSB | Batumi | Батуми\n"
      "HAND-1 | - | Kobuleti | Кобулети | lat=41.9291 lon=41.8635 rwy=07/25 hdg=76 elev_m=18\n";
  files["types.txt"] = "1 1 1 aviaA air  Fighter\n10 1 1 dbrm beacon  Beacon\n";
  return files;
}

void WriteAll(const TempFolder& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) folder.WriteFile(name, text);
}

}  // namespace vostrell::mapc
