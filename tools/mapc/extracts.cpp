/*
 * Parses line-based text files into segments, grids and records for the map compiler. Each reader
 * hands ForEachLine a callback that skips blank and '#' lines, splits the rest into fields,
 * converts and checks them, and only then stores the result. Faults go to FailAt with the line
 * number, or with 0 when the file as a whole is at fault, and the code after such a call relies on
 * it not returning. A grid is the exception to row-by-row work: its points are collected first,
 * its axes are derived from them, and then the values are put in place.
 */
#include "extracts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text_input.h"

namespace vostrell::mapc {
namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Blank lines count as comments too, so in a segment file they do not end a segment.
bool IsComment(std::string_view line) {
  const std::string_view t = TrimBlanks(line);
  return t.empty() || t.front() == '#';
}

// The longitude range admits both the -180 to 180 and the 0 to 360 convention; values are not
// converted from one to the other.
void CheckLonLat(const std::filesystem::path& file, std::size_t line, LonLat p) {
  if (p.lon < -360 || p.lon > 360 || p.lat < -90 || p.lat > 90) {
    FailAt(file, line, "longitude/latitude out of range");
  }
}

// Blank means absent and gives nullopt; other text has to pass as a number.
std::optional<double> OptionalNumber(const std::filesystem::path& file, std::size_t line,
                                     std::string_view text, std::string_view field) {
  if (TrimBlanks(text).empty()) return std::nullopt;
  return NumberAt(file, line, text, field);
}

// The count must match exactly, which lets callers index the fields without further checks. The
// fields are views, so callers copy the text they keep.
std::vector<std::string_view> TabFields(const std::filesystem::path& file, std::size_t line,
                                        std::string_view text, std::size_t count) {
  auto fields = SplitAt(text, '\t');
  if (fields.size() != count) {
    FailAt(file, line,
           "expected " + std::to_string(count) + " tab-separated fields, found " +
               std::to_string(fields.size()));
  }
  return fields;
}

// The distinct values of one grid axis and their spacing; the axis must be evenly spaced.
struct Axis {
  // The smallest value; point k lies at first + k * step, with a positive step because FindAxis
  // sorts upward.
  double first = 0;
  double step = 0;
  int count = 0;
};

// Takes the values by copy because it sorts them, while Grid::Read still needs its own in file
// order.
Axis FindAxis(const std::filesystem::path& file, std::vector<double> values, const char* name) {
  std::sort(values.begin(), values.end());
  std::vector<double> distinct;
  for (const double v : values) {
    // Text grids print about ten significant digits, so equal coordinates may differ slightly.
    if (distinct.empty() || v - distinct.back() > 1e-7) distinct.push_back(v);
  }
  if (distinct.size() < 2) FailAt(file, 0, std::string("grid needs at least two ") + name + " values");
  Axis axis;
  axis.first = distinct.front();
  axis.count = static_cast<int>(distinct.size());
  // Averaging over the whole span keeps the rounding of a single printed coordinate from spoiling
  // the step.
  axis.step = (distinct.back() - distinct.front()) / (axis.count - 1);
  for (int k = 0; k < axis.count; ++k) {
    // A value may be off by a thousandth of a step. For 10, 10.5, 11, 12 the step is 0.667, so
    // 10.5 lies far from the expected 10.667 and the file is refused; a wholly absent column
    // inside the grid shows up this way.
    if (std::abs(distinct[k] - (axis.first + k * axis.step)) > axis.step * 1e-3) {
      FailAt(file, 0,
             std::string("grid ") + name + " values are not evenly spaced (near " +
                 std::to_string(distinct[k]) + ")");
    }
  }
  return axis;
}

}  // namespace

std::vector<std::vector<LonLat>> ReadSegments(const std::filesystem::path& file) {
  // The last segment is the one being filled, so there has to be one before the first point.
  std::vector<std::vector<LonLat>> segments(1);
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    const std::string_view t = TrimBlanks(text);
    if (!t.empty() && t.front() == '>') {
      // A leading '>' or several in a row add no empty segment; together with the final pop_back,
      // no returned segment is empty, and a file without points gives an empty list.
      if (!segments.back().empty()) segments.emplace_back();
      return;
    }
    if (IsComment(t)) return;
    const auto fields = SplitBlanks(t);
    if (fields.size() < 2) FailAt(file, number, "expected 'longitude latitude'");
    const LonLat p{NumberAt(file, number, fields[0], "longitude"),
                   NumberAt(file, number, fields[1], "latitude")};
    CheckLonLat(file, number, p);
    segments.back().push_back(p);
  });
  if (segments.back().empty()) segments.pop_back();
  return segments;
}

