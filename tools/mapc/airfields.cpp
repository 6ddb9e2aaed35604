/*
 * Joins a hand-written airfield list with airport and runway records and encodes the result as a
 * marker file. BuildMarkers makes one marker per list row, in list order; ParseRow checks the row
 * first, and a value given there takes precedence over the one from the records. Headings are
 * brought to the map grid before they become an icon rotation, and positions go through the same
 * projection. MarkerFileText then converts the finished markers' texts to UTF-16 and encodes them.
 */
#include "airfields.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "base/text_encoding.h"
#include "maps/marker_file.h"
#include "text_input.h"

namespace vostrell::mapc {
namespace {

constexpr double kFeetToMetres = 0.3048;
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// fmod keeps the sign of its argument, so -30 stays -30 and needs the added 360 to become 330.
double Normalize360(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

// An unset optional means the row is silent and BuildMarkers may fall back to the records; a zero
// is a real value, so elev_m=0 still overrides an airport's elevation.
struct ListRow {
  std::size_t line = 0;
  std::string ident, code, english, russian;
  std::optional<double> lat, lon, elevationM, headingTrue, lengthM;
  std::string designator;
};

ListRow ParseRow(const std::filesystem::path& file, std::size_t line, std::string_view text) {
  const auto fields = SplitAt(text, '|');
  if (fields.size() < 4 || fields.size() > 5) {
    FailAt(file, line, "expected 'ident | code | English name | Russian name [| key=value ...]'");
  }
  ListRow row;
  row.line = line;
  row.ident = std::string(TrimBlanks(fields[0]));
  row.code = std::string(TrimBlanks(fields[1]));
  if (row.code == "-") row.code.clear();
  row.english = std::string(TrimBlanks(fields[2]));
  row.russian = std::string(TrimBlanks(fields[3]));
  if (row.ident.empty() || row.english.empty()) FailAt(file, line, "ident and English name are required");
  if (row.russian.empty() || row.russian == "-") row.russian = row.english;
  // Checked here, while file and line are at hand for the message; the conversion in
  // MarkerFileText no longer knows the row.
  if (!Utf8ToUtf16(row.english) || !Utf8ToUtf16(row.russian)) FailAt(file, line, "name is not UTF-8");
  if (fields.size() == 5) {
    // Keys may come in any order, and a repeated key simply overwrites the earlier value.
    for (const auto item : SplitBlanks(fields[4])) {
      const auto eq = item.find('=');
      if (eq == std::string_view::npos)
        FailAt(file, line, "expected key=value, found '" + std::string(item) + "'");
      const std::string_view key = item.substr(0, eq);
      const std::string_view value = item.substr(eq + 1);
      auto number = [&] { return NumberAt(file, line, value, key); };
      if (key == "lat") {
        row.lat = number();
      } else if (key == "lon") {
        row.lon = number();
      } else if (key == "elev_m") {
        row.elevationM = number();
      } else if (key == "hdg") {
        row.headingTrue = number();
      } else if (key == "len_m") {
        row.lengthM = number();
      } else if (key == "rwy") {
        if (value.find('/') == std::string_view::npos) FailAt(file, line, "rwy needs the form 07/25");
        row.designator = std::string(value);
      } else {
        FailAt(file, line, "unknown key '" + std::string(key) + "'");
      }
    }
  }
  // Later code tests only lat before reading both, so this pairing is what makes reading lon
  // valid.
  if (row.lat.has_value() != row.lon.has_value()) FailAt(file, line, "lat and lon go together");
  if (row.lat && (*row.lat < -90 || *row.lat > 90 || *row.lon < -180 || *row.lon > 180)) {
    FailAt(file, line, "lat/lon out of range");
  }
  return row;
}

}  // namespace

// Turns a heading from true north into one from the grid's north: 90 true with a convergence of 2
// gives 88.
double GridHeading(const Projection& projection, LonLat at, double trueHeading) {
  return Normalize360(trueHeading - projection.MeridianConvergence(at));
}

std::vector<Marker> BuildMarkers(const std::filesystem::path& listFile, const std::vector<Airport>& airports,
                                 const std::vector<Runway>& runways, const Projection& projection) {
  std::vector<Marker> markers;
  ForEachLine(listFile, [&](std::size_t line, std::string_view text) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty() || t.front() == '#') return;
    const ListRow row = ParseRow(listFile, line, t);

    const Airport* airport = nullptr;
    for (const auto& a : airports) {
      if (a.ident == row.ident) {
        airport = &a;
        break;
      }
    }
    if (!airport && !row.lat) {
      FailAt(listFile, line,
             "airport '" + row.ident + "' is not in the extracts and the row gives no lat/lon");
    }
    // The check above guarantees an airport whenever the row has no position, so the pointer is
    // not null here. LonLat takes longitude first.
    const LonLat position = row.lat ? LonLat{*row.lon, *row.lat} : airport->position;

    // The main runway is the longest one the sources list.
    const Runway* main = nullptr;
    for (const auto& r : runways) {
      if (r.airport != row.ident) continue;
      // A missing length counts as 0, and the strict comparison keeps the first runway on a tie.
      if (!main || r.lengthFt.value_or(0) > main->lengthFt.value_or(0)) main = &r;
    }

    std::optional<double> gridHeading;
    std::string designator = row.designator;
    std::optional<double> lengthM = row.lengthM;
    if (main) {
      if (designator.empty() && !main->ends[0].ident.empty() && !main->ends[1].ident.empty()) {
        designator = main->ends[0].ident + "/" + main->ends[1].ident;
      }
      if (!lengthM && main->lengthFt && *main->lengthFt > 0) lengthM = *main->lengthFt * kFeetToMetres;
      const auto& e0 = main->ends[0];
      const auto& e1 = main->ends[1];
      // Two thresholds are the preferred source: the heading is measured between projected points,
      // so it is already a grid heading and needs no convergence. Projected coordinates are in
      // kilometres.
      if (e0.threshold && e1.threshold) {
        const MapPoint a = projection.Forward(*e0.threshold);
        const MapPoint b = projection.Forward(*e1.threshold);
        // Thresholds closer than 100 m or farther apart than any runway are bad data.
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length > 0.1 && length < 8) {
          // Passing x before y measures clockwise from north: a runway towards the north-east
          // gives 45, one due west gives -90 and then 270.
          gridHeading = Normalize360(Degrees(std::atan2(b.x - a.x, b.y - a.y)));
        }
      }
      if (!gridHeading && e0.headingTrue) gridHeading = GridHeading(projection, position, *e0.headingTrue);
      // The second end points the opposite way, so half a turn is added to express it as the first
      // end's direction.
      if (!gridHeading && e1.headingTrue) {
        gridHeading = GridHeading(projection, position, *e1.headingTrue + 180.0);
      }
    }
    // Comes last so that a heading in the row replaces whatever the runway records gave.
    if (row.headingTrue) gridHeading = GridHeading(projection, position, *row.headingTrue);
    if (gridHeading && !std::isfinite(*gridHeading)) gridHeading.reset();

