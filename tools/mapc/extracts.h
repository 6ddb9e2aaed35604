// Readers of the plain-text extracts the regeneration script makes from the open sources:
// multi-segment line files, longitude/latitude grids, GeoNames places, name translations,
// airports and runways. Every reader fails with the file and line of the first bad row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "projection.h"

namespace vostrell::mapc {

// Lines of "lon lat" (blank separated, further columns ignored); a line starting with '>' ends a
// segment, '#' lines are comments.
std::vector<std::vector<LonLat>> ReadSegments(const std::filesystem::path& file);

// A regular longitude/latitude grid read from "lon lat value" lines in any order; "NaN" marks a
// missing value. Values are sampled at cell centres (nearest) or between them (bilinear).
class Grid {
 public:
  static Grid Read(const std::filesystem::path& file);
  // For fixtures: nLon x nLat values, row by row from the south-west corner.
  static Grid FromValues(double lon0, double lat0, double step, int nLon, int nLat,
                         std::vector<float> values);

  // NaN outside the grid or where the value is missing.
  float Nearest(LonLat p) const;
  float Bilinear(LonLat p) const;

  int ColumnCount() const { return nLon_; }
  int RowCount() const { return nLat_; }

 private:
  float At(int col, int row) const { return values_[static_cast<std::size_t>(row) * nLon_ + col]; }

  double lon0_ = 0, lat0_ = 0;  // first point
  double dLon_ = 1, dLat_ = 1;
  int nLon_ = 0, nLat_ = 0;
  std::vector<float> values_;
};

// One GeoNames populated place: tab-separated id, name, ASCII name, lat, lon, feature code,
// country code, population.
struct Place {
  std::int64_t id = 0;
  std::string name;
  std::string asciiName;
  LonLat position;
  std::string featureCode;
  std::string country;
  std::int64_t population = 0;
  std::size_t line = 0;
};
std::vector<Place> ReadPlaces(const std::filesystem::path& file);

// Tab-separated "id<TAB>name": GeoNames id to a name in another language.
std::unordered_map<std::int64_t, std::string> ReadTranslations(const std::filesystem::path& file);

// Tab-separated ident, lat, lon, elevation in feet (may be empty), name.
struct Airport {
  std::string ident;
  LonLat position;
  std::optional<double> elevationFt;
  std::string name;
};
std::vector<Airport> ReadAirports(const std::filesystem::path& file);

struct RunwayEnd {
  std::string ident;  // "13", "31L"
  std::optional<LonLat> threshold;
  std::optional<double> headingTrue;  // degrees
};
// Tab-separated airport ident, length in feet, then ident, lat, lon, true heading of each end;
// any field but the airport ident may be empty.
struct Runway {
  std::string airport;
  std::optional<double> lengthFt;
  RunwayEnd ends[2];
};
std::vector<Runway> ReadRunways(const std::filesystem::path& file);

}  // namespace vostrell::mapc