// Line order does not matter, since each point is placed by its coordinates. The four vectors run
// in parallel, one entry per data line, and `lines` lets a repeat be reported where it stands.
Grid Grid::Read(const std::filesystem::path& file) {
  std::vector<double> lons, lats;
  std::vector<float> values;
  std::vector<std::uint32_t> lines;
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    if (IsComment(text)) return;
    const auto fields = SplitBlanks(text);
    if (fields.size() != 3) FailAt(file, number, "expected 'longitude latitude value'");
    const LonLat p{NumberAt(file, number, fields[0], "longitude"),
                   NumberAt(file, number, fields[1], "latitude")};
    CheckLonLat(file, number, p);
    lons.push_back(p.lon);
    lats.push_back(p.lat);
    // A missing value still counts as a point, so a "NaN" line fills its cell and is not taken for
    // a hole.
    values.push_back(fields[2] == "NaN" || fields[2] == "nan"
                         ? kMissing
                         : static_cast<float>(NumberAt(file, number, fields[2], "value")));
    lines.push_back(static_cast<std::uint32_t>(number));
  });
  if (values.empty()) FailAt(file, 0, "grid has no points");
  const Axis lonAxis = FindAxis(file, lons, "longitude");
  const Axis latAxis = FindAxis(file, lats, "latitude");

  Grid g;
  g.lon0_ = lonAxis.first;
  g.lat0_ = latAxis.first;
  g.dLon_ = lonAxis.step;
  g.dLat_ = latAxis.step;
  g.nLon_ = lonAxis.count;
  g.nLat_ = latAxis.count;
  // Fewer points than cells is a hole; checked before allocating, so a few stray coordinates
  // cannot ask for a huge grid. More points than cells means a repeat, found below.
  const auto cells = static_cast<std::size_t>(g.nLon_) * static_cast<std::size_t>(g.nLat_);
  if (values.size() < cells) {
    FailAt(file, 0,
           "grid of " + std::to_string(g.nLon_) + " x " + std::to_string(g.nLat_) + " points has only " +
               std::to_string(values.size()));
  }
  g.values_.assign(cells, kMissing);
  std::vector<bool> filled(cells, false);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Rounding absorbs the small deviations FindAxis lets through: with a first longitude of 30
    // and a step of 0.5, 31.5 gives column 3.
    const auto col = static_cast<int>(std::lround((lons[i] - g.lon0_) / g.dLon_));
    const auto row = static_cast<int>(std::lround((lats[i] - g.lat0_) / g.dLat_));
    const std::size_t at = static_cast<std::size_t>(row) * g.nLon_ + col;
    // Catches what the count alone cannot: six lines for a 3 x 2 grid with one point given twice.
    // Once the loop ends without a repeat, each cell has had exactly one line.
    if (filled[at]) FailAt(file, lines[i], "grid point repeats an earlier one");
    filled[at] = true;
    g.values_[at] = values[i];
  }
  return g;
}

Grid Grid::FromValues(double lon0, double lat0, double step, int nLon, int nLat, std::vector<float> values) {
  Grid g;
  g.lon0_ = lon0;
  g.lat0_ = lat0;
  g.dLon_ = step;
  g.dLat_ = step;
  g.nLon_ = nLon;
  g.nLat_ = nLat;
  g.values_ = std::move(values);
  // A short list is padded with missing values and a long one is cut, so At stays within the
  // vector.
  g.values_.resize(static_cast<std::size_t>(nLon) * nLat, kMissing);
  return g;
}

float Grid::Nearest(LonLat p) const {
  const double fc = (p.lon - lon0_) / dLon_;
  const double fr = (p.lat - lat0_) / dLat_;
  // Each point stands for half a step on either side, so 10 columns accept fc between -0.5 and
  // 9.5, which rounds to 0 through 9. The negated form also turns NaN coordinates into a missing
  // value. Longitudes do not wrap: p must follow the file's convention.
  if (!(fc > -0.5 && fc < nLon_ - 0.5 && fr > -0.5 && fr < nLat_ - 0.5)) return kMissing;
  return At(static_cast<int>(std::lround(fc)), static_cast<int>(std::lround(fr)));
}

float Grid::Bilinear(LonLat p) const {
  double fc = (p.lon - lon0_) / dLon_;
  double fr = (p.lat - lat0_) / dLat_;
  if (!(fc > -0.5 && fc < nLon_ - 0.5 && fr > -0.5 && fr < nLat_ - 0.5)) return kMissing;
  // In the half step beyond the outermost points the edge value is held instead of extrapolated.
  fc = std::clamp(fc, 0.0, nLon_ - 1.0);
  fr = std::clamp(fr, 0.0, nLat_ - 1.0);
  // Keeps the right and upper neighbours inside the grid: at fc = 9 of 10 columns, c0 is 8 and tc
  // is 1. This needs at least two points per axis, which FindAxis ensures for grids that were
  // read.
  const int c0 = std::min(static_cast<int>(fc), nLon_ - 2);
  const int r0 = std::min(static_cast<int>(fr), nLat_ - 2);
  const double tc = fc - c0, tr = fr - r0;
  const float v00 = At(c0, r0), v10 = At(c0 + 1, r0), v01 = At(c0, r0 + 1), v11 = At(c0 + 1, r0 + 1);
  // One missing corner would make the whole blend NaN; the nearest point may still have a value.
  if (std::isnan(v00) || std::isnan(v10) || std::isnan(v01) || std::isnan(v11)) return Nearest(p);
  // Blends along longitude, then latitude: corners 100, 200 below and 300, 400 above with tc 0.25
  // and tr 0.5 give 125 and 325, then 225.
  return static_cast<float>((v00 * (1 - tc) + v10 * tc) * (1 - tr) + (v01 * (1 - tc) + v11 * tc) * tr);
}