    std::optional<double> elevationM = row.elevationM;
    if (!elevationM && airport && airport->elevationFt) elevationM = *airport->elevationFt * kFeetToMetres;

    Marker m;
    m.at = projection.Forward(position);
    if (std::isnan(m.at.x)) FailAt(listFile, line, "airfield position cannot be projected");
    // The icon's runway lies along its vertical axis and the rotation turns counter-clockwise.
    if (gridHeading) {
      // The sign flip turns a clockwise heading into the icon's counter-clockwise angle, kept
      // within -179..180: heading 70 gives -70, 250 gives -250 and then 110, and 359.7 rounds to
      // 360 and gives 0.
      m.rotation = -static_cast<int>(std::lround(*gridHeading)) % 360;
      if (m.rotation <= -180) m.rotation += 360;
    }
    const std::string code = row.code.empty() ? "" : " " + row.code;
    m.line1English = row.english + code;
    m.line1Russian = row.russian + code;
    // Parts without data are left out, and the comma appears only after an elevation: "Elev 45 m,
    // RWY 07/25 2500 m". A length is shown only along with a designator. With neither elevation
    // nor designator the line stays empty.
    std::string en, ru;
    if (elevationM) {
      const std::string e = std::to_string(std::lround(*elevationM));
      en = "Elev " + e + " m";
      ru = "Превышение " + e + " м";
    }
    if (!designator.empty()) {
      if (!en.empty()) {
        en += ", ";
        ru += ", ";
      }
      en += "RWY " + designator;
      ru += "ВПП " + designator;
      if (lengthM) {
        const std::string l = std::to_string(std::lround(*lengthM));
        en += " " + l + " m";
        ru += " " + l + " м";
      }
    }
    m.line2English = en;
    m.line2Russian = ru;
    markers.push_back(std::move(m));
  });
  return markers;
}

std::string MarkerFileText(const std::vector<Marker>& markers) {
  std::vector<maps::MarkerEntry> entries;
  for (const Marker& m : markers) {
    // The entry is filled by position: both Russian lines come before the English ones.
    entries.push_back({"airfield", m.at.x, m.at.y, m.rotation, base::Utf8ToUtf16(m.line1Russian),
                       base::Utf8ToUtf16(m.line2Russian), base::Utf8ToUtf16(m.line1English),
                       base::Utf8ToUtf16(m.line2English)});
  }
  return maps::EncodeMarkerFile(entries);
}

}  // namespace vostrell::mapc