std::vector<Place> ReadPlaces(const std::filesystem::path& file) {
  std::vector<Place> places;
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    if (IsComment(text)) return;
    const auto f = TabFields(file, number, text, 8);
    Place p;
    p.id = IntegerAt(file, number, f[0], "GeoNames id");
    p.name = std::string(TrimBlanks(f[1]));
    p.asciiName = std::string(TrimBlanks(f[2]));
    // The file has latitude before longitude, while LonLat takes longitude first.
    p.position = {NumberAt(file, number, f[4], "longitude"), NumberAt(file, number, f[3], "latitude")};
    CheckLonLat(file, number, p.position);
    p.featureCode = std::string(TrimBlanks(f[5]));
    p.country = std::string(TrimBlanks(f[6]));
    // A blank population is read as 0, not refused.
    p.population = TrimBlanks(f[7]).empty() ? 0 : IntegerAt(file, number, f[7], "population");
    p.line = number;
    if (p.name.empty()) FailAt(file, number, "place without a name");
    // The converted text is discarded; the call serves as a validity test, so a bad name is
    // reported with its line.
    if (!Utf8ToUtf16(p.name) || !Utf8ToUtf16(p.asciiName)) FailAt(file, number, "name is not UTF-8");
    places.push_back(std::move(p));
  });
  return places;
}

std::unordered_map<std::int64_t, std::string> ReadTranslations(const std::filesystem::path& file) {
  std::unordered_map<std::int64_t, std::string> names;
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    if (IsComment(text)) return;
    const auto f = TabFields(file, number, text, 2);
    const std::int64_t id = IntegerAt(file, number, f[0], "GeoNames id");
    const std::string name(TrimBlanks(f[1]));
    if (name.empty()) FailAt(file, number, "empty name");
    if (!Utf8ToUtf16(name)) FailAt(file, number, "name is not UTF-8");
    // Later rows for the same id are still checked in full before emplace ignores them.
    names.emplace(id, name);  // the first translation of an id wins
  });
  return names;
}

std::vector<Airport> ReadAirports(const std::filesystem::path& file) {
  std::vector<Airport> airports;
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    if (IsComment(text)) return;
    const auto f = TabFields(file, number, text, 5);
    Airport a;
    a.ident = std::string(TrimBlanks(f[0]));
    if (a.ident.empty()) FailAt(file, number, "airport without an ident");
    a.position = {NumberAt(file, number, f[2], "longitude"), NumberAt(file, number, f[1], "latitude")};
    CheckLonLat(file, number, a.position);
    // Stays in feet, and a blank stays unset so that it cannot be mistaken for sea level.
    a.elevationFt = OptionalNumber(file, number, f[3], "elevation");
    a.name = std::string(TrimBlanks(f[4]));
    airports.push_back(std::move(a));
  });
  return airports;
}

std::vector<Runway> ReadRunways(const std::filesystem::path& file) {
  std::vector<Runway> runways;
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    if (IsComment(text)) return;
    const auto f = TabFields(file, number, text, 10);
    Runway r;
    r.airport = std::string(TrimBlanks(f[0]));
    if (r.airport.empty()) FailAt(file, number, "runway without an airport ident");
    r.lengthFt = OptionalNumber(file, number, f[1], "length");
    for (int e = 0; e < 2; ++e) {
      // Each end takes four fields after the two shared ones: fields 2 to 5 for the first end and
      // 6 to 9 for the second.
      const std::size_t base = 2 + 4 * static_cast<std::size_t>(e);
      RunwayEnd& end = r.ends[e];
      end.ident = std::string(TrimBlanks(f[base]));
      const auto lat = OptionalNumber(file, number, f[base + 1], "threshold latitude");
      const auto lon = OptionalNumber(file, number, f[base + 2], "threshold longitude");
      // Half a position is an error, while a threshold with both fields blank is left unset.
      if (lat.has_value() != lon.has_value()) FailAt(file, number, "threshold needs both lat and lon");
      if (lat) {
        end.threshold = LonLat{*lon, *lat};
        CheckLonLat(file, number, *end.threshold);
      }
      end.headingTrue = OptionalNumber(file, number, f[base + 3], "heading");
    }
    runways.push_back(std::move(r));
  });
  return runways;
}

}  // namespace vostrell::mapc
